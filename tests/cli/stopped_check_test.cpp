// A kestrel-check run stopped as people stop it (Ctrl-C in its terminal, SIGTERM from CI, SIGHUP when its
// terminal goes, kill -9 after a hang) takes the programs it started with it: none writes on into the ended
// run's files. Its duplicate-key script is here a stand-in that starts workers of its own and never ends;
// every process the test starts has the test's HOME, so none may have it once the run has gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/check_runner.h"
#include "support/own_processes.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace test::cli;

constexpr std::chrono::seconds GENEROUS{60};
const fs::path SETSID = "/usr/bin/setsid";

TEST(StoppedCheck, EveryWayOfStoppingItEndsTheProgramsItStarted) {
    if (!fs::exists(SETSID)) {
        GTEST_SKIP() << "no " << SETSID << " to give the run a process group of its own";
    }
    struct Stop {
        const char* name;
        int signal;
        // To the run's whole process group, as a terminal sends Ctrl-C; else to the run alone.
        bool toGroup;
    };
    const Stop stops[] = {
        {"Ctrl-C in its terminal", SIGINT, true},
        {"SIGTERM from CI", SIGTERM, false},
        {"SIGHUP from a closed terminal", SIGHUP, false},
        {"kill -9", SIGKILL, false},
    };
    const ProductCopy product;
    const PrivateInstall stuck;
    const test::TempDir notes;
    std::ofstream(stuck.path("tools/duplicate_key_check.py"), std::ios::trunc)
        << test::stuckScriptWithWorkers(notes.path());
    std::vector<std::string> args{stuck.program().string(), "check", "-r", product.repo("sensor_app").string(), "-d",
                                  product.root().string()};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        const test::TempDir home;
        const test::OwnProcessesReaper reaper(home.path());
        for (const auto& entry : fs::directory_iterator(notes.path())) {
            fs::remove(entry.path());
        }
        // setsid runs the program in a session of its own, with the same process id.
        StartedProgram run(SETSID, args, home.path());
        ASSERT_TRUE(test::waitFor([&notes] { return !fs::is_empty(notes.path()); }, GENEROUS)) << run.errText();
        ASSERT_EQ(::kill(stop.toGroup ? -run.pid() : run.pid(), stop.signal), 0);
        EXPECT_EQ(run.wait().exitCode, 128 + stop.signal);
        EXPECT_TRUE(test::waitFor([&home] { return test::processesWithHome(home.path()).empty(); }, GENEROUS))
            << test::describe(test::processesWithHome(home.path()));
        EXPECT_FALSE(fs::exists(issuesFile(home.path())));
        // A stopped run removes its own files, the script folder too; a killed one leaves them to the next run.
        if (stop.signal != SIGKILL) {
            EXPECT_EQ(runFiles(home.path()), std::vector<std::string>{});
        }

        // The next run removes what the stopped one left, and nothing fills it again.
        const RunResult next =
            runProgram(installedProgram(), {"check", "-r", product.repo("vpd").string(), "-d", product.root().string()},
                       home.path());
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(runFiles(home.path()), std::vector<std::string>{});
    }
}

// Any other signal that would end the run and that it can catch stops it the same way: its programs end with
// it, and it leaves neither the earlier run's outputs nor its own files. The landed tree ended by SIGUSR1 with
// the earlier issues.json, consist_task.json and its check_* files left behind.
TEST(StoppedCheck, ASignalItCanCatchEndsItAsAStopSignalDoes) {
    const ProductCopy product;
    const PrivateInstall stuck;
    const test::TempDir notes;
    std::ofstream(stuck.path("tools/duplicate_key_check.py"), std::ios::trunc)
        << test::stuckScriptWithWorkers(notes.path());
    const std::vector<std::string> args{"check", "-r", product.repo("sensor_app").string(), "-d",
                                        product.root().string()};
    for (const int signal : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGRTMIN + 1}) {
        SCOPED_TRACE(::strsignal(signal));
        const test::TempDir home;
        const test::OwnProcessesReaper reaper(home.path());
        ASSERT_EQ(runProgram(installedProgram(), args, home.path()).exitCode, 0);
        ASSERT_TRUE(fs::exists(issuesFile(home.path())));
        ASSERT_TRUE(fs::exists(taskFile(home.path())));
        for (const auto& entry : fs::directory_iterator(notes.path())) {
            fs::remove(entry.path());
        }
        StartedProgram run(stuck.program(), args, home.path());
        ASSERT_TRUE(test::waitFor([&notes] { return !fs::is_empty(notes.path()); }, GENEROUS)) << run.errText();
        ASSERT_EQ(::kill(run.pid(), signal), 0);
        EXPECT_EQ(run.wait().exitCode, 128 + signal);
        EXPECT_TRUE(test::waitFor([&home] { return test::processesWithHome(home.path()).empty(); }, GENEROUS))
            << test::describe(test::processesWithHome(home.path()));
        EXPECT_FALSE(fs::exists(issuesFile(home.path())));
        EXPECT_FALSE(fs::exists(taskFile(home.path())));
        EXPECT_EQ(runFiles(home.path()), std::vector<std::string>{});
    }
}

// A stop signal at the moments a run puts its outputs in place, or has just done so, ends the run by that
// signal without them: neither the earlier run's outputs nor its own are left. The signal comes from the
// run itself (a preloaded library sends it as the run renames or removes the file named).
TEST(StoppedCheck, AStopAsTheOutputsArePutInPlaceLeavesNone) {
    struct Moment {
        const char* name;
        const char* at;
        int signal;
    };
    const Moment moments[] = {
        {"as issues.json is renamed into place", "rename:issues.json", SIGTERM},
        {"as consist_task.json is renamed into place", "rename:consist_task.json", SIGINT},
        {"once both are in place, as the run removes its database", "remove:.db", SIGHUP},
    };
    const ProductCopy product;
    const std::vector<std::string> args{"check", "-r", product.repo("vpd").string(), "-d", product.root().string()};
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        const test::TempDir home;
        const test::OwnProcessesReaper reaper(home.path());
        ASSERT_EQ(runProgram(installedProgram(), args, home.path()).exitCode, 0);
        ASSERT_TRUE(fs::exists(issuesFile(home.path())));
        ASSERT_TRUE(fs::exists(taskFile(home.path())));

        // The stop's moment, for the preloaded library.
        const std::string preload = std::string("LD_PRELOAD=").append(KESTREL_STOP_SIGNAL_PRELOAD);
        const std::string at = std::string("KESTREL_TEST_STOP_AT=").append(moment.at);
        const std::string signal = "KESTREL_TEST_STOP_SIGNAL=" + std::to_string(moment.signal);
        const RunResult stopped = runProgram(installedProgram(), args, home.path(), {preload, at, signal});
        EXPECT_EQ(stopped.exitCode, 128 + moment.signal) << stopped.err;
        EXPECT_FALSE(fs::exists(issuesFile(home.path())));
        EXPECT_FALSE(fs::exists(taskFile(home.path())));
        EXPECT_TRUE(test::waitFor([&home] { return test::processesWithHome(home.path()).empty(); }, GENEROUS))
            << test::describe(test::processesWithHome(home.path()));
    }
}

}  // namespace
