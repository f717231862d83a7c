/*
 * Checks the "RspBody" and "ReqBody" members of one mapping interface and turns what it finds into
 * a single issue per rule run. Both validate methods read the interface from the payload's value
 * and take repeated member names from the payload's duplicate tracker, stepping down to the member
 * under check. Type tests come before any access to object members, and a failed type test ends
 * the deeper checks for that value. The response rule writes its headings into the issue first,
 * whereas the request rule collects bare lines and wraps them in headings at the end.
 */
#include "base/task/grammar/strategy/mapping/mapping_body_rules.h"

#include <utility>
#include <vector>

#include "base/task/grammar/grammar_issue.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using util::json::FastJsonObject;
using util::json::JsonValue;

RuleIntfMapping022::RuleIntfMapping022(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void RuleIntfMapping022::validate(const schema::SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    // The name comparison is exact, so a file whose name differs even in case is left alone by
    // this rule.
    if (context.fileName != DRIVES_FILE) {
        return;
    }
    const FastJsonObject intf(payload.value);
    const JsonValue* type = intf.getFields().find("Type");
    // A "Type" that is absent or not a string leaves the method blank in the heading; it is no
    // finding of this rule.
    const std::string method = type != nullptr && type->isString() ? type->asString() : std::string();
    GrammarIssue issue;
    issue.err(ERROR_HEADING,
              {context.fileType, context.fileName, num(getIndexParam("ResourceIndex", context)), method});
    issue.suggest(SUGGESTION_HEADING, {context.fileType, context.fileName});
    const JsonValue* body = intf.getFields().find("RspBody");
    // Absence ends the check for every file type, but only files other than "cli" get a line for
    // it.
    if (body == nullptr) {
        if (context.fileType != "cli") {
            issue.err(errorListTemplate.at(0));
            issue.suggest(repairSugTemplate.at(0));
            appendIssue(context, std::move(issue));
        }
        return;
    }
    const auto [ok, typeName] = checkAndGetType(*body, {util::json::JsonKind::Object, util::json::JsonKind::String});
    if (!ok) {
        issue.err(errorListTemplate.at(1), {typeName});
        issue.suggest(repairSugTemplate.at(1));
        appendIssue(context, std::move(issue));
        return;
    }
    // The tracker is narrowed to "RspBody", so names repeated elsewhere in the interface are not
    // mixed into this finding.
    checkRspBody(typeName, *body, issue, payload.dupTracker.getNestedTracker({"RspBody"}));
    if (issue.needAppend) {
        appendIssue(context, std::move(issue));
    }
}

// Anything but "string" is handled as an object, so the caller must already have ruled out other
// kinds; validate does this with checkAndGetType.
void RuleIntfMapping022::checkRspBody(const std::string& typeName, const JsonValue& body, GrammarIssue& issue,
                                      const DuplicateKeyTracker& tracker) const {
    if (typeName == "string") {
        // The test runs on the JSON text of the string, with its quotes, and not on the bare
        // value.
        if (!shared_checks::MappingCheckCommon::isStamentsRef(body.dump())) {
            issue.err(errorListTemplate.at(4));
            issue.suggest(repairSugTemplate.at(4));
        }
        return;
    }
    checkObjectRspBody(body, issue, tracker);
}

void RuleIntfMapping022::checkObjectRspBody(const JsonValue& body, GrammarIssue& issue,
                                            const DuplicateKeyTracker& tracker) const {
    // An empty object gets its own line and has no names that could repeat, so the duplicate check
    // is skipped.
    if (body.objectRef().empty()) {
        issue.err(errorListTemplate.at(2));
        issue.suggest(repairSugTemplate.at(2));
        return;
    }
    const std::vector<std::string> names = tracker.getDuplicateKeys();
    if (!names.empty()) {
        issue.err(errorListTemplate.at(3), {util::stringConcat(names)});
        issue.suggest(repairSugTemplate.at(3));
    }
}

// ---- 024 ----

RuleIntfMapping024::RuleIntfMapping024(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

// Overrides the payload form of validate because the duplicate check needs the tracker. An
// interface without "ReqBody" produces nothing.
void RuleIntfMapping024::validate(const schema::SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    const FastJsonObject intf(payload.value);
    const JsonValue* reqBody = intf.getFields().find("ReqBody");
    if (reqBody == nullptr) {
        return;
    }
    const JsonValue* type = intf.getFields().find("Type");
    const std::string method = type != nullptr && type->isString() ? type->asString() : std::string();
    GrammarIssue issue = headlessIssue();
    // The else branch is the one place that calls objectRef, which keeps that access behind the
    // object test.
    if (const auto [ok, typeName] = checkAndGetType(*reqBody, {util::json::JsonKind::Object}); !ok) {
        issue.err(errorListTemplate.at(0), {typeName});
        issue.suggest(repairSugTemplate.at(0));
    } else {
        checkRequiredProps(reqBody->objectRef(), issue, payload);
    }
    if (issue.needAppend) {
        // Headings are added only once a finding exists, so a correct body never reaches
        // appendIssue.
        appendIssue(context, withHeadings(issue, ERROR_HEADING, SUGGESTION_HEADING,
                                          {context.fileType, context.fileName,
                                           num(getIndexParam("ResourceIndex", context)), method}));
    }
}

// Looks at the three keys independently, so one bad key does not hide another. Missing keys are
// gathered into one line that comes last although its template index is 1: for {"Type": "array"}
// the lines are index 2 with array, then index 1 naming Required and Properties.
void RuleIntfMapping024::checkRequiredProps(const util::json::JsonObject& reqBody, GrammarIssue& issue,
                                            const schema::SchemaCheckPayLoad& payload) const {
    std::vector<std::string> missing;
    if (const JsonValue* type = reqBody.find("Type"); type != nullptr) {
        checkTypeValue(*type, issue);
    } else {
        missing.emplace_back("Type");
    }
    if (const JsonValue* required = reqBody.find("Required"); required != nullptr) {
        checkRequiredValue(*required, issue);
    } else {
        missing.emplace_back("Required");
    }
    if (const JsonValue* properties = reqBody.find("Properties"); properties != nullptr) {
        checkPropertiesValue(*properties, issue, payload);
    } else {
        missing.emplace_back("Properties");
    }
    if (!missing.empty()) {
        const std::string text = util::stringConcat(missing);
        issue.err(errorListTemplate.at(1), {text});
        issue.suggest(repairSugTemplate.at(1), {text});
    }
}

// An empty "Type" is a finding too: only the text "object" passes.
void RuleIntfMapping024::checkTypeValue(const JsonValue& type, GrammarIssue& issue) const {
    if (type.isString() && type.asString() == "object") {
        return;
    }
    // A string is shown bare and other kinds as JSON text, since asString fits strings alone:
    // "array" appears as array, the number 5 as 5.
    issue.err(errorListTemplate.at(2), {type.isString() ? type.asString() : type.dump()});
    issue.suggest(repairSugTemplate.at(2));
}

void RuleIntfMapping024::checkRequiredValue(const JsonValue& required, GrammarIssue& issue) const {
    // isBool guards asBool. Both false and the string "true" fail, and dump keeps the quotes, so
    // the reader can tell the string from the boolean.
    if (!required.isBool() || !required.asBool()) {
        issue.err(errorListTemplate.at(3), {required.dump()});
        issue.suggest(repairSugTemplate.at(3));
    }
}

void RuleIntfMapping024::checkPropertiesValue(const JsonValue& properties, GrammarIssue& issue,
                                              const schema::SchemaCheckPayLoad& payload) const {
    // A wrong kind returns at once, since looking for repeated names makes sense only inside an
    // object.
    if (const auto [ok, typeName] = checkAndGetType(properties, {util::json::JsonKind::Object}); !ok) {
        issue.err(errorListTemplate.at(4), {typeName});
        issue.suggest(repairSugTemplate.at(4));
        return;
    }
    // The path starts at the interface, not at the request body, because the payload's tracker
    // describes the whole interface; both steps are therefore needed.
    const std::vector<std::string> names =
        payload.dupTracker.getNestedTracker({"ReqBody", "Properties"}).getDuplicateKeys();
    if (!names.empty()) {
        issue.err(errorListTemplate.at(5), {util::stringConcat(names)});
        issue.suggest(repairSugTemplate.at(5));
    }
}

}  // namespace base::task::grammar::strategy::mapping
