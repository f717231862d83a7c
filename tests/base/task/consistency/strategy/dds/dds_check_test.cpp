/*
 * Tests the helpers the DDS rules share, mostly on hand-made rows and contexts without parsed
 * files. They cover an insertion-ordered name set, the search for object names that no CSR row
 * uses, the file name and unique code taken from a row's path, and the gathering of interface
 * names. The last test ties the family's rule table to the lookups by DAO and by id.
 */
#include "base/task/consistency/strategy/dds/dds_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/common/users/session_controller.h"
#include "base/task/consistency/constant/rule_positions.h"
#include "base/task/consistency/strategy/check_rule_registration.h"
#include "base/task/consistency/strategy/dds/dds_rule_table.h"
#include "base/task/consistency/strategy/dds/rule_dds02.h"
#include "base/task/grammar/unique_code.h"
#include "support/rule_driver.h"

namespace {

using base::task::consistency::strategy::CheckRuleRegistration;
using base::task::consistency::strategy::DefaultCheck;
using base::task::consistency::strategy::dds::DDS_RULE_TABLE;
using base::task::consistency::strategy::dds::DdsCheck;
using base::task::consistency::strategy::dds::OrderedNameSet;
using base::task::consistency::strategy::dds::RuleDds02;
using base::util::domain::SqlRow;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using test::CheckContext;
using Strings = std::vector<std::string>;

// The ids of the family's table that have a position, in position order (the order findStrategyByDao
// answers in).
Strings ddsRuleIds() {
    Strings ids = test::positionedRuleIds(DDS_RULE_TABLE());
    // The family table is sorted by id, which need not be the position order, so the ids are
    // sorted again before they are compared with a lookup.
    std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        return base::task::consistency::constant::positionOf(a) < base::task::consistency::constant::positionOf(b);
    });
    return ids;
}

// The text goes in unparsed, so a case can also pass broken JSON or a value that is not an object.
SqlRow csrRow(const std::string& objects) {
    SqlRow row;
    row.put("BaseName", "Board");
    row.put("Objects", objects);
    return row;
}

TEST(OrderedNameSet, KeepsFirstInsertionOrderAcrossErase) {
    // The second "a" is ignored and does not move the first. After an erase, a new insert puts the
    // name at the end, giving c, b, a.
    OrderedNameSet names{"c", "a", "b", "a"};
    EXPECT_EQ(names.names(), (Strings{"c", "a", "b"}));
    EXPECT_TRUE(names.erase("a"));
    EXPECT_FALSE(names.erase("a"));
    EXPECT_TRUE(names.insert("a"));
    EXPECT_EQ(names.names(), (Strings{"c", "b", "a"}));
    EXPECT_TRUE(names.contains("b"));
}

// A key's class is its text up to the first underscore, or the whole key when there is none, and
// it must equal the name exactly. "Pca9545_2" uses Pca9545, while "Mux_A_1" counts for Mux, so the
// name Mux_A stays unused. Names found in any of the rows are removed from the set; the rest keep
// their order.
TEST(DdsCheck, UnusedObjectsAreTheNamesNoCsrObjectKeyUses) {
    struct Case {
        const char* name;
        std::vector<SqlRow> rows;
        Strings names;
        Strings unused;
    };
    const Case cases[] = {
        {"no csr rows", {}, {"Pca9545", "Eeprom"}, {"Pca9545", "Eeprom"}},
        {"empty set", {csrRow(R"({"Pca9545_1": {}})")}, {}, {}},
        {"instance suffixes", {csrRow(R"({"Pca9545_1": {}, "Pca9545_2": {}})")}, {"Pca9545", "Eeprom"}, {"Eeprom"}},
        {"whole key", {csrRow(R"({"Pca9545": {}})")}, {"Pca9545"}, {}},
        {"longer class is another class", {csrRow(R"({"Pca9545a_1": {}})")}, {"Pca9545"}, {"Pca9545"}},
        {"case-sensitive", {csrRow(R"({"pca9545_1": {}})")}, {"Pca9545"}, {"Pca9545"}},
        {"value mentions do not count", {csrRow(R"({"Mux_1": {"Chip": "Pca9545_1"}})")}, {"Pca9545"}, {"Pca9545"}},
        {"name with _ never matches", {csrRow(R"({"Mux_A_1": {}})")}, {"Mux_A"}, {"Mux_A"}},
        {"unparsable and non-object rows skipped",
         {csrRow("{not json"), csrRow(R"(["Eeprom_1"])"), csrRow(R"({"Eeprom_1": 1})")},
         {"Eeprom", "Fan"},
         {"Fan"}},
        {"rows together",
         {csrRow(R"({"Fan_1": {}})"), csrRow(R"({"Eeprom_1": {}})")},
         {"Eeprom", "Fan", "Psu"},
         {"Psu"}},
    };
    for (const Case& c : cases) {
        OrderedNameSet names;
        for (const std::string& n : c.names) {
            names.insert(n);
        }
        OrderedNameSet& out = DdsCheck::getUnusedDdsObjects(c.rows, names);
        EXPECT_EQ(&out, &names) << c.name;  // the caller's set, not a copy
        EXPECT_EQ(out.names(), c.unused) << c.name;
    }
}

// The name is what follows the last slash, so "vendor/" gives an empty one.
TEST(DdsCheck, FileNameIsTheLastPathComponent) {
    base::common::users::User& user = base::common::users::SessionController::defaultUser();
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"vendor/Norvane/General/Chip/Lm75.dds", "Lm75.dds"}, {"Lm75.dds", "Lm75.dds"}, {"vendor/", ""}};
    for (const auto& c : cases) {
        CheckContext context(user);
        context.dataMap = {{"FilePath", c.path}};
        EXPECT_EQ(DdsCheck::ddsFileName(context), c.name) << c.path;
    }
    // A row without a FilePath gives an empty name, not an exception.
    CheckContext none(user);
    EXPECT_EQ(DdsCheck::ddsFileName(none), "");
}

TEST(DdsCheck, UniqueCodeKeysOnRuleAndFileOnly) {
    test::ConsistencyRuleDriver env;
    base::common::users::User& user = env.ws.user();
    CheckContext context(user);
    context.ruleContext.ruleId = "rule_dds_02";
    // Interfaces and BatchId are there to show that they stay out of the code: a finding must keep
    // its code when the file's content or the batch changes.
    context.dataMap = {{"FilePath", "vpd/a.dds"}, {"Interfaces", "[\"x\"]"}, {"BatchId", "1"}};
    EXPECT_EQ(DdsCheck::ddsUniqueCodeText(context), "dds-rule_dds_02-Some(vpd/a.dds)");
    // The same text the default code hashes for a rule of the model "dds" (its table has one row per file).
    context.ruleContext.modelName = "dds";
    EXPECT_EQ(DefaultCheck::uniqueCodeText(context), DdsCheck::ddsUniqueCodeText(context));
    context.dataMap.erase("FilePath");
    EXPECT_EQ(DdsCheck::ddsUniqueCodeText(context), "dds-rule_dds_02-None");
}

TEST(RuleDds02, CollectsEachInterfaceOnceInFirstSeenOrder) {
    // Non-string entries are skipped: the 7 here and the null in X below. So are S and L, which
    // are not objects, and N, whose Interfaces is not an array.
    const auto top = FastJsonArray::tryParse(R"(["bmc.dev.B", 7, "bmc.dev.A"])").second;
    const auto objects = FastJsonObject::tryParse(
                             R"({"X": {"Interfaces": ["bmc.dev.A", "bmc.dev.C", null]},
                                 "S": "bmc.dev.S",
                                 "L": ["bmc.dev.L"],
                                 "N": {"Interfaces": "bmc.dev.N"},
                                 "Y": {"Interfaces": ["bmc.dev.D", "bmc.dev.B"]}})")
                             .second;
    // The top-level list comes first and gives B and A. X then adds C, since A is known, and Y
    // adds D, since B is known.
    EXPECT_EQ(RuleDds02::collectInterfaceNames(top, objects).names(),
              (Strings{"bmc.dev.B", "bmc.dev.A", "bmc.dev.C", "bmc.dev.D"}));
    EXPECT_TRUE(RuleDds02::collectInterfaceNames(FastJsonArray(), FastJsonObject()).empty());
}

// Every row of the family's table is bound to the DDS source table, its id making the row's class.
TEST(DdsRuleTable, BindsEveryRuleToTheDdsSourceTable) {
    test::ConsistencyRuleDriver env;
    base::common::users::User& user = env.ws.user();
    ASSERT_FALSE(DDS_RULE_TABLE().empty());
    EXPECT_EQ(DefaultCheck::findStrategyByDao("DdsFileParserDao", user), ddsRuleIds());
    for (const CheckRuleRegistration& row : DDS_RULE_TABLE()) {
        // A negative position means the id is not in the position table, in which case
        // findStrategyById would answer with the fallback.
        if (base::task::consistency::constant::positionOf(row.ruleId) < 0) {
            continue;  // unbound; the rule checklist test names the missing step
        }
        const auto strategy = DefaultCheck::findStrategyById(std::string(row.ruleId));
        EXPECT_EQ(strategy.getDaoName(user), "DdsFileParserDao");
        const auto first = strategy.getFunc(user);
        const auto second = strategy.getFunc(user);
        // The class made through the lookup must be the one the row's own factory makes, which
        // catches an id bound to another row's class.
        EXPECT_EQ(first->toString(), row.factory(user)->toString()) << row.ruleId;
        // rfind with start 0 can match just at the beginning, so this is a prefix test.
        EXPECT_EQ(first->toString().rfind("RuleDds", 0), 0u) << row.ruleId;
        EXPECT_NE(first.get(), second.get());
    }
}

}  // namespace
