#pragma once
// What the CSR object rules of this folder share: the current object's name and its class test.
#include <string>
#include <string_view>

#include "base/task/grammar/grammar_file_context.h"

namespace base::task::grammar::strategy::csr_key {

// The name of the "Objects" entry under check; throws when the rule runs outside such an entry.
std::string requireObjectKey(const GrammarFileContext& context);

// Whether the class of a CSR object name (the text before its first "_", or the whole name) is exactly
// objectClass; compares in place, as every rule of the family asks this of every object.
inline bool isObjectOfClass(std::string_view objectName, std::string_view objectClass) {
    return objectName.substr(0, objectName.find('_')) == objectClass;
}

}  // namespace base::task::grammar::strategy::csr_key
