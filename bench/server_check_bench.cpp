// The server's whole check against its floor, kestrel-check -m true, on the same files: the generated
// workspace (bench/parser_workspace_gen.h) at 1x and 4x, every repository a git working copy on a
// south-rebuild branch, set up in the server child's workspace "main" as a south-rebuild workspace with every
// rule selected (the rules a new workspace starts with). In every iteration, in turns: POST checkStart until
// checkStatus says DONE, and `kestrel-check check -r <ws> -d <ws> -m true` as a child with the server's HOME.
// The counter ratio_to_cli is the server's total time over the checker's.
//
// BM_ServerCheckPolled adds readers: the same whole check alone and with 20 clients that each ask checkStatus
// and a page of checkResult (pageSize 50) once a second, in turns; ratio_polled_to_alone and the slowest poll
// (max_poll_s). BM_ServerFileCheck times the one-file check of an app's model.json (checkStartSync until
// checkStatusSync says DONE) against `kestrel-check check -r <ws>/<app> -d <ws> -e mds`.
//
// Goals: ratio_to_cli at most 1.5 at 1x and 4x; ratio_polled_to_alone at most 1.2 with every poll well under
// a second; the one-file ratio at most 1.5.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

// The generator's string building trips a false -Wrestrict of GCC 12 at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "parser_workspace_gen.h"
#pragma GCC diagnostic pop
#include "server_child.h"
#include "support/test_paths.h"
#include "workspace_git.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char BRANCH[] = "south_rebuild_main";
constexpr int POLLERS = 20;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A server child with the generated workspace at one scale.
struct Setup {
    std::unique_ptr<benchserver::Server> server;
    fs::path ws;

    explicit Setup(int scale) : server(std::make_unique<benchserver::Server>()) {
        if (server->port == 0) {
            throw std::runtime_error("kestrel-server did not start");
        }
        httplib::Client client("127.0.0.1", server->port);
        client.set_read_timeout(600);
        client.Post("/toolyard/workspace/set-default", R"({"workspace":"main"})", "application/json");
        ws = server->home / "bmc_kestrel" / "workspaces" / "main";
        fs::remove_all(ws);
        const parserbench::GeneratedWorkspace generated =
            parserbench::generateParserWorkspace(ws, parserbench::WorkspaceOptions{.scale = scale});
        parserbench::commitWorkspace(generated, server->home / "git-home", BRANCH);
        client.Post("/toolyard/workspace/set-branch", R"({"workspace":"main"})", "application/json");
        std::printf("workspace %dx: %zu files, %.1f MB\n", scale, generated.fileCount,
                    static_cast<double>(generated.bytes) / 1e6);
        std::fflush(stdout);
    }
};

Setup& setupAt(int scale) {
    static std::map<int, std::unique_ptr<Setup>> setups;
    if (!setups.contains(scale)) {
        setups.clear();  // one server child at a time
        setups[scale] = std::make_unique<Setup>(scale);
    }
    return *setups[scale];
}

std::string statusOf(httplib::Client& client, const std::string& path) {
    auto res = client.Get(path.c_str());
    if (!res || res->status != 200) {
        throw std::runtime_error("status request failed: " + path);
    }
    // The answer's data carries one "status" key.
    const std::string key = "\"status\":\"";
    const std::size_t at = res->body.find(key);
    if (at == std::string::npos) {
        throw std::runtime_error("no status in " + res->body);
    }
    const std::size_t from = at + key.size();
    return res->body.substr(from, res->body.find('"', from) - from);
}

// Start to DONE of a check; a run that ends otherwise throws.
double serverCheck(const Setup& s, const std::string& startPath, const std::string& startBody,
                   const std::string& statusPath) {
    httplib::Client client("127.0.0.1", s.server->port);
    client.set_read_timeout(600);
    const auto start = Clock::now();
    auto res = client.Post(startPath.c_str(), startBody, "application/json");
    if (!res || res->status != 200) {
        throw std::runtime_error("check start refused: " + (res ? res->body : std::string("no answer")));
    }
    while (true) {
        const std::string status = statusOf(client, statusPath);
        if (status == "DONE") {
            return secondsSince(start);
        }
        if (status == "ERROR") {
            throw std::runtime_error("the check ended ERROR");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

double wholeCheck(const Setup& s) {
    return serverCheck(s, "/toolyard-tool/consistency-check/checkStart", "",
                       "/toolyard-tool/consistency-check/checkStatus");
}

// kestrel-check with the server's HOME (its own data folder there), output dropped.
double cliCheck(const Setup& s, const std::vector<std::string>& args) {
    std::vector<std::string> words{(fs::path(KESTREL_BIN_DIR) / "kestrel-check").string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("HOME=", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back("HOME=" + s.server->home.string());
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("kestrel-check did not start");
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    const double seconds = secondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 1) {
        throw std::runtime_error("kestrel-check failed");
    }
    return seconds;
}

// Clients that each ask the status and a page of findings once a second until stopped; the slowest poll.
class Pollers {
  public:
    explicit Pollers(int port) {
        for (int i = 0; i < POLLERS; ++i) {
            threads_.emplace_back([this, port] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(600);
                while (!stop_.load()) {
                    const auto start = Clock::now();
                    client.Get("/toolyard-tool/consistency-check/checkStatus");
                    client.Post("/toolyard-tool/consistency-check/checkResult", R"({"pageSize":50,"currentPage":1})",
                                "application/json");
                    const double took = secondsSince(start);
                    {
                        std::lock_guard<std::mutex> lock(mtx_);
                        slowest_ = std::max(slowest_, took);
                    }
                    const auto next = start + std::chrono::seconds(1);
                    while (!stop_.load() && Clock::now() < next) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                }
            });
        }
    }
    ~Pollers() { stopAll(); }
    double stopAll() {
        stop_.store(true);
        for (std::thread& t : threads_) {
            if (t.joinable()) {
                t.join();
            }
        }
        std::lock_guard<std::mutex> lock(mtx_);
        return slowest_;
    }

  private:
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::mutex mtx_;
    double slowest_ = 0;
};

void BM_ServerCheck(benchmark::State& state) {
    const Setup& s = setupAt(static_cast<int>(state.range(0)));
    const std::vector<std::string> args{"check", "-r", s.ws.string(), "-d", s.ws.string(), "-m", "true"};
    double server = 0;
    double cli = 0;
    bool serverFirst = true;
    for (auto _ : state) {
        if (serverFirst) {
            server += wholeCheck(s);
            cli += cliCheck(s, args);
        } else {
            cli += cliCheck(s, args);
            server += wholeCheck(s);
        }
        serverFirst = !serverFirst;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["server_s"] = server / n;
    state.counters["cli_s"] = cli / n;
    state.counters["ratio_to_cli"] = server / cli;
    std::printf("whole check %ldx: server %.2f s, kestrel-check -m true %.2f s, ratio %.2f\n", state.range(0),
                server / n, cli / n, server / cli);
    std::fflush(stdout);
}

void BM_ServerCheckPolled(benchmark::State& state) {
    const Setup& s = setupAt(static_cast<int>(state.range(0)));
    double alone = 0;
    double polled = 0;
    double slowest = 0;
    bool aloneFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == aloneFirst) {
                alone += wholeCheck(s);
            } else {
                Pollers pollers(s.server->port);
                polled += wholeCheck(s);
                slowest = std::max(slowest, pollers.stopAll());
            }
        }
        aloneFirst = !aloneFirst;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["alone_s"] = alone / n;
    state.counters["polled_s"] = polled / n;
    state.counters["ratio_polled_to_alone"] = polled / alone;
    state.counters["max_poll_s"] = slowest;
    std::printf("whole check %ldx with %d pollers: %.2f s, alone %.2f s, ratio %.2f, slowest poll %.3f s\n",
                state.range(0), POLLERS, polled / n, alone / n, polled / alone, slowest);
    std::fflush(stdout);
}

void BM_ServerFileCheck(benchmark::State& state) {
    const Setup& s = setupAt(static_cast<int>(state.range(0)));
    const std::string file = "app_0/mds/model.json";
    const std::vector<std::string> args{"check", "-r", (s.ws / "app_0").string(), "-d", s.ws.string(), "-e", "mds"};
    const std::string body = R"({"modelName":"mds","dataPath":")" + file + R"("})";
    const std::string status = "/toolyard-tool/consistency-check/checkStatusSync?modelName=mds&dataPath=" + file;
    double server = 0;
    double cli = 0;
    for (auto _ : state) {
        server += serverCheck(s, "/toolyard-tool/consistency-check/checkStartSync", body, status);
        cli += cliCheck(s, args);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["server_s"] = server / n;
    state.counters["cli_s"] = cli / n;
    state.counters["ratio_to_cli"] = server / cli;
    std::printf("one-file check %ldx of %s: server %.2f s, kestrel-check -e mds %.2f s, ratio %.2f\n", state.range(0),
                file.c_str(), server / n, cli / n, server / cli);
    std::fflush(stdout);
}

}  // namespace

BENCHMARK(BM_ServerCheck)->Arg(1)->Arg(4)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ServerCheckPolled)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ServerFileCheck)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
