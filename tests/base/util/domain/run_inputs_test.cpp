// What one check run read: a file that a later read, or the run's end, finds in another state is named as
// changed while the run ran; files the run read once and left alone, files outside its folders and reads
// of threads that are not the run's are not.
#include "base/util/domain/run_inputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/util/files/file_operate.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::util::domain::RunInputs;
using base::util::files::FileOperate;
using Files = std::vector<std::string>;

// Gives the file other content and a later time, as a save does.
void rewrite(const test::TempDir& d, const std::string& rel, const std::string& content) {
    const fs::file_time_type before = fs::last_write_time(d.path() / rel);
    d.write(rel, content);
    fs::last_write_time(d.path() / rel, before + std::chrono::seconds(3));
}

TEST(RunInputs, NamesTheFilesThatChangedWhileTheRunRan) {
    struct Case {
        const char* name;
        // Runs between the run's two reads of a.json, then after them.
        std::function<void(const test::TempDir&)> between;
        std::function<void(const test::TempDir&)> after;
        Files seen;      // by the reads
        Files atFinish;  // by finish()
    };
    const auto none = [](const test::TempDir&) {};
    const auto changeA = [](const test::TempDir& d) { rewrite(d, "repo/a.json", R"({"k":22})"); };
    const Case cases[] = {
        {"nothing changes", none, none, {}, {}},
        {"changed between two reads", changeA, none, {"repo/a.json"}, {"repo/a.json"}},
        {"changed after the last read", none, changeA, {}, {"repo/a.json"}},
        {"removed after the last read",
         none,
         [](const test::TempDir& d) { fs::remove(d.path() / "repo/a.json"); },
         {},
         {"repo/a.json"}},
        {"a file outside the run's folders",
         none,
         [](const test::TempDir& d) { rewrite(d, "outside/c.json", R"({"k":33})"); },
         {},
         {}},
        {"a file below an excluded folder",
         none,
         [](const test::TempDir& d) { rewrite(d, "repo/var/t.json", R"({"k":55})"); },
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir d;
        d.write("repo/a.json", R"({"k":1})");
        d.write("repo/b.json", R"({"k":2})");
        d.write("outside/c.json", R"({"k":3})");
        d.write("repo/var/t.json", R"({"k":5})");
        const RunInputs::RunScope scope({(d.path() / "repo").string()}, {(d.path() / "repo/var/").string()});
        FileOperate::readFile(d.path() / "repo/a.json");
        FileOperate::readFile(d.path() / "repo/b.json");
        FileOperate::readFile(d.path() / "outside/c.json");
        FileOperate::readFile(d.path() / "repo/var/t.json");
        c.between(d);
        FileOperate::readFile(d.path() / "repo/./a.json");
        c.after(d);
        const auto relative = [&d](const Files& paths) {
            Files out;
            for (const std::string& p : paths) {
                out.push_back(fs::relative(p, d.path()).string());
            }
            return out;
        };
        EXPECT_EQ(relative(scope.record()->seenChanged()), c.seen);
        EXPECT_EQ(relative(scope.record()->finish()), c.atFinish);
        // The end is looked at once: a later change is not the run's.
        rewrite(d, "repo/b.json", R"({"k":44})");
        EXPECT_EQ(relative(scope.record()->finish()), c.atFinish);
    }
}

TEST(RunInputs, ABoundThreadNotesInItsRecordAndOthersNowhere) {
    const test::TempDir d;
    d.write("repo/a.json", R"({"k":1})");
    auto record = std::make_shared<RunInputs>(std::vector<std::string>{d.str()});
    {
        const RunInputs::Bind bind(record);
        EXPECT_TRUE(RunInputs::active());
        FileOperate::readFile(d.path() / "repo/a.json");
    }
    EXPECT_FALSE(RunInputs::active());
    rewrite(d, "repo/a.json", R"({"k":22})");
    // A thread of no run (a request reading the saved file) notes nothing.
    std::thread([&d] { FileOperate::readFile(d.path() / "repo/a.json"); }).join();
    EXPECT_TRUE(record->seenChanged().empty());
    {
        const RunInputs::Bind bind(record);
        FileOperate::readFile(d.path() / "repo/a.json");
    }
    EXPECT_EQ(record->seenChanged(), Files{(d.path() / "repo/a.json").string()});
}

TEST(RunInputs, ACurrentRecordBoundOnAWorkerTakesItsReads) {
    const test::TempDir d;
    d.write("repo/a.json", R"({"k":1})");
    EXPECT_EQ(RunInputs::current(), nullptr);
    auto record = std::make_shared<RunInputs>(std::vector<std::string>{d.str()});
    const RunInputs::Bind bind(record);
    EXPECT_EQ(RunInputs::current(), record);
    // A worker that reads part of the run's files for the bound thread.
    const auto workerReads = [&d](std::shared_ptr<RunInputs> inputs) {
        std::thread([&d, inputs] {
            const RunInputs::Bind workerBind(inputs);
            FileOperate::readFile(d.path() / "repo/a.json");
        }).join();
    };
    workerReads(RunInputs::current());
    rewrite(d, "repo/a.json", R"({"k":22})");
    workerReads(RunInputs::current());
    EXPECT_EQ(record->seenChanged(), Files{(d.path() / "repo/a.json").string()});
}

TEST(RunInputs, TheRunScopeTakesTheReadsOfEveryUnboundThread) {
    const test::TempDir d;
    d.write("repo/a.json", R"({"k":1})");
    const RunInputs::RunScope scope({d.str()});
    EXPECT_THROW(RunInputs::RunScope({d.str()}), std::logic_error);
    std::thread([&d] { FileOperate::readFile(d.path() / "repo/a.json"); }).join();
    rewrite(d, "repo/a.json", R"({"k":22})");
    std::thread([&d] { FileOperate::readFile(d.path() / "repo/a.json"); }).join();
    EXPECT_EQ(scope.record()->seenChanged(), Files{(d.path() / "repo/a.json").string()});
}

}  // namespace
