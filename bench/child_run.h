// A benchmark's child run of a built program, measured by a small process of its own: wall time, exit and
// the child's own peak resident size (wait4). The benchmark's main must hand MEASURE_FLAG to measureChild:
//
//     if (argc > 1 && std::string(argv[1]) == benchchild::MEASURE_FLAG) {
//         return benchchild::measureChild(argc, argv);
//     }
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "installed_files.h"

extern char** environ;

namespace benchchild {

namespace fs = std::filesystem;

struct ChildRun {
    int exitCode = -1;
    bool exited = false;
    double seconds = 0;
    long peakKib = 0;  // the child's own peak resident size
    std::string err;
};

inline constexpr char MEASURE_FLAG[] = "--measure-child";

// The measuring side of runChild, in a process of its own (this program run with MEASURE_FLAG, small, unlike
// the benchmark with its snapshots: a child's peak counts what its parent held when it was forked). Runs
// argv[3] with argv[4...] in the current folder, output to the files stdout and stderr there, and writes
// "<exited> <exit code> <seconds> <peak KiB>" to argv[2].
inline int measureChild(int argc, char** argv) {
    if (argc < 4) {
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return 2;
    }
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0) {
            ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execv(argv[3], argv + 3);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return 2;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        return 2;
    }
    std::fprintf(out, "%d %d %.6f %ld\n", WIFEXITED(status) ? 1 : 0, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 seconds, usage.ru_maxrss);
    std::fclose(out);
    return 0;
}

// Runs the program in home (its working folder and HOME) through measureChild.
inline ChildRun runChild(const std::string& program, const std::vector<std::string>& args, const fs::path& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("HOME=", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back("HOME=" + home.string());
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string result = (home / "measured").string();
    std::vector<std::string> words{self, MEASURE_FLAG, result, program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (::chdir(home.c_str()) != 0) {
            ::_exit(127);
        }
        ::execve(self.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    ChildRun run;
    int exited = 0;
    FILE* in = std::fopen(result.c_str(), "r");
    if (in == nullptr || std::fscanf(in, "%d %d %lf %ld", &exited, &run.exitCode, &run.seconds, &run.peakKib) != 4) {
        if (in != nullptr) {
            std::fclose(in);
        }
        throw std::runtime_error("the measured run left no result");
    }
    std::fclose(in);
    run.exited = exited != 0;
    if (!run.exited || run.exitCode == 1) {
        run.err = benchfiles::readAll(home / "stderr");
    }
    return run;
}

}  // namespace benchchild
