#pragma once
// Vocabulary of the MDS model files and the MDB trees. Each table is built on first use and
// never changes; maps keep the order their entries are declared in.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/constant/constant_map.h"

namespace base::constant {

// MDS basic type name -> JSON value kind ("boolean", "string", "integer", "number").
const ConstantMap<std::string>& MDS_BASIC_TYPES();
// MDS complex type name -> JSON value kind ("object", "array", "string").
const ConstantMap<std::string>& MDS_COMPLEX_TYPE();
// MDS integer type name -> inclusive (minimum, maximum); U64 tops out at the largest signed 64-bit value.
const ConstantMap<std::pair<std::int64_t, std::int64_t>>& MDS_INTEGER_RANGE();
// Persistence kinds an MDS property may declare.
const std::vector<std::string>& MDS_PERSIST_TYPES();
// MDS item name -> item file relative to the repository root ("service", "model", "ipmi", "types").
const ConstantMap<std::string>& MDS_ITEMS();
// Regular expression over MDB object paths -> replacement, applied in turn to normalise a path.
const ConstantMap<std::string>& PATH_PATTERN_MAP();
// Interface-name fragments left out of the MDB handling (tested as substrings of name + ".").
const std::vector<std::string>& MDB_ESCAPED_INTF();
// Object-path fragments left out of the MDB handling (tested as substrings of path + "/").
const std::vector<std::string>& MDB_ESCAPED_PATH();
// Folder names the product self-description search does not enter (exact last component).
const std::vector<std::string>& PRODUCT_SR_IGNORED_FOLDERS();
// Multiplexer class -> class names allowed as its parent.
const ConstantMap<std::vector<std::string>>& MUX_PARENT_MAP();

}  // namespace base::constant
