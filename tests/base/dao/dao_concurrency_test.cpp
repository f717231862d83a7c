// Several tasks write and read through the data-access classes at once, as the check engine's model
// tasks and the request handlers do: no row may be lost and no statement may fail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/dao/check_result/consistency_result_dao.h"
#include "base/dao/parse_table/csr_parser_dao.h"
#include "base/dao/workspace/repo_remotes_dao.h"
#include "base/dao/workspace/workspace_list_dao.h"
#include "base/util/domain/sql_context.h"
#include "dao_test_db.h"

namespace {

using namespace base::dao;
using namespace base::dao::check_result;
using namespace base::dao::parse_table;
using namespace base::dao::workspace;
using base::util::domain::SqlContext;
using base::util::domain::WhereData;

// Each thread writes 5 batches of 20 result rows, so the eight together leave 800 result rows and
// 40 rows in each of the other tables.
constexpr int THREADS = 8;
constexpr int BATCHES = 5;
constexpr int ROWS_PER_BATCH = 20;

// Joined by appends (operator+ chains trip a false -Wrestrict in this compiler).
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) {
        out.append(p);
    }
    return out;
}

// Unique for each thread and batch, such as t3-1, so the same name can serve as file id,
// repository and workspace without two threads colliding.
std::string name(int t, int b) {
    return cat({"t", std::to_string(t), "-", std::to_string(b)});
}

TEST(DaoConcurrencyTest, EightTasksWritingAndReadingLoseNoRow) {
    daotest::prepareUserDb();
    daotest::resetWorkspaces();
    const std::string db = daotest::user().userDbPath();
    for (const char* t : {"consistency_check_result_v4", "csr_parser", "repo_remotes_data", "workspace_list_v1"}) {
        daotest::exec(db, std::string("DELETE FROM ") + t);
    }

    // Shared by all threads and therefore atomic; it outlives them because they are joined before
    // it is read.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value, since the loop changes it while the threads are already running.
        threads.emplace_back([t, &failures] {
            httplib::Request req;
            // Each thread builds its own DAO objects, so what the threads share is the database
            // beneath them, not an object.
            ConsistencyResultDao results(daotest::user());
            CsrParserDao parsed(daotest::user());
            RepoRemotesDao remotes(req);
            WorkspaceListDao workspaces(req);
            const std::string tag = cat({"t", std::to_string(t)});
            auto check = [&failures](bool ok) {
                if (!ok) {
                    ++failures;
                }
            };
            for (int b = 0; b < BATCHES; ++b) {
                SqlContext batch;
                for (int r = 0; r < ROWS_PER_BATCH; ++r) {
                    // RuleId carries the thread's tag, which lets the paged read below count this
                    // thread's rows while the others keep writing.
                    batch.appendInsert(WhereData{{"UniqueCode", cat({name(t, b), "-", std::to_string(r)})},
                                                 {"RuleId", tag},
                                                 {"ModelName", "csr"}});
                }
                check(results.insert(batch).errorCode);

                SqlContext one;
                one.appendInsert(WhereData{{"FileId", name(t, b)}, {"BatchId", tag}});
                check(parsed.insert(one).errorCode);

                const std::string ws = name(t, b);
                // The calls that save a remote and create or change a workspace have their outcome
                // checked through exceptions and the reads after them. The catch sits inside the
                // batch loop, so a failure is counted and the rest of the batch still runs; an
                // exception leaving the thread function would end the whole process.
                try {
                    RepoRemotes setting(ws);
                    setting.trunkAddress = cat({"https://h/", ws});
                    remotes.saveRemotes({setting});
                    workspaces.createNonDefaultWorkspace(ws, cat({"/w/", ws}));
                    workspaces.setWorkSpaceBranch(ws, b % 2 == 0);
                    check(workspaces.getWorkspaceByName(ws).hasData);
                    // Exactly one row also rules out duplicates, which the sets compared at the
                    // end would hide.
                    check(remotes.getRemotesByRepo(ws).size() == 1);
                } catch (const std::exception&) {
                    ++failures;
                }

                // Reads of the rows written so far, paged and counted, beside the other writers.
                const auto page = results.selectData({}, {{"RuleId", {tag}}}, {}, {}, 7, 0);
                // After batch b the thread has written (b + 1) * 20 rows: for b = 2, count has to
                // be 60 while the page holds 7. A smaller count would mean that a thread does not
                // see its own finished inserts.
                check(page.errorCode && page.count == (b + 1) * ROWS_PER_BATCH && page.data.size() == 7);
                SqlContext mine;
                mine.appendWhere(WhereData{{"BatchId", tag}});
                check(parsed.getCountNum(mine) == b + 1);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);

    ConsistencyResultDao results(daotest::user());
    EXPECT_EQ(results.getCountNum(SqlContext()), THREADS * BATCHES * ROWS_PER_BATCH);
    CsrParserDao parsed(daotest::user());
    EXPECT_EQ(parsed.getCountNum(SqlContext()), THREADS * BATCHES);

    httplib::Request req;
    std::set<std::string> names;
    for (const auto& w : WorkspaceListDao(req).getWorkspaces()) {
        names.insert(w.name);
    }
    std::set<std::string> remoteNames;
    for (const auto& row : RepoRemotesDao(req).getRemotes()) {
        remoteNames.insert(row.at("RepoName"));
    }
    // The 40 names from t0-0 to t7-4. Comparing whole sets catches a missing name as well as an
    // unexpected one.
    std::set<std::string> expected;
    for (int t = 0; t < THREADS; ++t) {
        for (int b = 0; b < BATCHES; ++b) {
            expected.insert(name(t, b));
        }
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(remoteNames, expected);
}

// A transaction of one task keeps its connection alone: another task reads beside it without waiting and
// without seeing inside it, and writes after it, never into it (a rollback takes none of its rows along).
TEST(DaoConcurrencyTest, AnotherTasksStatementsNeverJoinATransaction) {
    daotest::prepareUserDb();
    const std::string db = daotest::user().userDbPath();
    daotest::exec(db, "DELETE FROM csr_parser");
    // Upper bound for the owner's waits: if the other task were blocked by the open transaction,
    // the owner would give up after this time and roll back instead of both waiting for each other
    // forever.
    constexpr auto STUCK = std::chrono::seconds(20);

    // The promises fix the order: the owner inserts and signals inside, the other task counts and
    // signals readDone, then signals writeStarted and inserts, and only afterwards does the owner
    // roll back.
    std::promise<void> inside;
    std::promise<void> readDone;
    std::promise<void> writeStarted;
    // Starts at -1 so that a count that never happened cannot pass for the expected 0. This and
    // the two flags are plain variables because each is written by one thread and read after both
    // joins.
    std::int64_t seenDuring = -1;
    bool readWhileOpen = false;
    bool otherWrite = false;
    std::thread owner([&] {
        try {
            base::dao::runInTransaction(db, [&](sqlite3*) {
                SqlContext row;
                row.appendInsert(WhereData{{"FileId", "rolled-back"}});
                EXPECT_TRUE(CsrParserDao(daotest::user()).insert(row).errorCode);  // joins this transaction
                inside.set_value();
                // Becomes true only if the count finished while the transaction was open; a
                // timeout leaves it false.
                readWhileOpen = readDone.get_future().wait_for(STUCK) == std::future_status::ready;
                writeStarted.get_future().wait_for(STUCK);
                // Give the other write time to reach the database while this transaction is still open.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // Leaving the callback by an exception makes the transaction roll back, and the
                // catch outside keeps it from escaping the thread.
                throw std::runtime_error("roll back");
            });
        } catch (const std::runtime_error&) {
        }
    });
    // The other task starts only once the uncommitted row exists; otherwise its count of 0 would
    // prove nothing.
    inside.get_future().wait();
    std::thread other([&] {
        CsrParserDao dao(daotest::user());
        seenDuring = dao.getCountNum(SqlContext());
        readDone.set_value();
        SqlContext row;
        row.appendInsert(WhereData{{"FileId", "kept"}});
        // Signalled before the insert, not after: the insert may have to wait for the owner's
        // transaction, and the owner waits for this signal before ending it.
        writeStarted.set_value();
        otherWrite = dao.insert(row).errorCode;
    });
    other.join();
    owner.join();

    EXPECT_TRUE(readWhileOpen) << "the read waited for the other task's transaction";
    EXPECT_EQ(seenDuring, 0);
    EXPECT_TRUE(otherWrite);
    // One comparison shows both halves: the owner's row went with the rollback, and the other
    // task's row did not.
    EXPECT_EQ(daotest::query(db, "SELECT FileId FROM csr_parser"), (base::sqlite::SqlRows{{"kept"}}));
}

}  // namespace
