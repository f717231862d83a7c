// Cost of two routes of the built kestrel-server over the 1,000-file generated workspace, through one
// keep-alive client: the workspace list (20 workspaces) against the clone-status route (a no-op floor),
// and the DDS list (200 files) against the DDS manager's listing of the same files in this process.
// Each ratio is of medians measured in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

// The generator's string building trips a false -Wrestrict of GCC 12 at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "parser_workspace_gen.h"
#pragma GCC diagnostic pop

#include "base/common/repo_manager/dds_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/session_controller.h"
#include "base/common/sr_file_repo_scanner.h"
#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/init_process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Server {
    fs::path home;
    pid_t pid = -1;
    int port = 0;

    Server() {
        char tmpl[] = "/tmp/kestrel-route-bench-XXXXXX";
        home = ::mkdtemp(tmpl);
        fs::create_directories(home / "start");
        const std::string out = (home / "out.txt").string();
        const std::string program = (fs::path(KESTREL_BIN_DIR) / "kestrel-server").string();
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("HOME=", 0) != 0) {
                env.emplace_back(*e);
            }
        }
        env.push_back("HOME=" + home.string());
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> args{program, "0"};
        std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string start = (home / "start").string();
        posix_spawn_file_actions_addchdir_np(&actions, start.c_str());
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        const std::string marker = "Listening on 127.0.0.1:";
        for (int i = 0; i < 3000 && port == 0; ++i) {
            std::ifstream in(out);
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            const auto pos = s.rfind(marker);
            if (pos != std::string::npos && s.find('\n', pos) != std::string::npos) {
                port = std::stoi(s.substr(pos + marker.size()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

Server* server = nullptr;
std::unique_ptr<httplib::Client> client;

std::vector<double>& samples(const std::string& name) {
    static std::map<std::string, std::vector<double>> all;
    return all[name];
}

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
void timed(benchmark::State& state, const std::string& name, F&& body) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        samples(name).push_back(took.count());
    }
}

void get(benchmark::State& state, const std::string& path) {
    timed(state, path, [&] {
        auto res = client->Get(path.c_str());
        if (!res || res->status != 200) {
            state.SkipWithError(("request failed: " + path).c_str());
        }
        benchmark::DoNotOptimize(res);
    });
}

void BM_WorkspaceList(benchmark::State& state) {
    get(state, "/toolyard/workspace");
}
void BM_CloneStatus(benchmark::State& state) {
    get(state, "/toolyard-tool/git-remotes/clone-status");
}
void BM_DdsRoute(benchmark::State& state) {
    get(state, "/toolyard-tool/dds");
}
void BM_DdsInProcess(benchmark::State& state) {
    auto& user = base::common::SessionController::defaultUser();
    timed(state, "in-process", [&] {
        auto result = base::common::repo_manager::RepoManagerPool::DDS().getDdsFilesResult(user, "");
        if (result.items.size() != 200) {
            state.SkipWithError("expected 200 DDS files");
        }
        benchmark::DoNotOptimize(result);
    });
}

BENCHMARK(BM_CloneStatus)->Iterations(300);
BENCHMARK(BM_WorkspaceList)->Iterations(300);
BENCHMARK(BM_DdsRoute)->Iterations(30);
BENCHMARK(BM_DdsInProcess)->Iterations(30);

}  // namespace

int run(int argc, char** argv) {
    Server s;
    server = &s;
    if (s.port == 0) {
        std::cerr << "kestrel-server did not start" << std::endl;
        return 1;
    }
    client = std::make_unique<httplib::Client>("127.0.0.1", s.port);
    client->set_keep_alive(true);
    client->set_read_timeout(120);
    client->Post("/toolyard/workspace/set-default", R"({"workspace":"main"})", "application/json");
    const fs::path main = s.home / "bmc_kestrel" / "workspaces" / "main";
    parserbench::generateParserWorkspace(main);
    for (int i = 1; i < 20; ++i) {
        client->Post("/toolyard/workspace", R"({"workName":"ws)" + std::to_string(i) + "\"}",
                     "application/json");
    }
    client->Post("/toolyard/workspace/set-branch", R"({"workspace":"main"})", "application/json");

    // The in-process floor reads the same files as the same user.
    setenv("HOME", s.home.c_str(), 1);
    base::constant::setWorkPath(KESTREL_BIN_DIR);
    base::task::grammar::initProcess();
    auto& user = base::common::SessionController::defaultUser();
    user.refreshWorkspaceNames("main", "main", {});
    user.setCurrentWorkspacePath(main.string());
    base::common::SrFileRepoScanner::refresh();
    user.refreshRepoPaths();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (auto res = client->Get("/toolyard-tool/dds")) {
        std::printf("DDS answer: %zu bytes\n", res->body.size());
    }
    const double list = median(samples("/toolyard/workspace"));
    const double floor = median(samples("/toolyard-tool/git-remotes/clone-status"));
    const double dds = median(samples("/toolyard-tool/dds"));
    const double inProcess = median(samples("in-process"));
    std::printf("workspace list median %.1f us, clone-status floor %.1f us: ratio %.2f (goal <= 2)\n", list, floor,
                floor > 0 ? list / floor : 0.0);
    std::printf("DDS route median %.1f us, in-process listing %.1f us: ratio %.2f (goal <= 1.5)\n", dds, inProcess,
                inProcess > 0 ? dds / inProcess : 0.0);
    client.reset();
    return 0;
}

int main(int argc, char** argv) {
    // The server child is stopped by its owner's destructor, also when the set-up fails.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
}
