#include "base/dao/check_result/staged_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dao/dao_test_db.h"
#include "base/util/domain/sql_context.h"

namespace {

using base::dao::check_result::StagedResults;
using base::sqlite::SqlRows;
using base::util::domain::SqlContext;

class StagedResultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        daotest::prepareUserDb();
        daotest::resetWorkspaces();
        db_ = daotest::user().userDbPath();
        daotest::exec(db_, "DELETE FROM consistency_check_result_v4");
        for (const char* code : {"old1", "old2", "old3"}) {
            addRow(db_, code, "repo/old.sr", "old");
        }
    }

    static void addRow(const std::string& db, const std::string& code, const std::string& file, const std::string& msg,
                       const std::string& ignore = "0") {
        daotest::exec(db,
                      "INSERT INTO consistency_check_result_v4 (UniqueCode, RuleId, FilePath, ErrorMsg, DataIgnore) "
                      "VALUES (?, 'rule', ?, ?, ?)",
                      {code, file, msg, ignore});
    }

    SqlRows stored() const {
        return daotest::query(db_,
                              "SELECT rowid, UniqueCode, ErrorMsg, DataIgnore FROM consistency_check_result_v4 "
                              "ORDER BY rowid");
    }

    std::string db_;
};

// A whole run's findings take the place of every stored one, in the order they were staged and with the row
// ids a delete and insert gives them; the table keeps its definition and indexes (and has the one of the pages'
// order), and the run is finished.
TEST_F(StagedResultsTest, WholeRunReplacesEveryFindingInStagedOrder) {
    // The columns with their types and defaults, and the indexes with their texts.
    const auto schema = [this] {
        SqlRows rows = daotest::query(db_, "PRAGMA table_info(consistency_check_result_v4)");
        const SqlRows indexes = daotest::query(db_,
                                               "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                                               "tbl_name = 'consistency_check_result_v4' ORDER BY name");
        rows.insert(rows.end(), indexes.begin(), indexes.end());
        return rows;
    };
    const SqlRows schemaBefore = schema();
    {
        StagedResults staged(db_);
        EXPECT_TRUE(StagedResults::lastRunUnfinished(db_));
        for (const char* code : {"new3", "new1", "new2"}) {
            addRow(staged.file(), code, "repo/new.sr", std::string("found ") + code, code[3] == '1' ? "1" : "0");
        }
        staged.publish(SqlContext());
    }
    EXPECT_EQ(stored(), (SqlRows{{"1", "new3", "found new3", "0"},
                                 {"2", "new1", "found new1", "1"},
                                 {"3", "new2", "found new2", "0"}}));
    EXPECT_FALSE(StagedResults::lastRunUnfinished(db_));
    // Plus the index of the result pages' order.
    SqlRows expected = schemaBefore;
    const auto columns =
        static_cast<std::ptrdiff_t>(daotest::query(db_, "PRAGMA table_info(consistency_check_result_v4)").size());
    expected.insert(expected.begin() + columns,
                    {"consistency_check_result_v4_view",
                     "CREATE INDEX consistency_check_result_v4_view ON consistency_check_result_v4 "
                     "(DataIgnore, ModelId, AlarmId, RuleId, CreateTime DESC)"});
    EXPECT_EQ(schema(), expected);
    EXPECT_TRUE(daotest::query(db_, "SELECT name FROM sqlite_master WHERE name LIKE '%_next'").empty());
    EXPECT_EQ(daotest::query(db_, "PRAGMA integrity_check"), (SqlRows{{"ok"}}));
    // The unique code still decides: a second row of a code is refused.
    EXPECT_THROW(addRow(db_, "new1", "repo/x.sr", "again"), std::exception);
}

// A run of some files replaces only their findings; the staged ones replace stored ones of the same code.
TEST_F(StagedResultsTest, ScopedRunReplacesOnlyTheFindingsOfItsScope) {
    addRow(db_, "kept", "repo/kept.sr", "kept");
    {
        StagedResults staged(db_);
        addRow(staged.file(), "old2", "repo/old.sr", "again");
        addRow(staged.file(), "added", "repo/old.sr", "added");
        SqlContext scope;
        base::util::domain::SqlUtil::formatWhere(scope, "AND", {{"FilePath", "repo/old.sr"}});
        staged.publish(scope);
    }
    EXPECT_EQ(daotest::query(db_, "SELECT UniqueCode, ErrorMsg FROM consistency_check_result_v4 ORDER BY UniqueCode"),
              (SqlRows{{"added", "added"}, {"kept", "kept"}, {"old2", "again"}}));
}

// A run found incomplete at the last moment of its publication leaves the stored findings, whole run or
// scoped, and is not finished; one found complete is.
TEST_F(StagedResultsTest, ARunFoundIncompleteAsItIsPublishedLeavesTheStoredFindings) {
    const SqlRows before = stored();
    SqlContext scoped;
    base::util::domain::SqlUtil::formatWhere(scoped, "AND", {{"FilePath", "repo/old.sr"}});
    for (const SqlContext& scope : {SqlContext(), scoped}) {
        StagedResults staged(db_);
        addRow(staged.file(), "new", "repo/old.sr", "new");
        bool asked = false;
        EXPECT_FALSE(staged.publish(scope, [&asked] {
            asked = true;
            return false;
        }));
        EXPECT_TRUE(asked);
        EXPECT_EQ(stored(), before);
        EXPECT_TRUE(StagedResults::lastRunUnfinished(db_));
    }
    StagedResults staged(db_);
    EXPECT_TRUE(staged.publish(SqlContext(), [] { return true; }));
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(StagedResults::lastRunUnfinished(db_));
}

// A run that never publishes leaves the stored findings and says it did not finish.
TEST_F(StagedResultsTest, UnpublishedRunLeavesTheStoredFindings) {
    const SqlRows before = stored();
    {
        StagedResults staged(db_);
        addRow(staged.file(), "lost", "repo/new.sr", "lost");
    }
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(StagedResults::lastRunUnfinished(db_));
}

}  // namespace
