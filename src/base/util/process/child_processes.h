#pragma once
// The programs this process has started and not yet reaped, each by its process group (every child leads
// a session of its own), so that none of them outlives the process:
// - on a stop signal, endAll ends their groups before the process exits (StopSignals);
// - however the process dies (kill -9 included), a guard process started at the first start (and again at
//   the next start once it is gone) ends the groups it was told of once the process is gone. The guard is
//   this program run afresh, so it holds none of the process's memory. Each child tells the guard itself,
//   before it runs its program, so a child started just before the death is covered too.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace base::util::process {

class ChildProcesses {
  public:
    // How long endAll and the guard wait for the groups to end on SIGTERM before they send SIGKILL.
    static constexpr std::chrono::milliseconds STOP_GRACE{2000};

    // Runs `spawn`, which starts one child (handing it `guard`, the socket the child sends its pid to, or
    // -1 without a guard) and returns its pid (-1 when it did not start), and records the child. Starts and
    // endAll are kept apart: once endAll has begun nothing starts, and the calling thread waits for the
    // process's end instead.
    static pid_t start(const std::function<pid_t(int guard)>& spawn);
    // Forgets a child that has ended, before it is reaped: until then its id cannot name another group.
    static void ended(pid_t pgid);

    // True when no process of the group runs: none is left, or only zombies.
    static bool groupEnded(pid_t pgid);

    // True once endAll has begun.
    static bool stopping();
    // For a process about to exit: SIGTERM to every recorded group, SIGKILL to what is left of them after
    // STOP_GRACE. No program starts afterwards. Returns how many groups there were.
    static std::size_t endAll();
    // Blocks the calling thread for good: the process is ending (see stopping).
    [[noreturn]] static void waitForExit();
};

}  // namespace base::util::process
