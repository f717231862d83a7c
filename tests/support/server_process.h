#pragma once
// Runs the built kestrel-server as a child on an ephemeral port, with a HOME and a start directory of
// its own, and gives clients for it. One object per suite is the intended use: starting takes a
// moment (databases, rule loading).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/test_env.h"

extern char** environ;

namespace test::server {

namespace fs = std::filesystem;

inline fs::path serverProgram() {
    return fs::path(KESTREL_BIN_DIR) / "kestrel-server";
}

// Values of a server child's manifest status interval in milliseconds (the variable
// server::model::MANIFEST_STATUS_INTERVAL_ENV, read once at its start), so that no test waits for the
// 2-second clock: "0" recomputes the status at every poll, an hour never within a test.
inline constexpr char STATUS_EVERY_POLL[] = "0";
inline constexpr char STATUS_NEVER_STALE[] = "3600000";

// The base path of the check routes.
inline const std::string CHECK = "/toolyard-tool/consistency-check/";
// The whole check's status message after a server stopped during a run, which left it unfinished.
inline const std::string UNFINISHED = "上次模型检查未完成，检查结果为最近一次完成的检查结果";

struct ServerOptions {
    // Command-line arguments; "0" asks for an ephemeral port.
    std::vector<std::string> args{"0"};
    // Extra environment (name, value); replaces a variable of the same name.
    std::vector<std::pair<std::string, std::string>> env;
    // Folders put first on PATH (fake gantry/plinth/conan).
    std::vector<fs::path> pathPrefix;
    // A HOME to reuse (e.g. a second server on the same data); empty: a fresh one.
    fs::path home;
    // Wrapper command and its arguments placed before the program (e.g. setpriv ...).
    std::vector<std::string> wrapper;
    fs::path program = serverProgram();
    // Files written into the start directory before the start (relative path, content).
    std::vector<std::pair<std::string, std::string>> startFiles;
    // Leave HOME and the start directory open to every user (a wrapper that changes the user id).
    bool openPermissions = false;
};

class ServerProcess {
  public:
    explicit ServerProcess(ServerOptions options = {}) : options_(std::move(options)) {
        home_ = options_.home.empty() ? homeDir_.path() : options_.home;
        fs::create_directories(startDir());
        for (const auto& [rel, content] : options_.startFiles) {
            std::ofstream(startDir() / rel) << content;
            if (options_.openPermissions) {
                fs::permissions(startDir() / rel, fs::perms::owner_read | fs::perms::owner_write |
                                                      fs::perms::group_read | fs::perms::others_read);
            }
        }
        if (options_.openPermissions) {
            for (const fs::path& p : {home_, startDir_.path(), startDir()}) {
                fs::permissions(p, fs::perms::all);
            }
        }
        // The server commits for the user: give it an identity of its own.
        if (!fs::exists(home_ / ".gitconfig")) {
            std::ofstream(home_ / ".gitconfig")
                << "[user]\n\tname = Test\n\temail = test@example.com\n[init]\n\tdefaultBranch = master\n";
        }
        start();
    }
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The port read from "Listening on 127.0.0.1:<port>"; 0 when the server never listened.
    int port() const { return port_; }
    bool listening() const { return port_ > 0; }
    // The child's process id while it runs, else -1.
    pid_t pid() const { return pid_; }
    const fs::path& home() const { return home_; }
    fs::path startDir() const { return startDir_.path() / "start"; }
    fs::path dataRoot() const { return home_ / "bmc_kestrel"; }
    fs::path workspacesDir() const { return dataRoot() / "workspaces"; }
    fs::path debugLog() const { return dataRoot() / "var" / "log" / "debug.log"; }
    fs::path operationLog() const { return dataRoot() / "var" / "log" / "operation.log"; }

    std::string out() const { return readFile(outFile()); }
    std::string err() const { return readFile(errFile()); }

    // Exit status once the child has ended (waits up to `timeout`), nothing while it still runs.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exitCode_;
    }

    void stop() {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, SIGTERM);
        if (!waitExit(std::chrono::seconds(5))) {
            kill(pid_, SIGKILL);
            waitExit(std::chrono::seconds(5));
        }
    }

    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
        c->set_connection_timeout(10);
        c->set_read_timeout(120);
        c->set_write_timeout(60);
        return c;
    }

  private:
    fs::path outFile() const { return startDir_.path() / "out.txt"; }
    fs::path errFile() const { return startDir_.path() / "err.txt"; }

    void start() {
        std::vector<std::string> env;
        std::string path = "/usr/local/bin:/usr/bin:/bin";
        if (const char* p = std::getenv("PATH")) {
            path = p;
        }
        for (auto it = options_.pathPrefix.rbegin(); it != options_.pathPrefix.rend(); ++it) {
            path = it->string() + ":" + path;
        }
        const auto overridden = [this](const std::string& entry) {
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("PATH=", 0) == 0) {
                return true;
            }
            for (const auto& [name, value] : options_.env) {
                if (entry.rfind(name + "=", 0) == 0) {
                    return true;
                }
            }
            return false;
        };
        for (char** e = environ; *e != nullptr; ++e) {
            if (!overridden(*e)) {
                env.emplace_back(*e);
            }
        }
        env.push_back("HOME=" + home_.string());
        env.push_back("PATH=" + path);
        for (const auto& [name, value] : options_.env) {
            env.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        std::vector<std::string> argStore = options_.wrapper;
        argStore.push_back(options_.program.string());
        argStore.insert(argStore.end(), options_.args.begin(), options_.args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const std::string dir = startDir().string();
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        const int rc = posix_spawnp(&pid_, argStore[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        const std::string marker = "Listening on 127.0.0.1:";
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = out();
            std::size_t pos = text.rfind(marker);
            if (pos != std::string::npos) {
                pos += marker.size();
                std::size_t end = pos;
                while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) {
                    ++end;
                }
                if (end > pos && end < text.size()) {
                    port_ = std::stoi(text.substr(pos, end - pos));
                    return;
                }
            }
            if (waitExit(std::chrono::milliseconds(0))) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    ServerOptions options_;
    TempDir homeDir_;
    TempDir startDir_;
    fs::path home_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    int port_ = 0;
};

// A loopback port that was free a moment ago (bound and released at once): only for a test of a port
// the server is told in a file; another program may take it first, so such a test starts again on another
// when the server answers "Address already in use". Every other server child takes port 0 and reports its
// own (ServerProcess reads it from the "Listening on" line).
inline int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

// A parsed answer: status, content type and the envelope.
struct Answer {
    int status = 0;
    std::string contentType;
    std::string body;
    nlohmann::json json;  // null when the body is not JSON

    const nlohmann::json& data() const { return json.at("data"); }
    std::string msg() const { return json.is_object() && json.contains("msg") ? json["msg"].get<std::string>() : ""; }
};

inline Answer toAnswer(const httplib::Result& res) {
    Answer answer;
    if (!res) {
        answer.body = "request failed: " + httplib::to_string(res.error());
        return answer;
    }
    answer.status = res->status;
    answer.contentType = res->get_header_value("Content-Type");
    answer.body = res->body;
    answer.json = nlohmann::json::parse(res->body, nullptr, false);
    if (answer.json.is_discarded()) {
        answer.json = nullptr;
    }
    return answer;
}

// One request with method and path (query included) and, for methods with a body, `body` as JSON text.
inline Answer request(httplib::Client& client, const std::string& method, const std::string& path,
                      const std::string& body = "", const httplib::Headers& headers = {}) {
    if (method == "GET") {
        return toAnswer(client.Get(path.c_str(), headers));
    }
    if (method == "DELETE") {
        return toAnswer(client.Delete(path.c_str(), headers, body, "application/json"));
    }
    if (method == "POST") {
        return toAnswer(client.Post(path.c_str(), headers, body, "application/json"));
    }
    if (method == "PUT") {
        return toAnswer(client.Put(path.c_str(), headers, body, "application/json"));
    }
    if (method == "PATCH") {
        return toAnswer(client.Patch(path.c_str(), headers, body, "application/json"));
    }
    if (method == "OPTIONS") {
        return toAnswer(client.Options(path.c_str(), headers));
    }
    return {};
}

// Polls the whole check's status until its run has ended (DONE or ERROR), at most `polls` times `pause`
// apart; the last answer.
inline Answer waitCheckEnded(httplib::Client& client, int polls = 600,
                             std::chrono::milliseconds pause = std::chrono::milliseconds(100)) {
    Answer a;
    for (int i = 0; i < polls; ++i) {
        a = request(client, "GET", CHECK + "checkStatus");
        const std::string status = a.json.is_object() && a.json.contains("data") && a.json["data"].is_object()
                                       ? a.json["data"].value("status", "")
                                       : "";
        if (status == "DONE" || status == "ERROR") {
            return a;
        }
        std::this_thread::sleep_for(pause);
    }
    return a;
}

// Percent-encodes a query value.
inline std::string q(const std::string& value) {
    return httplib::detail::encode_query_param(value);
}

// Runs a command (no shell) and returns (exit code 0, stdout + stderr).
inline std::pair<bool, std::string> run(const std::vector<std::string>& args, const fs::path& cwd = {}) {
    const TempDir capture;
    const std::string outFile = (capture.path() / "out").string();
    std::vector<std::string> store = args;
    std::vector<char*> argv;
    for (std::string& a : store) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const std::string dir = cwd.string();
    if (!dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, store[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return {false, "cannot start " + store[0]};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, readFile(outFile)};
}

// git with a fixed identity, so commits work on any machine.
inline std::pair<bool, std::string> git(const fs::path& repo, std::vector<std::string> args) {
    std::vector<std::string> full{"git",
                                  "-c",
                                  "user.name=Test",
                                  "-c",
                                  "user.email=test@example.com",
                                  "-c",
                                  "init.defaultBranch=master",
                                  "-c",
                                  "commit.gpgsign=false"};
    full.insert(full.end(), args.begin(), args.end());
    return run(full, repo);
}

// Makes `folder` a repository with everything in it committed on master.
inline void gitInitCommitAll(const fs::path& folder) {
    git(folder, {"init", "-q"});
    git(folder, {"add", "-A"});
    git(folder, {"commit", "-q", "-m", "initial"});
}

// A bare clone of `repo` at `bare`.
inline void gitBareClone(const fs::path& repo, const fs::path& bare) {
    run({"git", "clone", "-q", "--bare", repo.string(), bare.string()});
}

}  // namespace test::server
