/*
 * Groups the recorded parameter values by label, then by JSON text, so the length of a group is
 * the number of occurrences. UniqueValueChecker::check is peek followed by an erase.
 * UniqueCheckLog gets the same answers from a const registry by remembering what it has asked, and
 * replay later makes the erasures on the mutable one.
 */
#include "base/task/grammar/schema/unique_value_checker.h"

#include "base/util/string_util.h"

namespace base::task::grammar::schema {

void UniqueValueChecker::add(const std::string& jsonStr, const std::string& label,
                             const std::optional<std::string>& paramValue) {
    // An absent parameter still takes a slot, because answerFor counts slots.
    values_[label][jsonStr].push_back(paramValue.value_or(""));
}

namespace {

std::pair<bool, std::string> answerFor(const std::vector<std::string>& recorded) {
    // For example {"A", "", "B"} gives (false, "A, B"), while two empty entries give (false, "").
    const bool unique = recorded.size() < 2;
    return {unique, unique ? std::string() : util::stringConcat(recorded, ", ", true)};
}

}  // namespace

std::pair<bool, std::string> UniqueValueChecker::check(const std::string& jsonStr, const std::string& label) {
    std::pair<bool, std::string> answer = peek(jsonStr, label);
    if (auto labelIt = values_.find(label); labelIt != values_.end()) {
        labelIt->second.erase(jsonStr);
    }
    return answer;
}

std::pair<bool, std::string> UniqueValueChecker::peek(const std::string& jsonStr, const std::string& label) const {
    auto labelIt = values_.find(label);
    if (labelIt == values_.end()) {
        return {true, ""};
    }
    auto valueIt = labelIt->second.find(jsonStr);
    if (valueIt == labelIt->second.end()) {
        return {true, ""};
    }
    return answerFor(valueIt->second);
}

std::pair<bool, std::string> UniqueCheckLog::check(const std::string& jsonStr, const std::string& label) {
    // A failed insert means this file asked before, so the answer is the one an erased value would
    // give, and nothing is logged.
    if (!checked_[label].insert(jsonStr).second) {
        return {true, ""};
    }
    std::pair<bool, std::string> answer = model_.peek(jsonStr, label);
    entries_.push_back({label, jsonStr, answer});
    return answer;
}

bool UniqueCheckLog::replay(UniqueValueChecker& model) const {
    // Each value is logged once, so the checks of one file do not change each other's answers.
    for (const Entry& e : entries_) {
        // The whole log is compared before the first erase, so a mismatch cannot leave the model
        // half replayed.
        if (model.peek(e.value, e.label) != e.answer) {
            return false;
        }
    }
    for (const Entry& e : entries_) {
        model.check(e.value, e.label);
    }
    return true;
}

}  // namespace base::task::grammar::schema
