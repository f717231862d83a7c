#pragma once
// What a run could not read or could not parse, so that a check never passes for complete when it
// skipped input. Collecting is off until enable() is called (the command-line checker does, for its
// whole life); the server collects while a whole check runs (RunScope).
#include <string>
#include <vector>

namespace base::util::domain {

// How a run names a file or folder it could not read, and one it could not parse: the text, the path as the
// run shows it, and the reason in brackets.
inline constexpr char UNREADABLE_INPUT[] = "无法读取: ";
inline constexpr char UNPARSABLE_INPUT[] = "无法解析: ";

class UnreadInputs {
  public:
    enum class Kind {
        Unreadable,  // a file or folder that could not be opened, listed or was too large
        Unparsable,  // a file read but not understood (not UTF-8, not the JSON its model needs)
    };
    struct Entry {
        Kind kind;
        std::string path;
        std::string reason;
    };

    static void enable();
    static bool enabled();
    // One entry per (kind, path); the first reason is kept. No-ops while collecting is off.
    static void addUnreadable(const std::string& path, const std::string& reason);
    static void addUnparsable(const std::string& path, const std::string& reason);
    // Everything collected so far, unreadable ones first, each kind in path order; what lies below a folder
    // that is itself unreadable input is left out.
    static std::vector<Entry> entries();
    static void clear();

    // The run's line for an entry, its path shown as `shown`.
    static std::string describe(const Entry& entry, const std::string& shown);

    // Collects from nothing while the scope lasts, in a process that does not collect otherwise; one at a
    // time. What it collected goes at its end.
    class RunScope {
      public:
        RunScope();
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;
    };
};

}  // namespace base::util::domain
