#pragma once
// Occurrences of values by label, behind "uniqueInFile" (one registry per file context) and
// "uniqueGlobal" (one per model context). The pre-check pass adds every watched value; the check pass
// asks once per occurrence, and each answer removes the value, so a repeated value is reported once,
// at the first occurrence checked, with the parameter values of all its occurrences.
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace base::task::grammar {

class UniqueValueChecker {
  public:
    UniqueValueChecker() = default;

    // jsonStr: the value's compact JSON text. paramValue absent is recorded as "".
    void add(const std::string& jsonStr, const std::string& label, const std::optional<std::string>& paramValue);
    // (true, "") when the value is not registered or occurred once; otherwise (false, the recorded
    // parameter values without the empty ones, joined with ", "). Forgets the value either way.
    std::pair<bool, std::string> check(const std::string& jsonStr, const std::string& label);

  private:
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> values_;
};

}  // namespace base::task::grammar
