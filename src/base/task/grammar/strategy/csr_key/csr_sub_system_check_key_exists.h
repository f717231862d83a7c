#pragma once
// The base of the CSR rules that report each missing key of an object on a line of its own, the key
// filling "1%" of that line.
#include <cstdint>
#include <string>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::grammar::strategy::csr_key {

class CsrSubSystemCheckKeyExists : public ComplexCheckRule {
  public:
    CsrSubSystemCheckKeyExists(const std::string& ruleId, const util::json::FastJsonObject& config);

    // Whether obj has key (any value, null included). When it has not, adds error line `index` and
    // suggestion line `index`, both filled with [key]; a missing template line throws.
    bool checkJsonKeyExists(const util::json::FastJsonObject& obj, GrammarIssue& issue, const std::string& key,
                            std::int64_t index) const;
};

}  // namespace base::task::grammar::strategy::csr_key
