// What a command-line run remembers of its refreshes: only a whole-model refresh that succeeded, ran alone
// and whose inputs are unchanged counts as current.
#include "base/task/parser/parse_refresh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/util/file_operate.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::task::parser::ParseMemo;
using base::util::FileOperate;
using base::util::KestrelResult;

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
    EXPECT_THROW(ParseMemo::track(db_, MODEL, true,
                                  []() -> KestrelResult<std::string> { throw std::runtime_error("boom"); }),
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

TEST_F(ParseMemoTest, RefreshesThatOverlapLeaveNothingCurrent) {
    const ParseMemo::RunScope run;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::thread first([&] {
        ParseMemo::track(db_, MODEL, true, [&] {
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
    // While one runs, the model is not current, and a second one overlapping it spoils both.
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));
    refresh(true);
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));
    release = true;
    first.join();
    EXPECT_FALSE(ParseMemo::current(db_, MODEL));
    refresh(true);
    EXPECT_TRUE(ParseMemo::current(db_, MODEL));
}

}  // namespace
