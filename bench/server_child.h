#pragma once
// The built kestrel-server as a child for the route benchmarks: a fresh HOME below /tmp, an ephemeral
// port read from its banner, stopped (and its HOME removed) by the destructor.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "base/common/repos/sr_file_repo_scanner.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/init_process.h"
#include "base/util/json/json_value.h"
#include "base/util/json/json_writer.h"
#include "route_timing.h"
#include "support/test_paths.h"

extern char** environ;

namespace benchserver {

namespace fs = std::filesystem;

struct Server {
    fs::path home;
    pid_t pid = -1;
    int port = 0;

    // `program`: another build of the server (with its data beside it) to measure instead.
    explicit Server(const fs::path& serverProgram = fs::path(KESTREL_BIN_DIR) / "kestrel-server") {
        char tmpl[] = "/tmp/kestrel-route-bench-XXXXXX";
        home = ::mkdtemp(tmpl);
        fs::create_directories(home / "start");
        const std::string out = (home / "out.txt").string();
        const std::string program = serverProgram.string();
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

// The whole answer of a GET of path as a tree, for floors that write the route's answer once; an answer
// other than 200 throws.
inline base::util::json::JsonValue answerTree(httplib::Client& client, const std::string& path) {
    auto res = client.Get(path.c_str());
    if (!res || res->status != 200) {
        throw std::runtime_error("request failed: " + path);
    }
    return base::util::json::JsonValue::parse(res->body);
}

// This process's default user on the child's HOME and its workspace at main, so the in-process floors
// read the same files as the same user.
inline base::common::users::User& useChildWorkspace(const Server& s, const fs::path& main) {
    setenv("HOME", s.home.c_str(), 1);
    base::constant::setWorkPath(KESTREL_BIN_DIR);
    base::task::grammar::initProcess();
    auto& user = base::common::users::SessionController::defaultUser();
    user.refreshWorkspaceNames("main", "main", {});
    user.setCurrentWorkspacePath(main.string());
    base::common::repos::SrFileRepoScanner::refresh();
    user.refreshRepoPaths();
    return user;
}

}  // namespace benchserver
