/*
 * Runs the data access classes of the result table and the rule selection table against a test
 * database and compares their answers with rows written or read by plain SQL. For the result tests
 * the fixture empties the table and inserts five known rows, u1 to u5; answers are mostly reduced
 * to lists of UniqueCode, so one comparison checks filter and order together. The rule selection
 * test goes the other way: it writes through the class and then looks into the database files to
 * see which one received the row. Both fixtures reset the workspaces first, because the current
 * workspace is shared state that decides where some of these writes land.
 */
#include "base/dao/check_result/consistency_result_dao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dao/check_result/consistency_rule_select_dao.h"
#include "base/dao/dao_test_db.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_object.h"

namespace {

using base::dao::check_result::ConsistencyResultDao;
using base::dao::check_result::ConsistencyRuleSelectDao;
using base::util::domain::SqlContext;
using base::util::domain::SqlRow;
using base::util::domain::WhereData;
using base::util::domain::WhereInData;
using base::util::json::FastJsonObject;

using Codes = std::vector<std::string>;

// The position in the list is the sort priority: the first text becomes the primary sort key,
// later ones break ties.
std::vector<FastJsonObject> orders(const std::vector<const char*>& texts) {
    std::vector<FastJsonObject> out;
    for (const char* t : texts) {
        out.emplace_back(t);
    }
    return out;
}

// The order of the result view: ignored last, then model, alarm, rule, newest first.
std::vector<FastJsonObject> viewOrder() {
    // On the fixture's rows DataIgnore puts u3 last although its ModelId is 2; ModelId and then
    // AlarmId order the others, which gives u1, u2, u4, u5, u3.
    return orders({R"({"data":"DataIgnore","order":"ASC"})", R"({"data":"ModelId","order":"ASC"})",
                   R"({"data":"AlarmId","order":"ASC"})", R"({"data":"RuleId","order":"ASC"})",
                   R"({"data":"CreateTime","order":"DESC"})"});
}

// Row order is kept. A row without a UniqueCode column makes at throw, so a missing column cannot
// pass as an empty code.
Codes codes(const base::util::KestrelResult<base::util::domain::SqlRow>& result) {
    Codes out;
    for (const auto& row : result.data) {
        out.push_back(row.at("UniqueCode"));
    }
    return out;
}

class ConsistencyResultDaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        daotest::prepareUserDb();
        daotest::resetWorkspaces();
        db_ = daotest::user().userDbPath();
        daotest::exec(db_, "DELETE FROM consistency_check_result_v4");
        // The values are chosen to tell the filters apart: u2 holds a percent sign, u3 a single
        // quote and the ignore flag, and u4 has ruleXcsr where u5 has rule_csr, so an underscore
        // read as a wildcard would match both. CreateTime rises from t1 to t5, which makes newest
        // first the reverse of the insertion order. Changing a value shifts the expected lists of
        // several tests.
        const std::vector<std::vector<std::string>> rows = {
            // UniqueCode, RuleId, FilePath, ErrorMsg, RepairSugString, ModelId, AlarmId, DataIgnore, CreateTime
            {"u1", "rule_a", "repo/a.sr", "Missing key Name", "add it", "1", "1", "0", "t1"},
            {"u2", "rule_b", "repo/b.sr", "value 100% wrong", "fix", "1", "2", "0", "t2"},
            {"u3", "rule_c", "repo/a.sr", "it's broken", "quote", "2", "1", "1", "t3"},
            {"u4", "rule_a", "repo/c.sr", "ruleXcsr", "none", "2", "2", "0", "t4"},
            {"u5", "rule_x", "repo/b.sr", "rule_csr in text", "", "3", "1", "0", "t5"},
        };
        for (const auto& r : rows) {
            daotest::exec(db_,
                          "INSERT INTO consistency_check_result_v4 (UniqueCode, RuleId, FilePath, ErrorMsg, "
                          "RepairSugString, ModelId, AlarmId, DataIgnore, CreateTime) VALUES (?,?,?,?,?,?,?,?,?)",
                          r);
        }
    }

    // Has to stay above dao_: members are initialized in declaration order and dao_ is built from
    // this request. Both exist before SetUp runs.
    httplib::Request req_;
    ConsistencyResultDao dao_{req_};
    std::string db_;
};

// offSet counts rows, not pages: pageSize 2 with offSet 2 skips u1 and u2 and gives u4 and u5.
// count is the number of matching rows before paging, so it stays 5 even when offSet 10 lies past
// the end and the page is empty.
TEST_F(ConsistencyResultDaoTest, PagedReads) {
    struct Case {
        std::int64_t pageSize;
        std::int64_t offSet;
        WhereInData inMap;
        Codes expected;
        std::int64_t count;
    };
    // A pageSize of 0 or less, or a negative offSet, turns paging off and gives every match. Under
    // the file filter u1 and u3 match, so pageSize 1 at offSet 1 gives u3 while count is 2.
    const Case cases[] = {
        {2, 0, {}, {"u1", "u2"}, 5},
        {2, 2, {}, {"u4", "u5"}, 5},
        {2, 4, {}, {"u3"}, 5},
        {2, 10, {}, {}, 5},
        {0, 0, {}, {"u1", "u2", "u4", "u5", "u3"}, 5},
        {-1, 0, {}, {"u1", "u2", "u4", "u5", "u3"}, 5},
        {2, -1, {}, {"u1", "u2", "u4", "u5", "u3"}, 5},
        {1, 1, {{"FilePath", {"repo/a.sr"}}}, {"u3"}, 2},
        {0, 0, {{"FilePath", {"repo/a.sr"}}}, {"u1", "u3"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pageSize " + std::to_string(c.pageSize) + " offSet " + std::to_string(c.offSet));
        const auto result = dao_.selectData({}, c.inMap, {}, viewOrder(), c.pageSize, c.offSet);
        // errorCode is a success flag here: true means the read worked, false means it failed and
        // msg says why.
        ASSERT_TRUE(result.errorCode) << result.msg;
        EXPECT_EQ(result.msg, "success");
        EXPECT_EQ(codes(result), c.expected);
        EXPECT_EQ(result.count, c.count);
    }
}

TEST_F(ConsistencyResultDaoTest, Filters) {
    struct Case {
        const char* what;
        WhereData likeMap;
        WhereInData inMap;
        std::vector<std::string> southList;
        std::string joinCondition;
        Codes expected;
    };
    // Search terms are OR-ed among themselves even when joinCondition is AND. Only u2 has fix in
    // RepairSugString and no row has it in the other two columns, so AND-ed terms would find
    // nothing.
    const WhereData searchAll = {{"RepairSugString", "fix"}, {"ErrorMsg", "fix"}, {"RuleId", "fix"}};
    // joinCondition links the IN part with the search part, while southList excludes rule ids from
    // the outcome of both. In the last case csr finds u4 and u5, OR adds u1 and u4 by rule_a, and
    // excluding rule_a leaves u5. An empty IN list matches no row, unlike an absent one, which
    // does not filter.
    const Case cases[] = {
        {"nothing", {}, {}, {}, "AND", {"u1", "u2", "u4", "u5", "u3"}},
        {"empty IN list", {}, {{"RuleId", {}}}, {}, "AND", {}},
        {"IN", {}, {{"RuleId", {"rule_a"}}}, {}, "AND", {"u1", "u4"}},
        {"two IN terms", {}, {{"RuleId", {"rule_a"}}, {"FilePath", {"repo/c.sr"}}}, {}, "AND", {"u4"}},
        {"case-insensitive", {{"ErrorMsg", "MISSING"}}, {}, {}, "AND", {"u1"}},
        {"percent is literal", {{"ErrorMsg", "%"}}, {}, {}, "AND", {"u2"}},
        {"underscore is literal", {{"ErrorMsg", "rule_csr"}}, {}, {}, "AND", {"u5"}},
        {"quote", {{"ErrorMsg", "it's"}}, {}, {}, "AND", {"u3"}},
        {"search columns OR-ed", searchAll, {}, {}, "AND", {"u2"}},
        {"IN and search", {{"ErrorMsg", "csr"}}, {{"RuleId", {"rule_a"}}}, {}, "AND", {"u4"}},
        {"exclusion alone", {}, {}, {"rule_a", "rule_c"}, "AND", {"u2", "u5"}},
        {"exclusion beats search",
         {{"ErrorMsg", "rule"}, {"RuleId", "rule"}},
         {},
         {"rule_x"},
         "AND",
         {"u1", "u2", "u4", "u3"}},
        {"exclusion beats OR join", {{"ErrorMsg", "csr"}}, {{"RuleId", {"rule_a"}}}, {"rule_a"}, "OR", {"u5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // pageSize 0 and offSet -1 switch paging off, so count has to equal the length of the
        // expected list.
        const auto result = dao_.selectData(c.likeMap, c.inMap, c.southList, viewOrder(), 0, -1, c.joinCondition);
        ASSERT_TRUE(result.errorCode) << result.msg;
        EXPECT_EQ(codes(result), c.expected);
        EXPECT_EQ(result.count, static_cast<std::int64_t>(c.expected.size()));
    }
}

// An entry with an empty data value adds no sort term and does not disturb the entries after it,
// so CreateTime still sorts from t5 down to t1.
TEST_F(ConsistencyResultDaoTest, OrderEntriesWithoutColumnAreSkipped) {
    auto result = dao_.selectData(
        {}, {}, {}, orders({R"({"data":"","order":"ASC"})", R"({"data":"CreateTime","order":"DESC"})"}), 0, -1);
    EXPECT_EQ(codes(result), (Codes{"u5", "u4", "u3", "u2", "u1"}));
    // With the blank entry alone its DESC has no effect either, and the rows come in insertion
    // order.
    result = dao_.selectData({}, {}, {}, orders({R"({"data":"","order":"DESC"})"}), 0, -1);
    EXPECT_EQ(codes(result), (Codes{"u1", "u2", "u3", "u4", "u5"}));
    // An entry without the order key is different from a blank column: it throws instead of being
    // skipped or answered with a failed result.
    EXPECT_ANY_THROW(dao_.selectData({}, {}, {}, orders({R"({"data":"CreateTime"})"}), 0, -1));
}

// Column names, sort directions and the join word become part of the statement text and cannot be
// bound like values, so an unacceptable one has to give a failed result with no rows. The join
// case fills both maps so that the join word has two parts to link.
TEST_F(ConsistencyResultDaoTest, BadIdentifiersFailBeforeAnythingRuns) {
    struct Case {
        const char* what;
        WhereData likeMap;
        WhereInData inMap;
        std::vector<FastJsonObject> orderList;
        std::string joinCondition;
    };
    const Case cases[] = {
        {"IN column", {}, {{"RuleId) OR (1=1", {"x"}}}, {}, "AND"},
        {"search column", {{"ErrorMsg;DROP TABLE t", "x"}}, {}, {}, "AND"},
        {"sort column", {}, {}, orders({R"({"data":"1;--","order":"ASC"})"}), "AND"},
        {"sort direction", {}, {}, orders({R"({"data":"RuleId","order":"ASC; DROP"})"}), "AND"},
        {"join", {{"ErrorMsg", "x"}}, {{"RuleId", {"x"}}}, {}, "OR 1=1 OR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = dao_.selectData(c.likeMap, c.inMap, {}, c.orderList, 10, 0, c.joinCondition);
        EXPECT_FALSE(result.errorCode);
        EXPECT_TRUE(result.data.empty());
    }
    // The table still exists with its five rows, so none of the texts above ran as a statement.
    // Query results are text, hence the quoted 5.
    EXPECT_EQ(daotest::query(db_, "SELECT count(*) FROM consistency_check_result_v4")[0][0], "5");
}

// Row by row, the asked columns of the rows selectData answers, in its order; an empty IN list matches no row
// and a bad column fails the read before any row is handed over.
TEST_F(ConsistencyResultDaoTest, EachRowHandsOverTheColumnsOfSelectDatasRows) {
    const std::vector<FastJsonObject> newestFirst = orders({R"({"data":"CreateTime","order":"DESC"})"});
    struct Case {
        WhereInData inMap;
        Codes expected;
    };
    const Case cases[] = {
        {{}, {"u5", "u4", "u3", "u2", "u1"}},
        {{{"RuleId", {"rule_a", "rule_c"}}}, {"u4", "u3", "u1"}},
        {{{"RuleId", {}}}, {}},
    };
    for (const Case& c : cases) {
        Codes handed;
        // The callback receives rows with just the two asked columns. CreateTime is not among
        // them, yet the rows are still sorted by it.
        const auto read = dao_.eachRow({"UniqueCode", "ErrorMsg"}, c.inMap, newestFirst, [&](SqlRow&& row) {
            EXPECT_EQ(row.size(), 2U);
            handed.push_back(row.at("UniqueCode"));
        });
        ASSERT_TRUE(read.errorCode) << read.msg;
        EXPECT_EQ(handed, c.expected);
        EXPECT_EQ(handed, codes(dao_.selectData({}, c.inMap, {}, newestFirst, 0, -1)));
    }
    // The flag shows that the callback never ran; a failed result alone would not rule out rows
    // handed over before the failure.
    bool handed = false;
    EXPECT_FALSE(dao_.eachRow({"UniqueCode;"}, {}, newestFirst, [&](SqlRow&&) { handed = true; }).errorCode);
    EXPECT_FALSE(handed);
}

// A database error comes back in the result instead of being thrown. rfind with position 0 tests
// that msg starts with the prefix, because the text after it may vary.
TEST_F(ConsistencyResultDaoTest, FailedStatementIsAnswered) {
    daotest::HiddenTable hidden(db_, "consistency_check_result_v4");
    const auto result = dao_.selectData({}, {}, {}, viewOrder(), 10, 0);
    EXPECT_FALSE(result.errorCode);
    EXPECT_EQ(result.msg.rfind("SqlException: ", 0), 0u) << result.msg;
    EXPECT_TRUE(result.data.empty());
    EXPECT_EQ(result.count, 0);
}

TEST_F(ConsistencyResultDaoTest, GenericOperationsWorkOnTheResultTable) {
    ConsistencyResultDao byUser(daotest::user());
    SqlContext likePath;
    // The value stops before the file extension and still matches repo/a.sr, so u1 and u3 are
    // counted and then deleted, leaving three of the five rows.
    likePath.appendWhere({}, {}, "AND", {{"FilePath", {base::util::domain::WhereLikeEnum::tail, "repo/a"}}});
    EXPECT_EQ(byUser.getCountNum(likePath), 2);
    ASSERT_TRUE(byUser.deleteData(likePath).errorCode);
    EXPECT_EQ(dao_.getCountNum(SqlContext()), 3);
}

class ConsistencyRuleSelectDaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        daotest::prepareUserDb();
        daotest::resetWorkspaces();
        daotest::exec(daotest::user().userDbPath(), "DELETE FROM consistency_rule_select");
    }
    // The test changes the current workspace, which outlives the fixture object, so it is reset
    // here as well for whatever runs next.
    void TearDown() override { daotest::resetWorkspaces(); }

    // ASSERT_TRUE needs a void function and leaves only this helper when it fails; the calling
    // test goes on.
    static void selectRule(const ConsistencyRuleSelectDao& dao, const std::string& rule) {
        SqlContext row;
        row.appendInsert(WhereData{{"SelectType", "RULE_LIST"}, {"SelectValue", rule}, {"Checkstatus", "selected"}});
        ASSERT_TRUE(dao.insert(row).errorCode);
    }
    // Sorting makes the text independent of insertion order, and an empty table gives an empty
    // string.
    static std::string rulesIn(const std::string& dbPath) {
        std::string out;
        for (const auto& r : daotest::query(dbPath, "SELECT SelectValue FROM consistency_rule_select ORDER BY 1")) {
            out += r[0] + ";";
        }
        return out;
    }
};

TEST_F(ConsistencyRuleSelectDaoTest, EachConstructorPicksItsDatabase) {
    const std::string wsDb = daotest::prepareWorkspaceDb("main", "ws2");
    // SetUp empties the table in the user database only, so the workspace's own copy is emptied
    // here.
    daotest::exec(wsDb, "DELETE FROM consistency_rule_select");
    const std::string userDb = daotest::user().userDbPath();

    // While the default workspace is current every form writes into the user database, except an
    // explicit file.
    daotest::user().setCurrentWorkspace("main");
    httplib::Request req;
    selectRule(ConsistencyRuleSelectDao(req), "r_req");
    selectRule(ConsistencyRuleSelectDao(daotest::user()), "r_user");
    selectRule(ConsistencyRuleSelectDao(), "r_default");
    selectRule(ConsistencyRuleSelectDao(wsDb), "r_file");
    EXPECT_EQ(rulesIn(userDb), "r_default;r_req;r_user;");
    EXPECT_EQ(rulesIn(wsDb), "r_file;");

    // With ws2 current, the DAO built from a request writes into the workspace's file, while one
    // given a path keeps to that path.
    daotest::user().setCurrentWorkspace("ws2");
    selectRule(ConsistencyRuleSelectDao(req), "r_req2");
    selectRule(ConsistencyRuleSelectDao(userDb), "r_file2");
    EXPECT_EQ(rulesIn(userDb), "r_default;r_file2;r_req;r_user;");
    EXPECT_EQ(rulesIn(wsDb), "r_file;r_req2;");
}

}  // namespace
