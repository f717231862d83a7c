/*
 * Tests for one key and, when it is missing, writes to the caller's issue, taking error and
 * suggestion from the same line number of two templates.
 */
#include "base/task/grammar/strategy/csr_key/csr_sub_system_check_key_exists.h"

#include <cstddef>

namespace base::task::grammar::strategy::csr_key {

CsrSubSystemCheckKeyExists::CsrSubSystemCheckKeyExists(const std::string& ruleId,
                                                       const util::json::FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

bool CsrSubSystemCheckKeyExists::checkJsonKeyExists(const util::json::FastJsonObject& obj, GrammarIssue& issue,
                                                    const std::string& key, std::int64_t index) const {
    if (obj.hasKey(key)) {
        return true;
    }
    // The templates are read only for a missing key, so a bad index goes unnoticed while the key
    // is present.
    const auto line = static_cast<std::size_t>(index);
    issue.err(errorListTemplate.at(line), {key}).suggest(repairSugTemplate.at(line), {key});
    return false;
}

}  // namespace base::task::grammar::strategy::csr_key
