#pragma once
// The checks shared by the rules of device-access objects (scanners, accessors, connectors). Lines by
// template index: 0 a key absent (or neither of two keys), 1 "Chip" names a missing object / a value
// below its bound (own issue), 2 "Chip" names an unusable class, 3 "Type" not 0 or 1, 4 "Type" 0
// without "Mask".
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/task/grammar/strategy/csr_base_check.h"

namespace base::task::grammar::strategy::csr_topology {

class GrammarAccessorOrScannerCheck : public CsrBaseCheck {
  public:
    GrammarAccessorOrScannerCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    // Whether "Chip" is a string containing "Gpio".
    static bool ChipInGpio(const util::json::FastJsonObject& obj);  // NOLINT(readability-identifier-naming)
    // "Chip" (present, an existing usable chip), "Size", "Type" (0 or 1) and "Mask" for Type 0.
    void checkRequiredKeys(const std::string& objName, const util::json::FastJsonObject& obj,
                           GrammarFileContext& context, GrammarIssue& issue) const;
    // Whether obj has first or second; neither adds line 0 to issue, or without one reports its own issue.
    bool checkAnyOfTwoKeyExists(const std::string& objName, const util::json::FastJsonObject& obj,
                                const std::string& first, const std::string& second, GrammarFileContext& context,
                                GrammarIssue* issue = nullptr) const;
    // The key's value must be dynamic or an integer of at least bound; a failure is its own issue with
    // line errIndex / sugIndex (object key, key, bound text).
    void checkIntMinimum(const std::string& objName, const util::json::FastJsonObject& obj, const std::string& key,
                         GrammarFileContext& context, std::int64_t bound, bool required = true,
                         std::size_t errIndex = 1, std::size_t sugIndex = 1) const;
};

}  // namespace base::task::grammar::strategy::csr_topology
