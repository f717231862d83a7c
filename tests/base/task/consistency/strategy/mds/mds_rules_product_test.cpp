// The MDS and factory rules over the fixture product: the clean product triggers none of them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/task/consistency/strategy/factory/factory_rule_table.h"
#include "base/task/consistency/strategy/mds/mds_rule_table.h"
#include "mds_rule_test_env.h"

namespace {

// Every rule of the MDS and factory families' tables a check runs.
std::vector<std::string> mdsAndFactoryRules() {
    std::vector<std::string> ids = test::shippedRuleIds(base::task::consistency::strategy::mds::MDS_RULE_TABLE());
    for (std::string& id : test::shippedRuleIds(base::task::consistency::strategy::factory::FACTORY_RULE_TABLE())) {
        ids.push_back(std::move(id));
    }
    return ids;
}

TEST(MdsRulesProductTest, CleanProductTriggersNoMdsOrFactoryRule) {
    mdstest::MdsRuleWorkspace ws;
    ws.loadProduct();
    ws.parseEverything();
    for (const std::string& ruleId : mdsAndFactoryRules()) {
        const test::RuleRun run = ws.run(ruleId);
        EXPECT_TRUE(run.errors.empty()) << ruleId << ": " << (run.errors.empty() ? "" : run.errors.front());
        for (const auto& finding : run.findings) {
            ADD_FAILURE() << ruleId << " reported: " << finding.errorMsg;
        }
    }
}

}  // namespace
