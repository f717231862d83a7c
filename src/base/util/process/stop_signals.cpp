#include "base/util/process/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/util/process/child_processes.h"

namespace base::util::process {

namespace {

std::atomic<StopSignals::LastStep>& lastStep() {
    static std::atomic<StopSignals::LastStep> step{nullptr};
    return step;
}

// The handler only writes the signal into this pipe; the stopping thread reads it. Ending the programs
// takes waits and locks, which a handler may not.
int& wakeFd() {
    static int fd = -1;
    return fd;
}

// Set by the handler: a stop signal has come, though the stopping thread may not have begun.
std::atomic<bool>& signalled() {
    static std::atomic<bool> flag{false};
    return flag;
}

// Orders a stop's last step and its end against the steps that put results in place and the end of the
// process by its status. Never destroyed: the stopping thread may use it while the process exits.
struct Gate {
    std::mutex mutex;
    // The process ends by its status: a stop signal changes nothing.
    bool exiting = false;
};

Gate& gate() {
    static Gate* const g = new Gate;
    return *g;
}

void onSignal(int signal) {
    const int saved = errno;
    signalled().store(true);
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Non-blocking: a second signal while the pipe is full is the same request.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd(), &byte, 1);
    errno = saved;
}

// The signal's action, the signal unblocked in this thread.
void setAction(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

[[noreturn]] void stopOn(int signal) {
    ChildProcesses::endAll();
    // Held to the end: a step putting a result in place finishes first, and none starts after.
    gate().mutex.lock();
    if (gate().exiting) {
        ChildProcesses::waitForExit();
    }
    if (const StopSignals::LastStep step = lastStep().load()) {
        step();
    }
    setAction(signal, SIG_DFL, 0);
    ::raise(signal);
    ::_exit(128 + signal);
}

void waitForSignal(int readFd) {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(readFd, &byte, 1);
        if (n == 1) {
            stopOn(byte);
        }
        if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

// The stopping thread and the pipe; false when either cannot be made (the signals then keep their
// default action).
bool startStopper() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    try {
        std::thread(waitForSignal, fds[0]).detach();
    } catch (const std::system_error&) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    wakeFd() = fds[1];
    return true;
}

void handle(int signal) {
    setAction(signal, onSignal, SA_RESTART);
}

}  // namespace

void StopSignals::unlessStopped(const std::function<void()>& step) {
    std::unique_lock<std::mutex> lock(gate().mutex);
    if (signalled().load()) {
        lock.unlock();
        ChildProcesses::waitForExit();
    }
    step();
}

void StopSignals::beforeExit() {
    std::unique_lock<std::mutex> lock(gate().mutex);
    if (signalled().load()) {
        lock.unlock();
        ChildProcesses::waitForExit();
    }
    gate().exiting = true;
}

void StopSignals::install(LastStep step, std::span<const int> alsoStopping) {
    lastStep().store(step);
    static std::once_flag once;
    std::call_once(once, [alsoStopping] {
        const auto inheritedIgnored = [](int signal) {
            struct sigaction action {};
            ::sigaction(signal, nullptr, &action);
            return action.sa_handler == SIG_IGN;
        };
        const bool keepHangUpIgnored = inheritedIgnored(SIGHUP);
        std::vector<int> more;
        for (const int signal : alsoStopping) {
            if (!inheritedIgnored(signal)) {
                more.push_back(signal);
            }
        }
        if (!startStopper()) {
            return;
        }
        handle(SIGINT);
        handle(SIGTERM);
        if (!keepHangUpIgnored) {
            handle(SIGHUP);
        }
        for (const int signal : more) {
            handle(signal);
        }
    });
}

}  // namespace base::util::process
