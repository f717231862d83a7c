/*
 * Builds the JSON and text pieces that the MDS rules put into their findings, and reads interface
 * lists through a per-thread memo. A rule typically makes links with linkObject, gathers them in
 * an array and wraps that with suggestionJson.
 */
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/shared/rule_names.h"

namespace base::task::consistency::strategy::mds {

FastJsonObject linkObject(const std::vector<std::pair<std::string, std::string>>& members) {
    FastJsonObject link;
    for (const auto& [key, value] : members) {
        link.put(key, value);
    }
    return link;
}

FastJsonObject suggestionJson(const std::string& msg, const FastJsonArray& links) {
    FastJsonObject entry;
    entry.put("msg", msg);
    entry.put("data", links);
    FastJsonObject json;
    json.put("repairSug", FastJsonArray().add(entry));
    return json;
}

const TextMemo<std::vector<std::string>>::Outcome& interfaceListNames(const std::string& list) {
    constexpr std::size_t TEXT_MAX = 64 * 1024;
    constexpr std::size_t ENTRIES_MAX = 16384;
    constexpr std::size_t BYTES_MAX = 2 * 1024 * 1024;
    // One memo per thread needs no lock, but the returned reference belongs to the calling
    // thread's memo and must not be handed to another thread.
    thread_local TextMemo<std::vector<std::string>> memo(TEXT_MAX, ENTRIES_MAX, BYTES_MAX);
    return memo.get(list, [](const std::string& text) { return FastJsonObject(text).getKeys(); });
}

std::string numberedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += "\n";
        }
        // A lone line "a" stays "a", while "a" and "b" become "1、a\n2、b".
        if (lines.size() > 1) {
            text += std::to_string(i + 1) + "、";
        }
        text += lines[i];
    }
    return text;
}

}  // namespace base::task::consistency::strategy::mds
