/*
 * Checks the management topology of a CSR file, and the chip and bus objects that should appear in
 * it. The value passed to validate differs by rule: the topology for 003 and 006 to 008, its
 * anchor node for 004 and 005, and the table of named objects for 038 and 039; what else a rule
 * needs comes from the context. Rules 004, 005 and 039 join their names into a single main issue,
 * while the others collect numbered lines and hand the issue over only if it has some. Names are
 * judged by their class, the text before the first "_".
 */
#include "base/task/grammar/strategy/csr_topology/csr_topology_rules.h"

#include "base/common/csr_object_category.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_topology {

using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// Finds the list by a linear search and adds an empty one for a new key, so keys keep the order in
// which they were first seen and reports follow the file. Do not hold the reference across a call
// that may add another key to the same map, as the entries may move.
std::vector<std::string>& listFor(OrderedListMap& map, const std::string& key) {
    for (auto& [name, list] : map) {
        if (name == key) {
            return list;
        }
    }
    return map.emplace_back(key, std::vector<std::string>{}).second;
}

bool isBusClass(const std::string& name) {
    return BUS_TYPE().contains(classOf(name));
}

// Narrower in purpose than isChipClass: it picks the chip nodes whose "Buses" lead on to further
// buses, which rules 006 and 007 follow.
bool isChipNode(const std::string& name) {
    return CHIP_TYPE4BUS().contains(classOf(name));
}

}  // namespace

// ---- 003 ----

GrammarRuleCsrManagementTopology::GrammarRuleCsrManagementTopology(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

std::vector<std::string> GrammarRuleCsrManagementTopology::checkObj(const FastJsonObject& topology) {
    std::vector<std::string> wrong;
    for (const std::string& name : topology.getKeys()) {
        // The anchor is the one member that is neither a bus nor a chip and still belongs here.
        if (name == "Anchor") {
            continue;
        }
        const std::string cls = classOf(name);
        if (!BUS_TYPE().contains(cls) && !isChipClass(cls)) {
            wrong.push_back(name);
        }
    }
    return wrong;
}

void GrammarRuleCsrManagementTopology::validate(const JsonValue& value, GrammarFileContext& context) const {
    GrammarIssue issue;
    openHeader(issue, context, "整体拓扑配置");
    const FastJsonObject topology(value);
    const FastJsonObject anchor = topology.getChild("Anchor", false);
    if (anchor.isEmpty()) {
        addLine(*this, issue, 0);
    }
    if (!anchor.hasKey("Buses")) {
        addLine(*this, issue, 1);
    }
    const std::vector<std::string> wrong = checkObj(topology);
    if (!wrong.empty()) {
        addLine(*this, issue, 2, {joined(wrong)}, {joined(wrong)});
    }
    appendIfLines(*this, context, issue);
}

// ---- 004 ----

GrammarRuleCsrAnchorCorrectness::GrammarRuleCsrAnchorCorrectness(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

// Judges the class only; whether the bus leads anywhere is left to rule 005.
std::vector<std::string> GrammarRuleCsrAnchorCorrectness::checkBusName(const std::vector<std::string>& buses) {
    std::vector<std::string> wrong;
    for (const std::string& bus : buses) {
        if (!isBusClass(bus)) {
            wrong.push_back(bus);
        }
    }
    return wrong;
}

void GrammarRuleCsrAnchorCorrectness::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::vector<std::string> wrong = checkBusName(FastJsonObject(value).getStringArray("Buses", false));
    if (!wrong.empty()) {
        appendMainIssue(*this, context, {context.fileName, joined(wrong)}, {context.fileName, joined(wrong)});
    }
}

// ---- 005 ----

GrammarRuleCsrAnchorValidity::GrammarRuleCsrAnchorValidity(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

// Accepts a bus on either of two grounds: its topology node lists at least one connector or chip,
// or a connector object of the file lists the bus in its own "Buses". The order of buses is kept
// in the result.
std::vector<std::string> GrammarRuleCsrAnchorValidity::checkUsage(const std::vector<std::string>& buses,
                                                                  const FastJsonObject& topology,
                                                                  const FastJsonObject& objects) {
    std::vector<std::string> unused;
    for (const std::string& bus : buses) {
        bool used = false;
        // The kind is tested first so that getChild is called only for a member that is an object;
        // a bus without such a node can still pass by the second ground.
        if (topology.hasKey(bus, util::json::JsonKind::Object)) {
            const FastJsonObject node = topology.getChild(bus);
            used = !node.isEmpty() &&
                   (!node.getStringArray("Connectors", false).empty() || !node.getStringArray("Chips", false).empty());
        }
        if (!used) {
            for (const auto& [name, object] : objects) {
                // Matches by prefix, not by class, so a name such as ConnectorX_1 is looked at
                // too.
                if (name.starts_with("Connector") && contains(object.getStringArray("Buses", false), bus)) {
                    used = true;
                    break;
                }
            }
        }
        if (!used) {
            unused.push_back(bus);
        }
    }
    return unused;
}

void GrammarRuleCsrAnchorValidity::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject topology = fileTopology(context);
    const FastJsonObject objects = fileObjects(context);
    // Without objects the second ground could not be tested, and buses used only by connector
    // objects would be reported wrongly, so the rule stays silent.
    if (objects.isEmpty()) {
        return;
    }
    const std::vector<std::string> unused =
        checkUsage(FastJsonObject(value).getStringArray("Buses", false), topology, objects);
    if (!unused.empty()) {
        appendMainIssue(*this, context, {context.fileName, joined(unused)}, {context.fileName, joined(unused)});
    }
}

// ---- 006 ----

GrammarRuleCsrManagementTopologyBus::GrammarRuleCsrManagementTopologyBus(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleCsrManagementTopologyBus::checkBus(const std::string& name, const FastJsonObject& node,
                                                   GrammarIssue& issue) const {
    std::vector<std::string> badKeys;
    std::vector<std::string> badChips;
    std::vector<std::string> badConnectors;
    for (const std::string& key : node.getKeys()) {
        if (key == "Chips") {
            for (const std::string& chip : node.getStringArray(key, false)) {
                if (!isChipClass(classOf(chip))) {
                    badChips.push_back(chip);
                }
            }
        } else if (key == "Connectors") {
            for (const std::string& connector : node.getStringArray(key, false)) {
                if (classOf(connector) != "Connector") {
                    badConnectors.push_back(connector);
                }
            }
        } else {
            badKeys.push_back(key);
        }
    }
    if (!badKeys.empty()) {
        addLine(*this, issue, 1, {name, joined(badKeys)}, {name, joined(badKeys)});
    }
    if (!badChips.empty()) {
        addLine(*this, issue, 2, {name, joined(badChips)}, {name, joined(badChips)});
    }
    if (!badConnectors.empty()) {
        addLine(*this, issue, 3, {name, joined(badConnectors)}, {name, joined(badConnectors)});
    }
}

// Walks the members once while fed grows with the buses of the anchor and of the chip nodes. A bus
// node is compared with what fed holds at that moment, so the order of the members matters: a bus
// passes when the anchor or a chip node placed before it lists it.
std::pair<std::vector<std::string>, OrderedListMap> GrammarRuleCsrManagementTopologyBus::checkBusSource(
    const FastJsonObject& topology, GrammarIssue& issue) const {
    std::vector<std::string> fed;
    std::vector<std::string> unfed;
    OrderedListMap busChipNodes;
    for (const auto& [name, node] : topology) {
        if (name == "Anchor") {
            for (const std::string& bus : node.getStringArray("Buses", false)) {
                fed.push_back(bus);
            }
        }
        if (isBusClass(name)) {
            if (!contains(fed, name)) {
                unfed.push_back(name);
            }
            checkBus(name, node, issue);
        }
        if (isChipNode(name)) {
            const std::vector<std::string> buses = node.getStringArray("Buses", false);
            for (const std::string& bus : buses) {
                listFor(busChipNodes, bus).push_back(name);
            }
            // Added after the node has been read, so these buses count as fed for the members that
            // follow.
            fed.insert(fed.end(), buses.begin(), buses.end());
        }
    }
    return {unfed, busChipNodes};
}

// Gathers the buses of the anchor and the chip nodes into a sorted set without duplicates. Unlike
// in checkBusSource, the order of the members has no influence on the result.
std::set<std::string> GrammarRuleCsrManagementTopologyBus::getBuses(const GrammarFileContext& context) const {
    std::set<std::string> buses;
    // A file without a topology object gives an empty set; the test also keeps getChild from being
    // called on a member of another kind.
    if (!context.fileContent.hasKey("ManagementTopology", util::json::JsonKind::Object)) {
        return buses;
    }
    for (const auto& [name, node] : context.fileContent.getChild("ManagementTopology")) {
        if (name == "Anchor" || isChipNode(name)) {
            for (const std::string& bus : node.getStringArray("Buses", false)) {
                buses.insert(bus);
            }
        }
    }
    return buses;
}

void GrammarRuleCsrManagementTopologyBus::validate(const JsonValue& value, GrammarFileContext& context) const {
    GrammarIssue issue;
    openHeader(issue, context, "拓扑总线配置");
    const auto [unfed, busChipNodes] = checkBusSource(FastJsonObject(value), issue);
    if (!unfed.empty()) {
        addLine(*this, issue, 0, {joined(unfed)}, {joined(unfed)});
    }
    for (const auto& [bus, chipNodes] : busChipNodes) {
        if (chipNodes.size() > 1) {
            addLine(*this, issue, 4, {bus, joined(chipNodes)}, {bus, joined(chipNodes)});
        }
    }
    appendIfLines(*this, context, issue);
}

// ---- 007 ----

GrammarRuleCsrManagementTopologyChip::GrammarRuleCsrManagementTopologyChip(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

GrammarRuleCsrManagementTopologyChip::BusChipResult GrammarRuleCsrManagementTopologyChip::checkBusChip(
    const GrammarFileContext& context, const FastJsonObject& topology, GrammarIssue& issue) const {
    BusChipResult result;
    std::vector<std::string> listed;
    for (const auto& [busName, node] : topology) {
        if (!isBusClass(busName)) {
            continue;
        }
        std::vector<std::pair<std::string, int>> counts;
        for (const std::string& chip : node.getStringArray("Chips", false)) {
            appendUnique(listFor(result.chipBusNodes, chip), busName);
            bool counted = false;
            for (auto& [name, count] : counts) {
                if (name == chip) {
                    ++count;
                    counted = true;
                }
            }
            if (!counted) {
                counts.emplace_back(chip, 1);
            }
            appendUnique(listed, chip);
        }
        for (const auto& [chip, count] : counts) {
            if (count > 1) {
                addLine(*this, issue, 5, {chip, busName}, {busName, chip});
            }
        }
    }
    // Needs a second walk because a chip node may stand before the bus node that lists it; listed
    // must be complete before the comparison.
    for (const auto& [name, node] : topology) {
        if (isChipClass(classOf(name)) && !contains(listed, name)) {
            result.unlistedChipNodes.push_back(name);
        }
    }
    const FastJsonObject objects = fileObjects(context);
    // listed holds each chip once, so a missing object is named once however many buses mention
    // it.
    for (const std::string& chip : listed) {
        if (!objects.hasKey(chip)) {
            result.missingChips.push_back(chip);
        }
    }
    return result;
}

GrammarRuleCsrManagementTopologyChip::ChipBusResult GrammarRuleCsrManagementTopologyChip::checkChipBus(
    const GrammarFileContext& context, const FastJsonObject& topology) {
    ChipBusResult result;
    const FastJsonObject objects = fileObjects(context);
    for (const auto& [name, node] : topology) {
        const std::string cls = classOf(name);
        // Chips outside this set are not expected as topology members, so those of a chip class
        // are reported as misplaced; members of other classes are passed over here.
        if (!CHIP_TYPE4BUS().contains(cls)) {
            if (isChipClass(cls)) {
                result.misplacedChips.push_back(name);
            }
            continue;
        }
        // Both calls create an entry even if it stays empty, which is why validate tests each list
        // before adding a line. The two references belong to different maps, so the second call
        // cannot disturb the first.
        std::vector<std::string>& wrong = listFor(result.wrongMux, name);
        std::vector<std::string>& missing = listFor(result.missingMux, name);
        // A JtagSwitch node may feed JtagMux buses only, other chip nodes I2cMux buses only. If
        // JtagSwitch_1 lists I2cMux_2, that bus is wrong, and it is also missing when the file has
        // no such object.
        const std::string accepted = cls == "JtagSwitch" ? "JtagMux" : "I2cMux";
        for (const std::string& bus : node.getStringArray("Buses", false)) {
            if (classOf(bus) != accepted) {
                wrong.push_back(bus);
            }
            if (!objects.hasKey(bus)) {
                missing.push_back(bus);
            }
        }
    }
    return result;
}

void GrammarRuleCsrManagementTopologyChip::validate(const JsonValue& value, GrammarFileContext& context) const {
    GrammarIssue issue;
    openHeader(issue, context, "拓扑Chip配置");
    const BusChipResult busChip = checkBusChip(context, FastJsonObject(value), issue);
    if (!busChip.unlistedChipNodes.empty()) {
        const std::string names = joined(busChip.unlistedChipNodes);
        addLine(*this, issue, 0, {names}, {names});
    }
    if (!busChip.missingChips.empty()) {
        const std::string names = joined(busChip.missingChips);
        addLine(*this, issue, 1, {names}, {names});
    }
    for (const auto& [chip, busNodes] : busChip.chipBusNodes) {
        // Two or more entries mean different bus nodes, since checkBusChip adds each bus once.
        if (busNodes.size() > 1) {
            addLine(*this, issue, 6, {chip, joined(busNodes)}, {joined(busNodes), chip});
        }
    }
    const ChipBusResult chipBus = checkChipBus(context, FastJsonObject(value));
    if (!chipBus.misplacedChips.empty()) {
        const std::string names = joined(chipBus.misplacedChips);
        addLine(*this, issue, 2, {names}, {names});
    }
    for (const auto& [chipNode, buses] : chipBus.wrongMux) {
        if (!buses.empty()) {
            addLine(*this, issue, 3, {chipNode, joined(buses)}, {chipNode, joined(buses), joined(buses)});
        }
    }
    for (const auto& [chipNode, buses] : chipBus.missingMux) {
        if (!buses.empty()) {
            addLine(*this, issue, 4, {chipNode, joined(buses)}, {joined(buses)});
        }
    }
    appendIfLines(*this, context, issue);
}

// ---- 008 ----

GrammarRuleCsrManagementTopologyConnector::GrammarRuleCsrManagementTopologyConnector(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

// Collects connectors standing directly in the topology and, separately, the connectors that bus
// nodes list. Only the second group is looked up among the file's objects.
GrammarRuleCsrManagementTopologyConnector::ConnectorResult GrammarRuleCsrManagementTopologyConnector::checkConnector(
    const GrammarFileContext& context, const FastJsonObject& topology) {
    ConnectorResult result;
    const FastJsonObject objects = fileObjects(context);
    for (const auto& [name, node] : topology) {
        if (classOf(name) == "Connector") {
            result.connectorMembers.push_back(name);
        }
        if (!isBusClass(name)) {
            continue;
        }
        for (const std::string& connector : node.getStringArray("Connectors", false)) {
            listFor(result.listings, connector).push_back(name);
            if (!objects.hasKey(connector)) {
                result.missing.push_back(connector);
            }
        }
    }
    return result;
}

void GrammarRuleCsrManagementTopologyConnector::validate(const JsonValue& value, GrammarFileContext& context) const {
    GrammarIssue issue;
    openHeader(issue, context, "拓扑Connector配置");
    const ConnectorResult result = checkConnector(context, FastJsonObject(value));
    if (!result.missing.empty()) {
        addLine(*this, issue, 0, {joined(result.missing)}, {joined(result.missing)});
    }
    if (!result.connectorMembers.empty()) {
        addLine(*this, issue, 1, {joined(result.connectorMembers)}, {joined(result.connectorMembers)});
    }
    for (const auto& [connector, busNodes] : result.listings) {
        if (busNodes.size() > 1) {
            addLine(*this, issue, 2, {connector, joined(busNodes)}, {connector, joined(busNodes)});
        }
    }
    appendIfLines(*this, context, issue);
}

// ---- 038 ----

GrammarRuleCsrChip::GrammarRuleCsrChip(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

// Runs two checks on the chip objects: each must be listed under "Chips" by some topology member,
// and those outside the CHIP_REF classes must also be used by another object. A chip can fail both
// and then appears in both lines.
void GrammarRuleCsrChip::validate(const JsonValue& value, GrammarFileContext& context) const {
    std::vector<std::string> chips;
    for (const std::string& name : FastJsonObject(value).getKeys()) {
        if (isChipClass(classOf(name))) {
            appendUnique(chips, name);
        }
    }
    GrammarIssue issue;
    openHeader(issue, context, "Chip对象有效性");
    const std::vector<std::string> unmounted = unlistedNames(chips, "Chips", context);
    if (!unmounted.empty()) {
        addLine(*this, issue, 0, {joined(unmounted)}, {joined(unmounted)});
    }
    std::vector<std::string> usable;
    for (const std::string& chip : chips) {
        // Chips of these classes are exempt from the usage check only; they were already tested
        // for being mounted.
        if (!contains(CHIP_REF(), classOf(chip))) {
            usable.push_back(chip);
        }
    }
    const std::vector<std::string> unused = unusedNames(usable, context);
    if (!unused.empty()) {
        // The suggestion of this line takes no arguments, unlike the error text beside it.
        addLine(*this, issue, 1, {joined(unused)}, {});
    }
    appendIfLines(*this, context, issue);
}

// ---- 039 ----

const std::vector<std::string>& GrammarRuleCsrBus::BUS_TYPE4CHIP() {
    // Built on the first call and shared afterwards, so the returned reference stays valid until
    // the program ends.
    static const std::vector<std::string> TYPES = {"JtagMux", "I2cMux"};
    return TYPES;
}

GrammarRuleCsrBus::GrammarRuleCsrBus(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

// Takes the objects whose class is a mux or stands in the "Bus" row of the category map, and
// reports those that no topology member lists under "Buses".
void GrammarRuleCsrBus::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::vector<std::string>* busClasses = common::CSR_TYPE_MODEL_MAP().find("Bus");
    std::vector<std::string> buses;
    for (const std::string& name : FastJsonObject(value).getKeys()) {
        const std::string cls = classOf(name);
        // The row lookup can give null; the test comes before the dereference, and without a row
        // only the two mux classes count as buses.
        if (contains(BUS_TYPE4CHIP(), cls) || (busClasses != nullptr && contains(*busClasses, cls))) {
            appendUnique(buses, name);
        }
    }
    const std::vector<std::string> unmounted = unlistedNames(buses, "Buses", context);
    if (!unmounted.empty()) {
        appendMainIssue(*this, context, {context.fileName, joined(unmounted)}, {context.fileName, joined(unmounted)});
    }
}

}  // namespace base::task::grammar::strategy::csr_topology
