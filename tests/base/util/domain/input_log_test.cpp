// What a job read: the log tells a file or folder that changed since it was read from one that
// did not, whichever way the reader came to it.
#include "base/util/domain/input_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "base/util/files/file_operate.h"
#include "base/util/json/document_store.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::util::domain::InputLog;
using base::util::files::FileOperate;
using base::util::json::DocumentStore;

TEST(InputLog, TellsEachKindOfChangeFromNone) {
    struct Case {
        const char* name;
        std::function<void(test::TempDir&)> change;
        bool unchanged;
    };
    const Case cases[] = {
        {"nothing", [](test::TempDir&) {}, true},
        {"content of the same size, later time",
         [](test::TempDir& d) {
             // Read before the write and set explicitly afterwards, since a coarse file clock
             // could give both versions the same time. The new text has the old length, so time
             // alone tells them apart.
             const fs::file_time_type before = fs::last_write_time(d.path() / "m/a.json");
             d.write("m/a.json", R"({"k":2})");
             fs::last_write_time(d.path() / "m/a.json", before + std::chrono::seconds(3));
         },
         false},
        {"other size, same time",
         [](test::TempDir& d) {
             // The reverse case: the text grows from 7 to 8 bytes and the old time is put back, so
             // the size has to give the change away.
             const fs::file_time_type before = fs::last_write_time(d.path() / "m/a.json");
             d.write("m/a.json", R"({"k":22})");
             fs::last_write_time(d.path() / "m/a.json", before);
         },
         false},
        {"a file added to a listed folder",
         [](test::TempDir& d) {
             // Adding a file changes the folder's own time; moving it by three seconds makes that
             // visible on a coarse clock.
             const fs::file_time_type before = fs::last_write_time(d.path() / "m");
             d.write("m/new.json", "{}");
             fs::last_write_time(d.path() / "m", before + std::chrono::seconds(3));
         },
         false},
        {"a file read through the store removed", [](test::TempDir& d) { fs::remove(d.path() / "m/b.json"); }, false},
        {"a file looked for and missing appears", [](test::TempDir& d) { d.write("m/c.json", "{}"); }, false},
        {"a file nobody read changes", [](test::TempDir& d) { d.write("other.json", R"({"x":1})"); }, true},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        dir.write("m/a.json", R"({"k":1})");
        dir.write("m/b.json", R"({"k":1})");
        dir.write("other.json", "{}");
        InputLog log;
        {
            // Ends with the block, so neither the change nor the questions to the log below are
            // recorded.
            const InputLog::Scope logging(log);
            FileOperate::listFiles(dir.path() / "m");
            FileOperate::readFile(dir.path() / "m/a.json");
            const fs::path b = dir.path() / "m/b.json";
            // The store gets the size and time from its caller, a different way in than readFile,
            // and has to log the file as well.
            DocumentStore::read(b, fs::file_size(b), fs::last_write_time(b), true);
            // A failed read is logged too: c.json was looked for and absent, so its later
            // appearance counts as a change.
            EXPECT_THROW(FileOperate::readFile(dir.path() / "m/c.json"), std::runtime_error);
        }
        // Rules out a log that reports a change whatever happened.
        EXPECT_TRUE(log.unchanged()) << c.name << " (before the change)";
        c.change(dir);
        EXPECT_EQ(log.unchanged(), c.unchanged) << c.name;
    }
}

TEST(InputLog, ReadsOfOtherThreadsAndOutsideAScopeAreNotLogged) {
    test::TempDir dir;
    const fs::path file = dir.write("a.json", "{}");
    InputLog log;
    FileOperate::readFile(file);
    {
        const InputLog::Scope logging(log);
        // The scope is open on this thread while another one reads. Joining inside the block makes
        // sure the read happens during the scope's life.
        std::thread([&file] { FileOperate::readFile(file); }).join();
    }
    FileOperate::readFile(file);
    // Three reads took place, before the scope, on another thread and after the scope, and none of
    // them was noted.
    EXPECT_EQ(log.size(), 0U);

    // Nested scopes log into the innermost one and give the outer one back.
    InputLog outer;
    InputLog inner;
    {
        const InputLog::Scope a(outer);
        {
            const InputLog::Scope b(inner);
            FileOperate::readFile(file);
        }
        // The inner scope has ended, so this listing goes to outer again.
        FileOperate::listFiles(dir.path());
    }
    // One entry each: the file read in inner and the folder listing in outer.
    EXPECT_EQ(inner.size(), 1U);
    EXPECT_EQ(outer.size(), 1U);
}

// A folder listed through a link is its target: what changes there changes the log's answer.
TEST(InputLog, AFolderListedThroughALinkIsItsTarget) {
    test::TempDir dir;
    dir.write("real/a.json", "{}");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    InputLog log;
    {
        const InputLog::Scope logging(log);
        FileOperate::listFiles(dir.path() / "link");
        FileOperate::readFile(dir.path() / "link" / "a.json");
    }
    EXPECT_TRUE(log.unchanged());
    // The time is taken from and set on the real folder, while the log came to it by the link.
    const fs::file_time_type before = fs::last_write_time(dir.path() / "real");
    dir.write("real/b.json", "{}");
    fs::last_write_time(dir.path() / "real", before + std::chrono::seconds(3));
    EXPECT_FALSE(log.unchanged());
}

// The state a reader looked at counts, not the one the file has when it is noted.
TEST(InputLog, AFileChangedBetweenTheReadersLookAndTheNoteIsNeverUnchanged) {
    test::TempDir dir;
    const fs::path file = dir.write("a.json", R"({"k":1})");
    // Size and time as a reader would have seen them; the rewrite below makes the file one byte
    // longer, so they no longer fit even if the clock has not moved.
    const std::uintmax_t size = fs::file_size(file);
    const fs::file_time_type time = fs::last_write_time(file);
    dir.write("a.json", R"({"k":11})");
    InputLog log;
    {
        const InputLog::Scope logging(log);
        // Passes the old values on purpose. A note that looked at the file itself would record the
        // new state and call it unchanged.
        InputLog::noteFile(file, size, time);
    }
    EXPECT_FALSE(log.unchanged());
}

}  // namespace
