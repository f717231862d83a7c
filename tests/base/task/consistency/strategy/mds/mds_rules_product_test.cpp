// The MDS and factory rules over the fixture product: the clean product triggers none of them.
#include <gtest/gtest.h>

#include <string>

#include "mds_rule_test_env.h"

namespace {

const char* const MDS_RULES[] = {"rule_mds_01",     "rule_mds_02",     "rule_mds_03",     "rule_mds_04",
                                 "rule_mds_05",     "rule_mds_06",     "rule_mds_07",     "rule_mds_08",
                                 "rule_mds_09",     "rule_mds_10",     "rule_factory_01", "rule_factory_02",
                                 "rule_factory_03", "rule_factory_04", "rule_factory_05"};

TEST(MdsRulesProductTest, CleanProductTriggersNoMdsOrFactoryRule) {
    mdstest::MdsRuleWorkspace ws;
    ws.loadProduct();
    ws.parseEverything();
    for (const std::string ruleId : MDS_RULES) {
        const test::RuleRun run = ws.run(ruleId);
        EXPECT_TRUE(run.errors.empty()) << ruleId << ": " << (run.errors.empty() ? "" : run.errors.front());
        for (const auto& finding : run.findings) {
            ADD_FAILURE() << ruleId << " reported: " << finding.errorMsg;
        }
    }
}

}  // namespace
