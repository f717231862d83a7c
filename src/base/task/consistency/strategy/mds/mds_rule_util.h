#pragma once
// Helpers shared by the MDS rules: UI link objects and the numbered message lines.
#include <string>
#include <utility>
#include <vector>

#include "base/task/consistency/strategy/text_memo.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::mds {

// One link of a suggestion: the members in the order given.
base::util::json::FastJsonObject linkObject(const std::vector<std::pair<std::string, std::string>>& members);
// {"repairSug": [{"msg": msg, "data": links}]}.
base::util::json::FastJsonObject suggestionJson(const std::string& msg, const base::util::json::FastJsonArray& links);
// The lines joined by "\n"; with more than one line each gets "<n>、" in front, n from 1.
std::string numberedLines(const std::vector<std::string>& lines);
// The member names of a stored interface list ("IntfList": an object per interface), or what reading it threw.
// rule_mds_05 and rule_mds_07 read the same lists in a run: each distinct text is read once per thread while
// the thread's memo (up to 2 MB of texts) holds it. Valid until the next call on the thread.
const TextMemo<std::vector<std::string>>::Outcome& interfaceListNames(const std::string& list);
// The names not in found (any set with contains()), in their order.
template <class NameSet>
std::vector<std::string> withoutNames(const std::vector<std::string>& names, const NameSet& found) {
    std::vector<std::string> rest;
    for (const std::string& name : names) {
        if (!found.contains(name)) {
            rest.push_back(name);
        }
    }
    return rest;
}

}  // namespace base::task::consistency::strategy::mds
