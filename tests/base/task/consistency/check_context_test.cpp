/*
 * Pins down the starting state of the objects a consistency check passes around, and how callers
 * may change them. A context is built for one user and begins with no rule, row, batch or
 * findings. Its getters give access to the same data as its public members, so a change made one
 * way is seen the other way. A finding derives its category from its model name each time it is
 * asked.
 */
#include <gtest/gtest.h>

#include "base/common/users/session_controller.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_context.h"

namespace {

using base::task::consistency::CheckContext;
using base::task::consistency::CheckResultContext;
using base::task::consistency::RuleContext;

// The comparison is exact and the name comes back unchanged: "mds" and "MDS" both count, while
// "Mds" gives an empty category like any unlisted model.
TEST(CheckResultContextTest, CategoryFollowsTheModelName) {
    struct Case {
        const char* modelName;
        const char* category;
    };
    const Case cases[] = {
        {"mds", "mds"},
        {"MDS", "MDS"},
        {"resource_tree", "resource_tree"},
        {"设备树", "设备树"},
        {"dds", ""},
        {"factory", ""},
        {"", ""},
        {"Mds", ""},
    };
    CheckResultContext result;
    for (const Case& c : cases) {
        result.modelName = c.modelName;  // the same object: nothing is cached
        EXPECT_EQ(result.getCategory(), c.category) << c.modelName;
    }
}

TEST(CheckResultContextTest, NewFindingHasEmptyJsonObjects) {
    CheckResultContext result;
    EXPECT_EQ(result.repairSugJson.toJsonString(), "{}");
    EXPECT_EQ(result.repairJson.toJsonString(), "{}");
    EXPECT_TRUE(result.uniqueCode.empty());
}

TEST(CheckContextTest, StartsEmptyAndKeepsItsUser) {
    base::common::users::User& user = base::common::users::SessionController::defaultUser();
    CheckContext context(user);
    // Addresses are compared: the context refers to the caller's user and holds no copy.
    EXPECT_EQ(&context.getUser(), &user);
    const RuleContext& rule = context.getRuleContext();
    EXPECT_TRUE(rule.ruleId.empty());
    EXPECT_EQ(rule.modelId, 0);
    EXPECT_EQ(rule.alarmId, 0);
    EXPECT_FALSE(rule.ciEnabled);
    EXPECT_TRUE(rule.errorListTemplate.empty());
    EXPECT_TRUE(rule.repairSugTemplate.empty());
    EXPECT_TRUE(context.getResultContext().empty());
    EXPECT_TRUE(context.getDataMap().empty());
    EXPECT_TRUE(context.getCurrentBatchId().empty());
    EXPECT_TRUE(context.getTargetFilePath().empty());

    // Getters hand out the members themselves.
    context.getDataMap()["FilePath"] = "a.json";
    context.getRuleContext().getRepairSugTemplate().push_back("x");
    EXPECT_EQ(context.dataMap.at("FilePath"), "a.json");
    EXPECT_EQ(context.ruleContext.repairSugTemplate.size(), 1U);
}

}  // namespace
