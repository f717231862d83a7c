// The reference finders of MappingCheckCommon: walks over a JSON value of a mapping file that collect
// the references its string values hold. Every match of a text counts, so ${Context/a}-${Context/b}
// gives both references.
#include <algorithm>

#include <unordered_map>

#include "base/task/shared_checks/mapping_check_common.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::shared_checks {

namespace {

using base::util::Regex;
using base::util::RegexJit;
using base::util::RegexMatchView;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

const Regex& contextRegex() {
    static const Regex REGEX(MappingCheckCommon::CONTEXT_REGEX_PATTERN, {}, RegexJit::linearShortInputs);
    return REGEX;
}

// This pattern has no ${ in front, so its lead is "ProcessingFlow[" and it also matches a flow
// path that stands outside a reference.
const Regex& processingFlowRegex() {
    static const Regex REGEX(MappingCheckCommon::PROCESSING_FLOW_REGEX, {}, RegexJit::linearShortInputs);
    return REGEX;
}

const Regex& statementsRegex() {
    static const Regex REGEX(MappingCheckCommon::STATEMENTS_REGEX, {}, RegexJit::linearShortInputs);
    return REGEX;
}

// The text every match of the pattern starts with: its leading literal characters ("${Uri/" for
// \$\{Uri\/...), none when the pattern has an alternative or starts otherwise. Most strings of a mapping
// file hold no reference; a text without the lead is passed over without running the engine.
std::string requiredLead(const Regex& regex) {
    const std::string& pattern = regex.pattern();
    // With an alternative, no single text need start every match. Even an escaped | ends up here,
    // which costs only the shortcut: an empty lead is found in every text, so the engine runs on
    // all of them.
    if (pattern.find('|') != std::string::npos) {
        return "";
    }
    // Escapes that stand for the character itself. Any other escape, such as \w or \d, is a class
    // or an assertion and ends the lead. A lead that is too short merely saves less; one that is
    // too long would hide matches.
    static constexpr std::string_view ESCAPABLE = "${}[]()/.\\-";
    static constexpr std::string_view SPECIAL = "^$.[]()*+?{}|\\";
    std::string lead;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        std::size_t next = i + 1;
        if (c == '\\') {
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
            // For ab?c the lead is "a": b is followed by ?, so a match may lack it, and a text
            // holding only "ac" must still reach the engine.
            break;
        }
        lead += c;
        i = next;
    }
    return lead;
}

}  // namespace

// The lead of a pattern.
struct MappingFinderPattern {
    // A text that lacks this cannot match. Empty when nothing is known about the start, and then
    // the find in front of each search succeeds on every text.
    std::string lead;

    explicit MappingFinderPattern(const Regex& regex) : lead(requiredLead(regex)) {}
};

namespace {

using Pattern = MappingFinderPattern;

const Pattern& processingFlowPattern() {
    static const Pattern PATTERN(processingFlowRegex());
    return PATTERN;
}

const Pattern& statementsPattern() {
    static const Pattern PATTERN(statementsRegex());
    return PATTERN;
}

const Pattern& contextPattern() {
    static const Pattern PATTERN(contextRegex());
    return PATTERN;
}

// The rules pass patterns of their own: each is worked out once per thread.
const Pattern& patternOf(const Regex& regex) {
    // One map per thread needs no lock. It is keyed by the pattern text, so separate Regex objects
    // with the same text share an entry. References to the elements of an unordered_map survive
    // rehashing, and nothing is erased here, so the returned reference holds until the thread
    // ends.
    thread_local std::unordered_map<std::string, Pattern> known;
    auto found = known.find(regex.pattern());
    if (found == known.end()) {
        found = known.emplace(regex.pattern(), Pattern(regex)).first;
    }
    return found->second;
}

// onMatch(begin, end) for each whole match of text.
template <typename OnMatch>
void forEachRange(const Regex& regex, const Pattern& pattern, std::string_view text, OnMatch&& onMatch) {
    // The lead only decides whether to search at all; the engine still starts at the beginning of
    // the text, so the offsets it reports count from there.
    if (text.find(pattern.lead) == std::string_view::npos) {
        return;
    }
    regex.forEachMatchRange(text, [&](std::size_t begin, std::size_t end) { onMatch(begin, end); });
}

// onMatch(group 1) for each match of text, for a pattern with a group.
template <typename OnMatch>
void forEachGroup(const Regex& regex, const Pattern& pattern, std::string_view text, OnMatch&& onMatch) {
    if (text.find(pattern.lead) == std::string_view::npos) {
        return;
    }
    regex.forEachMatchView(text, [&](const RegexMatchView& m) { onMatch(m.group(1)); });
}

// Declared ahead because findInObject and findInValue call each other to descend through nested
// objects.
void findInValue(const JsonValue& value, const Regex& regex, const Pattern& pattern, std::vector<std::string>& output);

void findInObject(const FastJsonObject& obj, const Regex& regex, const Pattern& pattern,
                  std::vector<std::string>& output) {
    for (const auto& [key, value] : obj.getFields()) {
        findInValue(value, regex, pattern, output);
    }
}

void findInValue(const JsonValue& value, const Regex& regex, const Pattern& pattern, std::vector<std::string>& output) {
    if (value.isString()) {
        const std::string& text = value.asString();
        forEachRange(regex, pattern, text, [&](std::size_t begin, std::size_t end) {
            // A pattern that can match nothing, such as x*, would otherwise add an empty string
            // for positions where no x stands.
            if (end > begin) {
                output.push_back(text.substr(begin, end - begin));
            }
        });
    } else if (value.isObject()) {
        findInObject(FastJsonObject(value), regex, pattern, output);
    } else if (value.isArray()) {
        for (const JsonValue& item : value.arrayRef()) {
            findInValue(item, regex, pattern, output);
        }
    }
}

bool holdsReference(std::string_view text) {
    // Only the opening is looked for. An unclosed "${abc" is collected as well, and the pattern
    // run over it later decides.
    return text.find("${") != std::string_view::npos;
}

void collectRefTexts(const JsonValue& value, MappingCheckCommon::RefTexts& texts);

void collectRefTexts(const base::util::json::JsonObject& obj, MappingCheckCommon::RefTexts& texts) {
    for (const auto& [key, value] : obj) {
        if (holdsReference(key)) {
            // Stores a view, not a copy: it dangles once the tree is changed or freed, so a
            // RefTexts must not outlive the tree its source holds.
            texts.names.emplace_back(key);
        }
        // Runs whether or not the name matched, so a member with a reference in its name also has
        // its value searched, at any depth.
        collectRefTexts(value, texts);
    }
}

void collectRefTexts(const JsonValue& value, MappingCheckCommon::RefTexts& texts) {
    if (value.isString()) {
        if (holdsReference(value.asString())) {
            texts.values.emplace_back(value.asString());
        }
    } else if (value.isObject()) {
        collectRefTexts(value.objectRef(), texts);
    } else if (value.isArray()) {
        for (const JsonValue& item : value.arrayRef()) {
            collectRefTexts(item, texts);
        }
    }
}

// The flow references of every string value below value: number -> whole references.
void addFlowRefs(const JsonValue& value, std::map<std::int64_t, std::set<std::string>>& refs) {
    if (value.isString()) {
        const std::string& text = value.asString();
        if (text.find(processingFlowPattern().lead) == std::string::npos) {
            return;
        }
        const auto add = [&refs](std::string_view whole, std::string_view digits) {
            // A text that converts to 0 is dropped. For ProcessingFlow[2]/Destination/Id the group
            // "2" files the whole match under 2, while ProcessingFlow[0]/Destination is never
            // recorded.
            const std::int64_t flow = base::util::StringToInt64(digits);
            if (flow != 0) {
                // A set, so a reference repeated in one object or over several calls with the same
                // map is kept once.
                refs[flow].emplace(whole);
            }
        };
        // Every group of a match is tried as a number, the whole match too.
        processingFlowRegex().forEachMatchView(text, [&](const RegexMatchView& match) {
            for (std::size_t k = 0; k <= match.groupCount(); ++k) {
                add(match.group(0), match.group(k));
            }
        });
    } else if (value.isObject()) {
        for (const auto& [key, member] : value.objectRef()) {
            addFlowRefs(member, refs);
        }
    } else if (value.isArray()) {
        for (const JsonValue& item : value.arrayRef()) {
            addFlowRefs(item, refs);
        }
    }
}

}  // namespace

void MappingCheckCommon::findValWithRegex(const FastJsonObject& obj, const Regex& regex,
                                          std::vector<std::string>& output) {
    findInObject(obj, regex, patternOf(regex), output);
}

void MappingCheckCommon::findValWithRegex(const FastJsonArray& arr, const Regex& regex,
                                          std::vector<std::string>& output) {
    // Looked up once, before the loop, since patternOf hashes the pattern text on each call.
    const Pattern& pattern = patternOf(regex);
    for (const JsonValue& item : arr) {
        findInValue(item, regex, pattern, output);
    }
}

MappingCheckCommon::RefTexts MappingCheckCommon::findRefTexts(const FastJsonObject& obj) {
    RefTexts texts{obj, {}, {}};
    collectRefTexts(obj.getFields(), texts);
    return texts;
}

void MappingCheckCommon::findValWithRegex(const RefTexts& texts, const Regex& regex, std::vector<std::string>& output) {
    const Pattern& pattern = patternOf(regex);
    // A lead that starts with "${" proves that each match lies in a text holding "${", so
    // texts.values has all candidates. A flow pattern with the lead "ProcessingFlow[" gives no
    // such proof and needs the full walk. Both ways append in walk order, so callers see the same
    // result.
    if (!pattern.lead.starts_with("${")) {
        findInObject(texts.source, regex, pattern, output);
        return;
    }
    for (const std::string_view text : texts.values) {
        forEachRange(regex, pattern, text, [&](std::size_t begin, std::size_t end) {
            if (end > begin) {
                output.emplace_back(text.substr(begin, end - begin));
            }
        });
    }
}

std::vector<std::string> MappingCheckCommon::getContextRefByObj(const FastJsonObject& obj) {
    std::vector<std::string> refs;
    findInObject(obj, contextRegex(), contextPattern(), refs);
    return refs;
}

namespace {

// The references whose key allowedParams lacks, with their keys.
std::pair<std::vector<std::string>, std::vector<std::string>> rejectContextRefs(
    const std::vector<std::string>& refs, const std::vector<std::string>& allowedParams) {
    std::pair<std::vector<std::string>, std::vector<std::string>> errors;
    std::vector<std::string_view> groups;
    // Repeated references are not merged: one that stands twice and is not allowed gives two
    // entries in both lists.
    for (const std::string& ref : refs) {
        // A reference as found is one whole match of the pattern: its group is the key.
        std::string key = contextRegex().findGroups(ref, groups) ? std::string(groups[0]) : std::string();
        // Keys are compared whole. ${Context/a/b} has the key a/b, which an allowed "a" does not
        // cover.
        if (std::find(allowedParams.begin(), allowedParams.end(), key) == allowedParams.end()) {
            errors.first.push_back(ref);
            // The key is moved only after the lookup has read it. Both lists grow together, so
            // entry i of one belongs to entry i of the other.
            errors.second.push_back(std::move(key));
        }
    }
    return errors;
}

}  // namespace

std::pair<std::vector<std::string>, std::vector<std::string>> MappingCheckCommon::getErrorContextRefValue(
    const FastJsonObject& obj, const std::vector<std::string>& allowedParams) {
    if (obj.isEmpty()) {
        return {};
    }
    return rejectContextRefs(getContextRefByObj(obj), allowedParams);
}

std::pair<std::vector<std::string>, std::vector<std::string>> MappingCheckCommon::getErrorContextRefValue(
    const RefTexts& texts, const std::vector<std::string>& allowedParams) {
    if (texts.source.isEmpty()) {
        return {};
    }
    std::vector<std::string> refs;
    // The context pattern's lead is "${Context/", so this reads the collected values and does not
    // walk the object again.
    findValWithRegex(texts, contextRegex(), refs);
    return rejectContextRefs(refs, allowedParams);
}

MappingCheckCommon::MatchPairs MappingCheckCommon::matchValueWithRegex(const Regex& regex, const Pattern& pattern,
                                                                       const std::string& value) {
    MatchPairs pairs;
    if (value.find(pattern.lead) == std::string::npos) {
        return pairs;
    }
    regex.forEachMatchView(value, [&](const RegexMatchView& match) {
        // Starts at 0, so the whole match is paired with itself too. ${Statements/Get()/Id} gives
        // two pairs: the full text with itself, then "Get" with the full text. Callers have to
        // sort out the pair that is of no use to them.
        for (std::size_t k = 0; k <= match.groupCount(); ++k) {
            pairs.emplace_back(match.group(k), match.group(0));
        }
    });
    return pairs;
}

namespace {

// The member paths of findValueWithRegex, built in one buffer: path holds the path of value on entry and on
// return; only a string with a match copies it.
template <typename MatchPairsOf>
void findPairsIn(const JsonValue& value, std::string& path, const MatchPairsOf& pairsOf,
                 std::map<std::string, MappingCheckCommon::MatchPairs>& result) {
    if (value.isString()) {
        MappingCheckCommon::MatchPairs pairs = pairsOf(value.asString());
        if (!pairs.empty()) {
            MappingCheckCommon::MatchPairs& list = result[path];
            // Appends because several strings can share a path: in
            // {"Members":[{"Id":"A"},{"Id":"B"}]} both are filed under Members/Id, and an
            // assignment would lose the matches of the first.
            list.insert(list.end(), pairs.begin(), pairs.end());
        }
    } else if (value.isObject()) {
        for (const auto& [key, member] : value.objectRef()) {
            const std::size_t mark = path.size();
            // No slash at the root, so a top-level member is "Id" and not "/Id".
            if (!path.empty()) {
                path += '/';
            }
            path += key;
            findPairsIn(member, path, pairsOf, result);
            // Takes the slash and the key off again. With path "a" and key "b" the buffer grows to
            // "a/b" and returns to "a"; without this the next sibling would be filed below "a/b".
            path.resize(mark);
        }
    } else if (value.isArray()) {
        // Elements add nothing to the path: an array's strings are filed under the array's own path.
        for (const JsonValue& item : value.arrayRef()) {
            findPairsIn(item, path, pairsOf, result);
        }
    }
}

}  // namespace

void MappingCheckCommon::findValueWithRegex(const std::string& parentPath, const FastJsonObject& obj,
                                            const Regex& regex, const Pattern& pattern,
                                            std::map<std::string, MatchPairs>& result) {
    // The walk edits its path in place, so it needs a copy of its own. The pairs put into result
    // own their strings and do not depend on the temporary value below.
    std::string path = parentPath;
    findPairsIn(
        JsonValue(obj.asObject()), path,
        [&](const std::string& text) { return matchValueWithRegex(regex, pattern, text); }, result);
}

void MappingCheckCommon::findValueWithRegex(const std::string& parentPath, const FastJsonArray& arr, const Regex& regex,
                                            const Pattern& pattern, std::map<std::string, MatchPairs>& result) {
    std::string path = parentPath;
    // Each element starts from the same path, so a string standing directly in the array is filed
    // under parentPath itself.
    for (const JsonValue& value : arr) {
        findPairsIn(
            value, path, [&](const std::string& text) { return matchValueWithRegex(regex, pattern, text); }, result);
    }
}

void MappingCheckCommon::findFlowRefs(const FastJsonObject& obj, std::map<std::int64_t, std::set<std::string>>& refs) {
    // The set of each number does not depend on where its references stand: no member paths are needed.
    for (const auto& [key, value] : obj.getFields()) {
        addFlowRefs(value, refs);
    }
}

std::set<std::string> MappingCheckCommon::findStmtRefs(const FastJsonObject& obj) {
    // The temporary RefTexts lives until the call returns, and the names are copied into the set,
    // so no view escapes.
    return findStmtRefs(findRefTexts(obj));
}

std::set<std::string> MappingCheckCommon::findStmtRefs(const RefTexts& texts) {
    std::set<std::string> names;
    const auto add = [&names](std::string_view name) { names.emplace(name); };
    for (const std::string_view text : texts.names) {
        // Member names count as well: {"${Statements/A()}": 1} refers to statement A although its
        // value is no string. As the pattern stops at the first closing brace,
        // ${Statements/A()}${Statements/B()} gives both A and B.
        forEachGroup(statementsRegex(), statementsPattern(), text, add);
    }
    for (const std::string_view text : texts.values) {
        forEachGroup(statementsRegex(), statementsPattern(), text, add);
    }
    return names;
}

std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> MappingCheckCommon::parseStatementsRefs(
    const FastJsonObject& statements) {
    std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> refs;
    for (const auto& [name, statement] : statements) {
        std::map<std::string, MatchPairs> found;
        findValueWithRegex("", statement, processingFlowRegex(), processingFlowPattern(), found);
        // Creates the entry even when the statement holds no flow reference; its list then stays
        // empty and adds nothing in parseRspBodyRefs. The clear makes the last of several
        // statements with one name win.
        auto& list = refs[name];
        list.clear();
        // The path inside the statement is dropped, but it sets the order: references come sorted
        // by member path, not as they stand in the document.
        for (const auto& [path, pairs] : found) {
            for (const auto& [group, whole] : pairs) {
                const std::int64_t flow = base::util::StringToInt64(group);
                // Each match arrives as the pairs (whole, whole) and (digits, whole). For
                // ProcessingFlow[1]/Destination/Id the pair with "1" adds (1,
                // ProcessingFlow[1]/Destination/Id); anything that converts to 0, flow 0 included,
                // is left out.
                if (flow != 0) {
                    list.emplace_back(flow, whole);
                }
            }
        }
    }
    return refs;
}

namespace {

void searchStatementRefsIn(const JsonValue& value) {
    if (value.isString()) {
        const std::string& text = value.asString();
        // Has to pass over the same texts as matchValueWithRegex does, or this search and the read
        // it stands in for would fail on different input.
        if (text.find(statementsPattern().lead) != std::string::npos) {
            // The callback is empty because only running the engine over all matches counts: a
            // failure can come up after the first match.
            statementsRegex().forEachMatchView(text, [](const RegexMatchView&) {});
        }
    } else if (value.isObject()) {
        for (const auto& [key, member] : value.objectRef()) {
            searchStatementRefsIn(member);
        }
    } else if (value.isArray()) {
        for (const JsonValue& item : value.arrayRef()) {
            searchStatementRefsIn(item);
        }
    }
}

}  // namespace

void MappingCheckCommon::searchStatementRefs(const FastJsonObject& rspBody) {
    searchStatementRefsIn(JsonValue(rspBody.asObject()));
}

// Gathers direct uses first, then those through a statement. With Name =
// ${ProcessingFlow[1]/Destination/Name}, Id = ${Statements/GetId()} and GetId holding
// ${ProcessingFlow[2]/Destination/Id}, the result is 1 -> (Name,
// ProcessingFlow[1]/Destination/Name) and 2 -> (Id, ProcessingFlow[2]/Destination/Id). Uses are
// not merged, so a member that reaches a flow both ways is listed twice.
std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> MappingCheckCommon::parseRspBodyRefs(
    const FastJsonObject& rspBody, const FastJsonObject& statements) {
    std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> uses;

    std::map<std::string, MatchPairs> direct;
    findValueWithRegex("", rspBody, processingFlowRegex(), processingFlowPattern(), direct);
    for (const auto& [path, pairs] : direct) {
        for (const auto& [group, whole] : pairs) {
            const std::int64_t flow = base::util::StringToInt64(group);
            if (flow != 0) {
                uses[flow].emplace_back(path, whole);
            }
        }
    }

    // Only flow references standing in the statement itself are collected; a statement that it
    // refers to in turn is not followed.
    const auto statementRefs = parseStatementsRefs(statements);
    std::map<std::string, MatchPairs> viaStatements;
    findValueWithRegex("", rspBody, statementsRegex(), statementsPattern(), viaStatements);
    for (const auto& [path, pairs] : viaStatements) {
        std::vector<std::pair<std::int64_t, std::string>> collected;
        for (const auto& [group, whole] : pairs) {
            const auto it = statementRefs.find(group);
            // A name that statements lacks is passed over without an error. The whole-match pair
            // is looked up here too and finds nothing unless a statement bears that full text as
            // its name.
            if (it != statementRefs.end()) {
                collected.insert(collected.end(), it->second.begin(), it->second.end());
            }
        }
        for (const auto& [flow, text] : collected) {
            // Joins two sources: the path is that of the response member, the text that of the
            // flow reference inside the statement.
            uses[flow].emplace_back(path, text);
        }
    }
    return uses;
}

}  // namespace base::task::shared_checks
