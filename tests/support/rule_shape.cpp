/*
 * Checks that rule templates and rule tables agree with the argument counts and ids that the tests
 * expect. Each template is reduced to the set of its "<number>%" placeholders and compared with
 * the full set 1 to n, so a gap, a missing number and a surplus one all fail. The table checks
 * refuse an empty table first, because a loop over no rows would pass without testing anything.
 */
#include "support/rule_shape.h"

#include <cctype>
#include <filesystem>

#include "support/test_paths.h"

namespace test {

// "1%|2% of 30" gives {1, 2}: 30 has no percent sign after it. Repeats collapse, and a literal
// "50%" would count as placeholder 50.
std::set<int> placeholders(const std::string& text) {
    std::set<int> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        if (end < text.size() && text[end] == '%') {
            numbers.insert(std::stoi(text.substr(i, end - i)));
        }
        // The character at end is not a digit, so skipping it loses no number; at the end of the
        // text this just ends the loop.
        i = end + 1;
    }
    return numbers;
}

std::set<int> upTo(int n) {
    std::set<int> numbers;
    for (int i = 1; i <= n; ++i) {
        numbers.insert(i);
    }
    return numbers;
}

void expectMainPlaceholders(const base::task::grammar::ComplexCheckRule& rule, const std::string& label, int mainArgs) {
    // A negative count means that no main template is expected, whereas 0 expects one without
    // placeholders.
    if (mainArgs < 0) {
        EXPECT_TRUE(rule.mainErrorTemplate.empty()) << label;
    } else {
        EXPECT_EQ(placeholders(rule.mainErrorTemplate), upTo(mainArgs)) << label << " main";
    }
}

void expectLinePlaceholders(const base::task::grammar::ComplexCheckRule& rule, const std::string& label,
                            const std::vector<int>& errorArgs, const std::vector<int>& suggestionArgs) {
    // The sizes are asserted first because the loops index the templates by the expected counts.
    ASSERT_EQ(rule.errorListTemplate.size(), errorArgs.size()) << label;
    ASSERT_EQ(rule.repairSugTemplate.size(), suggestionArgs.size()) << label;
    for (std::size_t i = 0; i < errorArgs.size(); ++i) {
        EXPECT_EQ(placeholders(rule.errorListTemplate[i]), upTo(errorArgs[i])) << label << " error " << i;
    }
    for (std::size_t i = 0; i < suggestionArgs.size(); ++i) {
        EXPECT_EQ(placeholders(rule.repairSugTemplate[i]), upTo(suggestionArgs[i])) << label << " suggestion " << i;
    }
}

void expectEveryRowBuildsItsOwnId(std::span<const base::task::grammar::strategy::RuleRegistration> table,
                                  const base::util::json::FastJsonObject& entry) {
    ASSERT_FALSE(table.empty());
    for (const base::task::grammar::strategy::RuleRegistration& row : table) {
        const auto rule = row.factory(entry);
        // Fatal, since the next line dereferences the rule.
        ASSERT_NE(rule, nullptr) << row.ruleId;
        EXPECT_EQ(rule->ruleId, row.ruleId);
    }
}

void expectEveryRowIsShaped(std::span<const base::task::grammar::strategy::RuleRegistration> table,
                            const std::set<std::string>& shapedIds, const std::string& step) {
    ASSERT_FALSE(table.empty());
    for (const base::task::grammar::strategy::RuleRegistration& row : table) {
        // Checks one direction only: a shaped id without a table row is not reported. EXPECT lets
        // one run list all rows lacking a shape.
        EXPECT_TRUE(shapedIds.contains(std::string(row.ruleId)))
            << row.ruleId << " has a table row but no shape (step: " << step << ")";
    }
}

base::util::json::FastJsonObject shippedComplexRules() {
    return base::util::json::FastJsonObject(std::filesystem::path(KESTREL_SOURCE_DIR) / "data" / "complex_rules.json",
                                            true);
}

}  // namespace test
