/*
 * Checks event, sensor and entity objects of a topology file and gathers what fails into one issue
 * per validate call. The per-object rules first compare the class of the current object key and
 * leave at once for other classes; the entity rule walks the whole object map instead, because
 * finding duplicates needs every entity together. Each validate opens the issue header, lets its
 * checks add numbered message lines to that shared issue, and passes it to appendIfLines as the
 * last step. The checks keep no state of their own, so results travel only through the issue and
 * the context. Message numbers are local to a rule, which is why a shared check may be told which
 * number to use.
 */
#include "base/task/grammar/strategy/csr_topology/csr_event_sensor_rules.h"

#include <algorithm>

#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/task/shared_checks/ref_or_sync_targets.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_topology {

using task::shared_checks::CsrCheckCommon;
using task::shared_checks::CsrRefTarget;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// Treats "could not be parsed into targets" (no value) and "parsed into an empty list" alike, so
// callers need a single test for both.
bool hasTargets(const std::optional<std::vector<CsrRefTarget>>& targets) {
    return targets && !targets->empty();
}

}  // namespace

GrammarEventOrSensorCheck::GrammarEventOrSensorCheck(const std::string& ruleId, const FastJsonObject& config)
    : CsrBaseCheck(ruleId, config) {}

// The message number comes from the caller because the rules number their lines differently: the
// event rule passes 0, while the sensor rule passes 1, since checkEntity already uses 0 there.
void GrammarEventOrSensorCheck::checkReading(const std::string& objName, const FastJsonObject& obj,
                                             GrammarFileContext& context, GrammarIssue& issue,
                                             std::size_t messageId) const {
    if (!checkKeyExists(objName, obj, "Reading", context, false, &issue)) {
        return;
    }
    if (!hasTargets(CsrCheckCommon::getSyncTarget(obj.getString("Reading", false)))) {
        addLine(*this, issue, messageId, {jsonText(obj["Reading"])}, {});
    }
}

// Works on the JSON text of the value rather than on getString, so a value that is not a string
// still has a text to test and to report.
void GrammarEventOrSensorCheck::checkEntity(const std::string& objName, const FastJsonObject& obj,
                                            const std::string& key, GrammarFileContext& context,
                                            const std::string& entityProp, GrammarIssue& issue) const {
    if (!checkKeyExists(objName, obj, key, context, false, &issue)) {
        return;
    }
    std::string text = jsonText(obj[key]);
    // Strips one quote at each end, as the JSON text of a string carries them; a number has none
    // and passes through unchanged.
    if (text.starts_with('"')) {
        text.erase(0, 1);
    }
    if (text.ends_with('"')) {
        text.pop_back();
    }
    // Spaces go before parsing, and the reported text is this cleaned form, not the one written in
    // the file.
    std::erase(text, ' ');
    const auto refs = CsrCheckCommon::getRefTarget(text);
    const auto syncs = CsrCheckCommon::getSyncTarget(text);
    // A value that is neither reference nor sync must be reported here: the loops below look only
    // at targets and would let it pass without a line.
    if (!hasTargets(refs) && !hasTargets(syncs)) {
        addLine(*this, issue, 0, {key, text, entityProp}, {key});
        return;
    }
    // Drops the six letters of "Entity" to get the property the target must name: "EntityId" gives
    // "Id" and "EntityInstance" gives "Instance". The length test yields an empty property for a
    // key of six letters or fewer.
    const std::string wantedProp = key.size() > 6 ? key.substr(6) : std::string();
    for (const auto* targets : {&refs, &syncs}) {
        // Either list may hold no value when the text has only the other form, so it must be
        // tested before it is dereferenced.
        if (!*targets) {
            continue;
        }
        for (const CsrRefTarget& target : **targets) {
            // Class and property must both match: under "EntityId", a target on the "Instance" of
            // an "Entity" object does not count.
            if (classOf(std::get<1>(target)) == "Entity" && std::get<2>(target) == wantedProp) {
                break;
            }
            addLine(*this, issue, 0, {key, text, entityProp}, {key});
        }
    }
}

// ---- 044 ----

GrammarRuleCsrEvent::GrammarRuleCsrEvent(const FastJsonObject& config) : GrammarEventOrSensorCheck(RULE_ID, config) {}

// The key is optional: an object without "Component" gets no line, but a present one has to parse
// into at least one reference target. The class of that target is not examined.
void GrammarRuleCsrEvent::checkComponent(const std::string&, const FastJsonObject& obj, GrammarFileContext&,
                                         GrammarIssue& issue) const {
    if (!obj.hasKey("Component")) {
        return;
    }
    const std::string component = obj.getString("Component", false);
    if (!hasTargets(CsrCheckCommon::getRefTarget(component))) {
        addLine(*this, issue, 1, {component}, {});
    }
}

void GrammarRuleCsrEvent::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!hasClass(objName, "Event")) {
        return;
    }
    GrammarIssue issue;
    openHeader(issue, context, "精细化事件对象（" + objName + "）配置有效性");
    const FastJsonObject obj(value);
    checkReading(objName, obj, context, issue, 0);
    checkComponent(objName, obj, context, issue);
    appendIfLines(*this, context, issue);
}

// ---- 045 ----

GrammarRuleCsrDiscreteEvent::GrammarRuleCsrDiscreteEvent(const FastJsonObject& config)
    : GrammarEventOrSensorCheck(RULE_ID, config) {}

// An absent key is accepted. A present one must be an exact integer, so a value for which exactInt
// gives nothing fails just as 2 does; testing for no value first also keeps the dereferences
// valid.
void GrammarRuleCsrDiscreteEvent::checkListenType(const std::string&, const FastJsonObject& obj, GrammarFileContext&,
                                                  GrammarIssue& issue) const {
    if (!obj.hasKey("ListenType")) {
        return;
    }
    const std::optional<ExactInt> listenType = exactInt(obj, "ListenType");
    if (!listenType || (*listenType != 0 && *listenType != 1)) {
        addLine(*this, issue, 0, {jsonText(obj["ListenType"])}, {});
    }
}

void GrammarRuleCsrDiscreteEvent::checkSensorObject(const std::string&, const FastJsonObject& obj, GrammarFileContext&,
                                                    GrammarIssue& issue) const {
    if (!obj.hasKey("SensorObject")) {
        return;
    }
    const std::string sensor = obj.getString("SensorObject", false);
    if (auto targets = CsrCheckCommon::getRefTarget(sensor)) {
        for (const CsrRefTarget& target : *targets) {
            if (classOf(std::get<1>(target)) == "DiscreteSensor") {
                return;
            }
        }
    }
    addLine(*this, issue, 2, {sensor}, {});
}

void GrammarRuleCsrDiscreteEvent::checkPropertyOrEventDir(const FastJsonObject& obj, GrammarIssue& issue) const {
    if (!obj.hasKey("Property") && !obj.hasKey("EventDir")) {
        addLine(*this, issue, 1);
    }
    // A data sync in either key satisfies this test; the line is added only when both lack one.
    if (!hasTargets(CsrCheckCommon::getSyncTarget(obj.getString("Property", false))) &&
        !hasTargets(CsrCheckCommon::getSyncTarget(obj.getString("EventDir", false)))) {
        addLine(*this, issue, 1);
    }
}

void GrammarRuleCsrDiscreteEvent::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!hasClass(objName, "DiscreteEvent")) {
        return;
    }
    GrammarIssue issue;
    openHeader(issue, context, "离散事件对象（" + objName + "）配置");
    const FastJsonObject obj(value);
    checkListenType(objName, obj, context, issue);
    checkSensorObject(objName, obj, context, issue);
    checkPropertyOrEventDir(obj, issue);
    appendIfLines(*this, context, issue);
}

// ---- 046 / 047 ----

GrammarSensorCheck::GrammarSensorCheck(const std::string& ruleId, const FastJsonObject& config, std::string objectClass,
                                       std::string phrase, bool checksReading)
    : GrammarEventOrSensorCheck(ruleId, config),
      objectClass_(std::move(objectClass)),
      phrase_(std::move(phrase)),
      checksReading_(checksReading) {}

// Shared by both sensor rules, which differ only in the constructor arguments: the class to match,
// the phrase in the header and whether "Reading" is checked.
void GrammarSensorCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!hasClass(objName, objectClass_)) {
        return;
    }
    GrammarIssue issue;
    openHeader(issue, context, phrase_ + "（" + objName + "）配置");
    const FastJsonObject obj(value);
    if (checksReading_) {
        checkReading(objName, obj, context, issue, 1);
    }
    checkEntity(objName, obj, "EntityId", context, "Id", issue);
    checkEntity(objName, obj, "EntityInstance", context, "Instance", issue);
    appendIfLines(*this, context, issue);
}

GrammarRuleCsrThresholdSensor::GrammarRuleCsrThresholdSensor(const FastJsonObject& config)
    : GrammarSensorCheck(RULE_ID, config, "ThresholdSensor", "连续传感器对象", true) {}

// Passes false, so "Reading" is not looked at for this class and only the entity keys can add
// lines.
GrammarRuleCsrDiscreteSensor::GrammarRuleCsrDiscreteSensor(const FastJsonObject& config)
    : GrammarSensorCheck(RULE_ID, config, "DiscreteSensor", "离散传感器对象", false) {}

// ---- 048 ----

GrammarRuleCsrEntity::GrammarRuleCsrEntity(const FastJsonObject& config) : GrammarEventOrSensorCheck(RULE_ID, config) {}

// Groups the named entities by identity and returns groups of one as well; the caller picks out
// the duplicates. The linear search over a vector keeps the groups in order of first occurrence,
// which a sorted map would lose. Names are looked up in the objects of the context, so they must
// be keys of that map.
GrammarRuleCsrEntity::IdentityGroups GrammarRuleCsrEntity::checkRepeat(const std::vector<std::string>& entities,
                                                                       const GrammarFileContext& context) {
    const FastJsonObject objects = fileObjects(context);
    IdentityGroups groups;
    for (const std::string& name : entities) {
        const FastJsonObject entity = objects.getChild(name);
        // Defaults take part in the comparison: an "Id" that gives no integer counts as 0 and a
        // missing "Instance" as 96. An entity with Id 3 and no "Instance" thus shares the identity
        // (3, 96) with one that spells out the number 96. "Instance" is compared as JSON text, so
        // the string "96", with its quotes, is a different identity.
        std::pair<std::string, std::string> identity{
            decimal(exactInt(entity, "Id").value_or(0)),
            entity.hasKey("Instance") ? jsonText(entity["Instance"]) : std::string("96")};
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&identity](const auto& group) { return group.first == identity; });
        if (found == groups.end()) {
            groups.emplace_back(std::move(identity), std::vector<std::string>{name});
        } else {
            found->second.push_back(name);
        }
    }
    return groups;
}

void GrammarRuleCsrEntity::validate(const JsonValue& value, GrammarFileContext& context) const {
    GrammarIssue issue;
    openHeader(issue, context, "Entity对象配置");
    std::vector<std::string> entities;
    for (const auto& [name, entity] : FastJsonObject(value)) {
        if (classOf(name) != "Entity") {
            continue;
        }
        // Keeps each name once; a name listed twice would land twice in its own group and be
        // reported as a duplicate of itself.
        appendUnique(entities, name);
        if (!entity.hasKey("Id")) {
            addLine(*this, issue, 0, {name}, {name});
        }
    }
    // Runs after the loop because grouping needs the complete list. Entities without "Id" are in
    // it too, so one entity can appear under both messages.
    for (const auto& [identity, names] : checkRepeat(entities, context)) {
        if (names.size() > 1) {
            addLine(*this, issue, 1, {joined(names)}, {joined(names)});
        }
    }
    appendIfLines(*this, context, issue);
}

}  // namespace base::task::grammar::strategy::csr_topology
