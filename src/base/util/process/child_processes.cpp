#include "base/util/process/child_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/util/process/signal_safe.h"

extern char** environ;

namespace base::util::process {

namespace {

// Groups one guard keeps; a child past them is still ended by the stop signals, not after a kill -9.
constexpr std::size_t GUARD_CAPACITY = 4096;
constexpr long GONE_POLL_NS = 10L * 1000 * 1000;

// Names the guard's end of the socket in the environment of the program started as the guard; the guard
// clears it.
constexpr char GUARD_SOCKET_VARIABLE[] = "KESTREL_GUARD_SOCKET";

struct State {
    std::mutex mutex;
    std::set<pid_t> groups;
    // Our end of the guard's socket, and the guard; -1 while there is none.
    int guardFd = -1;
    pid_t guardPid = -1;
};

// Never destroyed: a stop may end the programs while the process exits by its status.
State& state() {
    static State* const s = new State;
    return *s;
}

std::atomic<bool>& stoppingFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

bool isDigits(const char* text) {
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

// True when the process named `pid` (its /proc entry) is a member of the group and not a zombie.
bool runningMember(const char* pid, pid_t pgid) {
    char path[64] = "/proc/";
    std::size_t at = std::strlen(path);
    for (const char* c = pid; *c != '\0' && at + 6 < sizeof path; ++c) {
        path[at++] = *c;
    }
    std::memcpy(path + at, "/stat", 6);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char stat[512];
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (n <= 0) {
        return false;
    }
    stat[n] = '\0';
    // "pid (comm) state ppid pgrp ...": comm may hold anything, so the fields start after the last ')'.
    const char* fields = std::strrchr(stat, ')');
    if (fields == nullptr || fields[1] != ' ' || fields[2] == '\0') {
        return false;
    }
    const char state = fields[2];
    const char* c = fields + 3;
    while (*c == ' ') {
        ++c;
    }
    while (*c >= '0' && *c <= '9') {
        ++c;
    }
    while (*c == ' ') {
        ++c;
    }
    long group = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        group = group * 10 + (*c - '0');
    }
    return group == pgid && state != 'Z' && state != 'X';
}

// True when the group has a member that is not a zombie: a member whose parent died waits for its reaper,
// which may be slow to come, but runs no more. Async-signal-safe, as endGroups.
bool groupStillRunning(pid_t pgid) {
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        // Without /proc, a group that kill still finds counts.
        return true;
    }
    alignas(dirent64) char entries[8192];
    bool running = false;
    for (;;) {
        const ssize_t n = ::getdents64(dir, entries, sizeof entries);
        if (n <= 0) {
            running = running || n < 0;
            break;
        }
        for (ssize_t at = 0; at < n && !running;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            running = isDigits(entry->d_name) && runningMember(entry->d_name, pgid);
        }
        if (running) {
            break;
        }
    }
    ::close(dir);
    return running;
}

// Ended: gone, or zombies only.
bool groupEnded(pid_t pgid) {
    return signal_safe::groupGone(pgid) || !groupStillRunning(pgid);
}

long long monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// SIGTERM to each group, SIGKILL to those still running after the grace. System calls only: the guard runs
// it before any start-up of the program's own has run.
void endGroups(pid_t* groups, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        ::kill(-groups[i], SIGTERM);
    }
    const long long deadline =
        monotonicNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(ChildProcesses::STOP_GRACE).count();
    while (count > 0 && monotonicNs() < deadline) {
        std::size_t alive = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!groupEnded(groups[i])) {
                groups[alive++] = groups[i];
            }
        }
        count = alive;
        if (count > 0) {
            const timespec step{0, GONE_POLL_NS};
            ::nanosleep(&step, nullptr);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        ::kill(-groups[i], SIGKILL);
    }
}

// The guard's table: static, so that the guard allocates nothing.
pid_t guardGroups[GUARD_CAPACITY];

// The guard: learns of each group as it starts (its pid) and as it ends (minus its pid), and once every
// end of the socket on our side is closed (this process is gone), ends the groups still listed.
[[noreturn]] void guardMain(int sock) noexcept {
    // A session of its own: a signal to our process group does not end it before it has done its work.
    ::setsid();
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(signal, &ignore, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_NAME, "kestrel-guard", 0, 0, 0);
    // Nothing of ours stays open in it: not the terminal or a pipe a caller reads to its end, nor a lock
    // or a listening socket that our death must free.
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        for (int fd = 0; fd < 3; ++fd) {
            ::dup2(devNull, fd);
        }
    }
    signal_safe::closeRange(STDERR_FILENO + 1, static_cast<unsigned>(sock) - 1);
    signal_safe::closeRange(static_cast<unsigned>(sock) + 1, ~0U);

    std::size_t count = 0;
    for (;;) {
        std::int32_t message = 0;
        const ssize_t n = ::recv(sock, &message, sizeof message, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (n != sizeof message || message == 0) {
            continue;
        }
        if (message > 0) {
            if (count < GUARD_CAPACITY) {
                guardGroups[count++] = message;
            }
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (guardGroups[i] == -message) {
                guardGroups[i] = guardGroups[--count];
                break;
            }
        }
    }
    endGroups(guardGroups, count);
    ::_exit(0);
}

// What the child between vfork and exec needs to become the guard.
struct GuardStart {
    int sock;
    // Write end of the pipe that carries the errno of a failed start (close-on-exec).
    int report;
    char* const* argv;
    char* const* envp;
};

void dropGuard(State& s) {
    ::close(s.guardFd);
    s.guardFd = -1;
    if (s.guardPid > 0) {
        ::waitpid(s.guardPid, nullptr, WNOHANG);
    }
    s.guardPid = -1;
}

// Tells the guard of a start (pid) or an end (minus the pid). A guard that is gone is dropped; the next
// start makes another.
void tell(State& s, std::int32_t message) {
    if (s.guardFd < 0) {
        return;
    }
    for (;;) {
        if (::send(s.guardFd, &message, sizeof message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof message)) {
            return;
        }
        if (errno == EPIPE || errno == ECONNRESET) {
            dropGuard(s);
            return;
        }
        if (errno != EINTR) {
            // A guard that is alive but could not be told (no memory) goes without ending anything: closing
            // our end alone would tell it that we died. The next start makes another, told of every group.
            if (s.guardPid > 0) {
                ::kill(s.guardPid, SIGKILL);
                ::waitpid(s.guardPid, nullptr, 0);
                s.guardPid = -1;
            }
            dropGuard(s);
            return;
        }
    }
}

// True once the guard's end of the socket is closed: the guard is gone, and a child would tell nobody.
bool guardHungUp(const State& s) {
    pollfd watch{s.guardFd, 0, 0};
    return ::poll(&watch, 1, 0) == 1 && (watch.revents & (POLLHUP | POLLERR)) != 0;
}

// Between vfork and exec: the guard's end of the socket stays open across the exec.
[[noreturn]] void execGuard(const GuardStart& start) noexcept {
    int err = ::fcntl(start.sock, F_SETFD, 0) == 0 ? 0 : errno;
    if (err == 0) {
        ::execve("/proc/self/exe", start.argv, start.envp);
        err = errno;
    }
    signal_safe::failStart(start.report, err);
}

// The guard is this program run afresh in guard mode (becomeGuardIfStartedAsOne): a forked copy would keep
// every page this process held at that moment, however much of it this process frees later.
void startGuard(State& s) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        return;
    }
    // Above the standard descriptors: the guard maps those to /dev/null.
    const int ours = signal_safe::moveAboveStandard(fds[0]);
    const int theirs = signal_safe::moveAboveStandard(fds[1]);
    int report[2] = {-1, -1};
    if (ours < 0 || theirs < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        ::close(ours);
        ::close(theirs);
        return;
    }
    // Our environment (the loader's and the sanitizers' settings hold for the guard too) naming the socket.
    const std::string prefix = std::string(GUARD_SOCKET_VARIABLE) + "=";
    std::string named = prefix + std::to_string(theirs);
    std::vector<char*> envp;
    for (char** var = environ; *var != nullptr; ++var) {
        if (!std::string_view(*var).starts_with(prefix)) {
            envp.push_back(*var);
        }
    }
    envp.push_back(named.data());
    envp.push_back(nullptr);
    char name[] = "kestrel-guard";
    char* argv[] = {name, nullptr};
    const pid_t pid = signal_safe::vforkBlocked(execGuard, GuardStart{theirs, report[1], argv, envp.data()});
    const int err = pid < 0 ? errno : 0;
    ::close(report[1]);
    ::close(theirs);
    const int startErr = pid < 0 ? err : signal_safe::startReport(report[0]);
    ::close(report[0]);
    if (startErr != 0) {
        if (pid > 0) {
            ::waitpid(pid, nullptr, 0);
        }
        ::close(ours);
        return;
    }
    s.guardFd = ours;
    s.guardPid = pid;
    for (pid_t group : s.groups) {
        tell(s, group);
    }
}

// A program started as the guard becomes it here, before any start-up of its own has run (101 is the
// earliest a program may ask for): it takes up no more than a fresh image and does nothing else. Every
// program that can start a guard links this, tests included; none parses its arguments in guard mode.
__attribute__((constructor(101))) void becomeGuardIfStartedAsOne() {
    const char* named = ::getenv(GUARD_SOCKET_VARIABLE);
    if (named == nullptr) {
        return;
    }
    int sock = -1;
    const char* end = named + std::strlen(named);
    const auto [at, ec] = std::from_chars(named, end, sock);
    const bool parsed = ec == std::errc() && at == end;
    ::unsetenv(GUARD_SOCKET_VARIABLE);
    int type = 0;
    socklen_t size = sizeof type;
    if (parsed && sock > STDERR_FILENO && ::getsockopt(sock, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
        type == SOCK_SEQPACKET) {
        guardMain(sock);
    }
}

}  // namespace

pid_t ChildProcesses::start(const std::function<pid_t(int guard)>& spawn) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (stoppingFlag().load()) {
        lock.unlock();
        waitForExit();
    }
    if (s.guardFd >= 0 && guardHungUp(s)) {
        dropGuard(s);
    }
    if (s.guardFd < 0) {
        startGuard(s);
    }
    const pid_t pid = spawn(s.guardFd);
    if (pid > 0) {
        s.groups.insert(pid);
    }
    return pid;
}

bool ChildProcesses::groupEnded(pid_t pgid) {
    return ::base::util::process::groupEnded(pgid);
}

void ChildProcesses::ended(pid_t pgid) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.groups.erase(pgid);
    tell(s, -pgid);
}

bool ChildProcesses::stopping() {
    return stoppingFlag().load();
}

std::size_t ChildProcesses::endAll() {
    std::vector<pid_t> groups;
    {
        State& s = state();
        const std::lock_guard<std::mutex> lock(s.mutex);
        stoppingFlag().store(true);
        groups.assign(s.groups.begin(), s.groups.end());
    }
    const std::vector<pid_t> all = groups;
    endGroups(groups.data(), groups.size());
    // Done with: the guard must not signal these ids once their zombies are reaped and the ids free again.
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    for (pid_t group : all) {
        s.groups.erase(group);
        tell(s, -group);
    }
    return all.size();
}

void ChildProcesses::waitForExit() {
    for (;;) {
        ::pause();
    }
}

}  // namespace base::util::process
