// The tree rules over the fixture product and its broken twins (tests/fixtures/broken/): the clean
// product triggers no tree rule, each twin triggers its own rule with the finding its fault calls for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/consistency/strategy/tree/tree_rule_table.h"
#include "support/rule_driver.h"
#include "support/tree_twins.h"

namespace {

using test::ConsistencyRuleDriver;

// The ids of every tree rule a check runs, from the family's table.
std::vector<std::string> treeRuleIds() {
    return test::shippedRuleIds(base::task::consistency::strategy::tree::TREE_RULE_TABLE());
}

TEST(TreeRulesProductTest, CleanProductTriggersNoTreeRule) {
    ConsistencyRuleDriver ws;
    ws.loadProduct();
    ws.parseAll();
    for (const std::string& ruleId : treeRuleIds()) {
        const test::RuleRun run = ws.run(ruleId);
        EXPECT_TRUE(run.errors.empty()) << ruleId << ": " << (run.errors.empty() ? "" : run.errors.front());
        for (const auto& finding : run.findings) {
            ADD_FAILURE() << ruleId << " reported: " << finding.errorMsg;
        }
    }
}

class TreeRuleTwinTest : public ::testing::TestWithParam<test::TreeTwin> {};

TEST_P(TreeRuleTwinTest, TwinTriggersItsRule) {
    const test::TreeTwin& c = GetParam();
    ConsistencyRuleDriver ws;
    ws.loadTwin(c.fault);
    ws.parseAll();
    const test::RuleRun run = ws.run(c.ruleId);
    EXPECT_TRUE(run.errors.empty()) << (run.errors.empty() ? "" : run.errors.front());
    ASSERT_EQ(run.findings.size(), 1U);
    const auto& finding = run.findings.front();
    EXPECT_EQ(finding.ruleId, c.ruleId);
    EXPECT_EQ(finding.filePath, c.filePath);
    EXPECT_EQ(finding.errorMsg, c.errorMsg);
    EXPECT_EQ(finding.repairSugString, c.repairSugString);
    EXPECT_FALSE(finding.uniqueCode.empty());
    EXPECT_TRUE(finding.repairSugJson.hasKey("repairSug"));
}

INSTANTIATE_TEST_SUITE_P(Twins, TreeRuleTwinTest, ::testing::ValuesIn(test::TREE_TWINS()),
                         [](const ::testing::TestParamInfo<test::TreeTwin>& info) {
                             return std::string(info.param.fault);
                         });

}  // namespace
