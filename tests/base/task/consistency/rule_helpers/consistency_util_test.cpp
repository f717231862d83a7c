/*
 * Exercises the helpers around consistency results: checking a row for required keys, reading a
 * JSON object from disk, turning a stored row back into a result, and deleting stored results by
 * path. The deletion tests share a fixture that registers two repositories, fills the result table
 * with paths and compares what is left. The repositories must be set before a deletion, because
 * requests may name a file by repository while the stored rows hold absolute or
 * repository-relative paths.
 */
#include "base/task/consistency/rule_helpers/consistency_util.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/common/users/session_controller.h"
#include "support/test_workspace.h"

namespace {

using base::task::consistency::CheckContext;
using base::task::consistency::RowMap;
using base::task::consistency::rule_helpers::ConsistencyUtil;
using Paths = std::vector<std::string>;

// Keys are tried in the order of the list: with both absent, {Objects, Schema} reports Objects. A
// key with an empty value counts as present, as the row with an empty Schema shows. BatchId only
// shapes the message: None when absent, Some(...) when present, even if empty.
TEST(ConsistencyUtilTest, ValidateDataMapNamesTheFirstMissingKey) {
    struct Case {
        RowMap row;
        Paths keys;
        bool ok;
        const char* msg;
    };
    const Case cases[] = {
        {{}, {}, true, "success"},
        {{{"FilePath", "a"}, {"Schema", ""}}, {"Schema", "FilePath"}, true, "success"},
        {{{"FilePath", "a"}, {"BatchId", "20240101120000"}},
         {"Schema", "FilePath"},
         false,
         "missing Schema in batch Some(20240101120000)"},
        {{{"FilePath", "a"}}, {"FilePath", "Schema", "Objects"}, false, "missing Schema in batch None"},
        {{{"BatchId", ""}}, {"Objects", "Schema"}, false, "missing Objects in batch Some()"},
    };
    for (const Case& c : cases) {
        auto result = ConsistencyUtil::validateDataMap(c.row, c.keys);
        // errorCode is true on success, so it compares directly with ok.
        EXPECT_EQ(result.errorCode, c.ok) << c.msg;
        EXPECT_EQ(result.msg, c.msg);
    }
}

TEST(ConsistencyUtilTest, ReadJsonFile) {
    test::TempDir dir;
    const std::string object = dir.write("a.json", R"({"x": 1})").string();
    const std::string array = dir.write("b.json", "[1, 2]").string();
    const std::string broken = dir.write("c.json", "{").string();
    const std::string missing = (dir.path() / "none.json").string();

    auto [ok, parsed, msg] = ConsistencyUtil::readJsonFile(object);
    EXPECT_TRUE(ok);
    EXPECT_EQ(parsed.getInt("x"), 1);
    EXPECT_EQ(msg, "");

    struct Case {
        std::string path;
        std::string msg;
    };
    // Valid JSON that is not an object, such as [1, 2], fails with the same message as broken
    // text; only a missing file has its own.
    const Case failures[] = {
        {array, array + " contains invalid json object"},
        {broken, broken + " contains invalid json object"},
        {missing, missing + " does not exists"},
    };
    for (const Case& c : failures) {
        auto [fine, empty, text] = ConsistencyUtil::readJsonFile(c.path);
        EXPECT_FALSE(fine) << c.path;
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(text, c.msg);
    }
}

TEST(ConsistencyUtilTest, FormatCheckResultContextRebuildsAStoredRow) {
    CheckContext context(base::common::users::SessionController::defaultUser());
    ConsistencyUtil::formatCheckResultContext(
        context, {{"UniqueCode", "-5"}, {"FilePath", "f"}, {"RuleId", "r"}, {"RepairSugJson", R"({"a": 1})"}});
    // RepairSugJson is parsed back from its text, while the RepairJson column, absent from the
    // row, comes out as an empty object rather than an error.
    ASSERT_EQ(context.resultContext.size(), 1U);
    EXPECT_EQ(context.resultContext[0].uniqueCode, "-5");
    EXPECT_EQ(context.resultContext[0].repairSugJson.getInt("a"), 1);
    EXPECT_TRUE(context.resultContext[0].repairJson.isEmpty());
}

class DeleteResultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mdsRoot_ = (ws_.root() / "sensor_app").string();
        ws_.user().setRepoPaths({{"sensor_app", mdsRoot_}, {"mdb_interface", (ws_.root() / "mdb_interface").string()}});
    }

    // Codes count from 0 in each call, so left() lists the survivors in the order given here. A
    // second call within one test would use the same codes again.
    void store(const Paths& paths) const {
        int code = 0;
        for (const std::string& path : paths) {
            ws_.storeResult({{"UniqueCode", std::to_string(code++)}, {"FilePath", path}});
        }
    }

    // The stored paths that are left.
    Paths left() const {
        Paths out;
        for (const auto& row : ws_.query("SELECT FilePath FROM consistency_check_result_v4 ORDER BY UniqueCode")) {
            out.push_back(row[0]);
        }
        return out;
    }

    test::TestWorkspace ws_{test::WorkspaceFor::engineUser};
    std::string mdsRoot_;
    httplib::Request req_;
};

TEST_F(DeleteResultTest, MatchesEveryStoredFormExactly) {
    // Stored in the forms the models write: absolute (MDS), repository-relative (trees), id (CSR).
    store({mdsRoot_ + "/mds/model.json", mdsRoot_ + "/mds/model.json.bak", "json/intf/mdb/bmc/A.json",
           "json/intf/mdb/bmc/A.json2", "vpd/board.sr", "vpd/board.srx", "vpd/Board.sr"});
    // The first path has to match an absolute row, the second a row without the repository name,
    // the third a row as it is. Rows that merely extend a path (.bak, A.json2, board.srx) or
    // differ in case (Board.sr) stay.
    auto result = ConsistencyUtil::deleteResultByPaths(
        req_, {"sensor_app/mds/model.json", "mdb_interface/json/intf/mdb/bmc/A.json", "vpd/board.sr"});
    EXPECT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(left(),
              (Paths{mdsRoot_ + "/mds/model.json.bak", "json/intf/mdb/bmc/A.json2", "vpd/board.srx", "vpd/Board.sr"}));
}

TEST_F(DeleteResultTest, DirectoryRemovesWhatLiesBelowIt) {
    store({"json/intf/mdb/bmc/A.json", "json/intf/mdb/bmc/sub/B.json", "json/intf/mdb/bmcx/C.json",
           "json/intf/mdb/BMC/D.json", "other/E.json"});
    // The trailing slash asks for a directory: bmc/A.json and the deeper bmc/sub/B.json go, while
    // bmcx shares only the letters before the slash and BMC differs in case.
    auto result = ConsistencyUtil::deleteResultByPaths(req_, {"mdb_interface/json/intf/mdb/bmc/"});
    EXPECT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(left(), (Paths{"json/intf/mdb/bmcx/C.json", "json/intf/mdb/BMC/D.json", "other/E.json"}));
}

TEST_F(DeleteResultTest, WildcardsInPathsAreLiteral) {
    // In an SQL LIKE pattern _ matches one character and % a run of them, so unescaped paths would
    // also delete axb.sr and 100a/x.sr.
    store({"vpd/a_b.sr", "vpd/axb.sr", "vpd/100%/x.sr", "vpd/100a/x.sr"});
    auto result = ConsistencyUtil::deleteResultByPaths(req_, {"vpd/a_b.sr", "vpd/100%/"});
    EXPECT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(left(), (Paths{"vpd/axb.sr", "vpd/100a/x.sr"}));
}

TEST_F(DeleteResultTest, EmptyListDeletesNothing) {
    store({"vpd/a.sr"});
    auto result = ConsistencyUtil::deleteResultByPaths(req_, {});
    // An empty list is reported as a failure, unlike the bare repository root below, which
    // succeeds without deleting a row.
    EXPECT_FALSE(result.errorCode);
    EXPECT_EQ(result.msg, "path data is null");
    // A repository root alone never widens into "everything".
    EXPECT_TRUE(ConsistencyUtil::deleteResultByPaths(req_, {"mdb_interface/"}).errorCode);
    EXPECT_EQ(left(), (Paths{"vpd/a.sr"}));
}

}  // namespace
