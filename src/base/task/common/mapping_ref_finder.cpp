// The reference finders of MappingCheckCommon: walks over a JSON value of a mapping file that collect
// the references its string values hold. Every match of a text counts, so ${Context/a}-${Context/b}
// gives both references.
#include <algorithm>

#include "base/task/common/mapping_check_common.h"
#include "base/util/json_value.h"
#include "base/util/string_util.h"

namespace base::task::common {

namespace {

using base::util::FastJsonArray;
using base::util::FastJsonObject;
using base::util::JsonValue;
using base::util::Regex;

const Regex& contextRegex() {
    static const Regex REGEX(MappingCheckCommon::CONTEXT_REGEX_PATTERN);
    return REGEX;
}

const Regex& processingFlowRegex() {
    static const Regex REGEX(MappingCheckCommon::PROCESSING_FLOW_REGEX);
    return REGEX;
}

const Regex& statementsRegex() {
    static const Regex REGEX(MappingCheckCommon::STATEMENTS_REGEX);
    return REGEX;
}

// The text every match of the pattern starts with: its leading literal characters ("${Uri/" for
// \$\{Uri\/...), none when the pattern has an alternative or starts otherwise. Most strings of a mapping
// file hold no reference; a text without the lead is passed over without running the engine.
std::string requiredLead(const Regex& regex) {
    const std::string& pattern = regex.pattern();
    // Alternatives may begin differently, so no one text is sure to be in every match. An escaped
    // "|" also gives "", which costs speed but loses no match.
    if (pattern.find('|') != std::string::npos) {
        return "";
    }
    static constexpr std::string_view ESCAPABLE = "${}[]()/.\\-";
    static constexpr std::string_view SPECIAL = "^$.[]()*+?{}|\\";
    std::string lead;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        std::size_t next = i + 1;
        if (c == '\\') {
            // Only escapes that stand for the character itself go on; \s, \d, \b and the like
            // match a class or a position, so the lead ends there.
            if (next >= pattern.size() || ESCAPABLE.find(pattern[next]) == std::string_view::npos) {
                break;
            }
            c = pattern[next];
            ++next;
        } else if (SPECIAL.find(c) != std::string_view::npos) {
            break;
        }
        // A quantifier makes the character optional or repeated: it ends the lead before it.
        if (next < pattern.size() && std::string_view("?*+{").find(pattern[next]) != std::string_view::npos) {
            break;
        }
        // What gets here occurs exactly once in a match: "ab?c" gives "a", since the "?" after b
        // ends the loop before b is added.
        lead += c;
        i = next;
    }
    return lead;
}

// Must be paired with processingFlowRegex(): another pattern's lead would make the walk skip texts
// that do match.
const std::string& processingFlowLead() {
    static const std::string LEAD = requiredLead(processingFlowRegex());
    return LEAD;
}

const std::string& statementsLead() {
    static const std::string LEAD = requiredLead(statementsRegex());
    return LEAD;
}

// Carries the lead along so that it is worked out once per walk, not per string. The regex is held
// by reference and must outlive the walk.
struct Finder {
    const Regex& regex;
    std::string lead;
};

void findInValue(const JsonValue& value, const Finder& finder, std::vector<std::string>& output);

void findInObject(const FastJsonObject& obj, const Finder& finder, std::vector<std::string>& output) {
    for (const auto& [key, value] : obj.getFields()) {
        findInValue(value, finder, output);
    }
}

// Walks depth first and appends in the order met; keys are not searched, and numbers, booleans and
// null are passed over.
void findInValue(const JsonValue& value, const Finder& finder, std::vector<std::string>& output) {
    if (value.isString()) {
        const std::string& text = value.asString();
        // An empty lead is found at position 0 of every text, so a pattern without a lead still
        // reaches the engine.
        if (text.find(finder.lead) == std::string::npos) {
            return;
        }
        finder.regex.forEachMatchRange(text, [&](std::size_t begin, std::size_t end) {
            // A pattern that can match the empty string would otherwise add empty references.
            if (end > begin) {
                output.push_back(text.substr(begin, end - begin));
            }
        });
    } else if (value.isObject()) {
        findInObject(FastJsonObject(value), finder, output);
    } else if (value.isArray()) {
        for (const JsonValue& item : value.arrayRef()) {
            findInValue(item, finder, output);
        }
    }
}

}  // namespace

// Appends to output without clearing it, and keeps repeated references.
void MappingCheckCommon::findValWithRegex(const FastJsonObject& obj, const Regex& regex,
                                          std::vector<std::string>& output) {
    findInObject(obj, Finder{regex, requiredLead(regex)}, output);
}

void MappingCheckCommon::findValWithRegex(const FastJsonArray& arr, const Regex& regex,
                                          std::vector<std::string>& output) {
    const Finder finder{regex, requiredLead(regex)};
    for (const JsonValue& item : arr) {
        findInValue(item, finder, output);
    }
}

std::vector<std::string> MappingCheckCommon::getContextRefByObj(const FastJsonObject& obj) {
    std::vector<std::string> refs;
    findValWithRegex(obj, contextRegex(), refs);
    return refs;
}

// The two lists run in parallel: first[i] is the whole reference and second[i] its capture group
// 1. A reference used twice is listed twice, and an empty allowedParams makes every nonempty
// reference an error.
std::pair<std::vector<std::string>, std::vector<std::string>> MappingCheckCommon::getErrorContextRefValue(
    const FastJsonObject& obj, const std::vector<std::string>& allowedParams) {
    std::pair<std::vector<std::string>, std::vector<std::string>> errors;
    if (obj.isEmpty()) {
        return errors;
    }
    for (const std::string& ref : getContextRefByObj(obj)) {
        // The walk gives whole matches only, so the pattern is run again on each one to get its
        // group.
        const auto match = contextRegex().find(ref);
        const std::string key = match ? match->group(1) : std::string();
        if (std::find(allowedParams.begin(), allowedParams.end(), key) == allowedParams.end()) {
            errors.first.push_back(ref);
            errors.second.push_back(key);
        }
    }
    return errors;
}

// Gives groupCount() + 1 pairs per match, each a group and the whole match, group 0 first.
// "ProcessingFlow[3]/Destination" thus gives itself paired with itself, then "3" paired with it;
// callers have to sort out group 0.
MappingCheckCommon::MatchPairs MappingCheckCommon::matchValueWithRegex(const Regex& regex, std::string_view lead,
                                                                       const std::string& value) {
    MatchPairs pairs;
    if (value.find(lead) == std::string::npos) {
        return pairs;
    }
    regex.forEachMatch(value, [&](const base::util::RegexMatch& match) {
        for (std::size_t k = 0; k <= match.groupCount(); ++k) {
            pairs.emplace_back(match.group(k), match.str());
        }
    });
    return pairs;
}

// Files the pairs under the slash-joined keys that lead to the string: the text in
// {"a":{"b":"text"}} belongs to "a/b". Paths without a match get no entry, and result is added to,
// not reset.
void MappingCheckCommon::findValueWithRegex(const std::string& parentPath, const FastJsonObject& obj,
                                            const Regex& regex, std::string_view lead,
                                            std::map<std::string, MatchPairs>& result) {
    for (const auto& [key, value] : obj.getFields()) {
        const std::string path = parentPath.empty() ? key : parentPath + "/" + key;
        if (value.isString()) {
            MatchPairs pairs = matchValueWithRegex(regex, lead, value.asString());
            if (!pairs.empty()) {
                // Several strings can share one path, such as those in an array of objects, so
                // pairs are appended rather than assigned.
                MatchPairs& list = result[path];
                list.insert(list.end(), pairs.begin(), pairs.end());
            }
        } else if (value.isObject()) {
            findValueWithRegex(path, FastJsonObject(value), regex, lead, result);
        } else if (value.isArray()) {
            findValueWithRegex(path, FastJsonArray(value), regex, lead, result);
        }
    }
}

// In {"Items":[{"Id":"x"},{"Id":"y"}]} matches in both strings are filed under "Items/Id", in
// element order.
void MappingCheckCommon::findValueWithRegex(const std::string& parentPath, const FastJsonArray& arr, const Regex& regex,
                                            std::string_view lead, std::map<std::string, MatchPairs>& result) {
    // Elements add nothing to the path: an array's strings are filed under the array's own path.
    for (const JsonValue& value : arr) {
        if (value.isString()) {
            MatchPairs pairs = matchValueWithRegex(regex, lead, value.asString());
            if (!pairs.empty()) {
                MatchPairs& list = result[parentPath];
                list.insert(list.end(), pairs.begin(), pairs.end());
            }
        } else if (value.isObject()) {
            findValueWithRegex(parentPath, FastJsonObject(value), regex, lead, result);
        } else if (value.isArray()) {
            findValueWithRegex(parentPath, FastJsonArray(value), regex, lead, result);
        }
    }
}

// Adds to refs without clearing, so one map can gather several objects. The set keeps each
// reference text once per flow, and the paths are dropped.
void MappingCheckCommon::findFlowRefs(const FastJsonObject& obj, std::map<std::int64_t, std::set<std::string>>& refs) {
    if (obj.isEmpty()) {
        return;
    }
    std::map<std::string, MatchPairs> found;
    findValueWithRegex("", obj, processingFlowRegex(), processingFlowLead(), found);
    for (const auto& [path, pairs] : found) {
        for (const auto& [group, whole] : pairs) {
            const std::int64_t flow = base::util::StringToInt64(group);
            // The pairs include group 0, the whole match, beside the captured number; only a group
            // that converts to a nonzero number counts as a flow.
            if (flow != 0) {
                refs[flow].insert(whole);
            }
        }
    }
}

std::set<std::string> MappingCheckCommon::findStmtRefs(const FastJsonObject& obj) {
    std::set<std::string> names;
    if (obj.isEmpty()) {
        return names;
    }
    obj.regexFindAllAndCapture(
        STATEMENTS_REGEX, [&](const std::vector<std::string>& groups) { names.insert(groups.at(0)); }, 1);
    return names;
}

std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> MappingCheckCommon::parseStatementsRefs(
    const FastJsonObject& statements) {
    std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> refs;
    for (const auto& [name, statement] : statements) {
        std::map<std::string, MatchPairs> found;
        findValueWithRegex("", statement, processingFlowRegex(), processingFlowLead(), found);
        // The entry is made before the pairs are looked at, so a statement without references maps
        // to an empty list; a name met again starts over.
        auto& list = refs[name];
        list.clear();
        for (const auto& [path, pairs] : found) {
            for (const auto& [group, whole] : pairs) {
                const std::int64_t flow = base::util::StringToInt64(group);
                if (flow != 0) {
                    list.emplace_back(flow, whole);
                }
            }
        }
    }
    return refs;
}

// Maps each flow to the places in rspBody that use it, directly or through a statement. With
// {"Id":"${Statements/Get()}"} and Get holding "ProcessingFlow[2]/Destination/Name", uses[2] gets
// ("Id", "ProcessingFlow[2]/Destination/Name"): the path is the one in rspBody, not the one inside
// the statement.
std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> MappingCheckCommon::parseRspBodyRefs(
    const FastJsonObject& rspBody, const FastJsonObject& statements) {
    std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> uses;

    std::map<std::string, MatchPairs> direct;
    findValueWithRegex("", rspBody, processingFlowRegex(), processingFlowLead(), direct);
    for (const auto& [path, pairs] : direct) {
        for (const auto& [group, whole] : pairs) {
            const std::int64_t flow = base::util::StringToInt64(group);
            if (flow != 0) {
                uses[flow].emplace_back(path, whole);
            }
        }
    }

    // Only flow references are collected from the statements, so a statement that names another
    // one is not followed further.
    const auto statementRefs = parseStatementsRefs(statements);
    std::map<std::string, MatchPairs> viaStatements;
    findValueWithRegex("", rspBody, statementsRegex(), statementsLead(), viaStatements);
    for (const auto& [path, pairs] : viaStatements) {
        std::vector<std::pair<std::int64_t, std::string>> collected;
        for (const auto& [group, whole] : pairs) {
            // The key is group 1, the bare name; group 0, such as "${Statements/Get()}", is looked
            // up too and normally finds nothing. A name that is not in statements adds nothing.
            const auto it = statementRefs.find(group);
            if (it != statementRefs.end()) {
                collected.insert(collected.end(), it->second.begin(), it->second.end());
            }
        }
        for (const auto& [flow, text] : collected) {
            uses[flow].emplace_back(path, text);
        }
    }
    return uses;
}

}  // namespace base::task::common
