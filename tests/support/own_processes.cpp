/*
 * Finds processes by scanning /proc for an exact HOME entry in their environment, and reads their
 * state and command line from there too. The reaper repeats that scan, killing what it finds,
 * until a scan comes back empty. Processes can vanish between two reads, so a file that cannot be
 * read counts as a process that is gone.
 */
#include "support/own_processes.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/test_env.h"

namespace test {

namespace {

std::string nulSeparated(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) {
        return '\0';
    }
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // last ')' is the mark: "42 (a) b) S 1" gives 'S'.
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '\0';
}

std::vector<OwnProcess> processesWithHome(const std::filesystem::path& home) {
    const std::string wanted = "HOME=" + home.string();
    std::vector<OwnProcess> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == ::getpid()) {
            continue;
        }
        // environ shows the environment the program was started with; a HOME set later by setenv
        // does not appear here.
        const std::string environ = nulSeparated(it->path() / "environ");
        std::istringstream vars(environ);
        bool ours = false;
        for (std::string var; !ours && std::getline(vars, var, '\0');) {
            // The whole entry must match, so HOME=/tmp/a does not pick up a process with
            // HOME=/tmp/ab.
            ours = var == wanted;
        }
        const char state = ours ? processState(pid) : '\0';
        if (!ours || state == '\0' || state == 'Z' || state == 'X') {
            continue;
        }
        std::string command = nulSeparated(it->path() / "cmdline");
        for (char& c : command) {
            c = c == '\0' ? ' ' : c;
        }
        found.push_back({pid, command});
    }
    return found;
}

std::string describe(const std::vector<OwnProcess>& processes) {
    std::string text;
    for (const OwnProcess& p : processes) {
        text += std::to_string(p.pid) + " " + p.command + "\n";
    }
    return text;
}

std::string stuckScriptWithWorkers(const std::filesystem::path& notes) {
    return "import os, time\nworkers = []\nfor _ in range(3):\n    pid = os.fork()\n    if pid == 0:\n"
           "        while True:\n            time.sleep(0.05)\n    workers.append(pid)\n"
           "note = os.path.join('" +
           notes.string() +
           "', str(os.getpid()))\nwith open(note + '.part', 'w') as f:\n"
           "    f.write(' '.join(str(w) for w in workers))\nos.rename(note + '.part', note)\n"
           "while True:\n    time.sleep(0.05)\n";
}

OwnProcessesReaper::~OwnProcessesReaper() {
    waitFor([this] {
        // Scanning afresh on each pass also catches children started after the previous scan.
        // Zombies are left out of the scan, so an unreaped one does not hold this up.
        const std::vector<OwnProcess> left = processesWithHome(home_);
        for (const OwnProcess& p : left) {
            ::kill(p.pid, SIGKILL);
        }
        return left.empty();
    });
}

}  // namespace test
