/*
 * Checks the statements and processing flows of one mapping interface and reports each rule's
 * findings under headings that say where the interface or flow sits. Most rules follow one path:
 * find the member, return if it is absent, collect the offenders in lists, then add one error and
 * one suggestion line per kind of offence to a RuleCheckResult that appendWithHeadings takes. The
 * rules for unreferenced statements and for "#INDEX" have a single finding and fill a GrammarIssue
 * directly. Positions shown to the user come from the loop index plus one or from the index stored
 * in the flow. The rules keep no findings between calls.
 */
#include "base/task/grammar/strategy/mapping/mapping_flow_rules.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/task/grammar/grammar_issue.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using shared_checks::MappingCheckCommon;
using util::stringConcat;
using util::json::FastJsonObject;
using util::json::JsonDataType;
using util::json::JsonValue;

namespace {

// A value that is not a string matches no name, and the test for it must come first because
// asString is used in the comparison. Matching is exact, including case.
template <std::size_t N>
bool oneOf(const std::array<const char*, N>& names, const JsonValue& value) {
    return value.isString() &&
           std::any_of(names.begin(), names.end(), [&](const char* name) { return value.asString() == name; });
}

std::string kindCh(const JsonValue& value) {
    return JsonDataType::fromValue(value).toStringCh();
}

// The order is fixed by the numbered placeholders in the heading templates: file type, file name,
// resource index, method. Reordering would silently put values in the wrong places.
std::vector<std::string> interfaceArgs(const GrammarFileContext& context, std::int64_t resourceIndex,
                                       const std::string& methodType) {
    return {context.fileType, context.fileName, num(resourceIndex), methodType};
}

// The same first four arguments as interfaceArgs, with the flow's own index as the fifth, so a
// template can use the shared placeholders in the same way.
std::vector<std::string> flowArgs(const GrammarFileContext& context, const ProcessingFlow& flow) {
    return {context.fileType, context.fileName, num(flow.resourceIndex), flow.methodType, num(flow.index)};
}

}  // namespace

// ---- 044 ----

RuleIntfMapping044::RuleIntfMapping044(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

// Takes the payload form because repeated statement names are known only to the duplicate tracker.
// An interface without "Statements" is left alone.
void RuleIntfMapping044::validate(const schema::SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    const FastJsonObject intf(payload.value);
    const JsonValue* statements = intf.getFields().find("Statements");
    if (statements == nullptr) {
        return;
    }
    base::RuleCheckResult result;
    if (checkDataType(errorListTemplate.at(1), repairSugTemplate.at(1), result, *statements, {JsonDataType::object})) {
        // Builds a tracker rooted at "Statements", so that getDuplicateKeys in checkStatements
        // answers for the statement names and not for the interface's keys.
        const DuplicateKeyTracker tracker(JsonDataType::object, payload.dupTracker.getObjectProp("Statements"));
        checkStatements(FastJsonObject(*statements), tracker, result);
    }
    const JsonValue* type = intf.getFields().find("Type");
    // The method text serves the headings only, so a missing or non-string "Type" becomes an empty
    // string instead of a finding.
    const std::string methodType = type != nullptr && type->isString() ? type->asString() : std::string();
    appendWithHeadings(*this, context, result,
                       interfaceArgs(context, getIndexParam("ResourceIndex", context), methodType));
}

void RuleIntfMapping044::checkStatements(const FastJsonObject& statements, const DuplicateKeyTracker& tracker,
                                         base::RuleCheckResult& result) const {
    const std::vector<std::string> duplicates = tracker.getDuplicateKeys();
    if (!duplicates.empty()) {
        // The tracker gives no order; list the names as the file writes them.
        std::vector<std::string> ordered;
        // Walks the statement keys and keeps those that repeat: with keys b, a, c and duplicates
        // a, b the result is b, a. The check on `duplicates` decides membership, the walk decides
        // order.
        for (const std::string& key : statements.getKeys()) {
            if (std::find(duplicates.begin(), duplicates.end(), key) != duplicates.end()) {
                ordered.push_back(key);
            }
        }
        // Picks up a repeated name that the key walk did not yield, so none is lost from the
        // message; the search in `ordered` keeps a name from being listed twice.
        for (const std::string& key : duplicates) {
            if (std::find(ordered.begin(), ordered.end(), key) == ordered.end()) {
                ordered.push_back(key);
            }
        }
        result.error.add(errorListTemplate.at(2), {stringConcat(ordered)});
        result.sug.add(repairSugTemplate.at(2), {stringConcat(ordered)});
    }
    std::vector<std::string> missing;
    std::vector<std::string> badSteps;
    std::vector<std::string> badStepKinds;
    std::vector<std::string> badInputs;
    std::vector<std::string> badInputKinds;
    for (const auto& [name, value] : statements.getFields()) {
        // A statement that is not an object has no members to examine and is passed over without a
        // line.
        if (!value.isObject()) {
            continue;
        }
        const FastJsonObject statement(value);
        // "Input" is optional, so only a present value of the wrong kind counts; an array or a
        // string is accepted whatever it contains.
        if (const JsonValue* input = statement.getFields().find("Input");
            input != nullptr && !input->isArray() && !input->isString()) {
            badInputs.push_back(name);
            badInputKinds.push_back(kindCh(*input));
        }
        const JsonValue* steps = statement.getFields().find("Steps");
        if (steps == nullptr) {
            missing.push_back(name);
        } else if (!steps->isArray()) {
            // The name and kind lists grow together, so the n-th kind in the message belongs to
            // the n-th name. Push to both or to neither.
            badSteps.push_back(name);
            badStepKinds.push_back(kindCh(*steps));
        } else {
            // Called only after "Steps" has been found and is known to be an array; checkSteps
            // relies on both.
            checkSteps(name, statement, result);
        }
    }
    if (!missing.empty()) {
        result.error.add(errorListTemplate.at(3), {stringConcat(missing)});
        result.sug.add(repairSugTemplate.at(3), {stringConcat(missing)});
    }
    if (!badSteps.empty()) {
        result.error.add(errorListTemplate.at(4), {stringConcat(badSteps), stringConcat(badStepKinds)});
        result.sug.add(repairSugTemplate.at(4), {stringConcat(badSteps)});
    }
    if (!badInputs.empty()) {
        result.error.add(errorListTemplate.at(5), {stringConcat(badInputs), stringConcat(badInputKinds)});
        result.sug.add(repairSugTemplate.at(5), {stringConcat(badInputs)});
    }
}

// Requires a statement whose "Steps" exists and is an array, since the lookup result is
// dereferenced without a test. Yields at most two lines per statement, one for steps without
// "Type" and one for unaccepted types.
void RuleIntfMapping044::checkSteps(const std::string& name, const FastJsonObject& statement,
                                    base::RuleCheckResult& result) const {
    std::vector<std::string> positions;
    std::vector<std::string> types;
    const util::json::JsonArray& steps = statement.getFields().find("Steps")->arrayRef();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // A step that is not an object is treated like one without "Type". For [5, {"Type": 7}]
        // the first step gives position 1, and the second gives the type text 7, because a number
        // matches none of STEP_TYPES.
        const JsonValue* type = steps[i].isObject() ? steps[i].objectRef().find("Type") : nullptr;
        if (type == nullptr) {
            positions.push_back(std::to_string(i + 1));
        } else if (!oneOf(STEP_TYPES, *type)) {
            // Records the value and not the position, so the error names the offending types; two
            // steps with the same bad type list it twice.
            types.push_back(type->dump());
        }
    }
    if (!positions.empty()) {
        result.error.add(errorListTemplate.at(6), {name, stringConcat(positions)});
        result.sug.add(repairSugTemplate.at(6), {name, stringConcat(positions)});
    }
    if (!types.empty()) {
        result.error.add(errorListTemplate.at(7), {name, stringConcat(types)});
        result.sug.add(repairSugTemplate.at(7), {name});
    }
}

// ---- 045 ----

RuleIntfMapping045::RuleIntfMapping045(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

// Subtracts the names referenced in the interface's texts from the statement names. With
// statements A and B and a reference to B alone, A is reported. A reference to a name that is not
// defined has no effect here.
void RuleIntfMapping045::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    if (intf.statements.isEmpty()) {
        return;
    }
    // The set gives one lookup per statement, however often a name is referenced.
    const std::set<std::string> referenced = MappingCheckCommon::findStmtRefs(intf.refTexts());
    std::vector<std::string> unreferenced;
    for (const std::string& name : intf.statements.getKeys()) {
        if (referenced.count(name) == 0) {
            unreferenced.push_back(name);
        }
    }
    if (unreferenced.empty()) {
        return;
    }
    std::vector<std::string> args = interfaceArgs(context, intf.resourceIndex, intf.methodType);
    // The names become the fifth argument, after the four location values, and the same list feeds
    // both the error and the suggestion.
    args.push_back(stringConcat(unreferenced));
    GrammarIssue issue;
    issue.err(mainErrorTemplate, args);
    issue.suggest(repairSugTemplate.at(0), args);
    appendIssue(context, std::move(issue));
}

// ---- 062 ----

RuleIntfMapping062::RuleIntfMapping062(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

// The raw member decides whether there is something to check and whether it is an array; the
// content check then uses the flows already parsed into the interface.
void RuleIntfMapping062::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const JsonValue* flows = intf.data.getFields().find("ProcessingFlow");
    if (flows == nullptr) {
        return;
    }
    base::RuleCheckResult result;
    if (checkDataType(errorListTemplate.at(1), repairSugTemplate.at(1), result, *flows, {JsonDataType::array})) {
        checkFlows(intf.processingFlow, result);
    }
    appendWithHeadings(*this, context, result, interfaceArgs(context, intf.resourceIndex, intf.methodType));
}

// Sorts flows into those without "Type" and those whose type is not in FLOW_TYPES; a flow lands in
// at most one group, so its index is never reported twice.
void RuleIntfMapping062::checkFlows(const std::vector<ProcessingFlow>& flows, base::RuleCheckResult& result) const {
    std::vector<std::string> untyped;
    std::vector<std::string> badPositions;
    std::vector<std::string> badValues;
    for (const ProcessingFlow& flow : flows) {
        const JsonValue* type = flow.data.getFields().find("Type");
        if (type == nullptr) {
            untyped.push_back(num(flow.index));
        } else if (!oneOf(FLOW_TYPES, *type)) {
            // Index and value are stored side by side so that the error can pair them; the
            // suggestion needs the indexes alone.
            badPositions.push_back(num(flow.index));
            badValues.push_back(type->dump());
        }
    }
    if (!untyped.empty()) {
        result.error.add(errorListTemplate.at(2), {stringConcat(untyped)});
        result.sug.add(repairSugTemplate.at(2), {stringConcat(untyped)});
    }
    if (!badPositions.empty()) {
        result.error.add(errorListTemplate.at(3), {stringConcat(badPositions), stringConcat(badValues)});
        result.sug.add(repairSugTemplate.at(3), {stringConcat(badPositions)});
    }
}

// ---- 064 ----

RuleIntfMapping064::RuleIntfMapping064(const FastJsonObject& config) : ProcessingFlowCheck(RULE_ID, config) {}

// Two independent checks that can both add lines: the keys in REQUIRED_KEYS must be present, and
// exactly one of "Destination" and "Source" must be. Only presence is tested, not the values.
void RuleIntfMapping064::handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const {
    base::RuleCheckResult result;
    std::vector<std::string> missing;
    for (const char* key : REQUIRED_KEYS) {
        if (!flow.data.hasKey(key)) {
            missing.emplace_back(key);
        }
    }
    if (!missing.empty()) {
        result.error.add(errorListTemplate.at(1), {stringConcat(missing)});
        result.sug.add(repairSugTemplate.at(1), {stringConcat(missing)});
    }
    const bool hasDestination = flow.data.hasKey("Destination");
    const bool hasSource = flow.data.hasKey("Source");
    if (!hasDestination && !hasSource) {
        result.error.add(errorListTemplate.at(2));
        result.sug.add(repairSugTemplate.at(2));
    } else if (hasDestination && hasSource) {
        result.error.add(errorListTemplate.at(3));
        result.sug.add(repairSugTemplate.at(3));
    }
    appendWithHeadings(*this, context, result, flowArgs(context, flow));
}

// ---- 076 ----

RuleIntfMapping076::RuleIntfMapping076(const FastJsonObject& config) : ProcessingFlowCheck(RULE_ID, config) {}

// "CallIf" is optional. A string and an object follow different rules, so the value is passed to
// the check that fits its kind.
void RuleIntfMapping076::handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const {
    const JsonValue* callIf = flow.data.getFields().find("CallIf");
    if (callIf == nullptr) {
        return;
    }
    base::RuleCheckResult result;
    checkDataType(errorListTemplate.at(1), repairSugTemplate.at(1), result, *callIf,
                  {JsonDataType::string, JsonDataType::object});
    if (callIf->isString()) {
        checkString(callIf->asString(), result);
    } else if (callIf->isObject()) {
        checkObject(FastJsonObject(*callIf), result);
    }
    appendWithHeadings(*this, context, result, flowArgs(context, flow));
}

void RuleIntfMapping076::checkString(const std::string& value, base::RuleCheckResult& result) const {
    // One text is accepted, compared exactly; "checkuri" would be reported.
    if (value != "CheckUri") {
        result.error.add(errorListTemplate.at(2), {value});
        result.sug.add(repairSugTemplate.at(2));
    }
}

// Judges the keys and not the values they map to. Bad keys are joined into one line in key order,
// and an empty object adds nothing.
void RuleIntfMapping076::checkObject(const FastJsonObject& value, base::RuleCheckResult& result) const {
    std::vector<std::string> bad;
    for (const std::string& key : value.getKeys()) {
        if (!MappingCheckCommon::isRef(key)) {
            bad.push_back(key);
        }
    }
    if (!bad.empty()) {
        result.error.add(errorListTemplate.at(3), {stringConcat(bad)});
        result.sug.add(repairSugTemplate.at(3));
    }
}

// ---- 077 ----

RuleIntfMapping077::RuleIntfMapping077(const FastJsonObject& config)
    : ProcessingFlowCheck(RULE_ID, config), refPattern_(REF_PATTERN) {}

void RuleIntfMapping077::handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const {
    const JsonValue* foreach = flow.data.getFields().find("Foreach");
    if (foreach == nullptr) {
        return;
    }
    base::RuleCheckResult result;
    if (!checkForeachValue(*foreach)) {
        result.error.add(errorListTemplate.at(1), {foreach->dump()});
        result.sug.add(repairSugTemplate.at(1));
    }
    if (flow.flowType == "Task") {
        result.error.add(errorListTemplate.at(2));
        result.sug.add(repairSugTemplate.at(2));
    }
    appendWithHeadings(*this, context, result, flowArgs(context, flow));
}

// Accepts an array of any length, an integer above zero, or a string in which refPattern_ finds a
// match. Booleans, null and objects fall through to false.
bool RuleIntfMapping077::checkForeachValue(const JsonValue& value) const {
    if (value.isArray()) {
        return true;
    }
    // The big-unsigned test must stay ahead of asInt, whose signed result could not hold such a
    // number: 9223372036854775808 passes by the first half, 1 by the second, and 0 or -3 fails
    // both.
    if (value.isInt()) {
        // Above INT64_MAX is still positive.
        return value.isBigUnsigned() || value.asInt() > 0;
    }
    if (value.isString()) {
        return refPattern_.search(value.asString());
    }
    return false;
}

// ---- 079 ----

RuleIntfMapping079::RuleIntfMapping079(const FastJsonObject& config) : ProcessingFlowCheck(RULE_ID, config) {}

void RuleIntfMapping079::handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const {
    const JsonValue* post = flow.data.getFields().find("PostTaskProcess");
    if (post == nullptr) {
        return;
    }
    base::RuleCheckResult result;
    if (flow.flowType != "Task") {
        result.error.add(errorListTemplate.at(1));
        result.sug.add(repairSugTemplate.at(1));
    }
    if (checkDataType(errorListTemplate.at(2), repairSugTemplate.at(2), result, *post, {JsonDataType::array})) {
        checkItems(post->arrayRef(), result);
    }
    appendWithHeadings(*this, context, result, flowArgs(context, flow));
}

// Tests "Type" and "Params" of each object item separately, so one item can appear in two lines.
// For [{"Type": "Other"}] position 1 is listed for the missing "Params" and again for the wrong
// type, shown as "Other" with its quotes.
void RuleIntfMapping079::checkItems(const util::json::JsonArray& items, base::RuleCheckResult& result) const {
    std::vector<std::string> noType;
    std::vector<std::string> noParams;
    std::vector<std::string> badTypePositions;
    std::vector<std::string> badTypes;
    std::vector<std::string> badParamsPositions;
    std::vector<std::string> badParams;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items that are not objects are skipped without a line, yet they still count towards the
        // positions of those after them.
        if (!items[i].isObject()) {
            continue;
        }
        const std::string position = std::to_string(i + 1);
        const util::json::JsonObject& item = items[i].objectRef();
        if (const JsonValue* type = item.find("Type"); type == nullptr) {
            noType.push_back(position);
        } else if (!type->isString() || type->asString() != "ChangeOwner") {
            badTypePositions.push_back(position);
            badTypes.push_back(type->dump());
        }
        if (const JsonValue* params = item.find("Params"); params == nullptr) {
            noParams.push_back(position);
        } else if (!params->isArray()) {
            // Reports the kind of the wrong value, where a bad "Type" reports the value itself;
            // the position list and its partner must grow together.
            badParamsPositions.push_back(position);
            badParams.push_back(kindCh(*params));
        }
    }
    // Lines are written in template order after the loop, at most one per kind, whatever order the
    // items came in.
    if (!noType.empty()) {
        result.error.add(errorListTemplate.at(3), {stringConcat(noType)});
        result.sug.add(repairSugTemplate.at(3), {stringConcat(noType)});
    }
    if (!noParams.empty()) {
        result.error.add(errorListTemplate.at(4), {stringConcat(noParams)});
        result.sug.add(repairSugTemplate.at(4), {stringConcat(noParams)});
    }
    if (!badTypePositions.empty()) {
        result.error.add(errorListTemplate.at(5), {stringConcat(badTypePositions), stringConcat(badTypes)});
        result.sug.add(repairSugTemplate.at(5), {stringConcat(badTypePositions)});
    }
    if (!badParamsPositions.empty()) {
        result.error.add(errorListTemplate.at(6), {stringConcat(badParamsPositions), stringConcat(badParams)});
        result.sug.add(repairSugTemplate.at(6), {stringConcat(badParamsPositions)});
    }
}

// ---- 080 ----

RuleIntfMapping080::RuleIntfMapping080(const FastJsonObject& config) : ProcessingFlowCheck(RULE_ID, config) {}

// Reports a flow in which "#INDEX" is found although it has no "Foreach". The presence of
// "Foreach" is enough to end the check, whatever its value, and it is tested first so the search
// through the flow is skipped in that case.
void RuleIntfMapping080::handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const {
    if (flow.data.hasKey("Foreach") || !flow.data.findString("#INDEX")) {
        return;
    }
    const std::vector<std::string> args = flowArgs(context, flow);
    GrammarIssue issue;
    issue.err(mainErrorTemplate, args);
    issue.suggest(repairSugTemplate.at(0), args);
    appendIssue(context, std::move(issue));
}

}  // namespace base::task::grammar::strategy::mapping
