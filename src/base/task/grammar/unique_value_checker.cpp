/*
 * Groups the recorded parameter values in a two-level map, by label and then by JSON text, so
 * equal values under different labels do not meet. The add calls for a value must come before its
 * first check, because that check uses the list up.
 */
#include "base/task/grammar/unique_value_checker.h"

namespace base::task::grammar {

void UniqueValueChecker::add(const std::string& jsonStr, const std::string& label,
                             const std::optional<std::string>& paramValue) {
    values_[label][jsonStr].push_back(paramValue.value_or(""));
}

std::pair<bool, std::string> UniqueValueChecker::check(const std::string& jsonStr, const std::string& label) {
    auto labelIt = values_.find(label);
    if (labelIt == values_.end()) {
        return {true, ""};
    }
    auto valueIt = labelIt->second.find(jsonStr);
    if (valueIt == labelIt->second.end()) {
        return {true, ""};
    }
    // A reference into the map entry, so the erase has to stay after the last use of it.
    const std::vector<std::string>& recorded = valueIt->second;
    bool unique = recorded.size() < 2;
    std::string joined;
    if (!unique) {
        for (const std::string& p : recorded) {
            if (p.empty()) {
                continue;
            }
            if (!joined.empty()) {
                joined.append(", ");
            }
            joined.append(p);
        }
    }
    labelIt->second.erase(valueIt);
    return {unique, joined};
}

}  // namespace base::task::grammar
