#pragma once
// The processes a test left running, found by the HOME it gave the program under test: everything the
// server or the checker starts inherits that HOME. Zombies do not count: they run no more, whoever reaps
// them.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct OwnProcess {
    pid_t pid = 0;
    std::string command;  // its command line, blanks between the arguments
};

// The state letter of /proc/<pid>/stat ('Z' for a zombie); '\0' when the process is gone.
char processState(pid_t pid);

// The running processes whose environment holds HOME=`home`.
std::vector<OwnProcess> processesWithHome(const std::filesystem::path& home);
// One line per process, for failure messages.
std::string describe(const std::vector<OwnProcess>& processes);

// A python3 script that stands in for a helper script which never ends: it starts three workers that run
// until they are killed, notes their ids in a file named after its own id in `notes` (written whole), and
// runs until it is killed.
std::string stuckScriptWithWorkers(const std::filesystem::path& notes);

// Kills whatever still runs with the HOME when it goes, so that no test leaves a process behind, passed
// or failed.
class OwnProcessesReaper {
  public:
    explicit OwnProcessesReaper(std::filesystem::path home) : home_(std::move(home)) {}
    ~OwnProcessesReaper();
    OwnProcessesReaper(const OwnProcessesReaper&) = delete;
    OwnProcessesReaper& operator=(const OwnProcessesReaper&) = delete;

  private:
    std::filesystem::path home_;
};

}  // namespace test
