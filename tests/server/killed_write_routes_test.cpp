// A save killed with SIGKILL while its file is being written leaves the writer's temporary file in the
// working copy. Through the built server on one HOME: the next process removes that leftover as it starts
// (or, for a working copy its start did not sweep, when it is next written), and no temporary file of the
// writer is ever staged, committed or pushed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;

const std::string PREFIX = ".kestrel-write-";

std::vector<std::string> writerTemps(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(PREFIX)) {
            out.push_back(name);
        }
    }
    return out;
}

class KilledWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        start();
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        const fs::path workspace = vpd().parent_path();
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", workspace, fs::copy_options::recursive);
        for (const auto& entry : fs::directory_iterator(workspace)) {
            test::server::gitInitCommitAll(entry.path());
        }
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
        test::server::gitBareClone(vpd(), person());
        test::server::gitBareClone(vpd(), remotes_.path() / "trunk.git");
        const json settings = {
            {"CodeRepositories",
             {{{"Name", "vpd"},
               {"Trunk", {{"Address", (remotes_.path() / "trunk.git").string()}, {"Branch", "master"}}},
               {"Person", {{"Address", person().string()}, {"Branch", "master"}}}}}}};
        const Answer saved = call("POST", "/toolyard-tool/git-remotes", settings.dump());
        ASSERT_EQ(saved.status, 200) << saved.body;
    }
    void start() {
        ServerOptions options;
        options.home = home_.path();
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    }
    fs::path vpd() const { return home_.path() / "bmc_kestrel" / "workspaces" / "main" / "vpd"; }
    fs::path person() const { return remotes_.path() / "person.git"; }
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    // A save of SensorBoard.sr large enough that its write takes a while.
    std::string bigSave() const {
        json board = json::parse(test::readFile(vpd() / "SensorBoard.sr"));
        board["Padding"] = std::string(static_cast<std::size_t>(48) << 20, 'x');
        return json{{"id", "vpd/SensorBoard.sr"}, {"dirs", {"vpd"}}, {"name", "SensorBoard.sr"}, {"json", board}}
            .dump();
    }
    // killDuringSave until a kill leaves the temporary file, starting anew after each that did not (five tries).
    bool killUntilALeftoverStays() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (killDuringSave()) {
                return true;
            }
            server_.reset();
            git(vpd(), {"checkout", "-q", "--", "."});
            start();
        }
        return false;
    }
    // Starts the big save and kills the server the moment its temporary file shows; true when the kill
    // came before the rename, so that the temporary file stayed.
    bool killDuringSave() {
        const std::string body = bigSave();
        auto client = server_->client();
        auto save = std::async(std::launch::async, [&] {
            return test::server::toAnswer(client->Put("/toolyard-tool/csr/file", body, "application/json"));
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline &&
               save.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            seen = !writerTemps(vpd()).empty();
        }
        ::kill(server_->pid(), SIGKILL);
        server_->waitExit();
        save.wait();
        return seen && !writerTemps(vpd()).empty();
    }

    TempDir home_;
    TempDir remotes_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(KilledWrite, LeftoverIsRemovedAndNoWriterTempReachesTheRemote) {
    ASSERT_TRUE(killUntilALeftoverStays()) << "no kill landed inside the write";
    const std::vector<std::string> leftovers = writerTemps(vpd());
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_TRUE(leftovers[0].starts_with(PREFIX + "SensorBoard.sr.")) << leftovers[0];

    server_.reset();
    start();
    // A temporary file of this process (a write still at work) stays, and stays out of git too.
    const std::string running = PREFIX + "platform.sr.RUNNING";
    std::ofstream(vpd() / running) << "{";

    // The next write of the working copy, in another folder of it than the leftover's.
    const std::string dds = "vendor/Norvane/Component/SensorBoard.dds";
    json component = json::parse(test::readFile(vpd() / dds));
    component["Description"] = "edited after the restart";
    const Answer saved = call(
        "PUT", "/toolyard-tool/dds/file",
        json{{"id", dds}, {"dirs", {"Norvane", "Component"}}, {"name", "SensorBoard.dds"}, {"json", component}}.dump());
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(writerTemps(vpd()), std::vector<std::string>{running});
    EXPECT_NE(test::readFile(vpd() / ".git" / "info" / "exclude").find("\n" + PREFIX + "*\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(vpd() / ".gitignore"));

    // The whole working copy is committed and pushed.
    const Answer pushed = call("POST", "/toolyard-tool/csr/push", R"({"message":"after the restart"})");
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    const std::string bare = person().string();
    EXPECT_EQ(test::server::run({"git", "--git-dir", bare, "log", "-1", "--format=%s"}).second, "after the restart\n");
    const std::string tree =
        test::server::run({"git", "--git-dir", bare, "ls-tree", "-r", "--name-only", "HEAD"}).second;
    EXPECT_NE(tree.find(dds), std::string::npos) << tree;
    EXPECT_EQ(tree.find(PREFIX), std::string::npos) << tree;
    EXPECT_EQ(git(vpd(), {"status", "--porcelain", "--untracked-files=all"}).second, "");
    EXPECT_TRUE(fs::exists(vpd() / running));
}

// The next server removes what killed writes left in every working copy as it starts, before its first request:
// the one a kill landed in, deeper folders of others, another workspace's and the MDS factory's working copies.
TEST_F(KilledWrite, LeftoversGoAtTheNextStart) {
    ASSERT_TRUE(killUntilALeftoverStays()) << "no kill landed inside the write";
    server_.reset();
    const fs::path data = home_.path() / "bmc_kestrel";
    const std::vector<fs::path> planted = {
        vpd().parent_path() / "sensor_app" / "mds" / (PREFIX + "model.json.AbC123"),
        vpd().parent_path() / "mdb_interface" / "json/path/mdb/bmc/vireo" / (PREFIX + "Fru.json.XyZ789"),
        data / "workspaces" / "w2" / "app" / (PREFIX + "x.sr.Qq1234"),
        data / "var" / "temp" / "workspaces" / "main" / "sensor_app" / "mds" / "factory" / (PREFIX + "S.json.Rr5678"),
    };
    for (const fs::path& file : planted) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "{";
    }
    start();
    EXPECT_EQ(writerTemps(vpd()), std::vector<std::string>{});
    for (const fs::path& file : planted) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    const std::string log = test::readFile(server_->debugLog());
    EXPECT_NE(log.find(", left by an interrupted write"), std::string::npos);
    EXPECT_EQ(git(vpd(), {"status", "--porcelain", "--untracked-files=all"}).second, "");
}

}  // namespace
