// A UI page served from another loopback port, in a real headless Chromium: it reads the workspace
// list and sets the default workspace with a JSON POST (a preflighted request). The same page under a
// foreign host name changes nothing. Skipped, saying why, where no Chromium can start; the browser is
// found on PATH ("chromium", "chromium-browser") or named by KESTREL_CHROMIUM.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/server_process.h"
#include "support/test_env.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::ServerProcess;
using test::server::toAnswer;

// The page's steps; it posts what it saw to its own server's "/report".
constexpr char PAGE[] = R"(<!doctype html>
<html><head><title>ui</title></head><body><script>
const api = "http://127.0.0.1:API_PORT";
async function run() {
  const seen = {};
  try {
    const r = await fetch(api + "/toolyard/workspace");
    seen.listStatus = r.status;
    seen.list = await r.json();
  } catch (e) { seen.listError = String(e); }
  try {
    const r = await fetch(api + "/toolyard/workspace/set-default", {
      method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify({workspace: "main"})});
    seen.setStatus = r.status;
    seen.set = await r.json();
  } catch (e) { seen.setError = String(e); }
  await fetch("/report", {method: "POST", body: JSON.stringify(seen)});
}
run();
</script></body></html>)";

std::optional<fs::path> findChromium() {
    if (const char* named = std::getenv("KESTREL_CHROMIUM"); named != nullptr && *named != '\0') {
        return fs::path(named);
    }
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const fs::path candidate = fs::path(dir) / name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

// The UI's own static server: the page, and the page's report.
class UiServer {
  public:
    explicit UiServer(int apiPort) {
        std::string page = PAGE;
        page.replace(page.find("API_PORT"), 8, std::to_string(apiPort));
        server_.Get("/ui.html", [page](const httplib::Request&, httplib::Response& res) {
            res.set_content(page, "text/html; charset=utf-8");
        });
        server_.Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                reports_.push_back(req.body);
            }
            reported_.notify_all();
            res.set_content("ok", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~UiServer() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

    // The next report, waiting up to `timeout`.
    std::optional<nlohmann::json> nextReport(std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        if (!reported_.wait_for(lock, timeout, [this] { return reports_.size() > taken_; })) {
            return std::nullopt;
        }
        return nlohmann::json::parse(reports_[taken_++], nullptr, false);
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable reported_;
    std::vector<std::string> reports_;
    std::size_t taken_ = 0;
};

// One headless Chromium on one URL, in a process group of its own, ended with it.
class Browser {
  public:
    Browser(const fs::path& program, const std::string& url) {
        std::vector<std::string> args{program.string(),
                                      "--headless",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + (profile_.path() / "profile").string(),
                                      "--host-resolver-rules=MAP ui.evil.example 127.0.0.1"};
        if (::geteuid() == 0) {
            args.emplace_back("--no-sandbox");  // Chromium refuses to start as root otherwise
        }
        args.push_back(url);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // Chromium keeps folders of its own in TMPDIR and leaves them when it is killed: they go below
        // the profile folder, which goes with this object.
        const fs::path tmp = profile_.path() / "tmp";
        fs::create_directories(tmp);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) {
                env.emplace_back(*e);
            }
        }
        env.push_back("TMPDIR=" + tmp.string());
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const std::string log = (profile_.path() / "chromium.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    ~Browser() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(-pid_, SIGTERM);
        for (int i = 0; i < 100 && !exited(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool started() const { return pid_ > 0; }
    // Whether it has ended already (it could not start, or crashed).
    bool exited() {
        if (done_) {
            return true;
        }
        int status = 0;
        done_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
        return done_;
    }
    std::string log() const { return test::readFile(profile_.path() / "chromium.log"); }

  private:
    TempDir profile_;
    pid_t pid_ = -1;
    bool done_ = false;
};

// The page's report, or nothing when the browser ended or did not report in time.
std::optional<nlohmann::json> visit(const fs::path& chromium, UiServer& ui, const std::string& host, std::string& log) {
    Browser browser(chromium, "http://" + host + ":" + std::to_string(ui.port()) + "/ui.html");
    if (!browser.started()) {
        log = "cannot start " + chromium.string();
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto report = ui.nextReport(std::chrono::seconds(1))) {
            return report;
        }
        if (browser.exited()) {
            break;
        }
    }
    log = browser.log();
    return std::nullopt;
}

TEST(BrowserUi, LoopbackUiReadsAndWritesForeignNameChangesNothing) {
    const std::optional<fs::path> chromium = findChromium();
    if (!chromium) {
        GTEST_SKIP() << "no Chromium: neither chromium nor chromium-browser on PATH, and KESTREL_CHROMIUM unset";
    }
    ServerProcess server;
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    UiServer ui(server.port());
    ASSERT_GT(ui.port(), 0);
    const auto defaultWorkspace = [&] {
        return toAnswer(server.client()->Get("/toolyard/workspace")).data()["defaultWorkspace"].get<std::string>();
    };

    // A page under a foreign name gets nothing and changes nothing.
    std::string log;
    const auto foreign = visit(*chromium, ui, "ui.evil.example", log);
    if (!foreign) {
        GTEST_SKIP() << "Chromium did not load the page (" << *chromium << "): " << log.substr(0, 2000);
    }
    EXPECT_TRUE(foreign->contains("listError")) << foreign->dump();
    EXPECT_TRUE(foreign->contains("setError")) << foreign->dump();
    EXPECT_EQ(defaultWorkspace(), "");

    // The same page from a loopback port reads both answers.
    const auto loopback = visit(*chromium, ui, "127.0.0.1", log);
    ASSERT_TRUE(loopback) << log.substr(0, 2000);
    EXPECT_EQ(loopback->value("listStatus", 0), 200) << loopback->dump();
    EXPECT_EQ(loopback->value(nlohmann::json::json_pointer("/list/data/defaultWorkspace"), std::string("?")), "")
        << loopback->dump();
    EXPECT_EQ(loopback->value("setStatus", 0), 200) << loopback->dump();
    EXPECT_EQ(loopback->value("set", nlohmann::json()),
              nlohmann::json::parse(R"({"code":200,"msg":"success","data":""})"))
        << loopback->dump();
    EXPECT_EQ(defaultWorkspace(), "main");
}

}  // namespace
