/*
 * Checks the mapping between rule ids and positions, which run from 0 to POSITION_COUNT - 1. The
 * first test walks the positions and maps each id back to its own; the second starts from an id
 * and uses its position to get the source DAO and the unique key columns.
 */
#include "base/task/consistency/constant/rule_positions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/common/users/session_controller.h"

namespace {

using base::task::consistency::constant::newSourceDao;
using base::task::consistency::constant::POSITION_COUNT;
using base::task::consistency::constant::positionOf;
using base::task::consistency::constant::ruleIdAt;
using base::task::consistency::constant::uniqueKeyColumnsAt;

// Every position has an id of its own, found again by that exact text and by no other.
TEST(RulePositionsTest, EachIdNamesOnePosition) {
    std::set<std::string> ids;
    for (int i = 0; i < POSITION_COUNT; ++i) {
        const std::string& id = ruleIdAt(i);
        // insert().second is false for an id already seen, so two positions that share an id fail
        // here.
        EXPECT_TRUE(ids.insert(id).second) << id;
        EXPECT_EQ(positionOf(id), i) << id;
    }
    // Near misses: upper case, a missing zero and a trailing space each give -1, so the lookup
    // neither folds case nor trims.
    for (const char* other : {"RULE_MDS_01", "default", "", "rule_mds_1", "rule_mds_01 "}) {
        EXPECT_EQ(positionOf(other), -1) << other;
    }
}

TEST(RulePositionsTest, SourceTablesAndTheirKeyColumns) {
    base::common::users::User& user = base::common::users::SessionController::defaultUser();
    struct Case {
        const char* ruleId;
        const char* daoName;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"rule_factory_03", "FactoryParserDao", {"AppName", "ClassName", "FacRuleId"}},
        {"rule_mds_07", "MdsModelIntfPathParserDao", {"AppName", "ClassName", "InterfacePath"}},
        {"rule_resource_tree_06", "TreePathParseDetailDao", {"TableType", "ObjectName", "Interface"}},
        {"rule_device_tree_02", "TreeDefsDataParserDao", {"TableType", "IntfName"}},
        {"rule_dds_05", "DdsFileParserDao", {}},
    };
    for (const Case& c : cases) {
        const int position = positionOf(c.ruleId);
        // Stops the test on -1, which must not go on to the two calls below as a position.
        ASSERT_GE(position, 0) << c.ruleId;
        EXPECT_EQ(newSourceDao(position, user)->toString(), c.daoName) << c.ruleId;
        EXPECT_EQ(uniqueKeyColumnsAt(position), c.keys) << c.ruleId;
    }
}

}  // namespace
