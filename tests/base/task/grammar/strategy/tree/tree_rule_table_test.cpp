// The family's registrations and the shipped configuration of its rules: every id builds its class,
// and each shipped template holds exactly the placeholders its report fills.
#include "base/task/grammar/strategy/tree/tree_rule_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/task/grammar/strategy/tree/grammar_intf_def_check.h"
#include "base/task/grammar/strategy/tree/grammar_rule_changed_signal.h"
#include "base/task/grammar/strategy/tree/grammar_rule_intf_base_type.h"
#include "base/util/json/fast_json_object.h"
#include "support/rule_shape.h"

namespace {

using base::task::grammar::ComplexCheckRule;
using base::task::grammar::strategy::tree::TREE_RULE_TABLE;
using base::util::json::FastJsonObject;
using test::isA;
namespace tree = base::task::grammar::strategy::tree;

struct Shape {
    const char* id;
    bool (*isClass)(const ComplexCheckRule&);
    std::vector<int> errorArgs;       // per error template
    std::vector<int> suggestionArgs;  // per suggestion template
};

const Shape SHAPES[] = {
    {"grammar_rule_device_tree_01", isA<tree::GrammarRuleDeviceTree01>, {3, 5}, {2, 3}},
    {"grammar_rule_device_tree_02", isA<tree::GrammarRuleDeviceTree02>, {2, 3}, {2, 3}},
    {"grammar_rule_device_tree_03", isA<tree::GrammarRuleDeviceTree03>, {1, 2}, {1, 2}},
    {"grammar_rule_resource_tree_01", isA<tree::GrammarRuleResourceTree01>, {3, 5}, {2, 3}},
    {"grammar_rule_resource_tree_02", isA<tree::GrammarRuleResourceTree02>, {2}, {1}},
    {"grammar_rule_resource_tree_03", isA<tree::GrammarRuleResourceTree03>, {1, 2}, {1, 2}},
};

TEST(TreeRuleTableTest, EveryIdBuildsItsClassWithItsOwnId) {
    const FastJsonObject entry(R"({"name": "n", "category": "device_tree"})");
    test::expectEveryRowBuildsItsOwnId(TREE_RULE_TABLE(), entry);
    test::expectEveryIdBuildsItsClass(std::begin(SHAPES), std::end(SHAPES), entry);
}

// A rule without a shape would have its shipped templates unchecked.
TEST(TreeRuleTableTest, EveryTableRowHasAShape) {
    test::expectEveryRowHasAShape(TREE_RULE_TABLE(), std::begin(SHAPES), std::end(SHAPES));
}

TEST(TreeRuleTableTest, ShippedTemplatesHoldExactlyTheFilledPlaceholders) {
    test::expectShippedShapes(std::begin(SHAPES), std::end(SHAPES));
}

}  // namespace
