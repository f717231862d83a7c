// The family's registrations, the shipped configuration of its rules (every template holds exactly
// the placeholders its report fills) and their binding in the two CSR schemas.
#include "base/task/grammar/strategy/csr_prop/csr_prop_rule_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/task/grammar/strategy/csr_prop/csr_cycle_rule.h"
#include "base/task/grammar/strategy/csr_prop/csr_mds_ref_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_object_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_pipeline_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_prop_type_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_ref_rules.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/rule_shape.h"
#include "support/test_paths.h"

namespace {

using base::task::grammar::ComplexCheckRule;
using base::task::grammar::strategy::findComplexRule;
using base::task::grammar::strategy::csr_prop::CSR_PROP_RULE_TABLE;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;
using test::isA;
namespace csr = base::task::grammar::strategy::csr_prop;

// What one rule id must resolve to and how many values each of its shipped texts takes. The tests
// below walk the same table to check construction, texts and schema bindings.
struct Shape {
    const char* id;
    // A plain function pointer lets rows for different classes share one table; isA is
    // instantiated once for each class.
    bool (*isClass)(const ComplexCheckRule&);
    int mainArgs;  // -1: no main template
    // One element per text of the error list, in index order, each giving its number of
    // placeholders. It stays empty for rules that have only a main text.
    std::vector<int> errorArgs;
    std::vector<int> suggestionArgs;
    bool onObjects;  // bound on "Objects" itself, else on each object
};

// The counts must agree with the arguments the rules pass and with the echo configurations of the
// rule tests. For rule_csr_014 the columns {1, 5, 5, 1, 2} and {1, 3, 3, 1, 2} are the pairs {1,
// 1}, {5, 3}, {5, 3}, {1, 1}, {2, 2} used there. The two lists can differ in length: rule_csr_029
// has two error texts but one suggestion, and rule_csr_031 numbers its error lines under a single
// suggestion.
const Shape SHAPES[] = {
    {"rule_csr_010", isA<csr::GrammarRuleCsrNamingCheck>, -1, {1, 2}, {1, 1}, true},
    {"rule_csr_011", isA<csr::GrammarRuleCsrPropValidation>, 3, {}, {3}, false},
    {"rule_csr_012", isA<csr::GrammarRuleCsrPropType>, -1, {5, 6, 6, 7}, {4, 5, 5, 5}, false},
    {"rule_csr_013", isA<csr::GrammarRuleCsrPropRange>, -1, {6, 6, 7}, {6, 6, 7}, false},
    {"rule_csr_014", isA<csr::GrammarRuleCsrDefault>, -1, {1, 5, 5, 1, 2}, {1, 3, 3, 1, 2}, false},
    {"rule_csr_015", isA<csr::GrammarRuleCsrParent>, -1, {1, 2}, {1, 3}, false},
    {"rule_csr_016", isA<csr::GrammarRuleCsrStaticRef>, -1, {1, 1}, {0, 1}, false},
    {"rule_csr_017", isA<csr::GrammarRuleCsrDynamicRefCorrectness>, -1, {1, 1}, {1, 1}, false},
    {"rule_csr_018", isA<csr::GrammarRuleCsrDynamicRef>, -1, {1, 4, 3}, {0, 5, 6}, false},
    {"rule_csr_019", isA<csr::GrammarRuleCsrDynamicRefConsistency>, -1, {3, 3, 5}, {1, 1, 1}, false},
    {"rule_csr_020", isA<csr::GrammarRuleCsrSyncCorrectness>, -1, {1, 1}, {1, 1}, false},
    {"rule_csr_021", isA<csr::GrammarRuleCsrSyntax>, -1, {0, 0, 3, 3}, {0, 0, 2, 0}, false},
    {"rule_csr_023", isA<csr::GrammarRuleCsrCustomSyntaxCorrect>, -1, {1, 3}, {0, 1}, false},
    {"rule_csr_024", isA<csr::GrammarRuleCsrCustomSyntaxConsistency>, -1, {1, 1}, {0, 0}, false},
    {"rule_csr_025", isA<csr::GrammarRuleCsrExpr>, -1, {1, 1}, {0, 0}, false},
    {"rule_csr_026", isA<csr::GrammarRuleCsrTernary>, 3, {}, {3}, false},
    {"rule_csr_027", isA<csr::GrammarRuleCsrString>, 4, {}, {4}, false},
    {"rule_csr_028", isA<csr::GrammarRuleCsrSyncAccessor>, 4, {}, {4}, false},
    {"rule_csr_029", isA<csr::GrammarRuleCsrReadonly>, -1, {5, 5}, {3}, false},
    {"rule_csr_030", isA<csr::GrammarRuleCsrRefScanner>, 4, {}, {4}, false},
    {"rule_csr_031", isA<csr::GrammarRuleCsrCyclicDependency>, 2, {3, 4}, {2}, true},
};

// Checks in both directions that an id and its class belong together: from the table's rows to the
// id, and from the shapes to the class.
TEST(CsrPropRuleTableTest, EveryIdBuildsItsClassWithItsOwnId) {
    // The entry holds no templates, so building a rule must succeed without them.
    const FastJsonObject entry(R"({"name": "n", "category": "csr"})");
    test::expectEveryRowBuildsItsOwnId(CSR_PROP_RULE_TABLE(), entry);
    test::expectEveryIdBuildsItsClass(std::begin(SHAPES), std::end(SHAPES), entry);
    // An id no CSR rule can take: the family's ids end in three digits.
    EXPECT_THROW(findComplexRule("rule_csr_none", entry), std::runtime_error);
}

// A rule without a shape would have its shipped templates unchecked.
TEST(CsrPropRuleTableTest, EveryTableRowHasAShape) {
    // The other tests walk SHAPES and would not notice a rule that was added to the table alone;
    // this one starts from the table.
    test::expectEveryRowHasAShape(CSR_PROP_RULE_TABLE(), std::begin(SHAPES), std::end(SHAPES));
}

// Reads the counts from SHAPES, so a placeholder added to or dropped from a shipped text fails
// here until the rule and its row follow.
TEST(CsrPropRuleTableTest, ShippedTemplatesHoldExactlyTheFilledPlaceholders) {
    test::expectShippedShapes(std::begin(SHAPES), std::end(SHAPES), "csr");
}

// Every schema node path (keys joined by "/") naming ruleId in its "complexRules".
void findBindings(const JsonValue& node, const std::string& path, const std::string& ruleId,
                  std::vector<std::string>& found) {
    if (node.isObject()) {
        const FastJsonObject object(node);
        // Asking for the array kind keeps a property that merely happens to be called
        // "complexRules" from being read as a list of ids.
        if (object.hasKey("complexRules", base::util::json::JsonKind::Array)) {
            for (const std::string& id : object.getStringArray("complexRules")) {
                if (id == ruleId) {
                    // A rule listed twice at one node adds the path twice, so the exact comparison
                    // in the test below also catches repeated bindings.
                    found.push_back(path);
                }
            }
        }
        // This also descends into "complexRules" itself; its items are plain strings, neither
        // object nor array, so the search ends there.
        for (const auto& [key, child] : object.getFields()) {
            findBindings(child, path + "/" + key, ruleId, found);
        }
    } else if (node.isArray()) {
        // Items share the path part "[]" without their index, so a path tells which array a
        // binding is in but not which item.
        for (const JsonValue& item : *node.asArray()) {
            findBindings(item, path + "/[]", ruleId, found);
        }
    }
}

// Comparing the full list of paths proves three things at once: the rule is bound, it is bound
// once, and it is bound at no other node.
TEST(CsrPropRuleTableTest, BoundInBothCsrSchemasAtTheirNodesOnly) {
    for (const char* schemaName : {"csr_schema.json", "csr_south_rebuild_schema.json"}) {
        const FastJsonObject schema(std::filesystem::path(KESTREL_SOURCE_DIR) / "data" / "model_schema" / schemaName,
                                    true);
        for (const Shape& shape : SHAPES) {
            std::vector<std::string> found;
            // The root path is empty, so every path found begins with "/", as the expected ones
            // do.
            findBindings(JsonValue(schema.asObject()), "", shape.id, found);
            // The naming and cycle rules look at several objects together and sit on the "Objects"
            // node; the other rules are bound where a single object is described.
            const std::string expected = shape.onObjects ? "/properties/Objects" : "/$defs/CsrObject";
            EXPECT_EQ(found, std::vector<std::string>{expected}) << schemaName << " " << shape.id;
        }
    }
}

}  // namespace
