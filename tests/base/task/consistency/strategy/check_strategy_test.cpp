/*
 * Checks how consistency rules are looked up by id, by data-access class and by position, and how
 * rule classes are bound to ids. Expected results come from the position table, which fixes each
 * rule's number, id and source table, and from the family tables, which say which ids have a
 * class. The lookups under test must agree with both. The binding calls change state that the
 * lookups read, so the tests that expect a refusal read the bound class name beforehand and
 * compare it afterwards instead of writing it out.
 */
#include "base/task/consistency/strategy/check_strategy.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common/users/session_controller.h"
#include "base/task/consistency/constant/rule_positions.h"
#include "base/task/consistency/strategy/check_rule_registration.h"
#include "base/task/consistency/strategy/default_check.h"

namespace {

using base::task::consistency::constant::Position;
using base::task::consistency::constant::POSITIONS;
using base::task::consistency::constant::Source;
using base::task::consistency::strategy::CheckRuleRegistration;
using base::task::consistency::strategy::CheckStrategy;
using base::task::consistency::strategy::DefaultCheck;
using base::task::consistency::strategy::STRATEGY_LIST;
using Ids = std::vector<std::string>;

// The lookups take a user to make their DAO and rule objects; the tests here share the default
// one.
base::common::users::User& user() {
    return base::common::users::SessionController::defaultUser();
}

// The data-access class of each source table.
const char* daoNameOf(Source source) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a source table is added. The empty string after the switch is reached just for a
    // value outside the enumerators.
    switch (source) {
        case Source::factory:
            return "FactoryParserDao";
        case Source::mdsTypes:
            return "MdsServiceTypesParserDao";
        case Source::mdsModelIntf:
            return "MdsModelIntfParserDao";
        case Source::mdsModelIntfPath:
            return "MdsModelIntfPathParserDao";
        case Source::mdsServiceRequired:
            return "MdsServiceRequiredParserDao";
        case Source::treePath:
            return "TreePathParseDao";
        case Source::treePathDetail:
            return "TreePathParseDetailDao";
        case Source::treeIntfName:
            return "TreeIntfNameParserDao";
        case Source::treeDefsData:
            return "TreeDefsDataParserDao";
        case Source::ddsFile:
            return "DdsFileParserDao";
    }
    return "";
}

// The ids the family tables bind.
std::set<std::string> boundIds() {
    // Built from the family tables and not through findStrategyById, so the expected ids stay
    // independent of the lookup under test.
    std::set<std::string> ids;
    for (std::span<const CheckRuleRegistration> table : base::task::consistency::strategy::familyTables()) {
        for (const CheckRuleRegistration& row : table) {
            ids.emplace(row.ruleId);
        }
    }
    return ids;
}

// The shipped rules keep their positions, each bound: a new rule takes a new row at the end, so findings
// keep their order.
TEST(CheckStrategyTest, ShippedPositionsNeverMove) {
    // The index in this list is the position number: rule_mds_10 is 5 and rule_dds_05 is 30. A
    // rule that moves, or a row inserted before the end, shows up as a mismatch at that index.
    const Ids shipped{
        "rule_factory_01",       "rule_factory_02",       "rule_factory_03",       "rule_factory_04",
        "rule_factory_05",       "rule_mds_10",           "rule_mds_08",           "rule_mds_06",
        "rule_mds_05",           "rule_mds_04",           "rule_mds_01",           "rule_mds_02",
        "rule_mds_03",           "rule_mds_09",           "rule_mds_07",           "rule_resource_tree_07",
        "rule_resource_tree_06", "rule_resource_tree_05", "rule_resource_tree_04", "rule_resource_tree_03",
        "rule_resource_tree_02", "rule_resource_tree_01", "rule_device_tree_04",   "rule_device_tree_03",
        "rule_device_tree_02",   "rule_device_tree_01",   "rule_dds_01",           "rule_dds_02",
        "rule_dds_03",           "rule_dds_04",           "rule_dds_05",
    };
    // At least, not exactly: rows appended after the shipped ones are allowed. It is an assertion
    // because the loop indexes POSITIONS by the shipped count.
    ASSERT_GE(POSITIONS.size(), shipped.size());
    const std::set<std::string> ids = boundIds();
    for (std::size_t i = 0; i < shipped.size(); ++i) {
        EXPECT_EQ(POSITIONS[i].ruleId, shipped[i]) << "position " << i;
        EXPECT_TRUE(ids.contains(shipped[i])) << shipped[i];
    }
}

// The whole table: every position keeps its id and source table, and exactly the ids a family table
// binds are in STRATEGY_LIST and found by id.
TEST(CheckStrategyTest, EveryPositionKeepsItsIdAndSourceTable) {
    // Equal sizes make each number from 0 to SIZE - 1 a valid index into POSITIONS below.
    ASSERT_EQ(POSITIONS.size(), static_cast<std::size_t>(CheckStrategy::SIZE));
    const std::set<std::string> ids = boundIds();
    Ids listed;
    for (const CheckStrategy& value : STRATEGY_LIST()) {
        listed.push_back(value.toString());
    }
    Ids bound;
    for (int number = 0; number < CheckStrategy::SIZE; ++number) {
        const Position& position = POSITIONS[static_cast<std::size_t>(number)];
        // Built from the number alone, so an id and a DAO name are expected even where no class is
        // bound to the rule.
        const CheckStrategy value(number);
        EXPECT_EQ(value.toString(), position.ruleId) << number;
        EXPECT_EQ(value.getDaoName(user()), daoNameOf(position.source)) << position.ruleId;
        const bool isBound = ids.contains(position.ruleId);
        const CheckStrategy found = DefaultCheck::findStrategyById(position.ruleId);
        EXPECT_EQ(found.number(), isBound ? number : -1) << position.ruleId;  // an unbound id is not found
        if (isBound) {
            bound.push_back(position.ruleId);
        }
    }
    // Comparing vectors checks the order as well as the content: STRATEGY_LIST must run in
    // ascending position and leave out the unbound ids.
    EXPECT_EQ(listed, bound);
}

TEST(CheckStrategyTest, FindStrategyByDaoAnswersInTableOrder) {
    const std::set<std::string> ids = boundIds();
    std::map<std::string, Ids> byDao;
    // Walking POSITIONS from the start leaves each DAO's ids in position order, which is the order
    // the lookup must answer in. The map sorts just the DAO names, which does not affect the
    // comparison.
    for (const Position& position : POSITIONS) {
        if (ids.contains(position.ruleId)) {
            byDao[daoNameOf(position.source)].push_back(position.ruleId);
        }
    }
    ASSERT_FALSE(byDao.empty());
    for (const auto& [daoName, expected] : byDao) {
        EXPECT_EQ(DefaultCheck::findStrategyByDao(daoName, user()), expected) << daoName;
    }
    // A name without rules gives an empty list, not an error. BaseDao is the name the fallback
    // strategy reports, yet no rule is listed under it.
    for (const char* other : {"BaseDao", "DdsParserDao", ""}) {
        EXPECT_EQ(DefaultCheck::findStrategyByDao(other, user()), Ids{}) << other;
    }
}

// An id matches on its full text with case counted, so "RULE_DDS_02" and "rule_dds_2" both miss. A
// miss gives the fallback strategy instead of throwing, and that one still answers each call: its
// id is "default", its DAO name BaseDao, and its rule object a plain DefaultCheck.
TEST(CheckStrategyTest, FindStrategyByIdIsExact) {
    const CheckStrategy found = DefaultCheck::findStrategyById("rule_dds_02");
    // Five factory, ten mds, seven resource tree and four device tree rules come first, which puts
    // rule_dds_01 at 26 and this one at 27.
    EXPECT_EQ(found.number(), 27);
    EXPECT_EQ(found.toString(), "rule_dds_02");
    EXPECT_EQ(found.getDaoName(user()), "DdsFileParserDao");
    EXPECT_TRUE(found == std::string("rule_dds_02"));
    EXPECT_FALSE(found == std::string("RULE_DDS_02"));

    for (const char* other : {"RULE_DDS_02", "default", "", "rule_dds_2"}) {
        const CheckStrategy fallback = DefaultCheck::findStrategyById(other);
        EXPECT_TRUE(fallback.isFallback()) << other;
        EXPECT_EQ(fallback.toString(), "default");
        EXPECT_EQ(fallback.getDaoName(user()), "BaseDao");
        EXPECT_EQ(fallback.getFunc(user())->toString(), "DefaultCheck");
    }
}

TEST(CheckStrategyTest, ListHoldsOnlyBoundRulesInPositionOrder) {
    const std::vector<CheckStrategy> list = STRATEGY_LIST();
    ASSERT_FALSE(list.empty());
    for (std::size_t i = 1; i < list.size(); ++i) {
        // Strictly less, so a position listed twice fails as well as one out of order.
        EXPECT_LT(list[i - 1].number(), list[i].number());
    }
    // The positions keep their source tables whether or not their rule is there yet.
    EXPECT_EQ(CheckStrategy(10).toString(), "rule_mds_01");
    EXPECT_EQ(CheckStrategy(10).getDaoName(user()), "MdsServiceRequiredParserDao");
    // Positions do not follow the digits in the ids: the mds block runs from 5 (rule_mds_10) to 14
    // (rule_mds_07), with rule_mds_01 in between at 10.
    EXPECT_EQ(CheckStrategy(5).toString(), "rule_mds_10");
    EXPECT_EQ(CheckStrategy(14).toString(), "rule_mds_07");
    EXPECT_EQ(CheckStrategy(0).getDaoName(user()), "FactoryParserDao");
}

// A test rule that stands for the rules still to come.
class LaterRule : public DefaultCheck {
  public:
    using DefaultCheck::DefaultCheck;
    // The name is how a test tells, through the pointer getFunc returns, which class is bound to
    // an id.
    std::string toString() const override { return "LaterRule"; }
};

// The order in which rules are bound must not matter. The rows name 04, 08 and 06, whose positions
// are 9, 6 and 7, and the lookup by DAO answers 08, 06, 04.
TEST(CheckStrategyTest, BoundLaterRulesSlotIntoTheirPositions) {
    static constexpr CheckRuleRegistration TABLE[] = {
        {"rule_mds_04", &base::task::consistency::strategy::makeCheckRule<LaterRule>},
        {"rule_mds_08", &base::task::consistency::strategy::makeCheckRule<LaterRule>},
        {"rule_mds_06", &base::task::consistency::strategy::makeCheckRule<LaterRule>},
    };
    // registerCheckRules throws for an id that already has a class, so replacing one has to go
    // through rebindCheckRules.
    base::task::consistency::strategy::rebindCheckRules(TABLE);
    EXPECT_EQ(DefaultCheck::findStrategyByDao("MdsModelIntfParserDao", user()),
              (Ids{"rule_mds_08", "rule_mds_06", "rule_mds_04"}));
    const CheckStrategy found = DefaultCheck::findStrategyById("rule_mds_06");
    EXPECT_EQ(found.number(), 7);
    EXPECT_EQ(found.getFunc(user())->toString(), "LaterRule");
}

TEST(CheckStrategyTest, GetFuncMakesANewRuleEveryCall) {
    const CheckStrategy value = DefaultCheck::findStrategyById("rule_resource_tree_05");
    auto first = value.getFunc(user());
    auto second = value.getFunc(user());
    // Both objects are still held here, so the second cannot have reused the first one's address.
    EXPECT_NE(first.get(), second.get());
    // The two temporaries live until the end of the full expression, so the same holds for the
    // DAOs.
    EXPECT_NE(value.getDao(user()).get(), value.getDao(user()).get());
}

TEST(CheckStrategyTest, RegistrationRefusesUnknownIds) {
    // The valid row stands first on purpose: binding row by row would have replaced rule_dds_01
    // before the unknown id was met. That id also has a class already, so the expected message
    // shows that an unknown id is reported ahead of a duplicate in an earlier row.
    static constexpr CheckRuleRegistration TABLE[] = {
        {"rule_dds_01", &base::task::consistency::strategy::makeCheckRule<DefaultCheck>},
        {"rule_unknown_99", &base::task::consistency::strategy::makeCheckRule<DefaultCheck>},
    };
    const std::string before = DefaultCheck::findStrategyById("rule_dds_01").getFunc(user())->toString();
    try {
        base::task::consistency::strategy::registerCheckRules(TABLE);
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown consistency rule id: rule_unknown_99");
    }
    // Nothing was bound.
    EXPECT_EQ(DefaultCheck::findStrategyById("rule_dds_01").getFunc(user())->toString(), before);
}

// The same rule as the grammar registry's: an id bound already, or named twice in one table, throws
// naming it, and nothing of the table is bound; only a rebinding may replace a bound class.
TEST(CheckStrategyTest, RegistrationRefusesDuplicateIds) {
    using base::task::consistency::strategy::makeCheckRule;
    using base::task::consistency::strategy::rebindCheckRules;
    using base::task::consistency::strategy::registerCheckRules;
    static constexpr CheckRuleRegistration BOUND[] = {
        {"rule_dds_03", &makeCheckRule<LaterRule>},
    };
    static constexpr CheckRuleRegistration TWICE[] = {
        {"rule_dds_04", &makeCheckRule<LaterRule>},
        {"rule_dds_04", &makeCheckRule<LaterRule>},
    };
    // Turns the outcome into text so that one line can check it: the exception's message, or an
    // empty string when the table was accepted. An exception of another type is not caught and
    // fails the test.
    const auto failure = [](std::span<const CheckRuleRegistration> table, bool rebind) -> std::string {
        try {
            rebind ? rebindCheckRules(table) : registerCheckRules(table);
            return "";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    };
    const std::string dds03 = DefaultCheck::findStrategyById("rule_dds_03").getFunc(user())->toString();
    const std::string dds04 = DefaultCheck::findStrategyById("rule_dds_04").getFunc(user())->toString();
    EXPECT_EQ(failure(BOUND, false), "Duplicate consistency rule registration: rule_dds_03");
    EXPECT_EQ(failure(TWICE, false), "Duplicate consistency rule registration: rule_dds_04");
    // Rebinding lifts the ban on ids that are already bound, not the ban on naming an id twice
    // within one table.
    EXPECT_EQ(failure(TWICE, true), "Duplicate consistency rule registration: rule_dds_04");
    EXPECT_EQ(DefaultCheck::findStrategyById("rule_dds_03").getFunc(user())->toString(), dds03);
    EXPECT_EQ(DefaultCheck::findStrategyById("rule_dds_04").getFunc(user())->toString(), dds04);
    // The accepted rebinding comes last because it replaces the class of rule_dds_03, after which
    // the comparison with the name read at the start would no longer hold.
    EXPECT_EQ(failure(BOUND, true), "");
    EXPECT_EQ(DefaultCheck::findStrategyById("rule_dds_03").getFunc(user())->toString(), "LaterRule");
}

// Each family's rows are sorted by rule id, so a row is found (and a missing one seen) at a glance.
TEST(CheckStrategyTest, FamilyTablesAreSortedById) {
    for (std::span<const CheckRuleRegistration> table : base::task::consistency::strategy::familyTables()) {
        // An empty table would skip the loop and pass unnoticed.
        ASSERT_FALSE(table.empty());
        for (std::size_t i = 1; i < table.size(); ++i) {
            // Strictly less also refuses two rows with the same id.
            EXPECT_LT(table[i - 1].ruleId, table[i].ruleId)
                << "registration table starting with " << table[0].ruleId << ": sort its rows by rule id";
        }
    }
}

}  // namespace
