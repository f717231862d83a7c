#pragma once
// How the programs stop on SIGINT (Ctrl-C), SIGTERM (a service manager, CI) and SIGHUP (the terminal
// went away): the programs they started are ended with their whole process groups
// (ChildProcesses::endAll), then an optional last step runs, then the process ends by the signal's
// default action, as it would have without this handling.
//
// SIGINT and SIGTERM are handled whatever the process inherited: a shell that starts a program in the
// background passes an ignored SIGINT on. SIGHUP is left ignored when it was inherited ignored (nohup).
namespace base::util::process {

class StopSignals {
  public:
    using LastStep = void (*)();

    // Installs the handling; `lastStep` (may be null) runs after the programs have been ended, on a thread of
    // its own while the others go on. Safe to call again: the latest `lastStep` is the one that runs.
    static void install(LastStep lastStep = nullptr);
};

}  // namespace base::util::process
