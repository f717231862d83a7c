// The family's registrations and the shipped configuration of its rules: every id builds its class,
// each shipped template holds exactly the placeholders its report fills, and both CSR schemas bind
// every id once, at its own node.
#include "base/task/grammar/strategy/csr_topology/csr_topology_rule_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/task/grammar/strategy/csr_topology/csr_device_access_rules.h"
#include "base/task/grammar/strategy/csr_topology/csr_event_sensor_rules.h"
#include "base/task/grammar/strategy/csr_topology/csr_smc_dfx_rules.h"
#include "base/task/grammar/strategy/csr_topology/csr_topology_rules.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/rule_shape.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
namespace topo = base::task::grammar::strategy::csr_topology;
using base::task::grammar::ComplexCheckRule;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;
using test::isA;

// Marks a rule that reports through its list of error lines and has no main template. It is
// negative so that it cannot be mistaken for a main template with zero placeholders.
constexpr int NO_MAIN = -1;

// One rule's expected class, schema node and placeholder counts. Entry i of errorArgs or
// suggestionArgs is the number of values that line i of the matching shipped template list takes,
// so the order and the length of these lists matter as much as the numbers.
struct Shape {
    const char* id;
    bool (*isClass)(const ComplexCheckRule&);
    const char* node;  // where both schemas bind it
    // Placeholders of the main error template, or NO_MAIN. In the table a rule with a main
    // template has an empty errorArgs, and the other way round.
    int mainArgs;
    std::vector<int> errorArgs;
    std::vector<int> suggestionArgs;
};

// These labels are schema keys compared letter for letter with what collectBindings records; the
// first two also serve as path steps into the schema.
const char TOPOLOGY[] = "ManagementTopology";
const char ANCHOR[] = "Anchor";
const char OBJECTS[] = "Objects";
const char OBJECT[] = "CsrObject";

const Shape SHAPES[] = {
    {"rule_csr_003", isA<topo::GrammarRuleCsrManagementTopology>, TOPOLOGY, NO_MAIN, {0, 0, 1}, {0, 0, 1}},
    {"rule_csr_004", isA<topo::GrammarRuleCsrAnchorCorrectness>, ANCHOR, 2, {}, {2}},
    {"rule_csr_005", isA<topo::GrammarRuleCsrAnchorValidity>, ANCHOR, 2, {}, {2}},
    {"rule_csr_006",
     isA<topo::GrammarRuleCsrManagementTopologyBus>,
     TOPOLOGY,
     NO_MAIN,
     {1, 2, 2, 2, 2},
     {1, 2, 2, 2, 2}},
    {"rule_csr_007",
     isA<topo::GrammarRuleCsrManagementTopologyChip>,
     TOPOLOGY,
     NO_MAIN,
     {1, 1, 1, 2, 2, 2, 2},
     {1, 1, 1, 3, 1, 2, 2}},
    {"rule_csr_008", isA<topo::GrammarRuleCsrManagementTopologyConnector>, TOPOLOGY, NO_MAIN, {1, 1, 2}, {1, 1, 2}},
    {"rule_csr_032",
     isA<topo::GrammarRuleCsrScannerCorrect>,
     OBJECT,
     NO_MAIN,
     {1, 1, 1, 1, 0, 1, 1, 1, 3},
     {1, 1, 0, 0, 0, 0, 0, 3}},
    {"rule_csr_033", isA<topo::GrammarRuleCsrScannerUsage>, OBJECTS, 2, {}, {0}},
    {"rule_csr_034", isA<topo::GrammarRuleCsrAccessorCorrect>, OBJECT, NO_MAIN, {1, 1, 1, 1, 0}, {1, 1, 0, 0, 0}},
    {"rule_csr_035", isA<topo::GrammarRuleCsrAccessorUsage>, OBJECTS, 2, {}, {0}},
    {"rule_csr_036", isA<topo::GrammarRuleCsrConnectorCorrect>, OBJECT, NO_MAIN, {1, 2, 1, 1, 1}, {1, 1, 0, 0, 1}},
    {"rule_csr_037", isA<topo::GrammarRuleCsrConnector>, OBJECT, NO_MAIN, {0, 0}, {0, 0}},
    {"rule_csr_038", isA<topo::GrammarRuleCsrChip>, OBJECTS, NO_MAIN, {1, 1}, {1, 0}},
    {"rule_csr_039", isA<topo::GrammarRuleCsrBus>, OBJECTS, 2, {}, {2}},
    {"rule_csr_040", isA<topo::GrammarRuleCsrDebounce>, OBJECTS, 2, {}, {2}},
    {"rule_csr_041",
     isA<topo::GrammarRuleCsrSmcDfxInfoCorrect>,
     OBJECT,
     NO_MAIN,
     {1, 1, 0, 1, 1, 0, 1, 2, 1},
     {1, 1, 0, 1, 1, 0, 1, 1, 1}},
    {"rule_csr_042", isA<topo::GrammarRuleCsrSmcDfxInfo>, OBJECT, NO_MAIN, {3, 2, 2}, {2, 1, 2}},
    {"rule_csr_043", isA<topo::GrammarRuleCsrSmcDfxInfoPeriod>, OBJECT, 3, {}, {2}},
    {"rule_csr_044", isA<topo::GrammarRuleCsrEvent>, OBJECT, NO_MAIN, {1, 1}, {0, 0}},
    {"rule_csr_045", isA<topo::GrammarRuleCsrDiscreteEvent>, OBJECT, NO_MAIN, {1, 0, 1}, {0, 0, 0}},
    {"rule_csr_046", isA<topo::GrammarRuleCsrThresholdSensor>, OBJECT, NO_MAIN, {3, 1}, {1, 0}},
    {"rule_csr_047", isA<topo::GrammarRuleCsrDiscreteSensor>, OBJECT, NO_MAIN, {3}, {1}},
    {"rule_csr_048", isA<topo::GrammarRuleCsrEntity>, OBJECTS, NO_MAIN, {1, 1}, {1, 1}},
    {"rule_csr_088", isA<topo::GrammarRuleCsr088>, OBJECT, NO_MAIN, {2, 2}, {2, 0}},
    {"rule_csr_089", isA<topo::GrammarRuleCsr089>, OBJECTS, NO_MAIN, {1}, {0}},
    {"rule_csr_090", isA<topo::GrammarRuleCsrDftPca9545>, OBJECT, NO_MAIN, {0, 0, 0}, {0, 0, 0}},
    {"rule_csr_091", isA<topo::GrammarRuleCsrDftPca9555>, OBJECT, NO_MAIN, {0, 0, 0}, {0, 0, 0}},
    {"rule_csr_092", isA<topo::GrammarRuleCsr092>, OBJECT, NO_MAIN, {0, 0, 0}, {0, 0, 0}},
    {"rule_csr_133", isA<topo::GrammarRuleCsr133>, OBJECT, NO_MAIN, {0}, {0}},
};

TEST(CsrTopologyRuleTableTest, EveryIdBuildsItsClassWithItsOwnId) {
    // The entry has a name and a category but no templates, so this test covers construction
    // alone; the templates are checked by the shipped-shapes test below.
    const FastJsonObject entry(R"({"name": "n", "category": "csr"})");
    test::expectEveryRowBuildsItsOwnId(topo::CSR_TOPOLOGY_RULE_TABLE(), entry);
    test::expectEveryIdBuildsItsClass(std::begin(SHAPES), std::end(SHAPES), entry);
}

// A rule without a shape would have its shipped templates unchecked.
TEST(CsrTopologyRuleTableTest, EveryTableRowHasAShape) {
    test::expectEveryRowHasAShape(topo::CSR_TOPOLOGY_RULE_TABLE(), std::begin(SHAPES), std::end(SHAPES));
}

TEST(CsrTopologyRuleTableTest, ShippedTemplatesHoldExactlyTheFilledPlaceholders) {
    test::expectShippedShapes(std::begin(SHAPES), std::end(SHAPES), "csr");
}

// Node label -> the ids its "complexRules" name, for every schema node that names one of this family.
void collectBindings(const JsonValue& node, const std::string& label,
                     std::map<std::string, std::vector<std::string>>& out) {
    // Array items keep the label of the array, so a rule list inside an array of schemas is filed
    // under the key that holds the array.
    if (node.isArray()) {
        for (const JsonValue& item : node.arrayRef()) {
            collectBindings(item, label, out);
        }
        return;
    }
    if (!node.isObject()) {
        return;
    }
    for (const auto& [key, value] : node.objectRef()) {
        // The list is consumed here and not descended into. The label recorded is the nearest
        // enclosing key: {"Anchor": {"complexRules": ["rule_csr_004"]}} gives out["rule_csr_004"]
        // = {"Anchor"}, whatever lies above Anchor.
        if (key == "complexRules" && value.isArray()) {
            for (const JsonValue& id : value.arrayRef()) {
                if (id.isString() && id.asString().starts_with("rule_csr_")) {
                    // Appending to a vector keeps repeats, so an id bound twice at the same node
                    // shows up as two labels and fails the comparison with a single one.
                    out[id.asString()].push_back(label);
                }
            }
        } else {
            // From here on the key becomes the label and replaces the one passed in; the caller's
            // empty label only stands for the root itself.
            collectBindings(value, key, out);
        }
    }
}

TEST(CsrTopologyRuleTableTest, BothCsrSchemasBindEveryIdOnceAtItsNode) {
    for (const char* schema : {"csr_schema.json", "csr_south_rebuild_schema.json"}) {
        SCOPED_TRACE(schema);
        const JsonValue root(
            FastJsonObject(fs::path(KESTREL_SOURCE_DIR) / "data" / "model_schema" / schema, true).asObject());
        // Declared inside the loop so that the bindings of one schema do not count as second
        // bindings in the other.
        std::map<std::string, std::vector<std::string>> bindings;
        collectBindings(root, "", bindings);
        const FastJsonObject topology = FastJsonObject(root).getChild("properties").getChild(TOPOLOGY);
        // A label says nothing about the path that leads to it, so the place of the anchor, as a
        // property of the topology and of type object, is checked separately.
        EXPECT_EQ(topology.getChild("properties").getChild(ANCHOR).getString("type"), "object");
        for (const Shape& shape : SHAPES) {
            // operator[] gives an unbound id an empty list, so a missing binding fails the
            // comparison with the id printed instead of throwing.
            EXPECT_EQ(bindings[shape.id], std::vector<std::string>{shape.node}) << shape.id;
        }
    }
}

}  // namespace
