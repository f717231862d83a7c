/*
 * Starts real programs, mostly short shell scripts, through ProcessRunner::run and checks the
 * returned result against what the program printed, how it ended and what /proc shows afterwards.
 * Scripts that leave a grandchild behind hand its pid back, on stdout or in a file, so that a test
 * can look for it after the run. The helpers at the top judge whether a process or a group is
 * dead. As a killed process does not vanish at once, checks on such processes poll through
 * eventually() instead of looking a single time. The limits on time mostly turn a hang into a
 * failure.
 */
#include "base/util/process/process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/util/process/signal_safe.h"
#include "base/util/process/stop_signals.h"
#include "support/own_processes.h"
#include "support/test_env.h"

namespace base::util::process {
namespace {

using namespace std::chrono_literals;

// Dead: gone, or a zombie waiting for a reaper that is not ours.
bool processDead(pid_t pid) {
    // Signal 0 sends nothing and only asks whether the pid exists. Another error, such as EPERM,
    // means that the process is there, so ESRCH alone counts as gone.
    if (::kill(pid, 0) == -1 && errno == ESRCH) {
        return true;
    }
    // A zombie still answers kill(pid, 0) until its parent reaps it. A grandchild whose parent has
    // died is handed to another reaper, which may take its time, so waiting for ESRCH alone could
    // fail for a process that has ended.
    return test::processState(pid) == 'Z';
}

// Every process of the group is dead (a zombie still counts as a member for kill()).
bool groupDead(pid_t pgid) {
    // A negative pid addresses the whole group. ESRCH means that no member is left, not even a
    // zombie, which spares the walk through /proc.
    if (::kill(-pgid, 0) == -1 && errno == ESRCH) {
        return true;
    }
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // /proc also lists entries such as "meminfo"; without this test std::stol would throw on
        // them.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        pid_t pid = static_cast<pid_t>(std::stol(name));
        // A process that ended since the folder was listed makes getpgid() return -1, which equals
        // no real group, so it is passed over.
        if (::getpgid(pid) == pgid && test::processState(pid) != 'Z') {
            return false;
        }
    }
    return true;
}

// A killed process may take a moment to be torn down (the bound only guards against a hang).
bool eventually(const std::function<bool()>& cond) {
    // Polls every 20 ms and returns as soon as the condition holds, so the long bound costs time
    // only in a failing test.
    return test::waitFor(cond, std::chrono::seconds(60), 20ms);
}

// The running guard this process started (ChildProcesses), found by its name and parent; 0 when none.
pid_t runningGuard() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process may end between the listing and this read. The line then stays empty, no ')'
        // is found and the entry is skipped.
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The program name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are counted from the last ')'.
        const std::size_t paren = stat.rfind(')');
        if (paren == std::string::npos || stat.find("(kestrel-guard)") == std::string::npos) {
            continue;
        }
        // Two characters, ")" and the blank after it, are skipped: from "41 (kestrel-guard) S 7
        // ..." this reads state 'S' and parent 7.
        std::istringstream fields(stat.substr(paren + 2));
        char state = '\0';
        pid_t parent = 0;
        fields >> state >> parent;
        // The parent check keeps the guard of another test program on the same machine from being
        // taken for ours, and the state check passes over a guard that is dead but not yet reaped.
        if (parent == ::getpid() && state != 'Z') {
            return static_cast<pid_t>(std::stol(name));
        }
    }
    return 0;
}

// A field of /proc/<pid>/status in kB ("VmRSS"), or -1.
long statusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        // The colon is part of the comparison, so a field whose name merely begins with the wanted
        // one does not match.
        if (line.starts_with(field + ":")) {
            // std::stol skips the blanks before the number and stops at the unit, so "VmRSS:
            // 5120 kB" gives 5120.
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Runs the script as `sh -c script`. The shell is the direct child, so `$$` inside the script is
// the pid in the result, and `$!` is a grandchild of the test.
ProcessResult sh(const std::string& script, ProcessOptions options = {}) {
    return ProcessRunner::run("sh", {"-c", script}, options);
}

// Runs one table through every kind of ending that needs no time limit. An exit code exists only
// for a program that exited by itself; a failed start and a death by signal both report -1, so the
// status has to be read first.
TEST(ProcessRunnerTest, ReportsHowTheProgramEnded) {
    struct Case {
        const char* name;
        std::string command;
        std::vector<std::string> args;
        std::optional<std::filesystem::path> workingDirectory;
        ProcessStatus status;
        int exitCode;
        std::string out;
        std::string err;
    };
    // In "arguments unchanged" no shell stands between, so `$HOME` and the quotes arrive as
    // written; printf repeats its format for each of the three arguments. In "missing folder" the
    // program itself exists, so the failure comes from the folder. In "stdin is empty" cat ends by
    // itself only because it reads end of file at once.
    const Case cases[] = {
        {"success", "sh", {"-c", "printf 'a \\n'; printf ' b' >&2"}, {}, ProcessStatus::Exited, 0, "a \n", " b"},
        {"exit code", "sh", {"-c", "echo out; echo err >&2; exit 3"}, {}, ProcessStatus::Exited, 3, "out\n", "err\n"},
        {"arguments unchanged",
         "printf",
         {"[%s]", "a b", "$HOME", "';|'"},
         {},
         ProcessStatus::Exited,
         0,
         "[a b][$HOME][';|']",
         ""},
        {"missing program", "no-such-program-kestrel", {}, {}, ProcessStatus::StartFailed, -1, "", ""},
        {"missing folder", "true", {}, "/no/such/folder/kestrel", ProcessStatus::StartFailed, -1, "", ""},
        {"killed by a signal", "sh", {"-c", "kill -KILL $$"}, {}, ProcessStatus::Signaled, -1, "", ""},
        {"stdin is empty", "cat", {}, {}, ProcessStatus::Exited, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessOptions options;
        options.workingDirectory = c.workingDirectory;
        ProcessResult r = ProcessRunner::run(c.command, c.args, options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.succeeded(), c.status == ProcessStatus::Exited && c.exitCode == 0);
        // The error text belongs to a failed start: a nonzero exit code or a killing signal leaves
        // it empty here.
        EXPECT_EQ(r.error.empty(), c.status != ProcessStatus::StartFailed);
    }
}

TEST(ProcessRunnerTest, StartFailureNamesTheProgram) {
    ProcessResult r = ProcessRunner::run("no-such-program-kestrel", {});
    EXPECT_NE(r.error.find("no-such-program-kestrel"), std::string::npos) << r.error;
}

// A runner that emptied one pipe before turning to the other would deadlock here: the child blocks
// on the full pipe that nobody reads, while the runner waits for the end of the other one.
TEST(ProcessRunnerTest, LargeOutputOnBothStreamsDoesNotStall) {
    // Far beyond a pipe's buffer, written to stderr, then stdout, then stderr again.
    const std::size_t n = 3 * 1024 * 1024;
    // The doubled backslash leaves `\0` for tr, which turns the zero bytes into letters. The first
    // and third parts go to stderr, hence 2 * n times 'e' and n times 'o'.
    const std::string script = "head -c " + std::to_string(n) + " /dev/zero | tr '\\0' e >&2; head -c " +
                               std::to_string(n) + " /dev/zero | tr '\\0' o; head -c " + std::to_string(n) +
                               " /dev/zero | tr '\\0' e >&2";
    ProcessOptions options;
    options.timeout = 120s;  // turns a stall into a failure instead of a hang
    ProcessResult r = sh(script, options);
    ASSERT_EQ(r.status, ProcessStatus::Exited);
    EXPECT_EQ(r.out, std::string(n, 'o'));
    EXPECT_EQ(r.err, std::string(2 * n, 'e'));
}

TEST(ProcessRunnerTest, GivenEnvironmentIsTheWholeEnvironment) {
    test::ScopedEnv leak("KESTREL_SHOULD_NOT_LEAK", "1");
    ProcessOptions options;
    // PATH has to be among the given variables, because the program is looked up on the child's
    // PATH and not on the caller's.
    options.env = ProcessEnv{{"FOO", "bar baz"}, {"PATH", "/usr/bin:/bin"}};
    ProcessResult r = ProcessRunner::run("env", {}, options);
    ASSERT_EQ(r.status, ProcessStatus::Exited);
    // Comparing the whole output also catches variables that were added on the way, not just the
    // one set above as bait.
    EXPECT_EQ(r.out, "FOO=bar baz\nPATH=/usr/bin:/bin\n");
}

// Counterpart of the test above: with options.env left unset, the child sees what this process has
// in its environment at the time of the run.
TEST(ProcessRunnerTest, InheritsEnvironmentWhenNoneGiven) {
    test::ScopedEnv var("KESTREL_INHERITED", "yes");
    ProcessResult r = sh("printf %s \"$KESTREL_INHERITED\"");
    EXPECT_EQ(r.out, "yes");
}

// The names of the variables `env` printed.
std::set<std::string> namesIn(const std::string& envOutput) {
    // The text before the first '=' is the name. A line without '=' goes in whole, which can
    // happen when a value contains a line break.
    std::set<std::string> names;
    std::istringstream lines(envOutput);
    for (std::string line; std::getline(lines, line);) {
        names.insert(line.substr(0, line.find('=')));
    }
    return names;
}

// Set by a git hook or a CI step around the program, git's repository variables would point every git
// command it starts at that repository; a variable the caller gives is its own choice.
TEST(ProcessRunnerTest, ChildrenInheritNoneOfGitsRepositoryVariables) {
    const std::vector<std::string> names{"GIT_DIR",          "GIT_WORK_TREE",          "GIT_INDEX_FILE",
                                         "GIT_COMMON_DIR",   "GIT_OBJECT_DIRECTORY",   "GIT_CONFIG_PARAMETERS",
                                         "GIT_CONFIG_COUNT", "GIT_NO_REPLACE_OBJECTS", "GIT_PREFIX"};
    // The pointers keep the variables set until the vector goes out of scope at the end of the
    // test, across both runs.
    std::vector<std::unique_ptr<test::ScopedEnv>> set;
    for (const std::string& name : names) {
        set.push_back(std::make_unique<test::ScopedEnv>(name, "/elsewhere"));
    }
    // Shares the GIT_ prefix but names no repository, so it must get through. This would fail if
    // the filter simply dropped everything that starts with GIT_.
    const test::ScopedEnv kept("GIT_TERMINAL_PROMPT", "0");
    const ProcessResult inherited = ProcessRunner::run("env", {});
    ASSERT_EQ(inherited.status, ProcessStatus::Exited);
    const std::set<std::string> seen = namesIn(inherited.out);
    for (const std::string& name : names) {
        EXPECT_FALSE(seen.contains(name)) << name;
        EXPECT_FALSE(inheritedEnvironment().contains(name)) << name;
    }
    EXPECT_TRUE(seen.contains("GIT_TERMINAL_PROMPT"));

    ProcessOptions options;
    // The inherited environment comes already filtered. A repository variable added to it
    // afterwards must reach the child, so the filter may not be applied again to an environment
    // that the caller gives.
    options.env = inheritedEnvironment();
    options.env->emplace("GIT_INDEX_FILE", "/own/index");
    const ProcessResult given = ProcessRunner::run("env", {}, options);
    EXPECT_NE(given.out.find("GIT_INDEX_FILE=/own/index\n"), std::string::npos) << given.out;
    EXPECT_FALSE(namesIn(given.out).contains("GIT_DIR")) << given.out;
}

TEST(ProcessRunnerTest, LooksProgramUpOnTheChildsPath) {
    test::TempDir dir;
    auto tool = dir.write("bin/kestrel-fake-tool", "#!/bin/sh\necho fake \"$@\"\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    // Written without an execute permission, to show that being found on PATH is not enough.
    dir.write("bin/not-executable", "#!/bin/sh\necho no\n");

    ProcessOptions options;
    // The first folder does not exist, so the lookup has to carry on to the next entry. The script
    // needs nothing else from PATH, as its interpreter has an absolute path and echo is built into
    // the shell.
    options.env = ProcessEnv{{"PATH", "/nonexistent:" + (dir.path() / "bin").string()}};
    ProcessResult r = ProcessRunner::run("kestrel-fake-tool", {"x"}, options);
    EXPECT_EQ(r.status, ProcessStatus::Exited);
    EXPECT_EQ(r.out, "fake x\n");

    EXPECT_EQ(ProcessRunner::run("not-executable", {}, options).status, ProcessStatus::StartFailed);
    // The caller's PATH does not know the tool.
    EXPECT_EQ(ProcessRunner::run("kestrel-fake-tool", {}).status, ProcessStatus::StartFailed);
}

// Folder b holds a plain file without execute permission and folder c a directory, both called
// "tool". Neither may be taken, so a search in the order b, c, a ends at the script in a, and
// without a it finds nothing.
TEST(ProcessRunnerTest, FindExecutable) {
    test::TempDir dir;
    auto tool = dir.write("a/tool", "#!/bin/sh\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    dir.write("b/tool", "not executable");
    std::filesystem::create_directories(dir.path() / "c" / "tool");
    const std::string a = (dir.path() / "a").string();
    const std::string b = (dir.path() / "b").string();
    const std::string c = (dir.path() / "c").string();

    EXPECT_EQ(ProcessRunner::findExecutable("tool", b + ":" + c + ":" + a), tool.string());
    EXPECT_EQ(ProcessRunner::findExecutable("tool", b + ":" + c), std::nullopt);
    // A name with a slash bypasses the search and comes back as given, even though no such file
    // exists here; whether it can be run shows only at the start.
    EXPECT_EQ(ProcessRunner::findExecutable("./x/tool", ""), "./x/tool");
    // Without its own check an empty name joined to a folder would name the folder itself.
    EXPECT_EQ(ProcessRunner::findExecutable("", a), std::nullopt);
}

TEST(ProcessRunnerTest, RunsInTheWorkingDirectory) {
    test::TempDir dir;
    ProcessOptions options;
    options.workingDirectory = dir.path();
    ProcessResult r = ProcessRunner::run("pwd", {"-P"}, options);
    // `pwd -P` prints the path with symbolic links resolved. The temporary folder may lie behind
    // such a link, so the expected path is made canonical too.
    EXPECT_EQ(r.out, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(ProcessRunnerTest, ChildLeadsItsOwnSessionWithDefaultSignals) {
    struct sigaction ignore {};
    // An ignored signal stays ignored across exec, whereas a handler is reset to the default.
    // Ignoring SIGPIPE here is therefore what could leak into the child.
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
    ProcessResult r = sh("cat /proc/$$/stat; grep SigIgn /proc/$$/status");
    ::sigaction(SIGPIPE, &old, nullptr);

    ASSERT_EQ(r.status, ProcessStatus::Exited);
    // Parsing starts behind the last ')' of the output, which closes the program name in the stat
    // line; the fields that follow are state, parent, group and session. A session leader has its
    // own pid in both of the last two.
    std::istringstream in(r.out.substr(r.out.rfind(')') + 2));
    std::string state;
    pid_t ppid = 0;
    pid_t pgrp = 0;
    pid_t session = 0;
    in >> state >> ppid >> pgrp >> session;
    EXPECT_EQ(pgrp, r.pid);
    EXPECT_EQ(session, r.pid);
    // The SIGPIPE we ignore must not stay ignored in the child.
    std::size_t ign = r.out.find("SigIgn:");
    ASSERT_NE(ign, std::string::npos) << r.out;
    // The value is a hexadecimal mask in which signal n has bit n - 1. SIGPIPE is 13 on Linux, so
    // its bit is 12, that is 0x1000.
    const unsigned long long ignored = std::stoull(r.out.substr(ign + 7), nullptr, 16);
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0ULL) << r.out;
}

// Where close_range is missing or refused: what /proc/self/fd lists within the range goes, nothing else.
TEST(ProcessRunnerTest, ClosingTheListedDescriptorsClosesExactlyTheRange) {
    const int base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(base, 0);
    std::vector<int> fds;
    for (int fd = 600; fd <= 606; ++fd) {
        // F_DUPFD_CLOEXEC hands out the lowest free number from `fd` upwards. Getting exactly `fd`
        // back proves that the number was free, so the test closes no descriptor that belongs to
        // someone else in this range.
        ASSERT_EQ(::fcntl(base, F_DUPFD_CLOEXEC, fd), fd);
        fds.push_back(fd);
    }
    ::close(base);
    // Both ends belong to the range: 601, 602 and 603 go, while the neighbours 600 and 604 must
    // survive.
    ASSERT_TRUE(base::util::process::signal_safe::closeListed(601, 603));
    // The largest unsigned value stands for "up to the last one", so 605 and everything above it
    // goes, while 604 just below stays.
    ASSERT_TRUE(base::util::process::signal_safe::closeListed(605, ~0U));
    // F_GETFD changes nothing and fails with EBADF on a closed descriptor.
    const auto open = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    EXPECT_TRUE(open(600));
    EXPECT_FALSE(open(601));
    EXPECT_FALSE(open(602));
    EXPECT_FALSE(open(603));
    EXPECT_TRUE(open(604));
    EXPECT_FALSE(open(605));
    EXPECT_FALSE(open(606));
    EXPECT_TRUE(open(STDERR_FILENO));
    for (int fd : fds) {
        ::close(fd);
    }
}

TEST(ProcessRunnerTest, ChildGetsOnlyTheStandardDescriptors) {
    int fd = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(fd, 0);
    ProcessResult r = sh("ls /proc/$$/fd");
    ::close(fd);
    // A descriptor passed on to the child would add its number as a further line.
    EXPECT_EQ(r.out, "0\n1\n2\n");
}

// The guard is started when this process holds much memory; once that is freed the guard holds none of it,
// nor any descriptor of ours but its socket.
TEST(ProcessRunnerTest, TheGuardKeepsNothingOfThisProcess) {
    // A guard started by an earlier test goes: the next start replaces it while the block is held.
    if (const pid_t earlier = runningGuard(); earlier != 0) {
        ASSERT_EQ(::kill(earlier, SIGKILL), 0);
        // A zombie suffices here, since runningGuard() passes over zombies as well.
        ASSERT_TRUE(eventually([earlier] { return processDead(earlier); }));
    }
    constexpr std::size_t HELD = 256UL * 1024 * 1024;
    // MAP_POPULATE puts real pages behind the block at once. Without it the block would be mere
    // address space, and a guard that kept a copy of it would not stand out by its memory.
    void* block = ::mmap(nullptr, HELD, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    const int ownFd = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    // Any program will do: the run is there to make the runner start its guard while the block and
    // the open descriptor exist.
    const ProcessResult r = ProcessRunner::run("true", {});
    ::close(ownFd);
    ::munmap(block, HELD);
    ASSERT_TRUE(r.succeeded()) << r.error;

    // The guard names itself once its program has started up (slow under a sanitizer), then closes what it
    // inherited and waits.
    pid_t guard = 0;
    ASSERT_TRUE(eventually([&guard] { return (guard = runningGuard()) != 0; })) << "no guard runs";
    // Captures the pid by value, so it may be created only after the wait above has found the
    // guard.
    const auto descriptors = [guard] {
        std::map<int, std::string> fds;
        std::error_code ec;
        // With the error code, a guard that has gone gives an empty map instead of an exception,
        // and the poll simply goes on.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(guard) + "/fd", ec)) {
            fds[std::stoi(entry.path().filename().string())] = std::filesystem::read_symlink(entry.path(), ec).string();
        }
        return fds;
    };
    // Its descriptors, what each names: the standard ones /dev/null, and its socket.
    const auto inPlace = [](std::map<int, std::string> seen) {
        // The size is checked first because seen[] would insert missing keys; that is also why the
        // map is taken by value. With four entries of which 0, 1 and 2 are present, the last one
        // is the socket, whatever its number.
        return seen.size() == 4U && seen[0] == "/dev/null" && seen[1] == "/dev/null" && seen[2] == "/dev/null" &&
               seen.rbegin()->second.starts_with("socket:[");
    };
    std::map<int, std::string> fds;
    // The assignment inside the condition keeps the last listing, so a failure prints what the
    // guard really had open.
    EXPECT_TRUE(eventually([&] { return inPlace(fds = descriptors()); })) << ::testing::PrintToString(fds);
    // A bound on memory, far below the block that a copy of this process would hold: the guard's own image,
    // with a sanitizer's runtime tens of MB.
    const long residentKb = statusKb(guard, "VmRSS");
    // Rules out the -1 of a field that was not found, which would pass the upper bound below.
    EXPECT_GT(residentKb, 0);
    // 256 MiB are 262144 kB, so the bound is 131072 kB.
    EXPECT_LT(residentKb, static_cast<long>(HELD / 1024 / 2));
}

// Covers both steps of a time-out. In the first case SIGTERM is enough. In the second the ignored
// SIGTERM is inherited by both sleeps, so only the SIGKILL that follows the grace time can end
// them.
TEST(ProcessRunnerTest, TimeOutEndsChildAndGrandchildren) {
    struct Case {
        const char* name;
        std::string script;
    };
    // The first line of output is the pid of the grandchild, which outlives the child unless it is killed.
    const Case cases[] = {
        {"stops on SIGTERM", "sleep 300 & echo $!; echo started >&2; sleep 30"},
        {"ignores SIGTERM", "trap '' TERM; sleep 300 & echo $!; echo started >&2; sleep 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessOptions options;
        options.timeout = 500ms;
        options.killGrace = 300ms;
        ProcessResult r = sh(c.script, options);
        EXPECT_EQ(r.status, ProcessStatus::TimedOut);
        EXPECT_NE(r.error.find("Wait timeout"), std::string::npos) << r.error;
        // Output written before the time-out must be kept in the result.
        EXPECT_EQ(r.err, "started\n");
        ASSERT_FALSE(r.out.empty());
        const pid_t grandchild = static_cast<pid_t>(std::stol(r.out));
        // Stricter than processDead(): the runner has to reap its own child before it returns, so
        // not even a zombie may be left. The grandchild is not ours to reap, hence the softer
        // checks below.
        EXPECT_TRUE(::kill(r.pid, 0) == -1 && errno == ESRCH) << "child not reaped";
        EXPECT_TRUE(eventually([&] { return processDead(grandchild); })) << "grandchild survived";
        EXPECT_TRUE(eventually([&] { return groupDead(r.pid); })) << "process group survived";
    }
}

// A set stop flag ends the programs of the thread it is bound to as a time-out would, with and without output
// to read and without a time-out of their own; once set, nothing starts.
TEST(ProcessRunnerTest, AStopFlagEndsTheThreadsProgramAndItsGroup) {
    const test::TempDir dir;
    // The pid goes through a file because one of the two cases captures no output.
    const std::string started = (dir.path() / "started").string();
    struct Case {
        const char* name;
        bool captureOutput;
    };
    for (const Case& c : {Case{"with output", true}, Case{"without output", false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(started);
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto result = std::async(std::launch::async, [&] {
            // The flag is bound to the thread that creates the scope, so this must happen inside
            // the task and before the program is started.
            const ProcessStopScope scope(stop);
            ProcessOptions options;
            options.captureOutput = c.captureOutput;
            options.killGrace = 300ms;
            return sh("sleep 300 & echo $! > " + started + "; sleep 300", options);
        });
        // Raising the flag before the shell is running would test the refusal to start instead.
        // The file holds the pid only after the grandchild exists.
        ASSERT_TRUE(eventually([&] { return !test::readFile(started).empty(); }));
        const pid_t grandchild = static_cast<pid_t>(std::stol(test::readFile(started)));
        stop->store(true);
        const ProcessResult r = result.get();
        EXPECT_EQ(r.status, ProcessStatus::Stopped);
        EXPECT_EQ(r.error, "Stopped before its end");
        EXPECT_TRUE(eventually([&] { return processDead(grandchild); })) << "grandchild survived";
        EXPECT_TRUE(eventually([&] { return groupDead(r.pid); })) << "process group survived";
    }
    auto set = std::make_shared<std::atomic<bool>>(true);
    // Binds the main thread to a flag that is already set. From here on a program can be run only
    // from another thread, as the last check does.
    const ProcessStopScope scope(set);
    const ProcessResult never = sh("echo ran > " + started);
    EXPECT_EQ(never.status, ProcessStatus::Stopped);
    EXPECT_EQ(never.error, "Stopped before its start");
    // No process was ever created, so there is no pid to report.
    EXPECT_EQ(never.pid, -1);
    // Another thread's programs run as ever.
    EXPECT_TRUE(std::async(std::launch::async, [] { return sh("true").succeeded(); }).get());
}

// A stop during a time-out's grace ends what outlived the SIGTERM: the child that died of it is not reaped
// while its group runs on, so the group is still among those a stop ends. The member that ignores the SIGTERM
// writes 1 MiB once the child is dead, which the runner reads in many turns, reaping it if it would.
TEST(ProcessRunnerDeathTest, AStopDuringATimeOutsGraceEndsWhatOutlivedTheSigterm) {
    // In this style the test program is started afresh for the death test instead of being forked,
    // which matters because the body starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this body again: the notes go where the parent finds them.
    const char* shared = std::getenv("KESTREL_TEST_PARENT_HOME");
    ASSERT_NE(shared, nullptr);
    const std::filesystem::path notes = std::filesystem::path(shared) / "grace_notes";
    const std::string member = (notes / "member").string();
    const std::string written = (notes / "written").string();
    // Gives 0 when the file is missing or holds no number, so the check after the death test
    // reports a member that never started.
    const auto readPid = [](const std::string& file) {
        std::ifstream in(file);
        long pid = 0;
        return in >> pid ? static_cast<pid_t>(pid) : pid_t{0};
    };
    EXPECT_EXIT(
        {
            std::filesystem::remove_all(notes);
            std::filesystem::create_directories(notes);
            StopSignals::install();
            std::thread runner([&] {
                ProcessOptions options;
                options.timeout = 300ms;
                // Far longer than the test waits, so the SIGKILL at the end of the grace time
                // cannot be what ends the member.
                options.killGrace = std::chrono::minutes(10);
                // L is the shell that leads the group. The subshell ignores SIGTERM, waits until
                // that shell is gone or a zombie, writes its output, creates the `written` file
                // and turns into sleep by exec, which keeps the pid that `$!` gave. The pid file
                // is renamed into place, so it never shows up half written.
                sh("L=$$; (trap '' TERM; until [ ! -e /proc/$L ] || grep -q ') Z' /proc/$L/stat; do sleep 0.01; done; "
                   "head -c 1048576 /dev/zero; touch " +
                       written + "; exec sleep 600) & echo $! > " + member + ".tmp; mv " + member + ".tmp " + member +
                       "; sleep 600",
                   options);
            });
            runner.detach();
            test::waitFor([&] { return std::filesystem::exists(written); });
            ::raise(SIGTERM);
            for (;;) {
                ::pause();
            }
        },
        ::testing::KilledBySignal(SIGTERM), "");
    const pid_t pid = readPid(member);
    ASSERT_NE(pid, 0);
    // Kept in a variable because the member is killed below if it survived; otherwise it would
    // sleep on for minutes after the failed test.
    const bool ended = eventually([pid] { return processDead(pid); });
    if (!ended) {
        ::kill(pid, SIGKILL);
    }
    EXPECT_TRUE(ended) << "a process of the timed-out group outlived the stop";
}

TEST(ProcessRunnerTest, WithoutTimeOutWaitsForTheEnd) {
    ProcessResult r = sh("sleep 1; echo done");
    EXPECT_EQ(r.status, ProcessStatus::Exited);
    EXPECT_EQ(r.out, "done\n");
}

// Both pipes reach their end at once while the program runs on. A runner that took the end of the
// output for the end of the program and then waited without a limit would sit here for 30 seconds.
TEST(ProcessRunnerTest, OutputClosedEarlyStillHonoursTimeOut) {
    ProcessOptions options;
    options.timeout = 300ms;
    options.killGrace = 200ms;
    ProcessResult r = sh("exec >/dev/null 2>&1; sleep 30", options);
    EXPECT_EQ(r.status, ProcessStatus::TimedOut);
}

// The end of the pipe cannot mark the end of the program here, because the sleep inherited stdout
// and holds it for 600 seconds. The result has to follow from the child's exit.
TEST(ProcessRunnerTest, BackgroundProcessHoldingThePipesDoesNotBlockTheResult) {
    // The grandchild keeps stdout open long after the child has ended.
    ProcessResult r = sh("sleep 600 & echo $!");
    ASSERT_EQ(r.status, ProcessStatus::Exited);
    ASSERT_FALSE(r.out.empty());
    // The runner leaves this process alone, so the test ends it itself.
    const pid_t grandchild = static_cast<pid_t>(std::stol(r.out));
    EXPECT_EQ(r.exitCode, 0);
    ::kill(grandchild, SIGKILL);
}

TEST(ProcessRunnerTest, AProgramThatEndsJustBeforeItsDeadlineIsNotTimedOut) {
    // The deadline falls while the output left open by the grandchild is still drained.
    ProcessOptions options;
    // The child ends after about 0.7 seconds, some 0.3 before the deadline. An expired deadline
    // may not turn an exit that has already happened into a time-out.
    options.timeout = 1000ms;
    ProcessResult r = sh("sleep 600 & echo $!; sleep 0.7; exit 3", options);
    EXPECT_EQ(r.status, ProcessStatus::Exited) << r.error;
    EXPECT_EQ(r.exitCode, 3);
    ASSERT_FALSE(r.out.empty());
    const pid_t grandchild = static_cast<pid_t>(std::stol(r.out));
    // A time-out would also have ended the group, so a living grandchild is a second sign that the
    // exit was taken as such.
    EXPECT_FALSE(processDead(grandchild)) << "the grandchild was killed as for a time-out";
    ::kill(grandchild, SIGKILL);
}

// Runs the same script with and without endGroupOnExit. The option changes only the fate of the
// grandchild: status, exit code and output are the same in both cases.
TEST(ProcessRunnerTest, EndingTheGroupOnExitReapsWhatTheProgramLeftBehind) {
    struct Case {
        bool endGroupOnExit;
        bool grandchildSurvives;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.endGroupOnExit);
        ProcessOptions options;
        options.endGroupOnExit = c.endGroupOnExit;
        options.timeout = 20s;
        ProcessResult r = sh("sleep 600 & echo $!", options);
        ASSERT_EQ(r.status, ProcessStatus::Exited);
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_FALSE(r.out.empty());
        const pid_t grandchild = static_cast<pid_t>(std::stol(r.out));
        if (c.grandchildSurvives) {
            EXPECT_FALSE(processDead(grandchild));
            ::kill(grandchild, SIGKILL);
        } else {
            EXPECT_TRUE(eventually([&] { return processDead(grandchild); })) << "grandchild survived";
            EXPECT_TRUE(eventually([&] { return groupDead(r.pid); })) << "process group survived";
        }
    }
}

// With neither pipes to read nor a deadline to watch, the runner has nothing to wait for but the
// child, and the group must still be ended.
TEST(ProcessRunnerTest, EndingTheGroupOnExitAlsoWithoutOutputOrTimeOut) {
    test::TempDir dir;
    const std::string pidFile = dir.str() + "/pid";
    ProcessOptions options;
    options.endGroupOnExit = true;
    options.captureOutput = false;
    ProcessResult r = sh("sleep 600 & echo $! > '" + pidFile + "'", options);
    ASSERT_EQ(r.status, ProcessStatus::Exited);
    // No polling is needed: the shell writes the file before it exits, and the run returns after
    // that.
    const pid_t grandchild = static_cast<pid_t>(std::stol(test::readFile(pidFile)));
    EXPECT_TRUE(eventually([&] { return processDead(grandchild); })) << "grandchild survived";
    ::kill(grandchild, SIGKILL);
}

TEST(ProcessRunnerTest, CapturedOutputIsCapped) {
    struct Case {
        std::size_t cap;
        std::size_t written;
    };
    const std::string mark = OUTPUT_TRUNCATED_MARK;
    // The first two rows sit on the boundary: exactly 1000 bytes are kept whole, and byte 1001 is
    // the first to cause a cut. The third writes far more than a pipe holds, so the runner has to
    // go on reading after the cap is reached.
    const Case cases[] = {
        {1000, 1000}, {1000, 1001}, {1000, 300000}, {PROCESS_OUTPUT_MAX_SIZE, PROCESS_OUTPUT_MAX_SIZE + 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        ProcessOptions options;
        options.maxOutput = c.cap;
        const std::string n = std::to_string(c.written);
        ProcessResult r =
            sh("head -c " + n + " /dev/zero | tr '\\0' o; head -c " + n + " /dev/zero | tr '\\0' e >&2", options);
        ASSERT_EQ(r.status, ProcessStatus::Exited);
        EXPECT_EQ(r.exitCode, 0) << "the child was never blocked";
        const bool cut = c.written > c.cap;
        EXPECT_EQ(r.outTruncated, cut);
        EXPECT_EQ(r.errTruncated, cut);
        // For a cap of 1000 and 300000 bytes written, 1000 letters stay and the mark follows, so
        // the first other character stands at index 1000. The mark comes on top of the cap and is
        // not counted in it.
        const std::size_t kept = std::min(c.written, c.cap);
        EXPECT_EQ(r.out.size(), kept + (cut ? mark.size() : 0));
        EXPECT_EQ(r.err.size(), kept + (cut ? mark.size() : 0));
        EXPECT_EQ(r.out.find_first_not_of('o'), cut ? kept : std::string::npos);
        EXPECT_EQ(r.err.find_first_not_of('e'), cut ? kept : std::string::npos);
        if (cut) {
            EXPECT_EQ(r.out.substr(kept), mark);
        }
    }
}

TEST(ProcessRunnerTest, ConcurrentRunsKeepTheirOutputApart) {
    std::vector<std::thread> threads;
    // Sized before the threads start: each one writes its own element, and a vector that grew
    // meanwhile would move the elements away under them.
    std::vector<std::string> outs(8);
    for (std::size_t i = 0; i < outs.size(); ++i) {
        // The short sleep makes the eight runs overlap. `i` is captured by value, as the loop goes
        // on while the threads run.
        threads.emplace_back([&outs, i] { outs[i] = sh("echo " + std::to_string(i) + "; sleep 0.1").out; });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < outs.size(); ++i) {
        EXPECT_EQ(outs[i], std::to_string(i) + "\n");
    }
}

}  // namespace
}  // namespace base::util::process
