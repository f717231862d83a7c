#pragma once
// How the programs stop on SIGINT (Ctrl-C), SIGTERM (a service manager, CI) and SIGHUP (the terminal
// went away): the programs they started are ended with their whole process groups
// (ChildProcesses::endAll), then an optional last step runs, then the process ends by the signal's
// default action, as it would have without this handling.
//
// SIGINT and SIGTERM are handled whatever the process inherited: a shell that starts a program in the
// background passes an ignored SIGINT on. SIGHUP is left ignored when it was inherited ignored (nohup).
//
// A process ends either by a stop signal or by its own status, never by a mix of both: once a stop signal
// has come, no result is put in place (unlessStopped) and the process does not end by its status
// (beforeExit); once it has begun to end by its status, a stop signal changes nothing.
#include <functional>
#include <span>

namespace base::util::process {

class StopSignals {
  public:
    using LastStep = void (*)();

    // Installs the handling; `lastStep` (may be null) runs after the programs have been ended, on a thread of
    // its own while the others go on. Safe to call again: the latest `lastStep` is the one that runs.
    // `alsoStopping` are further signals handled the same way, each unless it was inherited ignored (as
    // SIGHUP); the first call's are the ones handled.
    static void install(LastStep lastStep = nullptr, std::span<const int> alsoStopping = {});

    // Runs `step`, which puts a result in place, unless a stop signal has come; then the calling thread waits
    // for the process's end instead. A stop signal that comes meanwhile has its last step wait until `step`
    // is done. `step` must not start a program nor call unlessStopped or beforeExit.
    static void unlessStopped(const std::function<void()>& step);
    // For the thread about to end the process by its status (returning from main, exit): once a stop signal
    // has come, it waits for the stop to end the process by that signal; otherwise a stop signal from now on
    // changes nothing.
    static void beforeExit();
};

}  // namespace base::util::process
