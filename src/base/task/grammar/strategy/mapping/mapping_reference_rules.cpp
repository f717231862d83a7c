/*
 * Checks the "${...}" references used in interface mappings and reports those that do not resolve.
 * The rules for request body, processing flow, statement and URI references share one path: a
 * broad pattern collects candidate references, a stricter pattern takes each one apart, and the
 * parts are looked up in the mapping's own data. The context rules pass their texts and a list of
 * allowed keys to a shared helper instead. Each handleValidate is the entry point and adds at most
 * one issue per interface, listing its rejected references together. The checks change no rule
 * state; results leave through the context.
 */
#include "base/task/grammar/strategy/mapping/mapping_reference_rules.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/task/grammar/grammar_issue.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/task/shared_checks/mapping_uri_check.h"
#include "base/util/collection_util.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using shared_checks::MappingCheckCommon;
using util::Regex;
using util::stringConcat;
using util::json::FastJsonObject;

namespace {

// The reference patterns spend at most a few steps per character: short texts are searched on the JIT.
constexpr util::RegexJit LINEAR = util::RegexJit::linearShortInputs;

using util::contains;

// Returns the references as a fresh list, in the order the shared helper appended them; repeats
// are not removed here.
std::vector<std::string> findRefs(const MappingCheckCommon::RefTexts& texts, const Regex& regex) {
    std::vector<std::string> refs;
    MappingCheckCommon::findValWithRegex(texts, regex, refs);
    return refs;
}

// The one issue of an interface-level reference rule: line 0 with the rejected references.
void reportRejected(const ComplexCheckRule& rule, const MappingInterface& intf,
                    const std::vector<std::string>& rejected, GrammarFileContext& context) {
    // Callers pass their result unconditionally, so an empty list has to end here or a valid
    // interface would get an issue with no references in it.
    if (rejected.empty()) {
        return;
    }
    GrammarIssue issue;
    // The arguments fill the template by position: file type, file name, resource index, method,
    // references. Reordering them would put values in the wrong places of the message.
    issue.err(rule.errorListTemplate.at(0),
              {context.fileType, context.fileName, num(intf.resourceIndex), intf.methodType, stringConcat(rejected)});
    issue.suggest(rule.repairSugTemplate.at(0), {context.fileType, context.fileName});
    rule.appendIssue(context, std::move(issue));
}

// Returns the part before the first c, or the whole text when c does not occur: "Uri/id" cut at
// '/' gives "Uri", and "Uri" stays "Uri".
std::string cutAt(const std::string& text, char c) {
    const std::size_t at = text.find(c);
    return at == std::string::npos ? text : text.substr(0, at);
}

}  // namespace

// ---- 003 ----

RuleIntfMapping003::RuleIntfMapping003(const FastJsonObject& config)
    : MappingInterfaceCheck(RULE_ID, config),
      refRegex(R"(\$\{([^\s]+?)\})", {}, LINEAR),
      paramRegex(R"(\${(.*?)})", {}, LINEAR),
      refTypes{"Uri", "ReqBody", "Query", "ProcessingFlow", "Statements", "Context"} {}

// Searches all the reference texts of the interface, whatever root a reference names. An interface
// with empty data is skipped without an issue.
void RuleIntfMapping003::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    if (intf.data.isEmpty()) {
        return;
    }
    reportRejected(*this, intf, getErrorRefValues(findRefs(intf.refTexts(), refRegex)), context);
}

// Takes the text between the braces out of one reference and lets checkRefParams judge it. A
// reference without a complete "${...}" is rejected.
bool RuleIntfMapping003::checkRef(const std::string& ref) const {
    // In printable ASCII the pattern's group is what follows the first "${" up to the next "}": read by
    // hand, as every reference is judged; other texts go to the pattern.
    if (std::all_of(ref.begin(), ref.end(), [](char c) { return c >= ' ' && c <= '~'; })) {
        const std::size_t open = ref.find("${");
        // The search starts after the two characters of "${". A missing "${" carries npos over
        // into close, so the one test below covers both failures. For "${Uri/id}" open is 0 and
        // close is 8, so the 6 characters from position 2 give "Uri/id".
        const std::size_t close = open == std::string::npos ? open : ref.find('}', open + 2);
        if (close == std::string::npos) {
            return false;
        }
        return checkRefParams({ref.substr(open + 2, close - open - 2)});
    }
    std::vector<std::string_view> groups;
    paramRegex.findGroups(ref, groups);
    return checkRefParams(std::vector<std::string>(groups.begin(), groups.end()));
}

// The result keeps order and repeats: a bad reference used twice is judged once but listed twice.
std::vector<std::string> RuleIntfMapping003::getErrorRefValues(const std::vector<std::string>& refs) const {
    std::vector<std::string> rejected;
    // An interface names the same references many times: each distinct one is judged once.
    std::unordered_map<std::string_view, bool> verdicts;
    for (const std::string& ref : refs) {
        // The map keys are views into the strings of refs, so refs must stay alive and unchanged
        // while the map is in use. The value true is a placeholder that is overwritten at once for
        // a new key.
        const auto [verdict, fresh] = verdicts.try_emplace(ref, true);
        if (fresh) {
            verdict->second = checkRef(ref);
        }
        if (!verdict->second) {
            rejected.push_back(ref);
        }
    }
    return rejected;
}

// The first parameter that decides ends the check; an empty list is rejected.
bool RuleIntfMapping003::checkRefParams(const std::vector<std::string>& params) const {
    for (const std::string& param : params) {
        // A '$' inside the braces means a nested reference. "${Uri/${x}}" is collected as
        // "${Uri/${x}", whose inner text "Uri/${x" is rejected here.
        if (param.find('$') != std::string::npos) {
            return false;
        }
        const std::string root = cutAt(param, '/');
        for (const std::string& type : refTypes) {
            // A prefix test, not equality, because a root can carry an index:
            // "ProcessingFlow[1]/Destination/A" has the root "ProcessingFlow[1]" and must pass.
            if (root.starts_with(type)) {
                return true;
            }
        }
    }
    return false;
}

// ---- 004 ----

RuleIntfMapping004::RuleIntfMapping004(const FastJsonObject& config)
    : MappingResourceCheck(RULE_ID, config),
      refRegex(R"(\$\{Uri\/[^\s\/]+?\})", {}, LINEAR),
      paramRegex(R"(\$\{Uri\/([^\s\/]+(?:\/[^\s\/]+)*)\})", {}, LINEAR) {}

// Works per resource because the names an interface may use come from the URI of its resource.
// They are extracted once and shared by all its interfaces, while issues are still raised per
// interface.
void RuleIntfMapping004::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    const std::vector<std::string> dynamicParams =
        shared_checks::MappingUriCheck::getDynamicParamsFromUri(resource.uri);
    for (const MappingInterface& intf : resource.interfaces) {
        if (intf.data.isEmpty()) {
            continue;
        }
        const auto [refs, names] = getErrorRefValues(findRefs(intf.refTexts(), refRegex), dynamicParams);
        if (refs.empty()) {
            continue;
        }
        GrammarIssue issue;
        // The first six arguments serve both error templates. Only template 0 also takes the URI,
        // and its suggestion takes the list of dynamic parameters, so these are appended in that
        // branch alone.
        std::vector<std::string> errArgs{context.fileType, context.fileName,   num(resource.index),
                                         intf.methodType,  stringConcat(refs), stringConcat(names)};
        std::vector<std::string> sugArgs{context.fileType, context.fileName, num(resource.index)};
        // Template 0 is for a URI that has dynamic parameters but not the ones named; template 1
        // is for a URI that has none, where there is nothing to list.
        if (!dynamicParams.empty()) {
            errArgs.push_back(resource.uri);
            sugArgs.push_back(stringConcat(dynamicParams));
            issue.err(errorListTemplate.at(0), errArgs);
            issue.suggest(repairSugTemplate.at(0), sugArgs);
        } else {
            issue.err(errorListTemplate.at(1), errArgs);
            issue.suggest(repairSugTemplate.at(1), sugArgs);
        }
        appendIssue(context, std::move(issue));
    }
}

// The two lists run in parallel: the name at a position belongs to the reference at the same
// position.
std::pair<std::vector<std::string>, std::vector<std::string>> RuleIntfMapping004::getErrorRefValues(
    const std::vector<std::string>& refs, const std::vector<std::string>& dynamicParams) const {
    std::vector<std::string> rejectedRefs;
    std::vector<std::string> rejectedNames;
    for (const std::string& ref : refs) {
        checkReference(ref, dynamicParams, rejectedRefs, rejectedNames);
    }
    return {rejectedRefs, rejectedNames};
}

// Adds to both lists or to neither, which keeps them aligned. A reference the pattern cannot take
// apart is passed over here, whereas the request body and processing flow rules reject it.
void RuleIntfMapping004::checkReference(const std::string& ref, const std::vector<std::string>& dynamicParams,
                                        std::vector<std::string>& rejectedRefs,
                                        std::vector<std::string>& rejectedNames) const {
    std::vector<std::string_view> groups;
    if (!paramRegex.findGroups(ref, groups)) {
        return;
    }
    const std::string name(groups[0]);
    if (!checkRefParams(name, dynamicParams)) {
        rejectedRefs.push_back(ref);
        rejectedNames.push_back(name);
    }
}

// Each part between slashes must be a dynamic parameter: with "id" and "name" known, "id/name"
// passes and "id/x" fails. An empty part is looked up like the others.
bool RuleIntfMapping004::checkRefParams(const std::string& name, const std::vector<std::string>& dynamicParams) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!contains(dynamicParams, part)) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// ---- 005 ----

RuleIntfMapping005::RuleIntfMapping005(const FastJsonObject& config)
    : MappingInterfaceCheck(RULE_ID, config),
      refRegex(R"(\$\{ReqBody([^\s]+?)\})", {}, LINEAR),
      paramRegex(R"(\$\{ReqBody\/([^\s\/]+(?:\/[^\s\/]+)*)\})", {}, LINEAR),
      segmentRegex(R"(([a-zA-Z0-9_]+)\[([a-zA-Z0-9_#]+)\])"),
      indexRegex(R"(^(?:[1-9]\d*)$)") {}

// Only the texts of the processing flows are searched here, so an interface without flows yields
// no issue.
void RuleIntfMapping005::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    reportRejected(*this, intf, getErrorRefInProcessingFlow(intf.processingFlow, intf.reqBody), context);
}

std::vector<std::string> RuleIntfMapping005::getErrorRefInProcessingFlow(const std::vector<ProcessingFlow>& flows,
                                                                         const FastJsonObject& reqBody) const {
    std::vector<std::string> rejected;
    for (const ProcessingFlow& flow : flows) {
        // References are collected flow by flow because the verdict depends on the flow: "#INDEX"
        // is a valid array index only where that flow has "Foreach".
        for (const std::string& ref : findRefs(flow.refTexts(), refRegex)) {
            if (!checkReference(ref, flow.data, reqBody)) {
                rejected.push_back(ref);
            }
        }
    }
    return rejected;
}

bool RuleIntfMapping005::checkReference(const std::string& ref, const FastJsonObject& flowData,
                                        const FastJsonObject& reqBody) const {
    std::vector<std::string_view> groups;
    // The collecting pattern accepts anything after "ReqBody", this one needs "/" and non-empty
    // segments. So "${ReqBody.A}" is collected and then rejected here.
    if (!paramRegex.findGroups(ref, groups)) {
        return false;
    }
    return checkParams(std::string(groups[0]), flowData.hasKey("Foreach"), reqBody);
}

// Splits the path at its slashes; there is always at least one segment. "Disks[1]/Name" becomes
// "Disks[1]" and "Name".
bool RuleIntfMapping005::checkParams(const std::string& path, bool hasForeach, const FastJsonObject& reqBody) const {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return matchRecursiveEl(0, reqBody, segments, hasForeach);
}

// Walks down the request body schema one segment at a time. For "Disks[1]/Name", the first step
// finds "Disks" under "Properties", requires its "Type" to be "array" and moves to its "Items";
// the last step then looks for "Name" under the "Properties" of those items.
bool RuleIntfMapping005::matchRecursiveEl(std::size_t position, const FastJsonObject& schema,
                                          const std::vector<std::string>& segments, bool hasForeach) const {
    // Iterative: a long path must not deepen the stack.
    FastJsonObject current = schema;
    for (std::size_t i = position; i < segments.size(); ++i) {
        // The last segment only has to exist as a key. It is looked up as written, without
        // splitting off an index, and its own type does not matter.
        if (i + 1 == segments.size()) {
            return current.getChild("Properties", false).hasKey(segments[i]);
        }
        const auto [ok, key, kind] = getChildKey(segments[i], hasForeach);
        if (!ok || !current.hasKey("Properties", util::json::JsonKind::Object)) {
            return false;
        }
        // A failed lookup gives an empty object, which has no "Properties", so the next round
        // rejects the path without a separate error check.
        current = getChildObject(kind, key, current.getChild("Properties"));
    }
    return false;
}

// Returns (valid, property name, kind). "Disks" gives (true, "Disks", "object"), "Disks[2]" gives
// (true, "Disks", "array"), and "Disks[0]" gives false. Text in another shape counts as a plain
// property name and is left to the schema lookup.
std::tuple<bool, std::string, std::string> RuleIntfMapping005::getChildKey(const std::string& segment,
                                                                           bool hasForeach) const {
    std::vector<std::string_view> groups;
    if (!segmentRegex.findGroups(segment, groups)) {
        return {true, segment, "object"};
    }
    if (checkIndex(std::string(groups[1]), hasForeach)) {
        return {true, std::string(groups[0]), "array"};
    }
    return {false, "", "array"};
}

// Indexes count from 1 and have no leading zero: "1" and "10" pass, "0" and "01" do not.
bool RuleIntfMapping005::checkIndex(const std::string& index, bool hasForeach) const {
    return indexRegex.search(index) || (hasForeach && index == "#INDEX");
}

// The kind strings must match those returned by getChildKey. An indexed segment needs a member of
// "Type" "array" and continues in its element schema; a plain one continues in the member itself,
// with no look at its "Type".
FastJsonObject RuleIntfMapping005::getChildObject(const std::string& kind, const std::string& key,
                                                  const FastJsonObject& properties) {
    if (!properties.hasKey(key, util::json::JsonKind::Object)) {
        return FastJsonObject();
    }
    const FastJsonObject member = properties.getChild(key);
    if (kind == "array") {
        return member.getString("Type", false) == "array" ? getChildObjectByArray(member) : FastJsonObject();
    }
    if (kind == "object") {
        return member;
    }
    return FastJsonObject();
}

FastJsonObject RuleIntfMapping005::getChildObjectByArray(const FastJsonObject& member) {
    return member.getChild("Items", false);
}

// ---- 006 ----

RuleIntfMapping006::RuleIntfMapping006(const FastJsonObject& config)
    : MappingInterfaceCheck(RULE_ID, config),
      refRegex(R"(\$\{ProcessingFlow[^\s]+?\})", {}, LINEAR),
      paramRegex(R"(\$\{ProcessingFlow\[([1-9][0-9]*)\]\/Destination\/([^\s]+)\})", {}, LINEAR) {}

void RuleIntfMapping006::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    if (intf.data.isEmpty()) {
        return;
    }
    std::vector<std::string> rejected;
    for (const std::string& ref : findRefs(intf.refTexts(), refRegex)) {
        if (!checkReference(ref, intf.processingFlow)) {
            rejected.push_back(ref);
        }
    }
    reportRejected(*this, intf, rejected, context);
}

// Accepts a reference such as "${ProcessingFlow[2]/Destination/Id}" if the flow with index 2
// exists and has the destination "Id". Any other form after "ProcessingFlow" is rejected.
bool RuleIntfMapping006::checkReference(const std::string& ref, const std::vector<ProcessingFlow>& flows) const {
    std::vector<std::string_view> groups;
    if (!paramRegex.findGroups(ref, groups)) {
        return false;
    }
    const std::string name = parseReferenceParam(std::string(groups[1]));
    const std::string_view digits = groups[0];
    std::int64_t n = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The pattern sets no limit on the number of digits. A value too large for 64 bits makes
    // from_chars report an error, and the reference is rejected rather than matched to a wrong
    // flow.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) {
        return false;
    }
    // References name array positions: the flow at position n, none when that item is no object.
    const auto flow = std::find_if(flows.begin(), flows.end(), [n](const ProcessingFlow& f) { return f.index == n; });
    return flow != flows.end() && flow->hasDestinationValue(name);
}

// Keeps what comes before the first '}', '/' or '[', so that only the top-level destination name
// is looked up: "Disk[2]/Size" becomes "Disk".
std::string RuleIntfMapping006::parseReferenceParam(const std::string& text) {
    return cutAt(cutAt(cutAt(text, '}'), '/'), '[');
}

// ---- 007 ----

RuleIntfMapping007::RuleIntfMapping007(const FastJsonObject& config)
    : MappingInterfaceCheck(RULE_ID, config),
      refRegex(R"(\$\{Statements\/([^\s]+?)\})", {}, LINEAR),
      paramRegex(R"(\$\{Statements\/([^\s]+)\(\)([^\s]*)\})") {}

void RuleIntfMapping007::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    if (intf.data.isEmpty()) {
        return;
    }
    reportRejected(*this, intf, getErrorRefValues(findRefs(intf.refTexts(), refRegex), intf.statements), context);
}

std::vector<std::string> RuleIntfMapping007::getErrorRefValues(const std::vector<std::string>& refs,
                                                               const FastJsonObject& statements) const {
    // With no statements defined no reference can resolve, so all of them are returned as
    // rejected.
    if (statements.isEmpty()) {
        return refs;
    }
    std::vector<std::string> rejected;
    std::vector<std::string_view> groups;
    for (const std::string& ref : refs) {
        // The order of the two tests matters: groups[0] may be read only after a match. A
        // reference without "()" after the statement name fails the match and is rejected.
        if (!paramRegex.findGroups(ref, groups) || !statements.hasKey(parseReferenceParam(std::string(groups[0])))) {
            rejected.push_back(ref);
        }
    }
    return rejected;
}

// Both cuts are needed because the pattern's first group runs to the last "()".
// "${Statements/A()/B()}" gives "A()/B", which is cut to "A()" and then to "A", the statement to
// look up.
std::string RuleIntfMapping007::parseReferenceParam(const std::string& text) {
    return cutAt(cutAt(text, '/'), '(');
}

// ---- 008 to 011 ----

ContextKeyCheck::ContextKeyCheck(const std::string& ruleId, std::vector<std::string> keys, const FastJsonObject& config)
    : MappingInterfaceCheck(ruleId, config), allowedKeys(std::move(keys)) {}

// The derived rules differ in their id and allowed keys and share this check. The message
// arguments start with the file name, without the file type that the other reference rules pass
// first, so the templates are not interchangeable.
void ContextKeyCheck::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const auto [refs, keys] = MappingCheckCommon::getErrorContextRefValue(intf.refTexts(), allowedKeys);
    if (keys.empty()) {
        return;
    }
    GrammarIssue issue;
    issue.err(errorListTemplate.at(0),
              {context.fileName, num(intf.resourceIndex), intf.methodType, stringConcat(refs), stringConcat(keys)});
    issue.suggest(repairSugTemplate.at(0), {context.fileName, num(intf.resourceIndex)});
    appendIssue(context, std::move(issue));
}

namespace {

// Shared by rules 008 and 009: a key added here is accepted by both.
std::vector<std::string> allContextKeys() {
    return {"Interface", "UserName", "ClientIp", "Privilege", "AccountId", "RoleId", "AuthType", "Token"};
}

}  // namespace

RuleIntfMapping008::RuleIntfMapping008(const FastJsonObject& config)
    : ContextKeyCheck(RULE_ID, allContextKeys(), config) {}

RuleIntfMapping009::RuleIntfMapping009(const FastJsonObject& config)
    : ContextKeyCheck(RULE_ID, allContextKeys(), config) {}

// The narrowest list: "Privilege", "AccountId", "RoleId", "AuthType" and "Token" are not allowed
// here, though 008 and 009 accept them.
RuleIntfMapping010::RuleIntfMapping010(const FastJsonObject& config)
    : ContextKeyCheck(RULE_ID, {"Interface", "UserName", "ClientIp"}, config) {}

// The same keys as in 010, plus "Privilege".
RuleIntfMapping011::RuleIntfMapping011(const FastJsonObject& config)
    : ContextKeyCheck(RULE_ID, {"Interface", "UserName", "ClientIp", "Privilege"}, config) {}

}  // namespace base::task::grammar::strategy::mapping
