/*
 * Checks the structure of a mapping file at three levels: rule 002 sees the whole document, rule
 * 017 one interface, and the others one resource with its interfaces. Faults are gathered first
 * and appended afterwards, so a run without faults appends nothing. Most rules make one issue per
 * call, whereas 021 makes one per faulty interface. Interfaces are read in two ways, through
 * parsed members such as methodType and through the raw JSON in data when the presence or kind of
 * a key matters.
 */
#include "base/task/grammar/strategy/mapping/mapping_structure_rules.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/task/grammar/grammar_issue.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/task/shared_checks/mapping_uri_check.h"
#include "base/util/collection_util.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using util::contains;
using util::stringConcat;
using util::json::FastJsonObject;
using util::json::JsonKind;
using util::json::JsonValue;

// ---- 002 ----

RuleIntfMapping002::RuleIntfMapping002(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void RuleIntfMapping002::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject root(value);
    GrammarIssue issue;
    // Every reporting path below shares these headings, so they are added once, up front.
    issue.err(ERROR_HEADING, {context.fileType, context.fileName});
    issue.suggest(SUGGESTION_HEADING, {context.fileType, context.fileName});
    const JsonValue* resources = root.getFields().find("Resources");
    // The two early returns are needed because the loop reads "Resources" as an array; without one
    // there is nothing further to check.
    if (resources == nullptr) {
        issue.err(errorListTemplate.at(0));
        issue.suggest(repairSugTemplate.at(0));
        appendIssue(context, std::move(issue));
        return;
    }
    const auto [isArray, typeName] = checkAndGetType(*resources, {JsonKind::Array});
    if (!isArray) {
        issue.err(errorListTemplate.at(1), {typeName});
        issue.suggest(repairSugTemplate.at(1));
        appendIssue(context, std::move(issue));
        return;
    }
    // The first two lists grow together, so entry k in both belongs to the same resource.
    std::vector<std::string> notArrayNumbers;
    std::vector<std::string> notArrayTypes;
    std::vector<std::string> emptyNumbers;
    const util::json::JsonArray& items = resources->arrayRef();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items that are no objects are passed over but still counted, so the numbers reported
        // match positions in the file.
        if (!items[i].isObject()) {
            continue;
        }
        // Numbers in messages start at 1: the item at index 0 is resource 1.
        const std::string number = std::to_string(i + 1);
        const util::json::JsonObject& resource = items[i].objectRef();
        std::vector<std::string> missing;
        // The chain sorts "Interfaces" into missing, no array, or empty, and the order keeps each
        // read valid. Missing keys get a line per resource; the other two faults are collected, so
        // empty lists in resources 2 and 5 give a single line naming both.
        if (const JsonValue* intfs = resource.find("Interfaces"); intfs == nullptr) {
            missing.emplace_back("Interfaces");
        } else if (const auto [ok, name] = checkAndGetType(*intfs, {JsonKind::Array}); !ok) {
            notArrayNumbers.push_back(number);
            notArrayTypes.push_back(name);
        } else if (intfs->arrayRef().size() == 0) {
            emptyNumbers.push_back(number);
        }
        // Tested apart from "Interfaces", so a resource lacking both keys gets one line that names
        // the two.
        if (!resource.contains("Uri")) {
            missing.emplace_back("Uri");
        }
        if (!missing.empty()) {
            const std::string keys = stringConcat(missing);
            issue.err(errorListTemplate.at(2), {number, keys});
            issue.suggest(repairSugTemplate.at(2), {number, keys});
        }
    }
    if (!notArrayNumbers.empty()) {
        issue.err(errorListTemplate.at(3), {stringConcat(notArrayNumbers), stringConcat(notArrayTypes)});
        issue.suggest(repairSugTemplate.at(3), {stringConcat(notArrayNumbers)});
    }
    if (!emptyNumbers.empty()) {
        issue.err(errorListTemplate.at(4), {stringConcat(emptyNumbers)});
        issue.suggest(repairSugTemplate.at(4), {stringConcat(emptyNumbers)});
    }
    if (issue.needAppend) {
        appendIssue(context, std::move(issue));
    }
}

// ---- 021 ----

RuleIntfMapping021::RuleIntfMapping021(const FastJsonObject& config)
    : MappingResourceCheck(RULE_ID, config), methodNames{"GET",  "Get",  "PATCH",  "Patch",
                                                         "POST", "Post", "DELETE", "Delete"} {}

void RuleIntfMapping021::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    // Lives for one resource, so the same method in two different resources is no duplicate.
    std::unordered_set<std::string> seen;
    std::int64_t number = 0;
    for (const MappingInterface& intf : resource.interfaces) {
        ++number;
        GrammarIssue issue = headlessIssue();
        // Looks at the raw "Type", while the duplicate test below uses the parsed methodType. An
        // interface can fail both and then carries both lines in one issue.
        checkTypeExists(intf.data, issue);
        // The insert fails on a repeat, so for GET, POST, GET the third interface is reported and
        // the first is not.
        if (!seen.insert(intf.methodType).second) {
            issue.err(errorListTemplate.at(2), {intf.methodType});
            issue.suggest(repairSugTemplate.at(2));
        }
        if (issue.needAppend) {
            appendIssue(context, withHeadings(issue, ERROR_HEADING, SUGGESTION_HEADING,
                                              {context.fileType, context.fileName, num(resource.index), num(number)}));
        }
    }
}

void RuleIntfMapping021::checkTypeExists(const FastJsonObject& intf, GrammarIssue& issue) const {
    // Returning here means checkTypeValue reads "Type" only when the key exists.
    if (!intf.hasKey("Type")) {
        issue.err(errorListTemplate.at(0));
        issue.suggest(repairSugTemplate.at(0));
        return;
    }
    checkTypeValue(intf, issue);
}

void RuleIntfMapping021::checkTypeValue(const FastJsonObject& intf, GrammarIssue& issue) const {
    const JsonValue& type = intf["Type"];
    // The string test must come first, since asString is meant for strings. The accepted names are
    // exact spellings: "GET" and "Get" pass, "get" does not.
    if (!type.isString() || !contains(methodNames, type.asString())) {
        issue.err(errorListTemplate.at(1), {type.dump()});
        issue.suggest(repairSugTemplate.at(1));
    }
}

// ---- 017 ----

RuleIntfMapping017::RuleIntfMapping017(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

void RuleIntfMapping017::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    // The key is optional for this rule; its absence is no fault here.
    if (!intf.data.hasKey("ResourceExist")) {
        return;
    }
    GrammarIssue issue = headlessIssue();
    checkResourceExist(intf.data, issue);
    if (issue.needAppend) {
        appendIssue(context,
                    withHeadings(issue, ERROR_HEADING, SUGGESTION_HEADING,
                                 {context.fileType, context.fileName, num(intf.resourceIndex), intf.methodType}));
    }
}

// Expects the key to be present, which handleValidate has made sure of. The three steps narrow
// down in turn, from kind to emptiness to keys, and the first failing one ends the chain.
void RuleIntfMapping017::checkResourceExist(const FastJsonObject& intf, GrammarIssue& issue) const {
    const JsonValue& value = intf["ResourceExist"];
    const auto [isObject, typeName] = checkAndGetType(value, {JsonKind::Object});
    if (!isObject) {
        issue.err(errorListTemplate.at(0), {typeName});
        issue.suggest(repairSugTemplate.at(0));
        return;
    }
    checkEmpty(value, issue);
}

void RuleIntfMapping017::checkEmpty(const JsonValue& value, GrammarIssue& issue) const {
    const FastJsonObject resourceExist(value);
    // An empty object gets its own line, since the key check that follows would find nothing wrong
    // with it.
    if (resourceExist.isEmpty()) {
        issue.err(errorListTemplate.at(1));
        issue.suggest(repairSugTemplate.at(1));
        return;
    }
    checkItems(resourceExist, issue);
}

void RuleIntfMapping017::checkItems(const FastJsonObject& resourceExist, GrammarIssue& issue) const {
    std::vector<std::string> invalid;
    // Only the keys are judged, not their values. All bad keys are collected, so the issue has one
    // line however many there are.
    for (const std::string& key : resourceExist.getKeys()) {
        if (!shared_checks::MappingCheckCommon::isValidateRef(key)) {
            invalid.push_back(key);
        }
    }
    if (!invalid.empty()) {
        issue.err(errorListTemplate.at(2), {stringConcat(invalid)});
        issue.suggest(repairSugTemplate.at(2));
    }
}

// ---- 018 ----

RuleIntfMapping018::RuleIntfMapping018(const FastJsonObject& config)
    : MappingResourceCheck(RULE_ID, config), methods{"GET", "POST", "DELETE"} {}

void RuleIntfMapping018::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    // The rule concerns only resources whose Uri has a dynamic parameter; with a fixed or empty
    // Uri the key is not demanded.
    if (resource.uri.empty() || !shared_checks::MappingUriCheck::hasDynamicParam(resource.uri)) {
        return;
    }
    std::vector<std::string> offending;
    for (const MappingInterface& intf : resource.interfaces) {
        // If GET and DELETE lack the key and POST has it, the issue names GET and DELETE. PATCH is
        // not in the method list, so it is never named.
        if (contains(methods, intf.methodType) && !intf.data.hasKey("ResourceExist")) {
            offending.push_back(intf.methodType);
        }
    }
    if (offending.empty()) {
        return;
    }
    const std::string joined = stringConcat(offending);
    GrammarIssue issue;
    // The error also names the Uri; the suggestion does without it, so the two value lists differ
    // in length.
    issue.err(errorListTemplate.at(0), {context.fileType, context.fileName, num(resource.index), resource.uri, joined});
    issue.suggest(repairSugTemplate.at(0), {context.fileType, context.fileName, num(resource.index), joined});
    appendIssue(context, std::move(issue));
}

// ---- 023 ----

RuleIntfMapping023::RuleIntfMapping023(const FastJsonObject& config)
    : MappingResourceCheck(RULE_ID, config), methods{"PATCH", "POST", "DELETE"} {}

void RuleIntfMapping023::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    std::vector<std::string> offending;
    std::vector<std::string> values;
    for (const MappingInterface& intf : resource.interfaces) {
        // A missing key is accepted; what counts is the kind of a value that is there.
        if (!contains(methods, intf.methodType) || !intf.data.hasKey("LockdownAllow")) {
            continue;
        }
        const JsonValue& value = intf.data["LockdownAllow"];
        if (!value.isBool()) {
            // Both lists are filled in step, so the methods and values line up in the message. The
            // value goes in as JSON text, which keeps the quotes of a string "true" and so sets it
            // apart from the boolean.
            offending.push_back(intf.methodType);
            values.push_back(value.dump());
        }
    }
    if (offending.empty()) {
        return;
    }
    const std::string joined = stringConcat(offending);
    GrammarIssue issue;
    issue.err(errorListTemplate.at(0),
              {context.fileType, context.fileName, num(resource.index), joined, stringConcat(values)});
    issue.suggest(repairSugTemplate.at(0), {context.fileType, context.fileName, num(resource.index), joined});
    appendIssue(context, std::move(issue));
}

// ---- 025 ----

RuleIntfMapping025::RuleIntfMapping025(const FastJsonObject& config)
    : MappingResourceCheck(RULE_ID, config), checkedFileTypes{"redfish", "web_backend", "snmp"} {}

void RuleIntfMapping025::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    // File types outside the list are not checked, which is also why the else branch below can
    // only mean web_backend or snmp.
    if (!contains(checkedFileTypes, context.fileType) || resource.interfaces.empty()) {
        return;
    }
    GrammarIssue issue = headlessIssue();
    if (context.fileType == "redfish") {
        checkRedfish(resource.interfaces, issue, resource.uri);
    } else {
        checkWebBackendOrSnmp(resource.interfaces, issue);
    }
    if (issue.needAppend) {
        appendIssue(context, withHeadings(issue, ERROR_HEADING, SUGGESTION_HEADING,
                                          {context.fileType, context.fileName, num(resource.index)}));
    }
}

void RuleIntfMapping025::checkRedfish(const std::vector<MappingInterface>& interfaces, GrammarIssue& issue,
                                      const std::string& uri) const {
    for (const MappingInterface& intf : interfaces) {
        const bool hasBody = intf.data.hasKey("ReqBody");
        // Values 0 to 3 are template positions and 4 means no fault. The branches exclude one
        // another, so an interface adds at most one line: GET with a body gives 0, PATCH without
        // one gives 2.
        std::size_t line = 4;
        if (intf.methodType == "GET" && hasBody) {
            line = 0;
        } else if (intf.methodType == "DELETE" && hasBody) {
            line = 1;
        } else if (intf.methodType == "PATCH" && !hasBody) {
            // A POST without a body is accepted when the Uri has an action segment.
            line = 2;
        } else if (intf.methodType == "POST" && !isActionIntf(uri) && !hasBody) {
            line = 3;
        }
        if (line < 4) {
            issue.err(errorListTemplate.at(line));
            issue.suggest(repairSugTemplate.at(line));
        }
    }
}

void RuleIntfMapping025::checkWebBackendOrSnmp(const std::vector<MappingInterface>& interfaces,
                                               GrammarIssue& issue) const {
    // Uses the same templates 2 and 3 as the redfish check but is narrower: a body on GET or
    // DELETE is not reported. It is stricter on POST, as there is no exception for action Uris.
    for (const MappingInterface& intf : interfaces) {
        if (intf.data.hasKey("ReqBody")) {
            continue;
        }
        if (intf.methodType == "PATCH") {
            issue.err(errorListTemplate.at(2));
            issue.suggest(repairSugTemplate.at(2));
        } else if (intf.methodType == "POST") {
            issue.err(errorListTemplate.at(3));
            issue.suggest(repairSugTemplate.at(3));
        }
    }
}

// Compares whole segments between slashes, so "/a/Actions/b" matches at its third segment, after
// an empty one and a, while "/a/ActionsInfo" does not match.
bool RuleIntfMapping025::isActionIntf(const std::string& uri) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = uri.find('/', start);
        const std::string_view segment =
            std::string_view(uri).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment == "Actions" || segment == "Action") {
            return true;
        }
        if (slash == std::string::npos) {
            return false;
        }
        // After a trailing slash start equals the length of the text. substr allows that and gives
        // an empty segment, and the next round then ends the loop.
        start = slash + 1;
    }
}

// ---- 042 ----

RuleIntfMapping042::RuleIntfMapping042(const FastJsonObject& config) : MappingResourceCheck(RULE_ID, config) {}

void RuleIntfMapping042::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    base::RuleCheckResult result;
    // The Uri belongs to the resource, so it is tested once, before the loop over the interfaces.
    if (resource.uri.find(KEYWORD) != std::string::npos) {
        result.error.add(errorListTemplate.at(1), {KEYWORD});
    }
    for (const MappingInterface& intf : resource.interfaces) {
        // Collects the bodies that contain the keyword, so an interface with both gets a single
        // line naming both.
        std::vector<std::string> labels;
        if (intf.reqBody.findString(KEYWORD, true)) {
            labels.emplace_back("ReqBody");
        }
        if (intf.rspBody.findString(KEYWORD, true)) {
            labels.emplace_back("RspBody");
        }
        if (!labels.empty()) {
            result.error.add(errorListTemplate.at(2), {intf.methodType, stringConcat(labels), KEYWORD});
        }
    }
    // Has to come before the heading and the suggestion are added, because it decides whether
    // there is anything to report.
    if (result.ok()) {
        return;
    }
    result.error.prompt(errorListTemplate.at(0), {context.fileType, context.fileName, num(resource.index)});
    // One suggestion covers the whole resource, however many error lines were added above.
    result.sug.add(repairSugTemplate.at(0), {context.fileType});
    appendIssue(context, result.asIssue());
}

}  // namespace base::task::grammar::strategy::mapping
