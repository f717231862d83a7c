#pragma once
// Runs the built kestrel-check as a child process with a HOME of its own, on copies of the fixture
// product.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_env.h"

extern char** environ;

namespace test::cli {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline fs::path installedProgram() {
    return fs::path(KESTREL_BIN_DIR) / "kestrel-check";
}

// Which of a child's standard output and error are a pipe whose reader has gone, as `| head -1` leaves
// them once it has its line.
enum class ClosedOutput { NONE, STDOUT, STDOUT_AND_STDERR };

// A started child whose standard output and error go to files of its own (or to a closed pipe).
class StartedProgram {
  public:
    // Starts `program` with args; HOME is `home`, `extraEnv` ("NAME=value") is added, the rest of the
    // environment is the test's.
    StartedProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& home,
                   const std::vector<std::string>& extraEnv = {}, ClosedOutput closed = ClosedOutput::NONE) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("HOME=", 0) != 0) {
                env.emplace_back(*e);
            }
        }
        env.push_back("HOME=" + home.string());
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        std::vector<std::string> argStore{program.string()};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        int pipeFds[2] = {-1, -1};
        if (closed != ClosedOutput::NONE && ::pipe2(pipeFds, O_CLOEXEC) == 0) {
            ::close(pipeFds[0]);
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
            if (closed == ClosedOutput::STDOUT_AND_STDERR) {
                posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
            }
        }
        if (closed == ClosedOutput::NONE) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        }
        if (closed != ClosedOutput::STDOUT_AND_STDERR) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        }
        // As a shell starts it: SIGPIPE has its default action, whatever the test runner set.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &pipeSignal);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        const int rc = posix_spawn(&pid_, argStore[0].c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (pipeFds[1] >= 0) {
            ::close(pipeFds[1]);
        }
        if (rc != 0) {
            pid_ = -1;
            startError_ = "cannot start " + argStore[0];
        }
    }
    ~StartedProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Standard error so far, readable while the program runs.
    std::string errText() const { return readFile(errFile()); }
    // Waits for the end; the exit code, or 128 + the signal that ended it.
    RunResult wait() {
        RunResult result;
        if (pid_ <= 0) {
            result.err = startError_;
            return result;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = readFile(outFile());
        result.err = readFile(errFile());
        return result;
    }

  private:
    std::string outFile() const { return (capture_.path() / "out").string(); }
    std::string errFile() const { return (capture_.path() / "err").string(); }

    TempDir capture_;
    pid_t pid_ = -1;
    std::string startError_;
};

// Runs `program` with args to its end; HOME is `home`, `extraEnv` is added to the test's environment.
inline RunResult runProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& home,
                            const std::vector<std::string>& extraEnv = {}, ClosedOutput closed = ClosedOutput::NONE) {
    StartedProgram started(program, args, home, extraEnv, closed);
    return started.wait();
}

// The checker's data folder and its files below a HOME.
inline fs::path cliData(const fs::path& home) {
    return home / "bmc_kestrel" / "var" / "data" / "cli_data";
}
inline fs::path issuesFile(const fs::path& home) {
    return cliData(home) / "issues.json";
}
inline fs::path taskFile(const fs::path& home) {
    return cliData(home) / "consist_task.json";
}
// What runs keep under cli_data while they are alive: "check_" followed by each run's own name.
inline std::vector<std::string> runFiles(const fs::path& home) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(cliData(home), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("check_")) {
            names.push_back(name);
        }
    }
    return names;
}
inline fs::path debugLog(const fs::path& home) {
    return home / "bmc_kestrel" / "var" / "log" / "debug.log";
}

// Replaces the first occurrence of `from` in a file of a copy; a failed assertion when it is not there.
inline void edit(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = test::readFile(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::trunc) << text;
}

// A copy of the fixture product in a folder of its own.
class ProductCopy {
  public:
    ProductCopy() { fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", root(), fs::copy_options::recursive); }
    fs::path root() const { return dir_.path() / "product"; }
    fs::path repo(const std::string& name) const { return root() / name; }
    // Lays the files of a broken twin (tests/fixtures/broken/<fault>) over the copy.
    void overlay(const std::string& fault) const {
        const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
        for (const auto& entry : fs::recursive_directory_iterator(twin)) {
            if (entry.is_regular_file()) {
                const fs::path to = root() / fs::relative(entry.path(), twin);
                fs::create_directories(to.parent_path());
                fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
            }
        }
    }

  private:
    TempDir dir_;
};

// A private copy of the program with its data/, resources/ and tools/, for tests that break the
// installation (the program finds its data beside itself).
class PrivateInstall {
  public:
    PrivateInstall() {
        const fs::path bin(KESTREL_BIN_DIR);
        fs::copy_file(installedProgram(), program());
        for (const char* folder : {"data", "resources", "tools"}) {
            fs::copy(bin / folder, dir_.path() / folder, fs::copy_options::recursive);
        }
    }
    fs::path program() const { return dir_.path() / "kestrel-check"; }
    fs::path path(const std::string& rel) const { return dir_.path() / rel; }

  private:
    TempDir dir_;
};

}  // namespace test::cli
