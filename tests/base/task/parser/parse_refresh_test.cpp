// What a command-line run remembers of its refreshes: only a whole-model refresh that succeeded, ran alone
// and whose inputs are unchanged counts as current; refreshes of one model take turns.
#include "base/task/parser/parse_refresh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/common/users/session_controller.h"
#include "base/util/files/file_operate.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::task::parser::ParseMemo;
using base::task::parser::ParserContext;
using base::util::KestrelResult;
using base::util::files::FileOperate;

constexpr char MODEL[] = "dds";

class ParseMemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_ = (dir_.path() / "run.db").string();
        file_ = dir_.write("m/a.json", R"({"k":1})");
    }

    // A refresh body that reads the model's file and answers `ok`.
    KestrelResult<std::string> refresh(bool whole, bool ok = true) {
        return ParseMemo::track(db_, MODEL, whole, [this, ok] {
            FileOperate::readFile(file_);
            return KestrelResult<std::string>(ok, ok ? "success" : "failed");
        });
    }

    test::TempDir dir_;
    std::string db_;
    fs::path file_;
};

TEST_F(ParseMemoTest, OnlyAWholeSuccessfulRefreshOfUnchangedFilesIsCurrent) {
    // Without a run nothing is remembered, but the refresh runs.
    EXPECT_TRUE(refresh(true).errorCode);
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));

    const ParseMemo::RunScope run;
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));
    EXPECT_TRUE(refresh(true).errorCode);
    EXPECT_TRUE(ParseMemo::current(db_, MODEL));
    EXPECT_FALSE(ParseMemo::current(db_, "mds"));
    EXPECT_FALSE(ParseMemo::current((dir_.path() / "other.db").string(), MODEL));

    // A failed refresh, a refresh of some files, or a body that throws leave nothing current.
    EXPECT_FALSE(refresh(true, false).errorCode);
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));
    refresh(true);
    refresh(false);
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));
    refresh(true);
    EXPECT_THROW(
        ParseMemo::track(db_, MODEL, true, []() -> KestrelResult<std::string> { throw std::runtime_error("boom"); }),
        std::runtime_error);
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));

    // A file read by the refresh changes.
    refresh(true);
    const fs::file_time_type time = fs::last_write_time(file_);
    dir_.write("m/a.json", R"({"k":2})");
    fs::last_write_time(file_, time + std::chrono::seconds(2));
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));
    refresh(true);
    EXPECT_TRUE(ParseMemo::current(db_, MODEL));
}

TEST_F(ParseMemoTest, RefreshesOfOneModelTakeTurnsAndACurrentOneIsSkippedOnlyWhenAsked) {
    const ParseMemo::RunScope run;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::thread first([&] {
        ParseMemo::track(db_, MODEL, true, [&] {
            FileOperate::readFile(file_);
            inside = true;
            while (!release) {
                std::this_thread::yield();
            }
            return KestrelResult<std::string>(true, "success");
        });
    });
    while (!inside) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));
    // A second refresh that may skip waits for the first, then finds the tables current and does not run.
    std::atomic<bool> secondRan{false};
    std::thread second([&] {
        const KestrelResult<std::string> result = ParseMemo::track(
            db_, MODEL, true,
            [&] {
                secondRan = true;
                return KestrelResult<std::string>(true, "success");
            },
            true);
        EXPECT_TRUE(result.errorCode);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
    first.join();
    second.join();
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(ParseMemo::current(db_, MODEL));

    // Not asked to skip, a refresh runs; asked, it runs once a file it read changed.
    int runs = 0;
    const auto counted = [&](bool skip) {
        return ParseMemo::track(
            db_, MODEL, true,
            [&] {
                ++runs;
                FileOperate::readFile(file_);
                return KestrelResult<std::string>(true, "success");
            },
            skip);
    };
    counted(false);
    EXPECT_EQ(runs, 1);
    counted(true);
    EXPECT_EQ(runs, 1);
    const fs::file_time_type time = fs::last_write_time(file_);
    dir_.write("m/a.json", R"({"k":3})");
    fs::last_write_time(file_, time + std::chrono::seconds(2));
    counted(true);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(ParseMemo::current(db_, MODEL));
    // A skipped partial refresh does not exist: one of some files always runs and leaves nothing current.
    EXPECT_TRUE(ParseMemo::track(
                    db_, MODEL, false,
                    [&] {
                        ++runs;
                        return KestrelResult<std::string>(true, "success");
                    },
                    true)
                    .errorCode);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));
}

TEST_F(ParseMemoTest, ASkippedRefreshHandsOnWhatTheRefreshBeforeItWroteAndSkipped) {
    const ParseMemo::RunScope run;
    base::common::users::User& user = base::common::users::SessionController::defaultUser();
    const auto fill = [this](ParserContext& context) {
        return ParseMemo::track(
            db_, MODEL, true,
            [this, &context] {
                FileOperate::readFile(file_);
                context.fileInsertDao["DdsParserDao"].fileList = {"a.json"};
                context.failedFiles["b.json"] = "bad";
                return KestrelResult<std::string>(true, "success");
            },
            true, &context);
    };
    ParserContext first(user);
    ASSERT_TRUE(fill(first).errorCode);
    // The rules of a task whose refresh was skipped still learn which files to check.
    ParserContext second(user);
    ASSERT_TRUE(ParseMemo::track(
                    db_, MODEL, true, [] { return KestrelResult<std::string>(false, "must not run"); }, true, &second)
                    .errorCode);
    EXPECT_EQ(second.fileInsertDao["DdsParserDao"].fileList, std::set<std::string>{"a.json"});
    EXPECT_EQ(second.failedFiles, (std::map<std::string, std::string>{{"b.json", "bad"}}));
}

}  // namespace
