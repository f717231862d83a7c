// What the build, deploy, pack and conan routes answer when the build tool (gantry or plinth) or conan
// is not on PATH, as README.md tells it. The server runs on a PATH without either; git, python3 and the
// packaging script are real, and where a step needs the tool to have run before, a fake gantry does it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "support/fake_build_tool.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::ServerOptions;
using test::server::ServerProcess;

// Every manifest route in these tests is this prefix plus a suffix such as "/clone"; the csr, mds
// and workspace routes are spelled out in full.
const std::string BASE = "/toolyard-tool/manifest";
// The tests compare this text whole, or behind a route's own prefix, so any change to the server's
// wording has to be matched here.
const std::string NO_PLINTH = "Cannot run program 'plinth': No such file or directory";
const std::string NO_CONAN = "Cannot run program 'conan': No such file or directory";

// The keys tie in with the tests: the build requests pass m1 as their manufacture option, and
// compA/1.0@x/stable reappears as the folders compA/1.0/x/stable of the conan cache.
const char* const P1_MANIFEST = R"(platform:
  conan: "base_platform/1.0"
manufacture:
  m1:
    build_type: release
dependencies:
  - conan: "compA/1.0@x/stable"
)";

// PATH without the folders that hold one of the outside programs no set-up installs.
std::string pathWithoutTools() {
    // The child server still needs some PATH when the test environment has none, hence the
    // fallback to the usual system folders.
    const char* current = std::getenv("PATH");
    const std::string path = current != nullptr ? current : "/usr/local/bin:/usr/bin:/bin";
    std::string kept;
    // The bound is inclusive and a missing ':' counts as the end of the string, so the last folder
    // is handled too. With "/a:/b" (size 5) the passes take 0 to 2 and 3 to 5, then start is 6 and
    // the loop ends.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string dir = path.substr(start, end - start);
        start = end + 1;
        bool hasTool = false;
        for (const char* tool : {"gantry", "plinth", "conan"}) {
            // One executable among the three is enough to drop the whole folder, with everything
            // else in it. So git and python3 must also be found in a folder that holds none of the
            // tools.
            hasTool = hasTool || ::access((fs::path(dir) / tool).c_str(), X_OK) == 0;
        }
        // An empty entry means the current directory to a POSIX path search, so it is left out as
        // well.
        if (!dir.empty() && !hasTool) {
            kept += (kept.empty() ? "" : ":") + dir;
        }
    }
    return kept;
}

// Each test gets its own manifest remote and data folder. A test calls start first, because the
// other helpers go through server_, and then openManifest before it fetches, pulls or builds.
class OutsidePrograms : public ::testing::Test {
  protected:
    void SetUp() override {
        remotes_.write("m/.plinth/config", "[manifest]\n");
        remotes_.write("m/build/product/g1/p1/manifest.yml", P1_MANIFEST);
        // The bare clone holds only what is committed, so both files have to be written before
        // this commit. The server later clones from m.git.
        test::server::gitInitCommitAll(remotes_.path() / "m");
        test::server::gitBareClone(remotes_.path() / "m", remotes_.path() / "m.git");
    }
    // A server on `home` and a PATH without the tools; `fakeBin` first on it when given.
    void start(const fs::path& home, const fs::path& fakeBin = {},
               std::vector<std::pair<std::string, std::string>> env = {}) {
        // The old server is destroyed before the new one is made. A plain assignment would build
        // the new one first, and two servers would share one home for a while.
        server_.reset();
        ServerOptions options;
        options.home = home;
        if (!fakeBin.empty()) {
            options.pathPrefix = {fakeBin};
        }
        options.env = std::move(env);
        // The variable has to stay in scope while ServerProcess is constructed, since that is when
        // the server takes over the environment.
        const test::ScopedEnv path("PATH", pathWithoutTools().c_str());
        server_ = std::make_unique<ServerProcess>(options);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    }
    // The workspace "main" with the manifest cloned and its product p1 chosen.
    void openManifest() const {
        // The manifest calls below carry no workspace name, so the default one is set before them.
        ASSERT_EQ(call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})").status, 200);
        fs::create_directories(workspace());
        const Answer cloned =
            call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", (remotes_.path() / "m.git").string()}}.dump());
        ASSERT_EQ(cloned.status, 200) << cloned.body;
        ASSERT_EQ(call("GET", BASE + "/status").status, 200);
        ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    }
    fs::path workspace() const { return server_->workspacesDir() / "main"; }
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        auto client = server_->client();
        return test::server::request(*client, method, path, body);
    }
    // The deploy status once the fetch has ended.
    std::string deployOutcome() const {
        std::string status;
        // At most 600 polls with 50 ms pauses, about 30 seconds plus the requests. If the fetch is
        // still going then, "running" is returned and the caller's comparison fails instead of
        // hanging.
        for (int i = 0; i < 600; ++i) {
            status = call("GET", BASE + "/deploy-status").data()["deploy_status"];
            if (status != "running") {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return status;
    }
    // The messages of the deploy history's fetch log.
    std::vector<std::string> deployLog() const {
        std::vector<std::string> lines;
        const Answer history = call("GET", BASE + "/deploy-history");
        // A missing key makes at() throw, so a changed answer shape fails the test and is not
        // mistaken for an empty log.
        for (const auto& entry : history.data().at("get_deploy_log").at("list")) {
            lines.push_back(entry["info_msg"]);
        }
        return lines;
    }

    TempDir remotes_;
    // Outlives each server, so that a second one can start on the first one's data.
    TempDir home_;
    // Declared last and therefore destroyed first: the server is gone before the folders it works
    // on are removed.
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(OutsidePrograms, WithoutTheBuildToolTheRoutesNameIt) {
    start(home_.path());
    openManifest();
    // The start is accepted with 200 even though the tool is missing; the failure shows only in
    // the later status and in the log.
    ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
    EXPECT_EQ(deployOutcome(), "error");
    EXPECT_EQ(deployLog(), std::vector<std::string>{NO_PLINTH});

    Answer a = call("POST", BASE + "/pull-repo-code");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.msg(), "manifest拉取代码出现错误:" + NO_PLINTH);
    a = call("POST", BASE + "/zpk", R"({"options": {"manufacture": "m1"}, "fileChanges": {}})");
    EXPECT_EQ(a.status, 400);
    // After the failed fetch the build is refused because of the product's state, so this message
    // does not name the tool.
    EXPECT_EQ(a.msg(), "当前状态不支持一键出包");

    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product" / "vpd", workspace() / "vpd", fs::copy_options::recursive);
    test::server::gitInitCommitAll(workspace() / "vpd");
    ASSERT_EQ(call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})").status, 200);
    const nlohmann::json pack = {{"options", {{"json", true}, {"bin", false}, {"zpk", true}}},
                                 {"id", "vpd/SensorBoard.sr"},
                                 {"FormatVersion", "9.9"},
                                 {"DataVersion", "8.8"},
                                 {"eepromMaxSize", 1024},
                                 {"oemName", ""}};
    a = call("POST", "/toolyard-tool/csr/pack", pack.dump());
    EXPECT_EQ(a.status, 400);
    // The pack routes answer with the bare message, while the pull route above puts its own text
    // in front.
    EXPECT_EQ(a.msg(), NO_PLINTH);
    // The extra braces make "files" an array holding one object.
    const nlohmann::json packs = {{"globalOemName", ""},
                                  {"files", {{{"id", "vpd/SensorBoard.sr"}, {"eepromMaxSize", 1024}}}}};
    a = call("POST", "/toolyard-tool/csr/pack-multiple", packs.dump());
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.msg(), NO_PLINTH);

    // No conan: the package table of this new data folder stays empty.
    EXPECT_EQ(call("GET", "/toolyard-tool/mds/packages").data(),
              (nlohmann::json{{"manifest", nlohmann::json::array()}, {"vpd", nlohmann::json::array()}}));
    EXPECT_EQ(call("GET", "/toolyard-tool/mds/components").data(), nlohmann::json::array());
}

TEST_F(OutsidePrograms, BuildOfAProductFetchedEarlierFailsWithoutTheBuildTool) {
    const TempDir fake;
    const fs::path fakeBin = fake.path() / "bin";
    // Only gantry is faked, and FAKE_DIR hands the fake its working folder. This first server
    // exists to get a successful fetch into home_.
    test::server::installFake(fakeBin, "gantry", test::server::FAKE_BUILD_TOOL);
    start(home_.path(), fakeBin, {{"FAKE_DIR", fake.str()}});
    // The conan cache the fake build names.
    const fs::path mds =
        server_->home() / ".conan" / "data" / "compA" / "1.0" / "x" / "stable" / "package" / "pid1" / "include" / "mds";
    fs::create_directories(mds);
    std::ofstream(mds / "service.json") << R"({"name": "compA"})";
    openManifest();
    ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
    ASSERT_EQ(deployOutcome(), "ok");

    // Same home, but no fake on PATH: the second server knows the product as fetched and cannot
    // run the tool.
    start(home_.path());
    // The restarted server may need a moment to report the product as buildable, and a build
    // request is sent only after that.
    ASSERT_TRUE(test::waitFor([this] { return call("GET", BASE + "/status").data()["allowBuild"] == true; }));
    const Answer started = call("POST", BASE + "/zpk", R"({"options": {"manufacture": "m1"}, "fileChanges": {}})");
    ASSERT_EQ(started.status, 200) << started.body;
    Answer task;
    for (int i = 0; i < 600; ++i) {
        task = call("GET", BASE + "/zpk/task");
        // "idle" until the task has started; the poll that sees its end collects it.
        if (task.data()["status"] == "success" || task.data()["status"] == "error") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // This checks the answer kept from the loop; asking again would come too late, as the finished
    // task has been collected.
    EXPECT_EQ(task.data()["status"], "error") << task.body;
    const std::string log = task.data()["errorLog"];
    // The wording is Python's for a missing program, unlike the server's own "Cannot run program"
    // text. Only the end is compared, since other output may precede it.
    EXPECT_TRUE(log.ends_with("[Errno 2] No such file or directory: 'plinth'\n")) << log;
}

TEST_F(OutsidePrograms, PartnerModeWithoutConanStopsFetchAndPull) {
    const TempDir fake;
    const fs::path fakeBin = fake.path() / "bin";
    test::server::installFake(fakeBin, "gantry", test::server::FAKE_BUILD_TOOL);
    // The fake gantry is present here, so what stops the routes is conan, which this partner
    // setting makes them require.
    const fs::path conf = fake.write("plinth.conf", "[partner]\nenable = true\n");
    start(home_.path(), fakeBin, {{"FAKE_DIR", fake.str()}, {"KESTREL_PLINTH_CONF", conf.string()}});
    openManifest();
    const Answer pull = call("POST", BASE + "/pull-repo-code");
    // A missing conan gives 500 and the bare message, where a missing build tool gave 400 and a
    // prefix on the same route.
    EXPECT_EQ(pull.status, 500);
    EXPECT_EQ(pull.msg(), NO_CONAN);
    ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
    EXPECT_EQ(deployOutcome(), "error");
    EXPECT_EQ(deployLog(), std::vector<std::string>{NO_CONAN});
    // No recorded fetch call shows that the deploy stopped before it reached the build tool, and
    // did not fail inside it.
    EXPECT_TRUE(test::server::fakeCalls(fake.path(), "gantry", "fetch").empty());
}

}  // namespace
