// The family's registrations and the shipped configuration of its rules: every id builds its class,
// and each shipped template holds exactly the placeholders its report fills.
#include "base/task/grammar/strategy/mds/mds_rule_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/task/grammar/strategy/mds/mds_constraint_rules.h"
#include "base/task/grammar/strategy/mds/mds_ipmi_rules.h"
#include "base/task/grammar/strategy/mds/mds_name_rules.h"
#include "base/task/grammar/strategy/mds/mds_type_rules.h"
#include "base/task/grammar/strategy/mds/mds_usage_rules.h"
#include "base/util/json/fast_json_object.h"
#include "support/rule_shape.h"

namespace {

using base::task::grammar::ComplexCheckRule;
using base::task::grammar::strategy::mds::MDS_RULE_TABLE;
using base::util::json::FastJsonObject;
using test::isA;
namespace mds = base::task::grammar::strategy::mds;

// Ties every rule id to its class and to the number of arguments its reports fill in, and checks
// this against the registration table and the shipped templates. The class check is a function
// pointer, so one array can hold checks for different classes. The SHAPES array feeds all three
// tests: the first builds the rules, the second looks for table rows without a shape, and the
// third compares placeholder counts. A new rule needs a row here as well as in the table.
struct Shape {
    const char* id;
    bool (*isClass)(const ComplexCheckRule&);
    std::vector<int> errorArgs;       // per error template
    std::vector<int> suggestionArgs;  // per suggestion template
};

// Position i in a list is the argument count of template i. The two lists may differ in length:
// grammar_rule_mds_13 has three error templates but one suggestion template with four arguments.
// Counts may differ within a rule too, as in grammar_rule_mds_08, where suggestion 1 takes a
// single argument.
const Shape SHAPES[] = {
    {"grammar_rule_mds_01", isA<mds::GrammarRuleMds01>, {5}, {3}},
    {"grammar_rule_mds_02", isA<mds::GrammarRuleMds02>, {3}, {2}},
    {"grammar_rule_mds_03", isA<mds::GrammarRuleMds03>, {2, 2, 2}, {2, 2, 2}},
    {"grammar_rule_mds_04", isA<mds::GrammarRuleMds04>, {7}, {3}},
    {"grammar_rule_mds_05", isA<mds::GrammarRuleMds05>, {4}, {4}},
    {"grammar_rule_mds_06", isA<mds::GrammarRuleMds06>, {5, 5}, {3, 3}},
    {"grammar_rule_mds_07", isA<mds::GrammarRuleMds07>, {4, 4, 4, 3, 3, 5}, {3, 3, 3, 3, 3, 3}},
    {"grammar_rule_mds_08", isA<mds::GrammarRuleMds08>, {4, 4, 5}, {3, 1, 3}},
    {"grammar_rule_mds_09", isA<mds::GrammarRuleMds09>, {2}, {2}},
    {"grammar_rule_mds_10", isA<mds::GrammarRuleMds10>, {2, 3}, {2, 3}},
    {"grammar_rule_mds_11", isA<mds::GrammarRuleMds11>, {4, 4, 5}, {3, 1, 3}},
    {"grammar_rule_mds_12", isA<mds::GrammarRuleMds12>, {4}, {3}},
    {"grammar_rule_mds_13", isA<mds::GrammarRuleMds13>, {5, 5, 4}, {4}},
};

TEST(MdsRuleTableTest, EveryIdBuildsItsClassWithItsOwnId) {
    // The entry carries no templates, so building a rule must work without them.
    const FastJsonObject entry(R"({"name": "n", "category": "mds"})");
    test::expectEveryRowBuildsItsOwnId(MDS_RULE_TABLE(), entry);
    test::expectEveryIdBuildsItsClass(std::begin(SHAPES), std::end(SHAPES), entry);
}

// A rule without a shape would have its shipped templates unchecked.
TEST(MdsRuleTableTest, EveryTableRowHasAShape) {
    test::expectEveryRowHasAShape(MDS_RULE_TABLE(), std::begin(SHAPES), std::end(SHAPES));
}

TEST(MdsRuleTableTest, ShippedTemplatesHoldExactlyTheFilledPlaceholders) {
    // Adding or dropping a placeholder in a shipped text requires the same change in SHAPES.
    test::expectShippedShapes(std::begin(SHAPES), std::end(SHAPES));
}

}  // namespace
