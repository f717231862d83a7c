#pragma once
// Checks shared by the registration tables of the rule families: every id builds its class, and each
// shipped template holds exactly the placeholders its report fills.
//
// A shape is any struct with `id`, `isClass`, `errorArgs` and `suggestionArgs`; one that also has
// `mainArgs` (-1: no main template) has its main template checked too.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/util/json/fast_json_object.h"

namespace test {

// The placeholder numbers of a template: each digit run directly before a "%".
std::set<int> placeholders(const std::string& text);

// 1..n.
std::set<int> upTo(int n);

template <typename Rule>
bool isA(const base::task::grammar::ComplexCheckRule& rule) {
    return dynamic_cast<const Rule*>(&rule) != nullptr;
}

// Main template: empty when mainArgs is negative, else exactly 1..mainArgs.
void expectMainPlaceholders(const base::task::grammar::ComplexCheckRule& rule, const std::string& label, int mainArgs);

// One line per count, each holding exactly 1..count; fatal when the number of lines differs.
void expectLinePlaceholders(const base::task::grammar::ComplexCheckRule& rule, const std::string& label,
                            const std::vector<int>& errorArgs, const std::vector<int>& suggestionArgs);

// Every row of a family's registration table builds a rule that carries the row's id.
void expectEveryRowBuildsItsOwnId(std::span<const base::task::grammar::strategy::RuleRegistration> table,
                                  const base::util::json::FastJsonObject& entry);

// Every row of a family's registration table is among `shapedIds`, the rules whose shipped templates
// the family's table test checks; each row that is not fails naming its rule and `step`, where its shape
// goes.
void expectEveryRowIsShaped(std::span<const base::task::grammar::strategy::RuleRegistration> table,
                            const std::set<std::string>& shapedIds, const std::string& step);

// As above for a family's SHAPES: a rule with a table row and no shape would have its templates unchecked.
template <typename Shape>
void expectEveryRowHasAShape(std::span<const base::task::grammar::strategy::RuleRegistration> table, const Shape* begin,
                             const Shape* end) {
    std::set<std::string> shaped;
    for (const Shape* shape = begin; shape != end; ++shape) {
        shaped.insert(shape->id);
    }
    expectEveryRowIsShaped(table, shaped,
                           "its class and the placeholders of its templates in SHAPES of the family's "
                           "<family>_rule_table_test.cpp");
}

template <typename Shape>
void expectEveryIdBuildsItsClass(const Shape* begin, const Shape* end, const base::util::json::FastJsonObject& entry) {
    for (const Shape* shape = begin; shape != end; ++shape) {
        const auto rule = base::task::grammar::strategy::findComplexRule(shape->id, entry);
        EXPECT_TRUE(shape->isClass(*rule)) << shape->id;
        EXPECT_EQ(rule->ruleId, shape->id);
    }
}

// The rule built from its shipped entry has the templates of its shape; fatal as the line counts are.
template <typename Shape>
void expectShippedShape(const Shape& shape, const base::util::json::FastJsonObject& entry) {
    const auto rule = base::task::grammar::strategy::findComplexRule(shape.id, entry);
    if constexpr (requires { shape.mainArgs; }) {
        expectMainPlaceholders(*rule, shape.id, shape.mainArgs);
    }
    expectLinePlaceholders(*rule, shape.id, shape.errorArgs, shape.suggestionArgs);
}

// The rules as shipped in data/complex_rules.json.
base::util::json::FastJsonObject shippedComplexRules();

// Every shape's rule is shipped, under `category` when one is given, with the templates of its shape.
template <typename Shape>
void expectShippedShapes(const Shape* begin, const Shape* end, const std::string& category = "") {
    const base::util::json::FastJsonObject shipped = shippedComplexRules();
    for (const Shape* shape = begin; shape != end; ++shape) {
        ASSERT_TRUE(shipped.hasKey(shape->id)) << shape->id;
        const base::util::json::FastJsonObject entry = shipped.getChild(shape->id);
        if (!category.empty()) {
            EXPECT_EQ(entry.getString("category"), category) << shape->id;
        }
        ASSERT_NO_FATAL_FAILURE(expectShippedShape(*shape, entry));
    }
}

}  // namespace test
