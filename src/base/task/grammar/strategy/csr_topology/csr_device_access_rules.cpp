/*
 * Judges the connectors, accessors, scanners, debounces and test objects of a CSR file. A rule for
 * one object reads the current object key, leaves when the object's class is not its own, opens
 * one issue and lets its checks add numbered lines, which appendIfLines hands over at the end. The
 * usage rules and the duplicate search instead get a map of objects and compare its entries.
 * Checks that need other objects or the topology read them from the context through fileObjects
 * and fileTopology. The template indexes passed to addLine must match the lists configured for the
 * rule.
 */
#include "base/task/grammar/strategy/csr_topology/csr_device_access_rules.h"

#include <utility>

#include "base/common/csr_object_category.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/util/domain/path_trie_node.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::csr_topology {

using task::shared_checks::CsrCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonKind;
using util::json::JsonValue;

namespace {

// The class is looked up in the "Connector" row of the category map, so the classes accepted
// depend on that row and not on the spelling of the name. Without the row no class is a connector.
bool isConnectorClass(const std::string& cls) {
    const std::vector<std::string>* connectors = common::CSR_TYPE_MODEL_MAP().find("Connector");
    return connectors != nullptr && contains(*connectors, cls);
}

std::string objectPhrase(const std::string& objName) {
    return "（" + objName + "）配置";
}

// The object name of the last "#/" reference of the member's string ("" without one).
std::string lastRefTarget(const FastJsonObject& obj, const std::string& key) {
    std::string name;
    if (auto targets = CsrCheckCommon::getRefTarget(obj.getString(key, false))) {
        for (const auto& target : *targets) {
            // Each round overwrites the name, so the last target remains. Element 1 of the tuple
            // is the object name.
            name = std::get<1>(target);
        }
    }
    return name;
}

}  // namespace

// ---- 036 ----

GrammarRuleCsrConnectorCorrect::GrammarRuleCsrConnectorCorrect(const FastJsonObject& config)
    : GrammarAccessorOrScannerCheck(RULE_ID, config) {}

std::vector<std::string> GrammarRuleCsrConnectorCorrect::getRepeatPositions(const std::string& objName,
                                                                            const JsonValue& position,
                                                                            const GrammarFileContext& context) {
    // Positions are compared as exact integers, so large unsigned values do not wrap. If position
    // is not an integer, wanted stays empty and no object can match.
    const std::optional<ExactInt> wanted = exactInt(position);
    std::vector<std::string> repeats;
    for (const auto& [name, object] : fileObjects(context)) {
        // The object under check is in the same map and would otherwise be reported as a repeat of
        // itself.
        if (!name.starts_with("Connector") || name == objName) {
            continue;
        }
        const std::optional<ExactInt> other = exactInt(object, "Position");
        // Both sides must hold a value before they are dereferenced; another connector with a
        // missing or non-integer Position is no repeat.
        if (other && wanted && *other == *wanted) {
            repeats.push_back(name);
        }
    }
    return repeats;
}

std::vector<std::string> GrammarRuleCsrConnectorCorrect::getAnchorBuses(const GrammarFileContext& context) {
    // A file without the topology, the "Anchor" node or its "Buses" gives an empty list, so
    // checkBuses then relies on the chip buses alone.
    return fileTopology(context).getChild("Anchor", false).getStringArray("Buses", false);
}

std::vector<std::string> GrammarRuleCsrConnectorCorrect::getChipBuses(const GrammarFileContext& context) {
    std::vector<std::string> buses;
    for (const auto& [name, node] : fileTopology(context)) {
        // The topology key is cut to its class first, since the set holds classes and not object
        // names.
        if (CHIP_TYPE4BUS().contains(classOf(name))) {
            for (const std::string& bus : node.getStringArray("Buses", false)) {
                // Buses that several chips share are listed more than once; checkBuses asks only
                // whether a bus is present.
                buses.push_back(bus);
            }
        }
    }
    return buses;
}

void GrammarRuleCsrConnectorCorrect::checkPosition(const std::string& objName, const FastJsonObject& obj,
                                                   GrammarFileContext& context, GrammarIssue& issue) const {
    if (!checkKeyExists(objName, obj, "Position", context, true, &issue)) {
        return;
    }
    const JsonValue& position = obj["Position"];
    // A Position of another kind cannot be compared, so it is passed over and this check adds no
    // line for it.
    if (!position.isInt()) {
        return;
    }
    const std::vector<std::string> repeats = getRepeatPositions(objName, position, context);
    if (!repeats.empty()) {
        // The error line takes the position and the names sharing it, the suggestion the names
        // alone. If this object and Connector_2 both have 5, the arguments are "5" and
        // "Connector_2".
        addLine(*this, issue, 1, {jsonText(position), joined(repeats)}, {joined(repeats)});
    }
}

void GrammarRuleCsrConnectorCorrect::checkIdentifyMode(const std::string& objName, const FastJsonObject& obj,
                                                       GrammarFileContext& context, GrammarIssue& issue) const {
    if (!checkKeyExists(objName, obj, "IdentifyMode", context, true, &issue)) {
        return;
    }
    const std::optional<ExactInt> mode = exactInt(obj, "IdentifyMode");
    if (!mode || *mode < 1 || *mode > 3) {
        addLine(*this, issue, 3, {jsonText(obj["IdentifyMode"])}, {});
    }
}

void GrammarRuleCsrConnectorCorrect::checkBuses(const std::string& objName, const FastJsonObject& obj,
                                                GrammarFileContext& context, GrammarIssue& issue) const {
    if (!checkKeyExists(objName, obj, "Buses", context, true, &issue)) {
        return;
    }
    const std::vector<std::string> buses = obj.getStringArray("Buses", false);
    // An empty list names no bus that could be unavailable, so the topology is not read at all.
    if (buses.empty()) {
        return;
    }
    const std::vector<std::string> anchorBuses = getAnchorBuses(context);
    const std::vector<std::string> chipBuses = getChipBuses(context);
    std::vector<std::string> unavailable;
    for (const std::string& bus : buses) {
        // A bus is available when either the anchor or a chip offers it. With Buses "I2c_1" and
        // "I2c_9", an anchor offering "I2c_1" and no chip buses, only "I2c_9" is reported.
        if (!contains(anchorBuses, bus) && !contains(chipBuses, bus)) {
            unavailable.push_back(bus);
        }
    }
    if (!unavailable.empty()) {
        const std::string names = util::stringConcat(unavailable, ", ");
        addLine(*this, issue, 4, {names}, {names});
    }
}

void GrammarRuleCsrConnectorCorrect::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!isConnectorClass(classOf(objName))) {
        return;
    }
    GrammarIssue issue;
    // The headings must come first, because the lines of the checks below are added after them to
    // the same issue.
    openHeader(issue, context, objectPhrase(objName));
    const FastJsonObject obj(value);
    // The result is not used: the checks are independent, and a missing Slot does not stop the
    // others. Their order is the order of the lines in the issue.
    checkKeyExists(objName, obj, "Slot", context, true, &issue);
    checkPosition(objName, obj, context, issue);
    checkPresence(objName, obj, context, issue);
    checkIdentifyMode(objName, obj, context, issue);
    checkBuses(objName, obj, context, issue);
    appendIfLines(*this, context, issue);
}

// ---- 037 ----

GrammarRuleCsrConnector::GrammarRuleCsrConnector(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

// One topology node listing the connector is enough, whatever the node's class; the search stops
// there.
bool GrammarRuleCsrConnector::checkSource(const std::string& objName, const GrammarFileContext& context) {
    for (const auto& [name, node] : fileTopology(context)) {
        if (node.hasKey("Connectors") && contains(node.getStringArray("Connectors", false), objName)) {
            return true;
        }
    }
    return false;
}

void GrammarRuleCsrConnector::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!isConnectorClass(classOf(objName))) {
        return;
    }
    const FastJsonObject obj(value);
    const std::optional<ExactInt> mode = exactInt(obj, "IdentifyMode");
    // The rule concerns mode 3 alone. A missing or non-integer mode also ends it here;
    // GrammarRuleCsrConnectorCorrect reports an invalid mode.
    if (!mode || *mode != 3) {
        return;
    }
    GrammarIssue issue;
    openHeader(issue, context, "（" + objName + "）连接器");
    if (!checkSource(objName, context)) {
        addLine(*this, issue, 0);
    }
    if (obj.getStringArray("Buses", false).empty()) {
        addLine(*this, issue, 1);
    }
    appendIfLines(*this, context, issue);
}

// ---- 034 ----

GrammarRuleCsrAccessorCorrect::GrammarRuleCsrAccessorCorrect(const FastJsonObject& config)
    : GrammarAccessorOrScannerCheck(RULE_ID, config) {}

void GrammarRuleCsrAccessorCorrect::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!hasClass(objName, "Accessor")) {
        return;
    }
    GrammarIssue issue;
    openHeader(issue, context, objectPhrase(objName));
    const FastJsonObject obj(value);
    const auto [valid, target] = checkRefValidate(obj, "Chip", context);
    if (!valid && !target.empty()) {
        addLine(*this, issue, 1, {target}, {target});
    }
    // An accessor for which ChipInGpio holds needs neither the required keys nor an Offset.
    if (!ChipInGpio(obj)) {
        checkRequiredKeys(objName, obj, context, issue);
        checkKeyExists(objName, obj, "Offset", context, true, &issue);
    }
    appendIfLines(*this, context, issue);
}

// ---- 032 ----

GrammarRuleCsrScannerCorrect::GrammarRuleCsrScannerCorrect(const FastJsonObject& config)
    : GrammarAccessorOrScannerCheck(RULE_ID, config) {}

void GrammarRuleCsrScannerCorrect::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    // The model's list decides what a scanner is, so classes other than "Scanner" can qualify. A
    // model without that list throws.
    if (!CsrCheckCommon::isScanner(scannerNames(context), objName)) {
        return;
    }
    GrammarIssue issue;
    openHeader(issue, context, objectPhrase(objName));
    const FastJsonObject obj(value);
    const auto [chipValid, chipTarget] = checkRefValidate(obj, "Chip", context);
    if (!chipValid && !chipTarget.empty()) {
        addLine(*this, issue, 1, {chipTarget}, {chipTarget});
    }
    if (ChipInGpio(obj)) {
        // For a scanner that passes ChipInGpio the remaining checks do not apply, but the Chip
        // line from above may already be in the issue and has to be handed over before leaving.
        appendIfLines(*this, context, issue);
        return;
    }
    checkRequiredKeys(objName, obj, context, issue);
    // The order of the conditions matters: the range is judged only when the key check passed,
    // AggregateOffset itself is present and its value is not dynamic, since a dynamic value has no
    // fixed number to compare.
    if (checkAnyOfTwoKeyExists(objName, obj, "Offset", "AggregateOffset", context, &issue) &&
        obj.hasKey("AggregateOffset") && !CsrCheckCommon::isDynamicValue(obj["AggregateOffset"])) {
        const std::optional<ExactInt> offset = exactInt(obj, "AggregateOffset");
        if (!offset || *offset < 0 || *offset > 1023) {
            addLine(*this, issue, 5, {jsonText(obj["AggregateOffset"])}, {});
        }
    }
    const auto [debounceValid, debounce] = checkRefValidate(obj, "Debounce", context);
    // The two tests are separate, so one target can get both lines: one for failing the reference
    // check, one for not being a debounce. Their suggestions have other indexes than the errors,
    // hence the form of addLine that takes both.
    if (!debounce.empty()) {
        if (!debounceValid) {
            addLine(*this, issue, 6, {debounce}, 1, {debounce});
        }
        if (!CsrCheckCommon::isDebounce(debounce)) {
            addLine(*this, issue, 7, {debounce}, 6, {});
        }
    }
    // The SmcDfxOffset check is made only when the context has this flag set.
    if (context.southRebuildBranch) {
        checkIntMinimum(objName, obj, "SmcDfxOffset", context, 1, false, 8, 7);
    }
    appendIfLines(*this, context, issue);
}

// ---- 033 / 035 ----

GrammarDeviceUsageCheck::GrammarDeviceUsageCheck(const std::string& ruleId, const FastJsonObject& config,
                                                 std::string usage)
    : GrammarAccessorOrScannerCheck(ruleId, config), usage_(std::move(usage)) {}

// The value is a map of objects, and its keys are the object names to test. The derived rule
// supplies the test for a candidate, and usage_ says which kind of use counts. All unused names go
// into one issue.
void GrammarDeviceUsageCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    // Fetched once before the loop, so preparation such as reading the scanner list is not
    // repeated for each name.
    const CandidateTest isCandidate = candidateTest(context);
    std::vector<std::string> candidates;
    for (const std::string& name : FastJsonObject(value).getKeys()) {
        if (isCandidate(name)) {
            appendUnique(candidates, name);
        }
    }
    const std::vector<std::string> unused = unusedNames(candidates, context, usage_);
    if (!unused.empty()) {
        // appendMainIssue appends without a test of its own, so the check for an empty list above
        // is what keeps a file without unused names free of an issue.
        appendMainIssue(*this, context, {context.fileName, joined(unused)}, {});
    }
}

GrammarRuleCsrAccessorUsage::GrammarRuleCsrAccessorUsage(const FastJsonObject& config)
    : GrammarDeviceUsageCheck(RULE_ID, config, "ref") {}

GrammarDeviceUsageCheck::CandidateTest GrammarRuleCsrAccessorUsage::candidateTest(const GrammarFileContext&) const {
    return [](const std::string& name) { return classOf(name) == "Accessor"; };
}

GrammarRuleCsrScannerUsage::GrammarRuleCsrScannerUsage(const FastJsonObject& config)
    : GrammarDeviceUsageCheck(RULE_ID, config, "sync") {}

GrammarDeviceUsageCheck::CandidateTest GrammarRuleCsrScannerUsage::candidateTest(
    const GrammarFileContext& context) const {
    // The list is captured by value because the test is returned and runs after this function has
    // ended; a reference to a local would dangle.
    return [names = scannerNames(context)](const std::string& name) { return CsrCheckCommon::isScanner(names, name); };
}

// ---- 040 ----

GrammarRuleCsrDebounce::GrammarRuleCsrDebounce(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleCsrDebounce::validate(const JsonValue& value, GrammarFileContext& context) const {
    std::vector<std::string> debounces;
    for (const std::string& name : FastJsonObject(value).getKeys()) {
        // Objects of class "None", such as "None_1", are collected along with the debounces and
        // must be used as well.
        if (CsrCheckCommon::isDebounce(name) || classOf(name) == "None") {
            appendUnique(debounces, name);
        }
    }
    // Only references from users in the category of "Scanner" count, so a debounce referenced
    // solely by other objects is still reported as unused.
    const std::vector<std::string> unused = unusedNames(debounces, context, "ref", "Scanner");
    if (!unused.empty()) {
        appendMainIssue(*this, context, {context.fileName, joined(unused)}, {context.fileName, joined(unused)});
    }
}

// ---- 088 ----

GrammarRuleCsr088::GrammarRuleCsr088(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleCsr088::checkScannerNominalValue(const FastJsonObject& obj, const std::string& objName,
                                                 const GrammarFileContext& context, GrammarIssue& issue) const {
    const std::string debounce = obj.getString("Debounce", false);
    const std::optional<ExactInt> nominal = exactInt(obj, "NominalValue");
    // There is nothing to compare without an integer NominalValue or without a debounce; the plain
    // text "None" counts as having none.
    if (!nominal || debounce.empty() || debounce == "None") {
        return;
    }
    const std::string name = lastRefTarget(obj, "Debounce");
    const std::optional<ExactInt> defaultValue = exactInt(fileObjects(context).getChild(name, false), "DefaultValue");
    if (!defaultValue) {
        addLine(*this, issue, 0, {objName, name}, {objName, name});
        return;
    }
    if (*nominal != *defaultValue) {
        addLine(*this, issue, 1, {objName, name}, {});
    }
}

void GrammarRuleCsr088::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!hasClass(objName, "Scanner")) {
        return;
    }
    GrammarIssue issue;
    openHeader(issue, context, objName);
    checkScannerNominalValue(FastJsonObject(value), objName, context, issue);
    appendIfLines(*this, context, issue);
}

// ---- 089 ----

GrammarRuleCsr089::GrammarRuleCsr089(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

// Groups scanners by chip, type, mask, offset and size. Each combination is a path in a trie, and
// the node at its end stores the position of its group in groups. If Scanner_1 and Scanner_3 are
// equal and Scanner_2 differs, the groups are {Scanner_1, Scanner_3} and {Scanner_2}, and only the
// first is reported.
void GrammarRuleCsr089::checkRepeatScanner(const FastJsonObject& objects, GrammarIssue& issue) const {
    util::domain::PathTrieNode identities;
    std::vector<std::vector<std::string>> groups;
    // Starts at -1 so that the first group gets 0. The index and groups must grow together,
    // because the stored number is used as a position in groups.
    std::int64_t groupIndex = -1;
    for (const auto& [name, scanner] : objects) {
        if (classOf(name) != "Scanner") {
            continue;
        }
        // A scanner lacking any of these four has no full identity and is left out. Chip is not
        // required: without it the text is empty, so two scanners without a chip can still be
        // equal.
        if (!scanner.hasKey("Type") || !scanner.hasKey("Mask") || !scanner.hasKey("Offset") ||
            !scanner.hasKey("Size")) {
            continue;
        }
        // The JSON text keeps the kind of a value, so a Mask of 255 and a Mask of "255" count as
        // different. The order of the parts must be the same for every scanner, since it forms the
        // path.
        const std::vector<std::string> identity{scanner.getString("Chip", false), jsonText(scanner["Type"]),
                                                jsonText(scanner["Mask"]), jsonText(scanner["Offset"]),
                                                jsonText(scanner["Size"])};
        util::domain::PathTrieNode& node = identities.addNode(identity, 0);
        // A node reached for the first time has no data, so an empty record stands in and the
        // missing GroupIndex marks a new combination.
        FastJsonObject record = node.dataMap.value_or(FastJsonObject());
        if (record.hasKey("GroupIndex")) {
            groups.at(static_cast<std::size_t>(record.getInt("GroupIndex"))).push_back(name);
        } else {
            ++groupIndex;
            record.put("GroupIndex", groupIndex);
            groups.push_back({name});
        }
        // Puts the record into the node; without this a new group's index would be lost and the
        // next equal scanner would open a group of its own.
        node.dataMap = record;
    }
    std::string duplicates;
    for (const std::vector<std::string>& group : groups) {
        // Each group is created with one name, so any other size means that at least two scanners
        // share an identity.
        if (group.size() != 1) {
            duplicates += util::stringConcat(group, ", ", true) + "\n";
        }
    }
    if (!duplicates.empty()) {
        // All groups go into one line of the issue, one group per text row, for example
        // "Scanner_1, Scanner_3" followed by a line break.
        addLine(*this, issue, 0, {duplicates}, {});
    }
}

void GrammarRuleCsr089::validate(const JsonValue& value, GrammarFileContext& context) const {
    // The key serves here as the subject of the headings and does not select an object, but it
    // must still be set or the rule throws.
    const std::string& objName = requireObjectKey(context);
    GrammarIssue issue;
    openHeader(issue, context, objName);
    checkRepeatScanner(FastJsonObject(value), issue);
    appendIfLines(*this, context, issue);
}

// ---- 090 / 091 / 092 ----

GrammarRefChipExistedCheck::GrammarRefChipExistedCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void GrammarRefChipExistedCheck::checkRefChip(const FastJsonObject& obj, const std::string& chipClass,
                                              const GrammarFileContext& context, GrammarIssue& issue) const {
    if (!obj.hasKey("RefChip", JsonKind::String) || obj.getString("RefChip").empty()) {
        addLine(*this, issue, 0);
        return;
    }
    const std::string name = lastRefTarget(obj, "RefChip");
    if (classOf(name) != chipClass) {
        addLine(*this, issue, 1);
        return;
    }
    // The chip has to be an object of this same file; the right class name alone is not enough.
    if (!fileObjects(context).hasKey(name)) {
        addLine(*this, issue, 2);
    }
}

// The common body of the three rules below, which differ only in the pair of classes they pass:
// the test object's class and the chip class its RefChip must have.
void GrammarRefChipExistedCheck::validateClass(const JsonValue& value, GrammarFileContext& context,
                                               const std::string& objectClass, const std::string& chipClass) const {
    const std::string& objName = requireObjectKey(context);
    if (!hasClass(objName, objectClass)) {
        return;
    }
    GrammarIssue issue;
    openHeader(issue, context, objName);
    checkRefChip(FastJsonObject(value), chipClass, context, issue);
    appendIfLines(*this, context, issue);
}

GrammarRuleCsrDftPca9545::GrammarRuleCsrDftPca9545(const FastJsonObject& config)
    : GrammarRefChipExistedCheck(RULE_ID, config) {}

void GrammarRuleCsrDftPca9545::validate(const JsonValue& value, GrammarFileContext& context) const {
    validateClass(value, context, "DftPca9545", "Pca9545");
}

GrammarRuleCsrDftPca9555::GrammarRuleCsrDftPca9555(const FastJsonObject& config)
    : GrammarRefChipExistedCheck(RULE_ID, config) {}

void GrammarRuleCsrDftPca9555::validate(const JsonValue& value, GrammarFileContext& context) const {
    validateClass(value, context, "DftPca9555", "Pca9555");
}

GrammarRuleCsr092::GrammarRuleCsr092(const FastJsonObject& config) : GrammarRefChipExistedCheck(RULE_ID, config) {}

void GrammarRuleCsr092::validate(const JsonValue& value, GrammarFileContext& context) const {
    validateClass(value, context, "DftLm75", "Lm75");
}

// ---- 133 ----

GrammarRuleCsr133::GrammarRuleCsr133(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleCsr133::checkWriteProtectionValue(const FastJsonObject& obj, GrammarIssue& issue) const {
    if (!obj.hasKey("WriteProtection", JsonKind::Boolean) || obj.getBool("WriteProtection")) {
        addLine(*this, issue, 0);
    }
}

void GrammarRuleCsr133::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!hasClass(objName, "NandFlashCtrl")) {
        return;
    }
    GrammarIssue issue;
    openHeader(issue, context, objName);
    checkWriteProtectionValue(FastJsonObject(value), issue);
    appendIfLines(*this, context, issue);
}

}  // namespace base::task::grammar::strategy::csr_topology
