// A run whose grammar step fails before the consistency tasks start must not leave the engine waiting:
// the registered tasks end ERROR and the next start is accepted.
#include "server/model/consistency_model.h"

#include <gtest/gtest.h>

#include "base/constant/kestrel_constant.h"
#include "base/task/consistency/consistency_task.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/init_process.h"
#include "support/test_paths.h"

namespace {

using base::task::consistency::ConsistencyTask;
using base::task::consistency::TaskStatus;
using server::model::ConsistencyModel;

TEST(ConsistencyRunAbort, RegisteredTasksEndErrorAndAStartIsAcceptedAgain) {
    base::constant::setWorkPath(KESTREL_BIN_DIR);
    base::task::grammar::initProcess();
    base::util::json::FastJsonObject rules;
    for (const auto& [id, rule] : base::task::grammar::CheckRuleCollection::consistencyRules()) {
        rules.put(id, rule);
    }
    ASSERT_GT(rules.size(), 0);
    ASSERT_TRUE(ConsistencyTask::registerRules(rules, "", [] { return std::vector<std::string>{}; }));
    EXPECT_TRUE(ConsistencyModel::checkInProgress());

    ConsistencyTask::abortRegistered("grammar step failed");
    EXPECT_EQ(ConsistencyTask::status(), TaskStatus::ERROR);
    EXPECT_EQ(ConsistencyTask::getModelStatus("dds"), TaskStatus::ERROR);
    EXPECT_EQ(ConsistencyTask::getModelMsg("dds"), "grammar step failed");
    EXPECT_FALSE(ConsistencyModel::checkInProgress());
    ConsistencyTask::resetForTest();
}

}  // namespace
