#pragma once
// MDB lookups over the tree parse tables of the current workspace: interfaces with their properties and
// methods, object paths as a trie, the file declaring each path, the type definitions of each interface
// file, and the two exemption lists. Every call reads the tables anew; nothing is cached.
#include <string>
#include <tuple>
#include <vector>

#include "base/common/users/user.h"
#include "base/constant/mdb_type.h"
#include "base/dao/parse_table/tree_defs_data_parser_dao.h"
#include "base/dao/parse_table/tree_intf_name_parser_dao.h"
#include "base/dao/parse_table/tree_path_parse_dao.h"
#include "base/util/domain/path_trie_node.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::shared_checks {

// Interfaces exempt from the interface checks (exact, case-sensitive names).
const std::vector<std::string>& INTF_NAME_WHITELIST();
// Regular expressions of object paths exempt from the path checks (searched, not whole-path matches).
const std::vector<std::string>& MDB_PATH_WHITELIST();

class MdbCheckCommon {
  public:
    // (all interface names, name -> non-empty "properties", name -> non-empty "methods").
    using IntfData =
        std::tuple<base::util::json::FastJsonArray, base::util::json::FastJsonObject, base::util::json::FastJsonObject>;

    explicit MdbCheckCommon(base::common::users::User& user);

    // Interface name -> its "properties" object, for the interfaces of the tree that have any.
    base::util::json::FastJsonObject getPropsByIntf(base::constant::MdbType mdbType) const;
    // Names of every interface of the tree (once each), with their non-empty properties and methods.
    IntfData getDataByIntf(base::constant::MdbType mdbType) const;
    // Adds every normalised object path below root; each end node holds {"intfNames": [...], "path": raw}
    // with the union of the interfaces of all entries that normalise to it and the raw path read last.
    void buildMdbPathTrie(base::util::domain::PathTrieNode& root) const;
    // Normalised path -> the file declaring it (the last row wins).
    base::util::json::FastJsonObject getFileByPath() const;
    // Interface file below json/intf/mdb (e.g. "bmc/Fan.json") -> its parsed "defs" object, both trees.
    base::util::json::FastJsonObject getDefsByFile() const;

    // True when a pattern of MDB_PATH_WHITELIST matches somewhere in path.
    static bool isPathWhiteListed(const std::string& path);
    // True when intfName is one of INTF_NAME_WHITELIST exactly.
    static bool isInterfaceWhiteListed(const std::string& intfName);

  private:
    // Interface name -> parsed interface object (text that does not parse gives {}); the last row wins.
    base::util::json::FastJsonObject getIntfObjects(base::constant::MdbType mdbType) const;

    base::common::users::User* user_;
    base::dao::parse_table::TreeIntfNameParserDao intfNameDao_;
    base::dao::parse_table::TreePathParseDao pathDao_;
    base::dao::parse_table::TreeDefsDataParserDao defsDao_;
};

}  // namespace base::task::shared_checks
