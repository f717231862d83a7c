/*
 * Checks the "Uri" of a mapping resource and the {{name}} placeholders used in the resource. For
 * the form rules, UriFormCheck::handleValidate runs the common steps and then calls the virtual
 * checkPath, where a rule adds its own lines to the same issue; headings are put on at the end,
 * once it is known that there is something to report. The placeholder rule stands apart: it
 * compares names from the Uri and the interface bodies with the variables declared for the file
 * type, and gathers its lines in a RuleCheckResult. The order of checks decides the order of lines
 * and names in the messages.
 */
#include "base/task/grammar/strategy/mapping/mapping_uri_rules.h"

#include <algorithm>
#include <utility>

#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/util/collection_util.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using shared_checks::MappingUriCheck;
using util::stringConcat;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// The non-empty "/"-separated parts.
std::vector<std::string> nonEmptyParts(const std::string& uri) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= uri.size()) {
        const std::size_t slash = uri.find('/', start);
        const std::size_t end = slash == std::string::npos ? uri.size() : slash;
        // Leading, trailing and doubled slashes give an empty range, which is dropped: "/a//b/"
        // yields "a" and "b", and an empty uri yields no parts.
        if (end > start) {
            parts.push_back(uri.substr(start, end - start));
        }
        if (slash == std::string::npos) {
            break;
        }
        // After a trailing "/" start equals uri.size(); the loop condition admits that value, and
        // the next find returns npos and ends the loop.
        start = slash + 1;
    }
    return parts;
}

// Keeps the order of first insertion, which the messages rely on; a set would sort or shuffle the
// names. The search is linear, fit for short lists.
void addOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

using util::contains;

}  // namespace

// ---- the shared steps ----

UriFormCheck::UriFormCheck(const std::string& ruleId, std::string errHeading, std::string sugHeading, bool sugNamesUri,
                           const FastJsonObject& config)
    : MappingResourceCheck(ruleId, config),
      errorHeading(std::move(errHeading)),
      suggestionHeading(std::move(sugHeading)),
      suggestionNamesUri(sugNamesUri) {}

// A missing Uri ends the check at once, since the later steps need a string to work on. Otherwise
// the length line and the lines of checkPath collect in one issue, so a resource yields at most
// one issue per rule.
void UriFormCheck::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    // The headings are written for an issue with a line only.
    const auto headed = [&](const GrammarIssue& lines) {
        const std::string number = num(resource.index);
        return withHeadings(lines, errorHeading, {context.fileName, number, resource.uri}, suggestionHeading,
                            suggestionNamesUri ? std::vector<std::string>{context.fileName, number, resource.uri}
                                               : std::vector<std::string>{context.fileName, number});
    };
    GrammarIssue issue = headlessIssue();
    if (!resource.data.hasKey("Uri", util::json::JsonKind::String)) {
        issue.err(errorListTemplate.at(0));
        issue.suggest(repairSugTemplate.at(0));
        appendIssue(context, headed(issue));
        return;
    }
    const MappingUriCheck uriCheck(resource.uri, context.fileType);
    // A Uri with another prefix leaves without a report, so checkPath may take it that the prefix
    // matched.
    if (!uriCheck.prefixCheck) {
        return;
    }
    // No return here: a Uri of wrong length still goes through checkPath, and both findings appear
    // together.
    if (const auto [ok, length] = uriCheck.checkAndGetUriLength(); !ok) {
        issue.err(errorListTemplate.at(1), {length});
        issue.suggest(repairSugTemplate.at(1));
    }
    checkPath(resource, uriCheck, issue);
    if (issue.needAppend) {
        appendIssue(context, headed(issue));
    }
}

// Only the flag is changed for a trailing "/"; the count is passed on as received. A message can
// therefore show a count that is within the limit by itself.
std::pair<bool, std::int64_t> UriFormCheck::segmentsCount(const std::string& uri, const MappingUriCheck& uriCheck) {
    auto [ok, count] = uriCheck.checkAndGetSegmentsCount();
    // A trailing "/" leaves an empty last segment, which counts as wrong here.
    return {ok && !uri.ends_with('/'), count};
}

// The line takes no argument, so it tells that the path is wrong but not which segment caused it.
void PascalCaseUriCheck::checkPath(const MappingResource&, const MappingUriCheck& uriCheck, GrammarIssue& issue) const {
    if (!uriCheck.checkPascalCasePath()) {
        issue.err(errorListTemplate.at(2));
        issue.suggest(repairSugTemplate.at(2));
    }
}

// The flag is false because the suggestion heading has places for (1%) and (2%) only. The flag and
// the heading text must change together: with true, the Uri would be passed as a third argument.
RuleIntfMapping012::RuleIntfMapping012(const FastJsonObject& config)
    : PascalCaseUriCheck(RULE_ID, "redfish接口映射配置文件（1%）的第（2%）个对象配置的Uri（3%）存在如下问题：",
                         "对redfish接口映射配置文件（1%）的第（2%）个对象配置的Uri进行如下修改：", false, config) {}

RuleIntfMapping013::RuleIntfMapping013(const FastJsonObject& config)
    : PascalCaseUriCheck(RULE_ID, "web_backend接口映射配置文件（1%）的第（2%）个对象配置的Uri（3%）存在如下问题：",
                         "对web_backend接口映射配置文件（1%）的第（2%）个对象配置的Uri进行如下修改：", false, config) {}

// ---- 014 ----

RuleIntfMapping014::RuleIntfMapping014(const FastJsonObject& config)
    : UriFormCheck(RULE_ID, "cli接口映射配置文件（1%）的第（2%）个对象配置的Uri（3%）存在如下问题：",
                   "对cli接口映射配置文件（1%）的第（2%）个对象配置的Uri进行如下修改：", false, config) {}

void RuleIntfMapping014::checkPath(const MappingResource& resource, const MappingUriCheck& uriCheck,
                                   GrammarIssue& issue) const {
    const auto [ok, count] = segmentsCount(resource.uri, uriCheck);
    // Four is an upper limit only: a count of 4 passes and 5 is reported, while shorter paths are
    // accepted here.
    if (!ok || count > 4) {
        issue.err(errorListTemplate.at(2), {num(count)});
        issue.suggest(repairSugTemplate.at(2));
    }
}

// ---- 015 ----

RuleIntfMapping015::RuleIntfMapping015(const FastJsonObject& config)
    : UriFormCheck(RULE_ID, "snmp接口映射配置文件（1%）的第（2%）个对象配置的Uri(3%)存在如下问题：",
                   "对snmp接口映射配置文件（1%）的第（2%）个对象配置的Uri(3%)做如下修改：", true, config),
      oidRegex(OID_PATTERN),
      accessModes{"Readonly", "Readwrite", "Setonly"} {}

void RuleIntfMapping015::checkPath(const MappingResource& resource, const MappingUriCheck& uriCheck,
                                   GrammarIssue& issue) const {
    const auto [ok, count] = segmentsCount(resource.uri, uriCheck);
    // Unlike the cli rule this asks for exactly four, so 3 and 5 are both reported. The segments
    // that are present are still examined below, which lets one issue name the wrong count and a
    // wrong segment.
    if (!ok || count != 4) {
        issue.err(errorListTemplate.at(2), {num(count)});
        issue.suggest(repairSugTemplate.at(2));
    }
    // Empty segments are gone from this list, so the ones after them move up: in "/a//b/c" the
    // part checked as the second segment is "b".
    checkSnmpUriSegments(nonEmptyParts(resource.uri), issue);
}

void RuleIntfMapping015::checkSnmpUriSegments(const std::vector<std::string>& parts, GrammarIssue& issue) const {
    // The size tests guard the indexes, as the count may have been wrong. The first part is not
    // examined here, and parts beyond the fourth are left to the count line.
    if (parts.size() > 1) {
        checkSecondSegment(parts[1], issue);
    }
    if (parts.size() > 2) {
        checkThirdSegment(parts[2], issue);
    }
    if (parts.size() > 3) {
        checkFourthSegment(parts[3], issue);
    }
}

void RuleIntfMapping015::checkSecondSegment(const std::string& segment, GrammarIssue& issue) const {
    // The pattern wants at least one further arc after the fixed start: "1.3.6.1.4.1" fails and
    // "1.3.6.1.4.1.5" passes. An arc may be any text without dots or white space, not just digits.
    if (!oidRegex.fullMatch(segment)) {
        issue.err(errorListTemplate.at(3));
        issue.suggest(repairSugTemplate.at(3));
    }
}

void RuleIntfMapping015::checkThirdSegment(const std::string& segment, GrammarIssue& issue) const {
    if (!MappingUriCheck::isCamelCase(segment)) {
        issue.err(errorListTemplate.at(4), {segment});
        issue.suggest(repairSugTemplate.at(4));
    }
}

void RuleIntfMapping015::checkFourthSegment(const std::string& segment, GrammarIssue& issue) const {
    if (!contains(accessModes, segment)) {
        issue.err(errorListTemplate.at(5), {segment});
        issue.suggest(repairSugTemplate.at(5));
    }
}

// ---- 043 ----

namespace {

// The member names and string values below an object in the order FastJsonObject::traverse gives them: per
// member its name, then its value, depth first.
template <typename OnText>
void forEachText(const util::json::JsonObject& obj, OnText&& onText);

// Numbers, booleans and null hold no text and are passed over. The object overload is declared
// beforehand because the two call each other. onText is handed down as an lvalue, so one callable
// sees all the texts and can collect into the same list.
template <typename OnText>
void forEachText(const JsonValue& value, OnText&& onText) {
    if (value.isString()) {
        onText(value.asString());
    } else if (value.isObject()) {
        forEachText(value.objectRef(), onText);
    } else if (value.isArray()) {
        for (const JsonValue& item : value.arrayRef()) {
            forEachText(item, onText);
        }
    }
}

// For {"a": {"b": "c"}} the calls are "a", "b", "c". This order becomes the order of the names in
// the messages.
template <typename OnText>
void forEachText(const util::json::JsonObject& obj, OnText&& onText) {
    for (const auto& [key, value] : obj) {
        onText(key);
        forEachText(value, onText);
    }
}

}  // namespace

RuleIntfMapping043::RuleIntfMapping043(const FastJsonObject& config)
    : MappingResourceCheck(RULE_ID, config), pattern(PATTERN) {}

void RuleIntfMapping043::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    base::RuleCheckResult result;
    // The variables are looked up by file type, so a name declared under another type still counts
    // as undefined here.
    const std::vector<std::string> declared =
        context.modelContext.dataMap.getChild("globalVariables", false).getChild(context.fileType, false).getKeys();
    // The checks write their own error lines into result and return the names, which are merged
    // here. A name missing in both the Uri and a POST "ReqBody" gives two error lines but stands
    // once in the suggestion.
    std::vector<std::string> undefined = checkUri(resource.uri, declared, result);
    for (const MappingInterface& intf : resource.interfaces) {
        for (const std::string& name : checkBody(intf.reqBody, "ReqBody", intf.methodType, declared, result)) {
            addOnce(undefined, name);
        }
        for (const std::string& name : checkBody(intf.rspBody, "RspBody", intf.methodType, declared, result)) {
            addOnce(undefined, name);
        }
    }
    // Must come after all the checks and before the heading, otherwise a resource without findings
    // would be reported with a heading alone.
    if (result.ok()) {
        return;
    }
    result.error.prompt(errorListTemplate.at(0), {context.fileType, context.fileName, num(resource.index)});
    result.sug.add(repairSugTemplate.at(0), {context.fileType, stringConcat(undefined)});
    appendIssue(context, result.asIssue());
}

std::vector<std::string> RuleIntfMapping043::checkUri(const std::string& uri, const std::vector<std::string>& declared,
                                                      base::RuleCheckResult& result) const {
    std::vector<std::string> missing;
    pattern.forEachMatch(uri, [&](const util::RegexMatch& match) {
        // Group 1 is the name without its braces: "{{Id}}" is looked up as "Id".
        if (!contains(declared, match.group(1))) {
            addOnce(missing, match.group(1));
        }
    });
    if (!missing.empty()) {
        result.error.add(errorListTemplate.at(1), {stringConcat(missing)});
    }
    return missing;
}

// Names are made unique within this one body only; the caller does the same across bodies. Member
// names are searched as well as string values, so a placeholder used as a key is found too.
std::vector<std::string> RuleIntfMapping043::checkBody(const FastJsonObject& body, const std::string& key,
                                                       const std::string& method,
                                                       const std::vector<std::string>& declared,
                                                       base::RuleCheckResult& result) const {
    std::vector<std::string> found;
    forEachText(body.getFields(), [&](const std::string& text) {
        // Most texts hold no placeholder: the engine runs only on those with its opening braces.
        if (text.find("{{") == std::string::npos) {
            return;
        }
        pattern.forEachMatch(text, [&](const util::RegexMatch& match) {
            const std::string name = match.group(1);
            if (!contains(declared, name)) {
                addOnce(found, name);
            }
        });
    });
    if (!found.empty()) {
        result.error.add(errorListTemplate.at(2), {method, key, stringConcat(found)});
    }
    return found;
}

}  // namespace base::task::grammar::strategy::mapping
