// A benchmark's child run of a built program, measured by a small process of its own: wall time, exit, the
// child's own peak resident size and its CPU time (wait4), optionally bound to the first cores. The benchmark's main
// must hand MEASURE_FLAG to measureChild, as benchmarkMain does.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "installed_files.h"

extern char** environ;

namespace benchchild {

namespace fs = std::filesystem;

struct ChildRun {
    int exitCode = -1;
    bool exited = false;
    double seconds = 0;
    double cpuSeconds = 0;  // the child's user plus system time
    long peakKib = 0;       // the child's own peak resident size
    std::string err;
};

inline constexpr char MEASURE_FLAG[] = "--measure-child";

// The measuring side of runChild, in a process of its own (this program run with MEASURE_FLAG, small, unlike
// the benchmark with its snapshots: a child's peak counts what its parent held when it was forked). Runs
// argv[4] with argv[5...] in the current folder on the first argv[3] cores (0: all), output to the files
// stdout and stderr there, and writes "<exited> <exit code> <seconds> <cpu seconds> <peak KiB>" to argv[2].
inline int measureChild(int argc, char** argv) {
    if (argc < 5) {
        return 2;
    }
    const int cores = std::atoi(argv[3]);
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
        if (cores > 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int c = 0; c < cores; ++c) {
                CPU_SET(c, &set);
            }
            if (::sched_setaffinity(0, sizeof(set), &set) != 0) {
                ::_exit(127);
            }
        }
        ::execv(argv[4], argv + 4);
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
    auto secondsOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    std::fprintf(out, "%d %d %.6f %.6f %ld\n", WIFEXITED(status) ? 1 : 0, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 seconds, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime), usage.ru_maxrss);
    std::fclose(out);
    return 0;
}

// Runs the program in home (its working folder and HOME) through measureChild, on the first `cores` cores
// (0: all).
inline ChildRun runChild(const std::string& program, const std::vector<std::string>& args, const fs::path& home,
                         int cores = 0) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("HOME=", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back("HOME=" + home.string());
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string result = (home / "measured").string();
    std::vector<std::string> words{self, MEASURE_FLAG, result, std::to_string(cores), program};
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
    if (in == nullptr || std::fscanf(in, "%d %d %lf %lf %ld", &exited, &run.exitCode, &run.seconds, &run.cpuSeconds,
                                     &run.peakKib) != 5) {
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

// The main of a benchmark with child runs: the measuring process when asked for it, else setUp, the benchmarks
// and then summary (the ratios the runs give).
inline int benchmarkMain(int argc, char** argv, const std::function<void()>& setUp,
                         const std::function<void()>& summary) {
    if (argc > 1 && std::string(argv[1]) == MEASURE_FLAG) {
        return measureChild(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    summary();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchchild
