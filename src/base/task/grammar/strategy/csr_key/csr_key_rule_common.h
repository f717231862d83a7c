#pragma once
// What the CSR object rules of this folder share: the current object's name and its class test.
#include <string>
#include <string_view>

#include "base/task/grammar/grammar_file_context.h"

namespace base::task::grammar::strategy::csr_key {

// The name of the "Objects" entry under check, valid while the rule runs; throws when the rule runs
// outside such an entry.
const std::string& requireObjectKey(const GrammarFileContext& context);

// Whether the class of a CSR object name (the text before its first "_", or the whole name) is exactly
// objectClass; compares in place, as every rule of the family asks this of every object.
inline bool isObjectOfClass(std::string_view objectName, std::string_view objectClass) {
    return objectName.starts_with(objectClass) &&
           (objectName.size() == objectClass.size() || objectName[objectClass.size()] == '_') &&
           objectClass.find('_') == std::string_view::npos;
}

}  // namespace base::task::grammar::strategy::csr_key
