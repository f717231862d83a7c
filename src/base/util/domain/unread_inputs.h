#pragma once
// What a run could not read or could not parse, so that a check never passes for complete when it
// skipped input. Collecting is off until enable() is called (the command-line checker does); the
// server never enables it.
#include <string>
#include <vector>

namespace base::util::domain {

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
    // Everything collected so far, unreadable ones first, each kind in path order.
    static std::vector<Entry> entries();
    static void clear();
};

}  // namespace base::util::domain
