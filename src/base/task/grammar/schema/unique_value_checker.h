#pragma once
// Occurrences of values by label, behind "uniqueInFile" (one registry per file context) and
// "uniqueGlobal" (one per model context). The pre-check pass adds every watched value; the check pass
// asks once per occurrence, and each answer removes the value, so a repeated value is reported once,
// at the first occurrence checked, with the parameter values of all its occurrences.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace base::task::grammar::schema {

class UniqueValueChecker {
  public:
    UniqueValueChecker() = default;

    // jsonStr: the value's compact JSON text. paramValue absent is recorded as "".
    void add(const std::string& jsonStr, const std::string& label, const std::optional<std::string>& paramValue);
    // (true, "") when the value is not registered or occurred once; otherwise (false, the recorded
    // parameter values without the empty ones, joined with ", "). Forgets the value either way.
    std::pair<bool, std::string> check(const std::string& jsonStr, const std::string& label);
    // The answer check would give, without forgetting the value.
    std::pair<bool, std::string> peek(const std::string& jsonStr, const std::string& label) const;

  private:
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> values_;
};

// One file's "uniqueGlobal" checks while the files of a model are checked side by side. Each is answered
// from the model's registry as it stood before any file was checked (the file's own earlier checks of
// a value do count), and logged. Replaying the logs in file order then tells whether each file got the
// answers a walk of one file after another would have given it.
class UniqueCheckLog {
  public:
    // The registry is only read until replay.
    explicit UniqueCheckLog(const UniqueValueChecker& model) : model_(model) {}
    std::pair<bool, std::string> check(const std::string& jsonStr, const std::string& label);
    // When every logged answer is the one `model`, as it stands, gives: makes the logged checks on it (as
    // the file's walk would have) and answers true. Otherwise leaves it unchanged and answers false.
    bool replay(UniqueValueChecker& model) const;

  private:
    struct Entry {
        std::string label;
        std::string value;
        std::pair<bool, std::string> answer;
    };
    const UniqueValueChecker& model_;
    // Label -> values this file checked already; a second check finds the value forgotten.
    std::unordered_map<std::string, std::unordered_set<std::string>> checked_;
    std::vector<Entry> entries_;
};

}  // namespace base::task::grammar::schema
