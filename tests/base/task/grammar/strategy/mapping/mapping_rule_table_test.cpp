// The family's registrations and the shipped configuration of its rules: every id builds its class
// (compiling every pattern it holds), and each shipped template holds exactly the placeholders its
// report fills.
#include "base/task/grammar/strategy/mapping/mapping_rule_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/task/grammar/strategy/mapping/mapping_body_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_flow_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_lua_file_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_member_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_model_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_property_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_reference_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_step_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_structure_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_uri_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_validator_rules.h"
#include "base/util/json/fast_json_object.h"
#include "support/rule_shape.h"

namespace {

using base::task::grammar::ComplexCheckRule;
using base::task::grammar::strategy::mapping::MAPPING_RULE_TABLE;
using base::util::json::FastJsonObject;
using test::isA;
namespace mapping = base::task::grammar::strategy::mapping;

// Ties a rule id to the class it must build and to the number of arguments its report passes to
// each message template. The rows of SHAPES feed three checks: the id leads to the right class, no
// rule of the table lacks a shape, and the shipped configuration agrees with the counts. A rule
// added to the table therefore needs a row in SHAPES as well. The tests share only these constant
// rows, so they can run in any order.
struct Shape {
    // Serves both as the key looked up in the shipped rules and as the text of a failure message,
    // so it has to be spelled exactly as in the configuration.
    const char* id;
    // A plain function pointer, so an instantiation such as isA<mapping::RuleIntfMapping003> can
    // sit in a row, and a caller needs only a reference to the base class to test the type.
    bool (*isClass)(const ComplexCheckRule&);
    // One entry per error template, in template order: the index is the template's number and the
    // value its count of placeholders. For rule 002, {0, 1, 2, 2, 1} means that template 0 takes
    // none and template 2 takes two.
    std::vector<int> errorArgs;
    // Counted like errorArgs but kept apart, as a suggestion can need fewer values than its error.
    // The lists may also differ in length: rule 042 has three error templates, {3, 1, 3}, and a
    // single suggestion, {1}.
    std::vector<int> suggestionArgs;
    // Placeholders of "mainErrorTemplate"; -1 for rules that use none (it stays empty).
    int mainArgs = -1;
};

// Rows are filled by position, and the two count lists have the same type, so swapping them still
// compiles. A braced {5} is a list holding the single value 5, not five zeros. Rules without a
// main error leave the last field out. Rule 055 ends in {}, {5}, 6: no error list, one suggestion
// with five placeholders and a main error with six.
const Shape SHAPES[] = {
    {"rule_intf_mapping_002", isA<mapping::RuleIntfMapping002>, {0, 1, 2, 2, 1}, {0, 0, 2, 1, 1}},
    {"rule_intf_mapping_003", isA<mapping::RuleIntfMapping003>, {5}, {2}},
    {"rule_intf_mapping_004", isA<mapping::RuleIntfMapping004>, {7, 6}, {4, 3}},
    {"rule_intf_mapping_005", isA<mapping::RuleIntfMapping005>, {5}, {2}},
    {"rule_intf_mapping_006", isA<mapping::RuleIntfMapping006>, {5}, {2}},
    {"rule_intf_mapping_007", isA<mapping::RuleIntfMapping007>, {5}, {2}},
    {"rule_intf_mapping_008", isA<mapping::RuleIntfMapping008>, {5}, {2}},
    {"rule_intf_mapping_009", isA<mapping::RuleIntfMapping009>, {5}, {2}},
    {"rule_intf_mapping_010", isA<mapping::RuleIntfMapping010>, {5}, {2}},
    {"rule_intf_mapping_011", isA<mapping::RuleIntfMapping011>, {5}, {2}},
    {"rule_intf_mapping_012", isA<mapping::RuleIntfMapping012>, {0, 1, 0}, {0, 0, 0}},
    {"rule_intf_mapping_013", isA<mapping::RuleIntfMapping013>, {0, 1, 0}, {0, 0, 0}},
    {"rule_intf_mapping_014", isA<mapping::RuleIntfMapping014>, {0, 1, 1}, {0, 0, 0}},
    {"rule_intf_mapping_015", isA<mapping::RuleIntfMapping015>, {0, 1, 1, 0, 1, 1}, {0, 0, 0, 0, 0, 0}},
    {"rule_intf_mapping_017", isA<mapping::RuleIntfMapping017>, {1, 0, 1}, {0, 0, 0}},
    {"rule_intf_mapping_018", isA<mapping::RuleIntfMapping018>, {5}, {4}},
    {"rule_intf_mapping_019", isA<mapping::RuleIntfMapping019>, {1, 1}, {0, 1}},
    {"rule_intf_mapping_020", isA<mapping::RuleIntfMapping020>, {3}, {3}},
    {"rule_intf_mapping_022", isA<mapping::RuleIntfMapping022>, {0, 1, 0, 1, 0}, {0, 0, 0, 0, 0}},
    {"rule_intf_mapping_024", isA<mapping::RuleIntfMapping024>, {1, 1, 1, 1, 1, 1}, {0, 1, 0, 0, 0, 0}},
    {"rule_intf_mapping_025", isA<mapping::RuleIntfMapping025>, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"rule_intf_mapping_026", isA<mapping::RuleIntfMapping026>, {6}, {4}},
    {"rule_intf_mapping_027", isA<mapping::RuleIntfMapping027>, {0, 1, 1}, {0, 0, 0}},
    {"rule_intf_mapping_028", isA<mapping::RuleIntfMapping028>, {6}, {5}},
    {"rule_intf_mapping_029", isA<mapping::RuleIntfMapping029>, {6}, {5}},
    {"rule_intf_mapping_030", isA<mapping::RuleIntfMapping030>, {0, 1, 0}, {0, 0, 0}},
    {"rule_intf_mapping_031", isA<mapping::RuleIntfMapping031>, {0, 1, 0, 2, 2}, {0, 0, 0, 1, 0}},
    {"rule_intf_mapping_032", isA<mapping::RuleIntfMapping032>, {1, 0, 1, 2}, {0, 0, 1, 1}},
    {"rule_intf_mapping_033", isA<mapping::RuleIntfMapping033>, {0, 1}, {0, 2}},
    {"rule_intf_mapping_034", isA<mapping::RuleIntfMapping034>, {0, 1, 2}, {0, 0, 1}},
    {"rule_intf_mapping_035", isA<mapping::RuleIntfMapping035>, {0, 1, 1, 2, 2}, {0, 0, 0, 1, 0}},
    {"rule_intf_mapping_036", isA<mapping::RuleIntfMapping036>, {0, 1, 1, 2, 2}, {0, 0, 0, 1, 0}},
    {"rule_intf_mapping_037", isA<mapping::RuleIntfMapping037>, {0, 1, 1}, {0, 0, 0}},
    {"rule_intf_mapping_038", isA<mapping::RuleIntfMapping038>, {5}, {5}},
    {"rule_intf_mapping_039", isA<mapping::RuleIntfMapping039>, {0, 1}, {0, 1}},
    {"rule_intf_mapping_040", isA<mapping::RuleIntfMapping040>, {1, 1}, {0, 1}},
    {"rule_intf_mapping_041", isA<mapping::RuleIntfMapping041>, {1, 0, 2, 1, 2, 2, 2, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"rule_intf_mapping_021", isA<mapping::RuleIntfMapping021>, {0, 1, 1}, {0, 0, 0}},
    {"rule_intf_mapping_023", isA<mapping::RuleIntfMapping023>, {5}, {4}},
    {"rule_intf_mapping_042", isA<mapping::RuleIntfMapping042>, {3, 1, 3}, {1}},
    {"rule_intf_mapping_043", isA<mapping::RuleIntfMapping043>, {3, 1, 3}, {2}},
    {"rule_intf_mapping_044", isA<mapping::RuleIntfMapping044>, {4, 1, 1, 1, 2, 2, 2, 2}, {4, 0, 1, 1, 1, 1, 2, 1}},
    {"rule_intf_mapping_045", isA<mapping::RuleIntfMapping045>, {}, {5}, 5},
    {"rule_intf_mapping_062", isA<mapping::RuleIntfMapping062>, {4, 1, 1, 2}, {4, 0, 1, 1}},
    {"rule_intf_mapping_064", isA<mapping::RuleIntfMapping064>, {5, 1, 0, 0}, {5, 1, 0, 0}},
    {"rule_intf_mapping_076", isA<mapping::RuleIntfMapping076>, {5, 1, 1, 1}, {5, 0, 0, 0}},
    {"rule_intf_mapping_077", isA<mapping::RuleIntfMapping077>, {5, 1, 0}, {5, 0, 0}},
    {"rule_intf_mapping_079", isA<mapping::RuleIntfMapping079>, {5, 0, 1, 1, 1, 2, 2}, {5, 0, 0, 1, 1, 1, 1}},
    {"rule_intf_mapping_080", isA<mapping::RuleIntfMapping080>, {}, {5}, 5},
    {"rule_intf_mapping_063", isA<mapping::RuleIntfMapping063>, {}, {5}, 5},
    {"rule_intf_mapping_072", isA<mapping::RuleIntfMapping072>, {}, {6}, 6},
    {"rule_intf_mapping_081", isA<mapping::RuleIntfMapping081>, {}, {2}, 5},
    {"rule_intf_mapping_052", isA<mapping::RuleIntfMapping052>, {5, 0, 1, 1, 1, 1}, {5, 0, 0, 0, 0, 0}},
    {"rule_intf_mapping_054", isA<mapping::RuleIntfMapping054>, {5, 0, 1, 0}, {5, 0, 0, 0}},
    {"rule_intf_mapping_055", isA<mapping::RuleIntfMapping055>, {}, {5}, 6},
    {"rule_intf_mapping_056", isA<mapping::RuleIntfMapping056>, {5, 0, 1}, {5, 0, 1}},
    {"rule_intf_mapping_057", isA<mapping::RuleIntfMapping057>, {5, 2, 1, 1}, {5, 0, 1, 1}},
    {"rule_intf_mapping_059", isA<mapping::RuleIntfMapping059>, {5, 0, 1, 1, 2, 1}, {5, 0, 0, 1, 2, 1}},
    {"rule_intf_mapping_058", isA<mapping::RuleIntfMapping058>, {}, {1}, 2},
    {"rule_intf_mapping_060", isA<mapping::RuleIntfMapping060>, {}, {1}, 2},
    {"rule_intf_mapping_061", isA<mapping::RuleIntfMapping061>, {}, {3}, 3},
    {"rule_intf_mapping_078", isA<mapping::RuleIntfMapping078>, {4, 0, 1, 1}, {4, 0, 0, 0}},
    {"rule_intf_mapping_075", isA<mapping::RuleIntfMapping075>, {5, 0, 1, 1, 1, 4, 5}, {5, 0, 0, 0, 0, 1, 1}},
    {"rule_intf_mapping_071", isA<mapping::RuleIntfMapping071>, {5, 1, 2, 3, 1, 0, 0}, {5, 0, 2, 3, 1, 0, 0}},
    {"rule_intf_mapping_073", isA<mapping::RuleIntfMapping073>, {5, 1, 2, 3, 3}, {5, 0, 2, 2, 1}},
    {"rule_intf_mapping_068", isA<mapping::RuleIntfMapping068>, {6, 6, 6}, {1, 5, 0}},
    {"rule_intf_mapping_069", isA<mapping::RuleIntfMapping069>, {6, 0, 1}, {5, 0, 1}},
    {"rule_intf_mapping_070", isA<mapping::RuleIntfMapping070>, {}, {1}, 6},
    {"rule_intf_mapping_074", isA<mapping::RuleIntfMapping074>, {}, {2}, 7},
};

// Checks the link between ids and classes twice. The first pass is given only the table and so
// cannot know which class belongs to an id; the second gets SHAPES and can tell through isClass
// when a row builds a neighbouring class.
TEST(MappingRuleTableTest, EveryIdBuildsItsClassWithItsOwnId) {
    // One entry serves for all ids. It has a name and a category but no templates, as the texts of
    // the reports play no part in this test.
    const FastJsonObject entry(R"({"name": "n", "category": "interface_mapping"})");
    test::expectEveryRowBuildsItsOwnId(MAPPING_RULE_TABLE(), entry);
    test::expectEveryIdBuildsItsClass(std::begin(SHAPES), std::end(SHAPES), entry);
}

// A rule without a shape would have its shipped templates unchecked.
TEST(MappingRuleTableTest, EveryTableRowHasAShape) {
    // Goes from the table to the shapes. With ids A and B in the table and only A in SHAPES, a
    // loop over SHAPES alone would never come to B.
    test::expectEveryRowHasAShape(MAPPING_RULE_TABLE(), std::begin(SHAPES), std::end(SHAPES));
}

// A template that gains or loses a placeholder needs its count changed in SHAPES together with the
// arguments the rule passes. The second half of the test keeps the rule names distinct.
TEST(MappingRuleTableTest, ShippedTemplatesHoldExactlyTheFilledPlaceholders) {
    test::expectShippedShapes(std::begin(SHAPES), std::end(SHAPES), "interface_mapping");
    const FastJsonObject shipped = test::shippedComplexRules();
    std::set<std::string> names;
    for (const Shape& shape : SHAPES) {
        // The second member of insert()'s result is false when the name is already in the set, so
        // the first owner of a name passes and the later one in the order of SHAPES is reported.
        // If rules 003 and 005 had one name, the message would give rule_intf_mapping_005. EXPECT
        // rather than ASSERT lets the loop go on to further clashes.
        EXPECT_TRUE(names.insert(shipped.getChild(shape.id).getString("name")).second) << "name shared: " << shape.id;
    }
}

}  // namespace
