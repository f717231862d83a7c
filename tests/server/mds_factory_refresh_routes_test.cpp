// The whole-workspace refresh of the MDS factory data that the app-name list starts, against the built server
// on the generated product: what it rebuilds and how many threads it takes to do it, seen from outside.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

// The generator's string building trips a false -Wrestrict of GCC 12 at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "../../bench/parser_workspace_gen.h"
#pragma GCC diagnostic pop
#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::server::scalar;
using test::server::ServerProcess;

// The threads of a process.
std::size_t threadsOf(pid_t pid) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
         it.increment(ec)) {
        ++n;
    }
    return n;
}

// The most threads a process had at once while it ran, looked at as often as the sampler can.
class ThreadPeak {
  public:
    explicit ThreadPeak(pid_t pid) : pid_(pid), peak_(threadsOf(pid)) {
        sampler_ = std::thread([this] {
            while (!stop_) {
                const std::size_t now = threadsOf(pid_);
                if (now > peak_) {
                    peak_ = now;
                }
            }
        });
    }
    ~ThreadPeak() { stop(); }
    ThreadPeak(const ThreadPeak&) = delete;
    ThreadPeak& operator=(const ThreadPeak&) = delete;

    std::size_t stop() {
        stop_ = true;
        if (sampler_.joinable()) {
            sampler_.join();
        }
        return peak_;
    }

  private:
    pid_t pid_;
    std::atomic<std::size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

class MdsFactoryRefreshRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        ASSERT_EQ(call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})").status, 200);
        generated_ = parserbench::generateParserWorkspace(workspace());
        ASSERT_EQ(call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})").status, 200);
        for (const auto& [name, folder] : generated_.repos) {
            const fs::path factory = fs::path(folder) / "mds" / "factory.json";
            if (fs::exists(factory)) {
                const nlohmann::json app = nlohmann::json::parse(test::readFile(factory));
                classes_[name] = app.size();
                firstClass_[name] = app.begin().key();
            }
        }
    }
    // The working copies the refresh has written, and the rows.
    std::size_t copies() const {
        std::size_t n = 0;
        for (const auto& [app, count] : classes_) {
            std::error_code ec;
            const fs::path folder =
                server_->dataRoot() / "var" / "temp" / "workspaces" / "main" / app / "mds" / "factory";
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                n += it->path().extension() == ".json" ? 1 : 0;
            }
        }
        return n;
    }
    std::size_t rows() const { return std::stoul("0" + scalar(userDb(), "SELECT COUNT(*) FROM mds_factory")); }
    std::size_t classCount() const {
        std::size_t n = 0;
        for (const auto& [app, count] : classes_) {
            n += count;
        }
        return n;
    }

    parserbench::GeneratedWorkspace generated_;
    // App -> classes of its app file, and the first of them.
    std::map<std::string, std::size_t> classes_;
    std::map<std::string, std::string> firstClass_;
};

// The app-name list starts a refresh of every app's working copies and rows (the first one of the process is
// never throttled): every app's, one app after another on one thread of its own, where a thread per app would
// have some dozens running at once.
TEST_F(MdsFactoryRefreshRoutes, RefreshRunsOnOneThreadOfItsOwn) {
    ASSERT_GE(classes_.size(), 20u);
    ASSERT_EQ(copies(), 0u);
    // Served on one of the pool's workers, which are all there from the start.
    ASSERT_EQ(call("GET", "/toolyard/workspace").status, 200);
    const std::size_t before = threadsOf(server_->pid());
    ThreadPeak peak(server_->pid());
    ASSERT_EQ(call("GET", "/toolyard-tool/mds/app-names").status, 200);
    EXPECT_TRUE(test::waitFor([this] { return copies() == classCount() && rows() == classCount(); }))
        << copies() << " copies and " << rows() << " rows of " << classCount() << " classes";
    const std::size_t most = peak.stop();
    // The refresh's own, and one more that a timer of the server may run meanwhile.
    EXPECT_LE(most, before + 2) << "threads before the refresh: " << before;
}

// A rule read that finds no working copy answers from the app file and has the app's copies rebuilt: reads of
// every app at once, as a UI that opens many classes makes them, have the apps rebuilt one after another on one
// thread, where each read started one of its own.
TEST_F(MdsFactoryRefreshRoutes, RuleReadRebuildsRunOnOneThread) {
    ASSERT_GE(classes_.size(), 20u);
    struct Case {
        std::string name;
        // The read of an app.
        std::function<std::string(const std::string&)> path;
    };
    const std::vector<Case> cases = {
        {"rule list of a class without rules",
         [](const std::string& app) { return "/toolyard-tool/mds-factory/getRuleList?className=Nope&appName=" + app; }},
        {"a rule",
         [this](const std::string& app) {
             return "/toolyard-tool/mds-factory/getRule?index=0&className=" + firstClass_.at(app) + "&appName=" + app;
         }},
    };
    ASSERT_EQ(call("GET", "/toolyard/workspace").status, 200);
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(server_->dataRoot() / "var" / "temp" / "workspaces" / "main", ec);
        const std::size_t before = threadsOf(server_->pid());
        ThreadPeak peak(server_->pid());
        std::vector<std::thread> readers;
        for (const auto& [app, count] : classes_) {
            readers.emplace_back([this, &c, app = app] { EXPECT_EQ(call("GET", c.path(app)).status, 200) << app; });
        }
        for (std::thread& t : readers) {
            t.join();
        }
        EXPECT_TRUE(test::waitFor([this] { return copies() == classCount(); }))
            << c.name << ": " << copies() << " copies of " << classCount() << " classes";
        const std::size_t most = peak.stop();
        // The rebuilds' own, and one more that a timer of the server may run meanwhile.
        EXPECT_LE(most, before + 2) << c.name << ": threads before the reads: " << before;
    }
}

}  // namespace
