#include "base/util/process/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/util/process/child_processes.h"
#include "base/util/process/signal_safe.h"

extern char** environ;

namespace base::util::process {

namespace {

using Clock = std::chrono::steady_clock;

// execvp's search list when PATH is unset.
constexpr const char* DEFAULT_PATH = "/bin:/usr/bin";
// After the child has ended, how long we keep reading pipes that something it left behind still holds.
constexpr std::chrono::milliseconds DRAIN_WINDOW{500};
// Longest sleep between two looks at a child we cannot block on.
constexpr std::chrono::milliseconds MAX_POLL_STEP{50};

std::string errnoText(int err) {
    return std::generic_category().message(err);
}

// The stop flag of the calling thread's ProcessStopScope.
thread_local std::shared_ptr<const std::atomic<bool>> threadStop;

bool stopSet(const std::shared_ptr<const std::atomic<bool>>& stop) {
    return stop && stop->load();
}

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
    int make() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return errno;
        }
        read.reset(fds[0]);
        write.reset(fds[1]);
        return 0;
    }
};

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

pid_t waitChild(pid_t pid, int* status, int flags) {
    for (;;) {
        pid_t w = ::waitpid(pid, status, flags);
        if (w >= 0 || errno != EINTR) {
            return w;
        }
    }
}

// Reads what is available on `fd` into `sink`, keeping at most `limit` bytes (the rest is read
// and dropped, so the child never blocks on a full pipe); closes it at end of stream or on error.
void drainOnce(Fd& fd, std::string& sink, std::size_t limit, bool& truncated) {
    char buf[65536];
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
        const auto got = static_cast<std::size_t>(n);
        const std::size_t room = sink.size() < limit ? limit - sink.size() : 0;
        sink.append(buf, std::min(got, room));
        if (got > room) {
            truncated = true;
        }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
    }
}

// Waits until the child has ended, without reaping it.
void waitEnded(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

// True once the child has ended, without reaping it: while it stays a zombie its pid cannot be
// reused, so its process group can still be signalled safely.
bool childEnded(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc == 0) {
            return info.si_pid == pid;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

std::chrono::milliseconds untilPoint(Clock::time_point now, Clock::time_point at) {
    if (at <= now) {
        return std::chrono::milliseconds{0};
    }
    return std::chrono::ceil<std::chrono::milliseconds>(at - now);
}

// The search list for the program: PATH of the child's environment, else ours, else execvp's default.
std::string searchPathOf(const ProcessOptions& options) {
    if (options.env) {
        auto it = options.env->find("PATH");
        return it != options.env->end() ? it->second : std::string(DEFAULT_PATH);
    }
    const char* p = ::getenv("PATH");
    return p != nullptr ? std::string(p) : std::string(DEFAULT_PATH);
}

// Why the program cannot be started in the asked working directory; none when it can.
std::optional<std::string> workingDirectoryError(const std::string& command, const ProcessOptions& options) {
    if (!options.workingDirectory) {
        return std::nullopt;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(*options.workingDirectory, ec)) {
        return std::nullopt;
    }
    return "Cannot run program '" + command + "': working directory '" + options.workingDirectory->string() +
           "' does not exist";
}

// The null-terminated argument vector: the command as given, then its arguments.
std::vector<char*> argvOf(const std::string& command, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(command.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// The variables that bind git to one repository (`git rev-parse --local-env-vars`). Set by a git hook or a
// CI step around us, they would point every git command we start at that repository instead of the one it
// runs in, and reach the build tool's git the same way.
constexpr std::array<std::string_view, 16> GIT_REPOSITORY_VARIABLES{
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_CONFIG",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY",
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_REPLACE_REF_BASE",
    "GIT_PREFIX",
    "GIT_INTERNAL_SUPER_PREFIX",
    "GIT_SHALLOW_FILE",
    "GIT_COMMON_DIR",
};

// The child's environment as "key=value" strings: the given one, or the inherited one when none is given.
class ChildEnv {
  public:
    explicit ChildEnv(const ProcessOptions& options) {
        const ProcessEnv env = options.env ? *options.env : inheritedEnvironment();
        store_.reserve(env.size());
        for (const auto& [k, v] : env) {
            store_.push_back(k + "=" + v);
        }
        for (auto& e : store_) {
            envp_.push_back(e.data());
        }
        envp_.push_back(nullptr);
    }
    ChildEnv(const ChildEnv&) = delete;
    ChildEnv& operator=(const ChildEnv&) = delete;

    char** get() { return envp_.data(); }

  private:
    std::vector<std::string> store_;
    std::vector<char*> envp_;
};

// What the child does between vfork and exec, on memory it shares with the parent thread (which waits
// meanwhile): async-signal-safe calls only, nothing allocated.
struct ChildPlan {
    const char* exe;
    char* const* argv;
    char* const* envp;
    // The write ends of the output pipes; -1: /dev/null.
    int outFd;
    int errFd;
    // nullptr: the caller's current directory.
    const char* workingDirectory;
    pid_t parent;
    // The guard's socket (ChildProcesses); -1 without one.
    int guard;
    // Write end of the pipe that carries the errno of a failed start (close-on-exec, above 2).
    int report;
};

// A new descriptor above the standard ones for `fd` (or /dev/null for -1), so that no dup2 onto 0 to 2
// overwrites another one still needed; -1 with errno on failure.
int copyAboveStandard(int fd, int nullFlags) {
    int opened = -1;
    if (fd < 0) {
        opened = ::open("/dev/null", nullFlags);
        if (opened < 0) {
            return -1;
        }
        fd = opened;
    }
    const int moved = ::fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
    const int err = errno;
    if (opened >= 0) {
        ::close(opened);
    }
    errno = err;
    return moved;
}

// Standard input from /dev/null, output into the pipes (or /dev/null); no other descriptor but the report
// pipe, which exec closes. 0 or an errno.
int setUpChildFiles(const ChildPlan& plan) {
    const int in = copyAboveStandard(-1, O_RDONLY);
    const int out = in < 0 ? -1 : copyAboveStandard(plan.outFd, O_WRONLY);
    const int err = out < 0 ? -1 : copyAboveStandard(plan.errFd, O_WRONLY);
    if (err < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
        return errno;
    }
    // Descriptors opened elsewhere without close-on-exec (sockets, database files) stay with us.
    const unsigned report = static_cast<unsigned>(plan.report);
    signal_safe::closeRange(STDERR_FILENO + 1, report - 1);
    signal_safe::closeRange(report + 1, ~0U);
    return 0;
}

// The child: a new session (no controlling terminal to prompt on, and one process group to end), the
// default action for every signal (the server ignores SIGPIPE and handles the stop signals), a death
// that follows ours, then the program.
[[noreturn]] void startChild(const ChildPlan& plan) noexcept {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::sigaction(signal, &byDefault, nullptr);
        }
    }
    int err = ::setsid() < 0 ? errno : 0;
    // Sent when the thread that started the child ends: that thread waits in run() until the child has
    // been reaped, so this comes only when we die. A death before this call shows as another parent.
    if (err == 0 && ::prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0) != 0) {
        err = errno;
    }
    if (err == 0 && ::getppid() != plan.parent) {
        err = ECHILD;
    }
    if (err == 0 && plan.guard >= 0) {
        // Before the program runs: the guard ends this group should we die from now on.
        const std::int32_t self = ::getpid();
        while (::send(plan.guard, &self, sizeof self, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }
    if (err == 0) {
        err = setUpChildFiles(plan);
    }
    if (err == 0 && plan.workingDirectory != nullptr && ::chdir(plan.workingDirectory) != 0) {
        err = errno;
    }
    if (err == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(plan.exe, plan.argv, plan.envp);
        err = errno;
    }
    signal_safe::failStart(plan.report, err);
}

// Watches a started child to its end: reads its output, enforces the time-out on its process group
// and reaps it.
class ChildWatch {
  public:
    ChildWatch(pid_t pid, const ProcessOptions& options, Fd& outFd, Fd& errFd, ProcessResult& result)
        : pid_(pid), options_(options), outFd_(outFd), errFd_(errFd), result_(result), stop_(threadStop) {
        const auto start = Clock::now();
        hasDeadline_ = options.timeout.has_value();
        deadline_ = hasDeadline_ ? start + *options.timeout : start;
    }

    // Runs until the child is reaped and its output read (or its group killed on time-out).
    void run() {
        for (;;) {
            const auto now = Clock::now();
            if (enforceDeadline(now)) {
                return;
            }
            reapIfEnded(now);
            const bool pipesOpen = outFd_.open() || errFd_.open();
            if (reaped_ && (termSent_ ? signal_safe::groupGone(pid_) : (!pipesOpen || now >= drainUntil_))) {
                return;
            }
            // Nothing to enforce and nothing to read: the child's end is the only event left.
            if (!pipesOpen && !reaped_ && !hasDeadline_ && !stop_) {
                waitForEnd();
                return;
            }
            const std::chrono::milliseconds wait = nextWait(now);
            if (pipesOpen) {
                readOutput(wait);
            } else {
                // Output is closed but the child still runs under a time-out: look at it again shortly.
                std::this_thread::sleep_for(std::min(wait, step_));
                step_ = std::min(step_ * 2, MAX_POLL_STEP);
            }
        }
    }

    bool timedOut() const { return termSent_ && !stopped_; }
    bool stopped() const { return stopped_; }
    int waitStatus() const { return wstatus_; }

  private:
    // SIGTERM to the group at the deadline or once the stop flag is set, SIGKILL once the grace has passed.
    // True when the group has been killed and the child reaped.
    bool enforceDeadline(Clock::time_point now) {
        // A child that ended before its deadline is not timed out while its pipes drain.
        if (!termSent_ && !reaped_) {
            const bool late = hasDeadline_ && now >= deadline_;
            stopped_ = !late && stopSet(stop_);
            if (late || stopped_) {
                ::kill(-pid_, SIGTERM);
                termSent_ = true;
                killAt_ = now + options_.killGrace;
            }
        }
        if (!termSent_ || now < killAt_) {
            return false;
        }
        ::kill(-pid_, SIGKILL);
        if (!reaped_) {
            reap();
        }
        return true;
    }

    // Waits for the child's end and reaps it. Its group is forgotten first: until the child is reaped its
    // id cannot name another group.
    void reap() {
        waitEnded(pid_);
        ChildProcesses::ended(pid_);
        waitChild(pid_, &wstatus_, 0);
        reaped_ = true;
    }

    // Reaps the child when it has ended; after a normal end its pipes are drained a little longer.
    void reapIfEnded(Clock::time_point now) {
        // With endGroupOnExit the child is reaped only after its group was killed: once reaped, its
        // group id could name someone else's group.
        bool mayReap = !options_.endGroupOnExit;
        if (!reaped_ && options_.endGroupOnExit && childEnded(pid_)) {
            if (!termSent_) {
                // What the program left running in its group goes with it.
                ::kill(-pid_, SIGKILL);
            }
            mayReap = true;
        }
        // After a time-out's SIGTERM the child stays unreaped, and its group recorded, while a process of the
        // group runs on through the grace: reaped, the group would be forgotten, and a stop or our death would
        // leave that process running.
        if (!reaped_ && mayReap && childEnded(pid_) && (!termSent_ || ChildProcesses::groupEnded(pid_))) {
            reap();
            if (!termSent_) {
                draining_ = true;
                drainUntil_ = now + DRAIN_WINDOW;
            }
        }
    }

    // Blocks until the child ends (ending its group first with endGroupOnExit) and reaps it.
    void waitForEnd() {
        if (options_.endGroupOnExit) {
            waitEnded(pid_);
            ::kill(-pid_, SIGKILL);
        }
        reap();
    }

    // How long to wait for output before the next look: never past the next deadline.
    std::chrono::milliseconds nextWait(Clock::time_point now) const {
        std::chrono::milliseconds wait = MAX_POLL_STEP;
        if (termSent_) {
            wait = std::min(wait, untilPoint(now, killAt_));
        } else if (hasDeadline_ && !reaped_) {
            wait = std::min(wait, untilPoint(now, deadline_));
        }
        if (draining_) {
            wait = std::min(wait, untilPoint(now, drainUntil_));
        }
        return wait;
    }

    // Waits up to `wait` for output on the open pipes and reads what came.
    void readOutput(std::chrono::milliseconds wait) {
        pollfd fds[2];
        nfds_t n = 0;
        if (outFd_.open()) {
            fds[n++] = {outFd_.get(), POLLIN, 0};
        }
        if (errFd_.open()) {
            fds[n++] = {errFd_.get(), POLLIN, 0};
        }
        int ready = ::poll(fds, n, static_cast<int>(wait.count()));
        if (ready <= 0) {
            return;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == outFd_.get()) {
                drainOnce(outFd_, result_.out, options_.maxOutput, result_.outTruncated);
            } else {
                drainOnce(errFd_, result_.err, options_.maxOutput, result_.errTruncated);
            }
        }
    }

    pid_t pid_;
    const ProcessOptions& options_;
    Fd& outFd_;
    Fd& errFd_;
    ProcessResult& result_;
    std::shared_ptr<const std::atomic<bool>> stop_;
    bool stopped_ = false;
    bool hasDeadline_ = false;
    Clock::time_point deadline_{};
    bool reaped_ = false;
    int wstatus_ = 0;
    bool termSent_ = false;
    Clock::time_point killAt_{};
    bool draining_ = false;
    Clock::time_point drainUntil_{};
    std::chrono::milliseconds step_{1};
};

// Marks truncated output and records how the child ended.
void finishResult(ProcessResult& result, const ProcessOptions& options, const ChildWatch& watch) {
    if (result.outTruncated) {
        result.out += OUTPUT_TRUNCATED_MARK;
    }
    if (result.errTruncated) {
        result.err += OUTPUT_TRUNCATED_MARK;
    }
    const int wstatus = watch.waitStatus();
    if (watch.stopped()) {
        result.status = ProcessStatus::Stopped;
        result.error = "Stopped before its end";
    } else if (watch.timedOut()) {
        result.status = ProcessStatus::TimedOut;
        result.error = "Wait timeout after " + std::to_string(options.timeout->count()) + " ms";
    } else if (WIFEXITED(wstatus)) {
        result.status = ProcessStatus::Exited;
        result.exitCode = WEXITSTATUS(wstatus);
    } else {
        result.status = ProcessStatus::Signaled;
        result.termSignal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    }
}

}  // namespace

std::optional<std::string> ProcessRunner::findExecutable(const std::string& command, const std::string& pathVar) {
    if (command.empty()) {
        return std::nullopt;
    }
    if (command.find('/') != std::string::npos) {
        return command;
    }
    std::string_view rest = pathVar;
    for (;;) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        if (dir.empty()) {
            dir = ".";  // an empty entry means the current directory
        }
        std::string candidate(dir);
        candidate.push_back('/');
        candidate.append(command);
        if (isExecutableFile(candidate)) {
            // The child may change directory before exec, so a relative hit must be made absolute.
            if (candidate.front() != '/') {
                std::error_code ec;
                auto abs = std::filesystem::absolute(candidate, ec);
                if (!ec) {
                    candidate = abs.string();
                }
            }
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(colon + 1);
    }
}

ProcessEnv inheritedEnvironment() {
    ProcessEnv env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            continue;
        }
        const std::string_view name = entry.substr(0, eq);
        if (std::find(GIT_REPOSITORY_VARIABLES.begin(), GIT_REPOSITORY_VARIABLES.end(), name) ==
            GIT_REPOSITORY_VARIABLES.end()) {
            env.emplace(name, entry.substr(eq + 1));
        }
    }
    return env;
}

ProcessStopScope::ProcessStopScope(std::shared_ptr<const std::atomic<bool>> stop) : previous_(std::move(threadStop)) {
    threadStop = std::move(stop);
}

ProcessStopScope::~ProcessStopScope() {
    threadStop = std::move(previous_);
}

ProcessResult ProcessRunner::run(const std::string& command, const std::vector<std::string>& args,
                                 const ProcessOptions& options) {
    ProcessResult result;
    if (stopSet(threadStop)) {
        result.status = ProcessStatus::Stopped;
        result.error = "Stopped before its start";
        return result;
    }
    std::optional<std::string> exe = findExecutable(command, searchPathOf(options));
    if (!exe) {
        result.error = "Cannot run program '" + command + "': No such file or directory";
        return result;
    }
    if (auto error = workingDirectoryError(command, options)) {
        result.error = std::move(*error);
        return result;
    }
    std::vector<char*> argv = argvOf(command, args);
    ChildEnv env(options);

    Pipe outPipe;
    Pipe errPipe;
    if (options.captureOutput) {
        int err = outPipe.make();
        if (err == 0) {
            err = errPipe.make();
        }
        if (err != 0) {
            result.error = "Cannot run program '" + command + "': " + errnoText(err);
            return result;
        }
    }
    Pipe report;
    if (int err = report.make(); err != 0) {
        result.error = "Cannot run program '" + command + "': " + errnoText(err);
        return result;
    }
    // The child maps 0 to 2 onto its own files: the report pipe must not be among them.
    report.write.reset(signal_safe::moveAboveStandard(report.write.release()));
    if (!report.write.open()) {
        result.error = "Cannot run program '" + command + "': " + errnoText(errno);
        return result;
    }
    ChildPlan plan{exe->c_str(),
                   argv.data(),
                   env.get(),
                   options.captureOutput ? outPipe.write.get() : -1,
                   options.captureOutput ? errPipe.write.get() : -1,
                   options.workingDirectory ? options.workingDirectory->c_str() : nullptr,
                   ::getpid(),
                   -1,
                   report.write.get()};
    int startErr = 0;
    const pid_t pid = ChildProcesses::start([&plan, &startErr](int guard) {
        plan.guard = guard;
        const pid_t started = signal_safe::vforkBlocked(startChild, plan);
        startErr = started < 0 ? errno : 0;
        return started;
    });
    outPipe.write.reset();
    errPipe.write.reset();
    report.write.reset();
    if (pid > 0) {
        startErr = signal_safe::startReport(report.read.get());
        if (startErr != 0) {
            ChildProcesses::ended(pid);
            int status = 0;
            waitChild(pid, &status, 0);
        }
    }
    if (pid < 0 || startErr != 0) {
        result.error = "Cannot run program '" + command + "': " + errnoText(startErr);
        return result;
    }
    result.pid = pid;

    ChildWatch watch(pid, options, outPipe.read, errPipe.read, result);
    watch.run();
    if (ChildProcesses::stopping()) {
        // The process is ending its programs on a stop signal: nothing may go on with what this one did.
        ChildProcesses::waitForExit();
    }
    finishResult(result, options, watch);
    return result;
}

}  // namespace base::util::process
