// What a run leaves in cli_data for whoever reads it once the run has ended: exactly that run's
// issues.json and consist_task.json, never an earlier run's, and neither when the run failed. Runs the
// built kestrel-check on broken twins of the fixture product with HOMEs of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "cli/check_runner.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::util::json::FastJsonObject;
using namespace test::cli;
using namespace std::chrono_literals;

namespace {

// The outputs in cli_data at one moment; nothing for a file that is absent.
struct Outputs {
    int exitCode = -1;
    std::optional<std::string> issues;
    // The records of consist_task.json, sorted: their order there follows the stored rows.
    std::optional<std::vector<std::string>> taskRecords;
};

std::optional<std::string> readIfPresent(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) {
        return std::nullopt;
    }
    return test::readFile(file);
}

Outputs takeOutputs(const fs::path& home) {
    Outputs taken;
    taken.issues = readIfPresent(issuesFile(home));
    if (const auto task = readIfPresent(taskFile(home))) {
        std::vector<std::string> records;
        for (const FastJsonObject& record : FastJsonObject(*task).getFastJsonArray("issues").toObjectArrayList()) {
            records.push_back(record.toString());
        }
        std::sort(records.begin(), records.end());
        taken.taskRecords = records;
    }
    return taken;
}

void PrintTo(const Outputs& o, std::ostream* os) {
    *os << "exit " << o.exitCode << ", issues.json: " << o.issues.value_or("(none)") << ", consist_task.json: ";
    if (!o.taskRecords) {
        *os << "(none)";
    } else {
        *os << o.taskRecords->size() << " records";
        for (const std::string& r : *o.taskRecords) {
            *os << "\n  " << r;
        }
    }
}

bool operator==(const Outputs& a, const Outputs& b) {
    return a.exitCode == b.exitCode && a.issues == b.issues && a.taskRecords == b.taskRecords;
}

// One kind of run: a twin's checked repository with options.
struct RunKind {
    const char* name;
    const ProductCopy* twin;
    std::string repo;
    std::vector<std::string> options;

    std::vector<std::string> args() const {
        std::vector<std::string> all{"check", "-r", twin->repo(repo).string(), "-d", twin->root().string()};
        all.insert(all.end(), options.begin(), options.end());
        return all;
    }
};

// Waits until one of the started runs (those not null) has ended, without reaping it (its outputs are then read before
// anything else can run on that HOME but the other run); its index.
std::size_t firstEnded(const std::array<StartedProgram*, 2>& runs) {
    while (true) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (runs[i] == nullptr) {
                continue;  // ended before
            }
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(runs[i]->pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == runs[i]->pid()) {
                return i;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
}

class CheckOutputsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(installedProgram())) << "build the kestrel-check target first";
        ddsTwin_.overlay("dds_schema_version_invalid");
        mdsTwin_.overlay("mds_service_duplicate_key");
    }

    // The outputs of the run alone on a fresh HOME.
    static Outputs lone(const RunKind& run) {
        const test::TempDir home;
        const RunResult r = runProgram(installedProgram(), run.args(), home.path());
        Outputs o = takeOutputs(home.path());
        o.exitCode = r.exitCode;
        return o;
    }

    ProductCopy ddsTwin_;
    ProductCopy mdsTwin_;
};

TEST_F(CheckOutputsTest, ARunsOutputsReadAsItEndsAreExactlyItsOwn) {
    const RunKind dds{"dds twin", &ddsTwin_, "vpd", {}};
    const RunKind mds{"mds twin", &mdsTwin_, "sensor_app", {}};
    const RunKind mdsGrammar{"mds twin, grammar only", &mdsTwin_, "sensor_app", {"-t", "grammar"}};
    // Fails before its checks start, holding the data folder's lock.
    const RunKind ddsFailing{"dds twin, model option invalid", &ddsTwin_, "vpd", {"-e", "mdss"}};

    std::vector<std::pair<const RunKind*, Outputs>> expected;
    for (const RunKind* run : {&dds, &mds, &mdsGrammar, &ddsFailing}) {
        expected.emplace_back(run, lone(*run));
    }
    const auto expectedOf = [&expected](const RunKind* run) {
        return std::find_if(expected.begin(), expected.end(), [run](const auto& e) { return e.first == run; })->second;
    };
    // The twins give results that tell them apart; the failed run leaves nothing.
    ASSERT_EQ(expectedOf(&dds).exitCode, 0);
    ASSERT_NE(expectedOf(&dds).issues.value_or("").find("Lm75.dds"), std::string::npos);
    ASSERT_FALSE(expectedOf(&dds).taskRecords.value_or(std::vector<std::string>{}).empty());
    ASSERT_EQ(expectedOf(&mds).exitCode, 0);
    ASSERT_NE(expectedOf(&mds).issues.value_or("").find("sensor_app/mds/service.json"), std::string::npos);
    ASSERT_TRUE(expectedOf(&mds).taskRecords.has_value());
    ASSERT_EQ(expectedOf(&mdsGrammar).exitCode, 0);
    ASSERT_EQ(expectedOf(&mdsGrammar).issues, expectedOf(&mds).issues);
    ASSERT_FALSE(expectedOf(&mdsGrammar).taskRecords.has_value());
    ASSERT_EQ(expectedOf(&ddsFailing).exitCode, 1);
    ASSERT_FALSE(expectedOf(&ddsFailing).issues.has_value());
    ASSERT_FALSE(expectedOf(&ddsFailing).taskRecords.has_value());

    // Each round starts both runs together on the one HOME, which keeps what the rounds before left.
    const std::vector<std::pair<const RunKind*, const RunKind*>> rounds{
        {&dds, &mds}, {&mds, &dds},        {&dds, &mds},        {&mds, &dds},        {&dds, &mds},
        {&mds, &dds}, {&dds, &mdsGrammar}, {&mdsGrammar, &dds}, {&ddsFailing, &mds}, {&mds, &ddsFailing},
    };
    const test::TempDir home;
    for (std::size_t round = 0; round < rounds.size(); ++round) {
        const std::array<const RunKind*, 2> runs{rounds[round].first, rounds[round].second};
        SCOPED_TRACE("round " + std::to_string(round + 1) + ": " + runs[0]->name + " | " + runs[1]->name);
        StartedProgram first(installedProgram(), runs[0]->args(), home.path());
        StartedProgram second(installedProgram(), runs[1]->args(), home.path());
        std::array<StartedProgram*, 2> started{&first, &second};
        for (int ended = 0; ended < 2; ++ended) {
            const std::size_t i = firstEnded(started);
            Outputs taken = takeOutputs(home.path());
            const RunResult end = started[i]->wait();
            taken.exitCode = end.exitCode;
            started[i] = nullptr;
            EXPECT_EQ(taken, expectedOf(runs[i])) << runs[i]->name << " ended; stderr: " << end.err;
        }
    }
}

TEST_F(CheckOutputsTest, ARunThatWritesNoConsistencyRecordsLeavesNoEarlierOnes) {
    const RunKind dds{"dds twin", &ddsTwin_, "vpd", {}};
    const std::vector<RunKind> runs{
        {"grammar only", &mdsTwin_, "sensor_app", {"-t", "grammar"}},
        // No consistency rule checks the mapping model.
        {"a repository no consistency rule applies to", &mdsTwin_, "rackmount", {}},
        {"consistency only, no rule applies", &mdsTwin_, "rackmount", {"-t", "consistency"}},
    };
    const test::TempDir home;
    for (const RunKind& run : runs) {
        SCOPED_TRACE(run.name);
        ASSERT_EQ(runProgram(installedProgram(), dds.args(), home.path()).exitCode, 0);
        ASSERT_TRUE(fs::exists(taskFile(home.path())));
        const RunResult r = runProgram(installedProgram(), run.args(), home.path());
        Outputs taken = takeOutputs(home.path());
        taken.exitCode = r.exitCode;
        EXPECT_EQ(taken, lone(run)) << r.err;
        EXPECT_FALSE(taken.taskRecords.has_value());
        EXPECT_TRUE(taken.issues.has_value());
    }
}

TEST_F(CheckOutputsTest, AnInterruptedRunLeavesNoOutput) {
    const test::TempDir home;
    const RunKind dds{"dds twin", &ddsTwin_, "vpd", {}};
    ASSERT_EQ(runProgram(installedProgram(), dds.args(), home.path()).exitCode, 0);
    ASSERT_TRUE(fs::exists(issuesFile(home.path())));
    ASSERT_TRUE(fs::exists(taskFile(home.path())));

    // The interrupted run stops in its helper script, which notes that it started in `started` and ends
    // once its parent is gone.
    const PrivateInstall stuck;
    const test::TempDir started;
    std::ofstream(stuck.path("tools/duplicate_key_check.py"))
        << "import os, time\nparent = os.getppid()\nopen(os.path.join(" << '"' << started.path().string() << '"'
        << ", str(os.getpid())), 'w').close()\nwhile os.getppid() == parent:\n    time.sleep(0.05)\n";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        StartedProgram run(stuck.program(), RunKind{"mds twin", &mdsTwin_, "sensor_app", {}}.args(), home.path());
        ASSERT_TRUE(test::waitFor([&started] { return !fs::is_empty(started.path()); }));
        ASSERT_EQ(::kill(run.pid(), signal), 0);
        EXPECT_EQ(run.wait().exitCode, 128 + signal);
        EXPECT_FALSE(fs::exists(issuesFile(home.path())));
        EXPECT_FALSE(fs::exists(taskFile(home.path())));
        for (const auto& entry : fs::directory_iterator(started.path())) {
            fs::remove(entry.path());
        }
        ASSERT_EQ(runProgram(installedProgram(), dds.args(), home.path()).exitCode, 0);
    }
}

// The run's files in cli_data other than its outputs.
std::vector<std::string> nonOutputFiles(const fs::path& home) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cliData(home))) {
        const std::string name = entry.path().filename().string();
        if (name != "issues.json" && name != "consist_task.json") {
            names.push_back(name);
        }
    }
    return names;
}

// `kestrel-check check ... | head -1`: once the reader has gone, the console lines stop and nothing else.
TEST_F(CheckOutputsTest, AClosedStandardOutputStopsOnlyTheConsoleLines) {
    const ProductCopy unread;
    ::unlink((unread.repo("vpd") / "vendor/Norvane/General/Chip/Lm75.dds").c_str());
    ASSERT_EQ(::mkfifo((unread.repo("vpd") / "vendor/Norvane/General/Chip/Lm75.dds").c_str(), 0644), 0);
    struct Case {
        RunKind run;
        ClosedOutput closed;
        int exitCode;
    };
    const std::vector<Case> cases{
        {{"findings, standard output closed", &ddsTwin_, "vpd", {}}, ClosedOutput::STDOUT, 0},
        {{"findings of a manifest run, both closed", &mdsTwin_, "", {"-m", "true"}},
         ClosedOutput::STDOUT_AND_STDERR,
         0},
        {{"an incomplete run, standard output closed", &unread, "vpd", {}}, ClosedOutput::STDOUT, 2},
        {{"an incomplete run, both closed", &unread, "vpd", {}}, ClosedOutput::STDOUT_AND_STDERR, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.name);
        const Outputs expected = lone(c.run);
        ASSERT_EQ(expected.exitCode, c.exitCode);
        const test::TempDir home;
        const RunResult r = runProgram(installedProgram(), c.run.args(), home.path(), {}, c.closed);
        Outputs taken = takeOutputs(home.path());
        taken.exitCode = r.exitCode;
        EXPECT_EQ(taken, expected) << r.err;
        EXPECT_EQ(nonOutputFiles(home.path()), std::vector<std::string>{});
        if (c.closed == ClosedOutput::STDOUT) {
            // Standard error still says what it would.
            EXPECT_NE(r.err.find("rule set: "), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("无法读取") != std::string::npos, c.exitCode == 2) << r.err;
        }
    }
}

TEST_F(CheckOutputsTest, OutputsKeepTheirModeAndNewOnesFollowTheMask) {
    const test::TempDir home;
    const RunKind dds{"dds twin", &ddsTwin_, "vpd", {}};
    const auto mode = [](const fs::path& file) { return fs::status(file).permissions() & fs::perms::mask; };
    // New outputs: 0666 less the checker's file-creation mask (027).
    ASSERT_EQ(runProgram(installedProgram(), dds.args(), home.path()).exitCode, 0);
    const fs::perms created = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    EXPECT_EQ(mode(issuesFile(home.path())), created);
    EXPECT_EQ(mode(taskFile(home.path())), created);
    // Replaced outputs keep what their owner gave them.
    const fs::perms shared = created | fs::perms::group_write | fs::perms::others_read;
    fs::permissions(issuesFile(home.path()), shared);
    fs::permissions(taskFile(home.path()), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(runProgram(installedProgram(), dds.args(), home.path()).exitCode, 0);
    EXPECT_EQ(mode(issuesFile(home.path())), shared);
    EXPECT_EQ(mode(taskFile(home.path())), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
