// Deploy and code pull with only the older build tool ("plinth") installed, outside and inside partner
// mode. Partner mode comes from the build tool's configuration file, here a file of the test's own
// (KESTREL_PLINTH_CONF); conan is a fake that records its arguments and lists scripted remotes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/model/manifest_status.h"
#include "support/fake_build_tool.h"
#include "support/program_root.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;

const std::string BASE = "/toolyard-tool/manifest";

// The p1 product. SetUp gives compA a package in the conan cache but gives compD none. The
// server's component configuration names both.
const char* const P1_MANIFEST = R"(platform:
  conan: "base_platform/1.0"
dependencies:
  - conan: "compA/1.0@x/stable"
  - conan: "compD/1.0@x/stable"
)";

// Nothing of it is missing once deployed, so it can be built.
const char* const SOLO_MANIFEST = R"(platform:
  conan: "base_platform/1.0"
dependencies:
  - conan: "compA/1.0@x/stable"
)";

// A product carrying the SDK, whose repository the workspace lacks.
const char* const SDK_MANIFEST = R"(platform:
  conan: "quarn_sdk/1.0"
  options:
    rtos_version: "r1"
dependencies:
  - conan: "compD/1.0@x/stable"
)";

// The order matters: the tests expect the name before the colon on the last line, so "second" and
// not "first".
const char* const TWO_REMOTES =
    "first: https://a.invalid [Verify SSL: True]\nsecond: https://b.invalid [Verify SSL: True]\n";
// The [general] section comes first on purpose, so the switch has to be found in a later section
// of the file.
const char* const PARTNER_ON = "[general]\nname = x\n[partner]\nenable = true\n";

// Each test gets its own server process, fake tools and cloned manifest. It starts with no product
// selected, no build tool configuration file and an empty call log. A test sets the scene with
// setConf() and conan(), drives the HTTP routes through call() or deploy(), then reads from
// calls() what the fakes were started with.
class ManifestBuildToolRoutes : public ::testing::Test {
  protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can rely on a listening
    // server and a cloned manifest.
    void SetUp() override {
        const fs::path fakeBin = fake_.path() / "bin";
        test::server::installFake(fakeBin, "plinth", test::server::FAKE_BUILD_TOOL);
        test::server::installFake(fakeBin, "conan", test::server::FAKE_CONAN);
        ServerOptions options;
        options.program = test::server::makeProgramRoot(fake_.path() / "root",
                                                        R"({"compA": {"open_strategy": "platform"}, "compD": {}})");
        // The fakes come first in the search path, so the server finds these plinth and conan
        // programs before installed ones. No gantry fake is put there.
        options.pathPrefix = {fakeBin};
        // The status is recomputed when something changed it, never on the clock alone.
        options.env = {{"FAKE_DIR", fake_.str()},
                       {"KESTREL_PLINTH_CONF", conf().string()},
                       {server::model::MANIFEST_STATUS_INTERVAL_ENV, test::server::STATUS_NEVER_STALE}};
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        // The directories spell out the manifest's reference compA/1.0@x/stable: name, version,
        // user, channel. If the reference in the manifests changes, this path has to change with
        // it.
        const fs::path pkg = server_->home() / ".conan" / "data" / "compA" / "1.0" / "x" / "stable" / "package" /
                             "pid1" / "include" / "mds";
        fs::create_directories(pkg);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the next request can make the server read it.
        std::ofstream(pkg / "service.json") << R"({"name": "compA"})";
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        fs::create_directories(workspace());
        remotes_.write("m/.plinth/config", "[manifest]\n");
        // The directory above manifest.yml carries the name that the tests send as productName:
        // p1, sdk1 or solo.
        remotes_.write("m/build/product/g1/p1/manifest.yml", P1_MANIFEST);
        remotes_.write("m/build/product/g1/sdk1/manifest.yml", SDK_MANIFEST);
        remotes_.write("m/build/product/g1/solo/manifest.yml", SOLO_MANIFEST);
        test::server::gitInitCommitAll(remotes_.path() / "m");
        // The bare clone in the temporary directory acts as the remote, so cloning needs no
        // network. It has to come after the commit, or it would hold no manifests.
        test::server::gitBareClone(remotes_.path() / "m", remotes_.path() / "m.git");
        const Answer cloned =
            call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", (remotes_.path() / "m.git").string()}}.dump());
        ASSERT_EQ(cloned.status, 200) << cloned.body;
        ASSERT_EQ(call("GET", BASE + "/status").status, 200);
        // The conan package scan asks conan once at start-up (its last call a bare "search"); what these
        // tests look at are the manifest's own calls, which come after it.
        auto scanned = [this] {
            // The braces make a one-element array, so a bare "search" matches and a search with
            // further arguments does not.
            for (const nlohmann::json& c : calls("conan")) {
                if (c["argv"] == nlohmann::json{"search"}) {
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(test::waitFor(scanned, std::chrono::seconds(60), std::chrono::milliseconds(25)));
        // This has to follow the wait. A start-up call recorded later would break the tests that
        // expect no conan call or an exact number of them.
        forgetCalls();
    }
    // Gives just the path. Nothing creates the file until a test does, so tests without setConf()
    // run with no configuration.
    fs::path conf() const { return fake_.path() / "plinth.conf"; }
    fs::path workspace() const { return server_->workspacesDir() / "main"; }
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    // Opening the stream truncates the file, so the text replaces an earlier configuration instead
    // of adding to it.
    void setConf(const std::string& text) const { std::ofstream(conf()) << text; }
    // Scripts what the fake conan prints and its exit code. All three files are rewritten on each
    // call, so an error set earlier does not leak into the next answer.
    void conan(const std::string& out, int rc = 0, const std::string& err = "") const {
        std::ofstream(fake_.path() / "conan_stdout") << out;
        std::ofstream(fake_.path() / "conan_stderr") << err;
        std::ofstream(fake_.path() / "conan_rc") << rc;
    }
    // Clears the log of all fakes at once. With no log there yet, fs::remove just returns false,
    // so it may be called at any time.
    void forgetCalls() const { fs::remove(fake_.path() / "calls.jsonl"); }
    std::vector<nlohmann::json> calls(const std::string& tool, const std::string& command = "") const {
        return test::server::fakeCalls(fake_.path(), tool, command);
    }
    // Starts a deploy and polls until it leaves "running", then returns the final status. A
    // refused start returns the answer's body, and a timeout returns "running", so comparing the
    // result with "ok" fails in both cases and shows why.
    std::string deploy(const std::string& product = "p1") const {
        const Answer started =
            call("POST", BASE + "/deploy-repos", nlohmann::json{{"productName", product}, {"stage", "dev"}}.dump());
        if (started.status != 200) {
            return started.body;
        }
        std::string status;
        test::waitFor(
            [&] {
                status = call("GET", BASE + "/deploy-status").data()["deploy_status"];
                return status != "running";
            },
            std::chrono::seconds(60), std::chrono::milliseconds(50));
        return status;
    }
    // The missing components once `product` is selected and deployed (the ended fetch marks the status
    // for recomputation, so the poll recomputes).
    nlohmann::json missingComponentsOf(const std::string& product) const {
        call("PUT", BASE + "/product", nlohmann::json{{"productName", product}}.dump());
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        EXPECT_EQ(deploy(product), "ok");
        return call("GET", BASE + "/status").data()["missingComponents"];
    }

    TempDir fake_;
    TempDir remotes_;
    // Declared last because members are destroyed in reverse order: the server goes before the
    // directories it works in.
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(ManifestBuildToolRoutes, PullWithoutASelectedProductIsRefused) {
    const Answer pulled = call("POST", BASE + "/pull-repo-code");
    EXPECT_EQ(pulled.status, 400);
    EXPECT_EQ(pulled.msg(), "No product selected.");
    EXPECT_TRUE(calls("plinth", "fetch").empty());
}

TEST_F(ManifestBuildToolRoutes, OutsidePartnerModeThePlinthRunsCarryNoRemoteAndConanIsNotAsked) {
    setConf("[partner]\n# enable = true\n");
    // Remotes are on offer here too, so a missing -r below comes from the mode and not from an
    // empty list.
    conan(TWO_REMOTES);
    ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    ASSERT_EQ(deploy(), "ok");
    const auto fetches = calls("plinth", "fetch");
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0]["argv"], (nlohmann::json{"fetch", "-b", "p1", "-p", workspace().string(), "--stage", "dev",
                                                  "--conflict_strategy", "overwrite"}));
    EXPECT_EQ(fetches[0]["cwd"], (workspace() / "manifest").string());
    const auto builds = calls("plinth", "build");
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0]["argv"], (nlohmann::json{"build", "-b", "p1", "-t", "app"}));
    EXPECT_TRUE(calls("conan").empty());
    EXPECT_TRUE(calls("gantry").empty());
    // Drops the deploy's fetch, so the count of one below belongs to the pull alone.
    forgetCalls();
    ASSERT_EQ(call("POST", BASE + "/pull-repo-code").status, 200);
    const auto pulls = calls("plinth", "fetch");
    ASSERT_EQ(pulls.size(), 1u);
    // The pull request names no stage, yet "dev" is expected. Unlike the deploy's "overwrite", the
    // conflict strategy is "abort".
    EXPECT_EQ(pulls[0]["argv"], (nlohmann::json{"fetch", "-b", "p1", "-p", workspace().string(), "--stage", "dev",
                                                "--conflict_strategy", "abort"}));
    EXPECT_TRUE(calls("conan").empty());
    // Neither the newer tool nor partner mode: the absent SDK repository is missing.
    EXPECT_EQ(missingComponentsOf("sdk1"), (nlohmann::json{"compD", "quarn_sdk"}));
}

TEST_F(ManifestBuildToolRoutes, PartnerModeAppendsTheLastConanRemoteToFetchBuildAndPull) {
    setConf(PARTNER_ON);
    conan(TWO_REMOTES);
    ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    ASSERT_EQ(deploy(), "ok");
    const auto fetches = calls("plinth", "fetch");
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0]["argv"], (nlohmann::json{"fetch", "-b", "p1", "-p", workspace().string(), "--stage", "dev",
                                                  "--conflict_strategy", "overwrite", "-r", "second"}));
    // With this variable at 0, git fails instead of waiting for credentials on a terminal that
    // nobody watches.
    EXPECT_EQ(fetches[0]["env"]["GIT_TERMINAL_PROMPT"], "0");
    const auto builds = calls("plinth", "build");
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0]["argv"], (nlohmann::json{"build", "-b", "p1", "-t", "app", "-r", "second"}));
    for (const nlohmann::json& c : calls("conan")) {
        EXPECT_EQ(c["argv"], (nlohmann::json{"remote", "list"}));
    }
    // One lookup for the fetch and one for the build.
    EXPECT_EQ(calls("conan").size(), 2u);
    forgetCalls();
    ASSERT_EQ(call("POST", BASE + "/pull-repo-code").status, 200);
    const auto pulls = calls("plinth", "fetch");
    ASSERT_EQ(pulls.size(), 1u);
    EXPECT_EQ(pulls[0]["argv"], (nlohmann::json{"fetch", "-b", "p1", "-p", workspace().string(), "--stage", "dev",
                                                "--conflict_strategy", "abort", "-r", "second"}));
    // Partner mode takes the SDK from the partner's remote: its repository is not required.
    EXPECT_EQ(missingComponentsOf("sdk1"), (nlohmann::json{"compD"}));
}

// The configuration file and conan are read afresh on every run.
TEST_F(ManifestBuildToolRoutes, RemoteArgumentFollowsTheConfigurationAndConanOnEveryRun) {
    // An empty conf stands for no file. conanAsked tells apart two cases with an empty tail: conan
    // not consulted, and conan consulted but listing no remote.
    struct Case {
        const char* conf;
        const char* conanOut;
        std::vector<std::string> tail;  // after the conflict strategy
        bool conanAsked;
    };
    // The cases cover a commented-out switch, a true value in the wrong section, extra blanks
    // around key and value, a blank line after the last remote, and an empty remote list, with
    // which the deploy still succeeds.
    const std::vector<Case> cases = {
        {"", TWO_REMOTES, {}, false},  // no file at all
        {"[partner]\n#enable = true\n", TWO_REMOTES, {}, false},
        {"[other]\nenable = true\n[partner]\nenable = false\n", TWO_REMOTES, {}, false},
        {"[partner]\n  enable   =   true  \n", TWO_REMOTES, {"-r", "second"}, true},
        {PARTNER_ON, "only: https://a.invalid\n\n", {"-r", "only"}, true},
        {PARTNER_ON, "", {}, true},
    };
    ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("conf: ") + c.conf + " conan: " + c.conanOut);
        // The previous case's file would otherwise still be there for a case that wants none.
        fs::remove(conf());
        if (*c.conf != '\0') {
            setConf(c.conf);
        }
        conan(c.conanOut);
        forgetCalls();
        ASSERT_EQ(deploy(), "ok");
        const auto fetches = calls("plinth", "fetch");
        ASSERT_EQ(fetches.size(), 1u);
        std::vector<std::string> argv = fetches[0]["argv"];
        // Nine arguments come before the tail, from "fetch" to "overwrite". Stopping here on a
        // shorter list keeps begin() + 9 within the vector. With a remote there are eleven, which
        // leaves "-r" and "second".
        ASSERT_GE(argv.size(), 9u);
        EXPECT_EQ(std::vector<std::string>(argv.begin() + 9, argv.end()), c.tail);
        EXPECT_EQ(!calls("conan").empty(), c.conanAsked);
    }
}

TEST_F(ManifestBuildToolRoutes, AFailingConanInPartnerModeEndsTheDeployInErrorWithoutRunningTheTool) {
    setConf(PARTNER_ON);
    conan("", 1, "ERROR: remotes file broken\n");
    ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    // "error" is the status of a deploy that was accepted and then failed. A refused start would
    // have returned the answer's body.
    EXPECT_EQ(deploy(), "error");
    EXPECT_TRUE(calls("plinth", "fetch").empty());
    // The failed lookup ends the deploy, so the second lookup of a successful deploy does not take
    // place.
    EXPECT_EQ(calls("conan").size(), 1u);
    EXPECT_EQ(call("GET", BASE + "/status").data()["deployed"], false);

    // The code pull answers with conan's error and does not start the tool either.
    const Answer pulled = call("POST", BASE + "/pull-repo-code");
    EXPECT_EQ(pulled.status, 500) << pulled.body;
    EXPECT_NE(pulled.msg().find("ERROR: remotes file broken"), std::string::npos) << pulled.body;
    EXPECT_TRUE(calls("plinth", "fetch").empty());
}

// The build tool's configuration is the server's own file: one too large to read is the server's fault, not
// the request's, and its answer names nothing of the server's files.
TEST_F(ManifestBuildToolRoutes, AConfigurationTooLargeToReadIsNoClientMistake) {
    ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    std::ofstream(conf()).close();
    // resize_file needs an existing file, hence the empty one created first. The size is 67108865
    // bytes, one more than 64 MiB.
    fs::resize_file(conf(), 64 * 1024 * 1024 + 1);
    const Answer pulled = call("POST", BASE + "/pull-repo-code");
    EXPECT_EQ(pulled.status, 500) << pulled.body;
    EXPECT_EQ(pulled.msg(), "Internal Error");
    EXPECT_TRUE(calls("plinth", "fetch").empty());
}

// The packaging script looks for the build tool on its own and must fall back to plinth as well.
TEST_F(ManifestBuildToolRoutes, PackageBuildRunsPlinthWhenItIsTheOnlyTool) {
    ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "solo"})").status, 200);
    ASSERT_EQ(deploy("solo"), "ok");
    // Checked first so that a product which may not be built shows up here and not as a failed
    // packaging task. That is why solo is used, which lacks compD.
    ASSERT_EQ(call("GET", BASE + "/status").data()["allowBuild"], true);
    // The deploy has run a plinth build of its own, which would spoil the count below.
    forgetCalls();
    ASSERT_EQ(call("POST", BASE + "/zpk", R"({"options": {"qemu": true}, "fileChanges": {}})").status, 200);
    std::string status;
    test::waitFor(
        [&] {
            // The POST only starts the task, so its outcome is polled. If neither end state comes
            // within 60 seconds, the last status seen fails the comparison below.
            status = call("GET", BASE + "/zpk/task").data()["status"];
            return status == "success" || status == "error";
        },
        std::chrono::seconds(60), std::chrono::milliseconds(50));
    EXPECT_EQ(status, "success");
    const auto builds = calls("plinth", "build");
    ASSERT_EQ(builds.size(), 1u);
    // Unlike the deploy's build, this one has -q and no "-t app". No configuration file exists in
    // this test, so there is no -r either.
    EXPECT_EQ(builds[0]["argv"], (nlohmann::json{"build", "-b", "solo", "-q"}));
    EXPECT_EQ(builds[0]["cwd"], (workspace() / "manifest").string());
    EXPECT_TRUE(calls("gantry").empty());
    EXPECT_TRUE(calls("conan").empty());
}

}  // namespace
