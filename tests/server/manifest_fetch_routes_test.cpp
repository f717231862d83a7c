// Component fetch and code pull routes and the component change routes against the built server.
// The build tool is a fake first on PATH that records argv, working folder and environment and
// plays a scripted fetch; git repositories are real.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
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
using test::server::git;
using test::server::q;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;

const std::string BASE = "/toolyard-tool/manifest";

const char* const P1_MANIFEST = R"(platform:
  conan: "base_platform/1.0"
dependencies:
  - conan: "compA/1.0@x/stable"
  - conan: "compD/1.0@x/stable"
  - conan: "compD/1.0@x/stable"
  - conan: "compE/2.0"
    action: delete
  - conan: "unlisted/1.0"
)";

class ManifestFetchRoutes : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path fakeBin = fake_.path() / "bin";
        test::server::installFake(fakeBin, "gantry", test::server::FAKE_BUILD_TOOL);
        ServerOptions options;
        options.program = test::server::makeProgramRoot(
            fake_.path() / "root", R"({"compA": {"open_strategy": "platform"}, "compD": {}, "compE": {}})");
        options.pathPrefix = {fakeBin};
        // Every poll recomputes the status: a test sees a change without waiting for its interval.
        options.env = {{"FAKE_DIR", fake_.str()},
                       {"http_proxy", "http://proxy.invalid:1"},
                       {server::model::MANIFEST_STATUS_INTERVAL_ENV, test::server::STATUS_EVERY_POLL}};
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        // The conan cache the build fills.
        const fs::path pkg = server_->home() / ".conan" / "data" / "compA" / "1.0" / "x" / "stable" / "package" /
                             "pid1" / "include" / "mds";
        fs::create_directories(pkg);
        std::ofstream(pkg / "service.json") << R"({"name": "compA"})";
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        fs::create_directories(workspace());
        remotes_.write("m/.plinth/config", "[manifest]\n");
        remotes_.write("m/build/product/g1/p1/manifest.yml", P1_MANIFEST);
        test::server::gitInitCommitAll(remotes_.path() / "m");
        test::server::gitBareClone(remotes_.path() / "m", remotes_.path() / "m.git");
        const Answer cloned =
            call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", (remotes_.path() / "m.git").string()}}.dump());
        ASSERT_EQ(cloned.status, 200) << cloned.body;
        ASSERT_EQ(call("GET", BASE + "/status").status, 200);
        ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    }
    fs::path workspace() const { return server_->workspacesDir() / "main"; }
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    // The next fetch's output and exit code; held: it runs until release().
    void script(const std::string& stderrText, int rc, bool held = false) const {
        std::ofstream(fake_.path() / "fetch_stderr") << stderrText;
        std::ofstream(fake_.path() / "fetch_rc") << rc;
        if (held) {
            std::ofstream(fake_.path() / "fetch_hold") << "";
        }
    }
    void release() const { fs::remove(fake_.path() / "fetch_hold"); }
    std::vector<nlohmann::json> calls(const std::string& command) const {
        return test::server::fakeCalls(fake_.path(), "gantry", command);
    }
    std::string waitDeploy() const {
        std::string status;
        test::waitFor(
            [&] {
                status = call("GET", BASE + "/deploy-status").data()["deploy_status"];
                return status != "running";
            },
            std::chrono::seconds(60), std::chrono::milliseconds(50));
        return status;
    }

    TempDir fake_;
    TempDir remotes_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(ManifestFetchRoutes, DeployRunsTheFetchThenBuildsAndRecordsIt) {
    EXPECT_EQ(call("GET", BASE + "/deploy-status").data(), (nlohmann::json{{"deploy_status", "ok"}}));
    EXPECT_EQ(call("GET", BASE + "/deploy-history").data(), nlohmann::json::object());
    EXPECT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1"})").msg(),
              "Missing 'stage' in request body");
    EXPECT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "-x", "stage": "dev"})").msg(),
              "String contains special character '-'");
    script("a\n\nERROR: x\n", 0, true);
    ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
    EXPECT_EQ(call("GET", BASE + "/deploy-status").data()["deploy_status"], "running");
    const Answer second = call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})");
    EXPECT_EQ(second.status, 400);
    EXPECT_EQ(second.msg(), "main本地空间正在部署代码");
    EXPECT_EQ(call("POST", BASE + "/pull-repo-code").msg(), "main本地空间正在部署代码");
    release();
    EXPECT_EQ(waitDeploy(), "ok");

    const auto fetches = calls("fetch");
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0]["argv"], (nlohmann::json{"fetch", "-b", "p1", "-p", workspace().string(), "--stage", "dev",
                                                  "--conflict_strategy", "overwrite"}));
    EXPECT_EQ(fetches[0]["cwd"], (workspace() / "manifest").string());
    EXPECT_EQ(fetches[0]["env"]["GIT_TERMINAL_PROMPT"], "0");
    EXPECT_EQ(fetches[0]["env"]["GIT_ASKPASS"], "/bin/false");
    EXPECT_EQ(fetches[0]["env"]["http_proxy"], "");
    const auto builds = calls("build");
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0]["argv"], (nlohmann::json{"build", "-b", "p1", "-t", "app"}));
    EXPECT_TRUE(fs::exists(workspace() / "compA" / "mds" / "service.json"));

    const nlohmann::json log = call("GET", BASE + "/deploy-history").data()["get_deploy_log"];
    EXPECT_EQ(log["list"], (nlohmann::json{
                               {{"info_type", "info"}, {"info_msg", "a"}, {"info_name", "get_deploy_log"}},
                               {{"info_type", "error"}, {"info_msg", "ERROR: x"}, {"info_name", "get_deploy_log"}},
                           }));
    EXPECT_EQ(log["create_time"].get<std::string>().size(), 14u);
    const Answer status = call("GET", BASE + "/status");
    EXPECT_EQ(status.data()["deployed"], true) << status.body;
    EXPECT_EQ(status.data()["stage"], "dev");
    EXPECT_EQ(status.data()["workspaceDeployed"], true);
    EXPECT_NE(test::readFile(server_->operationLog()).find("fetch component for p1 to main success"),
              std::string::npos);
    // Deployed: a listed component the workspace lacks is missing, once; deleted and unlisted ones
    // never are, and the collected one is present. No build while one is missing.
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    const Answer missing = call("GET", BASE + "/status");
    EXPECT_EQ(missing.data()["missingComponents"], (nlohmann::json{"compD"})) << missing.body;
    EXPECT_EQ(missing.data()["allowBuild"], false);
    EXPECT_EQ(call("POST", BASE + "/zpk", R"({"options": {"qemu": true}, "fileChanges": {}})").msg(),
              "当前状态不支持一键出包");
}

TEST_F(ManifestFetchRoutes, AFailedFetchOrCollectionEndsInErrorAndNothingIsDeployed) {
    script("ERROR: fetch broke\n", 3);
    ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
    EXPECT_EQ(waitDeploy(), "error");
    EXPECT_TRUE(calls("build").empty());
    EXPECT_EQ(call("GET", BASE + "/deploy-history").data()["get_deploy_log"]["list"][0]["info_msg"],
              "ERROR: fetch broke");
    EXPECT_EQ(call("GET", BASE + "/status").data()["deployed"], false);

    // No conan cache: the collection throws, still "error", never "running" for ever.
    fs::remove_all(server_->home() / ".conan");
    script("", 0);
    ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
    EXPECT_EQ(waitDeploy(), "error");
    const nlohmann::json list = call("GET", BASE + "/deploy-history").data()["get_deploy_log"]["list"];
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back()["info_type"], "error");
    EXPECT_EQ(call("GET", BASE + "/status").data()["deployed"], false);
}

TEST_F(ManifestFetchRoutes, ConcurrentDeploysStartOneFetch) {
    script("", 0, true);
    std::vector<std::future<int>> answers;
    for (int i = 0; i < 20; ++i) {
        answers.push_back(std::async(std::launch::async, [this]() {
            return call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status;
        }));
    }
    int accepted = 0;
    for (auto& a : answers) {
        accepted += a.get() == 200 ? 1 : 0;
    }
    EXPECT_EQ(accepted, 1);
    release();
    EXPECT_EQ(waitDeploy(), "ok");
    EXPECT_EQ(calls("fetch").size(), 1u);
}

TEST_F(ManifestFetchRoutes, PullRunsTheFetchWithAbortAndReportsFailure) {
    script("line one\n", 0);
    ASSERT_EQ(call("POST", BASE + "/pull-repo-code").status, 200);
    const auto fetches = calls("fetch");
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0]["argv"], (nlohmann::json{"fetch", "-b", "p1", "-p", workspace().string(), "--stage", "",
                                                  "--conflict_strategy", "abort"}));
    EXPECT_EQ(call("GET", BASE + "/deploy-history").data()["get_pull_log"]["list"][0]["info_msg"], "line one");
    script("one\ntwo\nERROR: the cause\nfour\nfive\n", 1);
    const Answer failed = call("POST", BASE + "/pull-repo-code");
    EXPECT_EQ(failed.status, 400);
    EXPECT_EQ(failed.msg(), "manifest拉取代码出现错误:ERROR: the cause") << failed.body;
    EXPECT_EQ(call("GET", BASE + "/deploy-history").data()["get_pull_log"]["list"].size(), 5u);
    EXPECT_EQ(call("GET", BASE + "/deploy-status").data()["deploy_status"], "ok");
}

// A tool that fails without a word on standard error is named by its exit status where that text is shown.
TEST_F(ManifestFetchRoutes, AFailureWithoutAWordIsNamedByItsExitStatus) {
    for (const char* silence : {"", "\n \n"}) {
        SCOPED_TRACE(nlohmann::json(silence).dump());
        script(silence, 3);
        const Answer pulled = call("POST", BASE + "/pull-repo-code");
        EXPECT_EQ(pulled.status, 400);
        EXPECT_EQ(pulled.msg(), "manifest拉取代码出现错误:Process exited with status 3") << pulled.body;
        ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
        EXPECT_EQ(waitDeploy(), "error");
        EXPECT_EQ(call("GET", BASE + "/deploy-history").data()["get_deploy_log"]["list"],
                  (nlohmann::json{{{"info_type", "info"},
                                   {"info_msg", "Process exited with status 3"},
                                   {"info_name", "get_deploy_log"}}}));
    }
}

// The build tool's probe ("gantry -v") has a short time-out of its own: a probe that hangs answers the
// status polls that wait for it with "not known yet", decides nothing, and the next poll probes again.
TEST(BuildToolProbe, AHangingProbeIsNotKept) {
    const TempDir fake;
    const TempDir remotes;
    const fs::path fakeBin = fake.path() / "bin";
    test::server::installFake(fakeBin, "gantry", test::server::FAKE_BUILD_TOOL);
    std::ofstream(fake.path() / "version_hold") << "";
    ServerOptions options;
    options.pathPrefix = {fakeBin};
    options.env = {{"FAKE_DIR", fake.str()},
                   {server::model::MANIFEST_STATUS_INTERVAL_ENV, test::server::STATUS_EVERY_POLL}};
    ServerProcess server(options);
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    const auto call = [&server](const std::string& method, const std::string& path, const std::string& body = "") {
        auto client = server.client();
        return request(*client, method, path, body);
    };
    ASSERT_EQ(call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})").status, 200);
    fs::create_directories(server.workspacesDir() / "main");
    remotes.write("m/.plinth/config", "[manifest]\n");
    remotes.write("m/build/product/g1/p1/manifest.yml", "dependencies: []\n");
    test::server::gitInitCommitAll(remotes.path() / "m");
    test::server::gitBareClone(remotes.path() / "m", remotes.path() / "m.git");
    ASSERT_EQ(
        call("POST", BASE + "/clone", nlohmann::json{{"remoteUrl", (remotes.path() / "m.git").string()}}.dump()).status,
        200);

    const std::string unknown = "The build tool is not known yet: 'gantry -v' gave no answer within 5 s";
    auto first = std::async(std::launch::async, [&call] { return call("GET", BASE + "/status"); });
    ASSERT_TRUE(test::waitFor([&fake] { return !test::server::fakeCalls(fake.path(), "gantry", "-v").empty(); },
                              std::chrono::seconds(60), std::chrono::milliseconds(10)));
    const Answer meanwhile = call("GET", BASE + "/status");
    const Answer probed = first.get();
    for (const Answer& a : {probed, meanwhile}) {
        EXPECT_EQ(a.status, 500) << a.body;
        EXPECT_EQ(a.msg(), unknown) << a.body;
    }
    fs::remove(fake.path() / "version_hold");
    const Answer known = call("GET", BASE + "/status");
    ASSERT_EQ(known.status, 200) << known.body;
    EXPECT_EQ(known.data()["branchList"], nlohmann::json{"master"});
    EXPECT_EQ(test::server::fakeCalls(fake.path(), "gantry", "-v").size(), 2u);
    // Decided now: the fetch runs gantry (there is no plinth), and nothing probes again.
    ASSERT_EQ(call("PUT", BASE + "/product", R"({"productName": "p1"})").status, 200);
    ASSERT_EQ(call("POST", BASE + "/deploy-repos", R"({"productName": "p1", "stage": "dev"})").status, 200);
    ASSERT_TRUE(test::waitFor([&] { return call("GET", BASE + "/deploy-status").data()["deploy_status"] != "running"; },
                              std::chrono::seconds(60), std::chrono::milliseconds(20)));
    EXPECT_EQ(test::server::fakeCalls(fake.path(), "gantry", "fetch").size(), 1u);
    EXPECT_EQ(test::server::fakeCalls(fake.path(), "gantry", "-v").size(), 2u);
}

TEST_F(ManifestFetchRoutes, ComponentChangesDifferenceSaveAndRevoke) {
    const fs::path comp = workspace() / "compB";
    fs::create_directories(comp / "x" / "y");
    std::ofstream(comp / "x" / "y" / "z.json") << std::string(10, 'a');
    std::ofstream(comp / "gone.txt") << "old text";
    std::ofstream(comp / "keep.txt") << "keep";
    test::server::gitInitCommitAll(comp);
    const fs::path clean = workspace() / "compC";
    fs::create_directories(clean);
    std::ofstream(clean / "f") << "f";
    test::server::gitInitCommitAll(clean);
    std::ofstream(comp / "x" / "y" / "z.json") << std::string(120, 'b');
    fs::remove(comp / "gone.txt");
    std::ofstream(comp / "new.txt") << "new";
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");

    const Answer changes = call("GET", BASE + "/component-changes");
    ASSERT_EQ(changes.status, 200) << changes.body;
    EXPECT_FALSE(changes.data().contains("manifest"));
    EXPECT_EQ(changes.data()["compC"], nlohmann::json::array());
    std::map<std::string, nlohmann::json> items;
    for (const auto& item : changes.data()["compB"]) {
        items[item["filepath"]] = item;
    }
    ASSERT_EQ(items.size(), 3u) << changes.body;
    EXPECT_EQ(items["x/y/z.json"], (nlohmann::json{{"name", "z.json"},
                                                   {"dirs", {"x", "y"}},
                                                   {"size", 120},
                                                   {"filepath", "x/y/z.json"},
                                                   {"modifiedType", "updated"}}));
    EXPECT_EQ(items["gone.txt"]["size"], 0);
    EXPECT_EQ(items["gone.txt"]["modifiedType"], "deleted");
    EXPECT_EQ(items["new.txt"]["modifiedType"], "created");
    EXPECT_EQ(items["new.txt"]["dirs"], nlohmann::json::array());
    EXPECT_EQ(call("GET", BASE + "/repos-status").data(), (nlohmann::json{{"has_change", true}}));

    EXPECT_EQ(call("GET", BASE + "/file-difference?component=compB&filepath=gone.txt").data(),
              (nlohmann::json{{"old", "old text"}, {"new", ""}}));
    EXPECT_EQ(call("GET", BASE + "/file-difference?component=compB&filepath=new.txt").data(),
              (nlohmann::json{{"old", ""}, {"new", "new"}}));

    struct Case {
        std::string method, path, body;
        int status;
        std::string msg;
    };
    const std::vector<Case> cases = {
        {"GET", "/file-difference?component=compB", "", 400, "Missing 'filepath' in request parameter"},
        {"GET", "/file-difference?component=nope&filepath=a", "", 400, "仓库'nope'不存在"},
        {"GET", "/file-difference?component=compB&filepath=" + q("../compC/f"), "", 400, ""},
        {"PUT", "/component-file?action=delete", "not json", 400, "Invalid value for 'action' parameter"},
        {"PUT", "/component-file", "{}", 400, "Missing 'action' in request parameter"},
        {"PUT", "/component-file?action=save", R"({"component": "compB", "filepath": "a"})", 400,
         "Missing 'content' in request body"},
        {"PUT", "/component-file?action=save", R"({"component": "compB", "filepath": ".git/hooks/post-checkout",
          "content": "#!/bin/sh\ntouch pwned\n"})",
         400, ""},
        {"PUT", "/component-file?action=save", R"({"component": "compB", "filepath": "../x", "content": "x"})", 400,
         ""},
        {"PUT", "/component-file?action=save", R"({"component": "nope", "filepath": "a", "content": "x"})", 400,
         "仓库'nope'不存在"},
        {"PUT", "/component-file?action=revoke", R"({"component": "compB", "filepath": "-f"})", 400,
         "String contains special character '-'"},
        {"PUT", "/component-file?action=revoke", R"({"component": "compB", "filepath": "../compC/f"})", 400, ""},
        {"PUT", "/component-file?action=save", "[", 400,
         "Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal"},
    };
    for (const Case& c : cases) {
        const Answer a = call(c.method, BASE + c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.path << " " << c.body << " " << a.body;
        if (!c.msg.empty()) {
            EXPECT_EQ(a.msg(), c.msg) << c.path;
        }
    }
    EXPECT_FALSE(fs::exists(comp / ".git" / "hooks" / "post-checkout"));
    EXPECT_FALSE(fs::exists(workspace() / "x"));

    // Save (an empty action saves too), then revoke back to the commit.
    ASSERT_EQ(call("PUT", BASE + "/component-file?action=",
                   R"({"component": "compB", "filepath": "keep.txt", "content": "edited"})")
                  .status,
              200);
    EXPECT_EQ(test::readFile(comp / "keep.txt"), "edited");
    EXPECT_NE(git(comp, {"diff", "--cached", "--name-only"}).second.find("keep.txt"), std::string::npos);
    ASSERT_EQ(
        call("PUT", BASE + "/component-file?action=revoke", R"({"component": "compB", "filepath": "keep.txt"})").status,
        200);
    EXPECT_EQ(test::readFile(comp / "keep.txt"), "keep");
    for (const auto& entry : fs::directory_iterator(comp)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".kestrel-write-", 0), std::string::npos);
    }

    // A new file in folders that do not exist yet: they are created, and the file is staged.
    const Answer nested = call("PUT", BASE + "/component-file?action=save",
                               R"({"component": "compB", "filepath": "n1/n2/z.json", "content": "{}"})");
    EXPECT_EQ(nested.body, R"({"code":200,"msg":"success","data":""})");
    EXPECT_EQ(test::readFile(comp / "n1" / "n2" / "z.json"), "{}");
    EXPECT_EQ(git(comp, {"diff", "--cached", "--name-only", "--", "n1"}).second, "n1/n2/z.json\n");
    for (const auto& entry : fs::recursive_directory_iterator(comp / "n1")) {
        EXPECT_EQ(entry.path().filename().string().rfind(".kestrel-write-", 0), std::string::npos) << entry.path();
    }
    // Folders are only ever created inside the repository: never through a link, never beside it.
    const TempDir outside;
    fs::create_symlink(outside.path(), comp / "out");
    fs::create_directories(comp / "inner");
    fs::create_symlink(outside.path(), comp / "inner" / "deep");
    // A link below the repository is refused naming the link, a path out of it by the request check, a file
    // where a folder would have to be naming the file (all 400).
    const auto linked = [](const std::string& link) {
        return R"({"code":400,"msg":"Path ')" + link + R"(' is a symbolic link","data":""})";
    };
    const auto outOfRange = [](const std::string& path) {
        return R"({"code":400,"msg":"文件路径 )" + path + R"( 不在允许范围内","data":""})";
    };
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"out/n/z.json", linked("compB/out")},
        {"inner/deep/n/z.json", linked("compB/inner/deep")},
        {"out/z.json", linked("compB/out")},
        {"keep.txt/n/z.json", R"({"code":400,"msg":"Path 'compB/keep.txt' is not a folder","data":""})"},
        {"../compC/n/z.json", outOfRange("../compC/n/z.json")},
        {"n1/../../compC/n/z.json", outOfRange("n1/../../compC/n/z.json")},
    };
    for (const auto& [path, answer] : refusals) {
        const Answer refused =
            call("PUT", BASE + "/component-file?action=save",
                 nlohmann::json{{"component", "compB"}, {"filepath", path}, {"content", "x"}}.dump());
        EXPECT_EQ(refused.body, answer) << path;
    }
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_FALSE(fs::exists(workspace() / "compC" / "n"));
    EXPECT_FALSE(fs::exists(workspace() / "n"));
    EXPECT_EQ(test::readFile(comp / "keep.txt"), "keep");
}

TEST_F(ManifestFetchRoutes, RepositoryInformationAndPersonalRemote) {
    const fs::path comp = workspace() / "compA";
    fs::create_directories(comp / "mds");
    std::ofstream(comp / "mds" / "service.json")
        << R"({"name": "compA", "type": "service", "description": "d", "version": "1.2"})";
    test::server::gitInitCommitAll(comp);
    git(comp, {"remote", "add", "origin", "https://user:s3cret@example.com/compA.git"});
    test::server::gitBareClone(comp, remotes_.path() / "compA.git");
    git(remotes_.path() / "compA.git", {"branch", "feature-long"});
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");

    const Answer infos = call("GET", BASE + "/repo-infos");
    ASSERT_EQ(infos.status, 200) << infos.body;
    ASSERT_EQ(infos.data()["list"].size(), 1u) << infos.body;
    const nlohmann::json record = infos.data()["list"][0];
    EXPECT_EQ(record["name"], "compA");
    EXPECT_EQ(record["type"], "service");
    EXPECT_EQ(record["version"], "1.2");
    EXPECT_EQ(record["remoteEditEnabled"], false);  // a platform component of the component list
    EXPECT_EQ(record["operate_type"], "Default");
    EXPECT_EQ(record["branchOrTag"], "master");
    EXPECT_EQ(record["remoteRepoUrl"].get<std::string>().find("s3cret"), std::string::npos);

    struct Case {
        nlohmann::json body;
        int status;
        std::string msg;
    };
    const std::string url = (remotes_.path() / "compA.git").string();
    const std::vector<Case> cases = {
        {{{"repoName", "nope"}, {"serviceName", "x"}}, 400, "本地空间找不到nope代码仓"},
        {{{"repoName", "compA"}, {"serviceName", "compA"}, {"remoteUrl", url}}, 400, "仓库的远端地址或分支不能为空"},
        {{{"repoName", "compA"}, {"serviceName", "compA"}, {"remoteUrl", url + "x"}, {"remoteBranch", "master"}},
         400,
         "compA代码仓配置的远程地址不存在"},
        {{{"repoName", "compA"}, {"serviceName", "compA"}, {"remoteUrl", url}, {"remoteBranch", "nobranch"}},
         400,
         "compA代码仓配置的远程分支不存在"},
        {{{"repoName", "compA"}, {"serviceName", "compA"}, {"remoteUrl", "-u"}, {"remoteBranch", "master"}},
         400,
         "String contains special character '-'"},
        {{{"repoName", "compA"}}, 400, "Missing 'serviceName' in request body"},
    };
    for (const Case& c : cases) {
        const Answer a = call("POST", BASE + "/update-repo", c.body.dump());
        EXPECT_EQ(a.status, c.status) << c.body.dump() << " " << a.body;
        EXPECT_EQ(a.msg(), c.msg) << c.body.dump();
    }
    const nlohmann::json set = {
        {"repoName", "compA"}, {"serviceName", "compA"}, {"remoteUrl", url}, {"remoteBranch", "feature"}};
    const Answer saved = call("POST", BASE + "/update-repo", set.dump());
    // "feature" is a part of "feature-long": the listing test passes, the switch does not.
    EXPECT_EQ(saved.status, 400) << saved.body;
    EXPECT_EQ(saved.msg().rfind("代码仓切换分支失败:", 0), 0u);
    nlohmann::json good = set;
    good["remoteBranch"] = "feature-long";
    ASSERT_EQ(call("POST", BASE + "/update-repo", good.dump()).status, 200);
    EXPECT_EQ(git(comp, {"branch", "--show-current"}).second, "feature-long\n");
    EXPECT_EQ(git(comp, {"config", "remote.Person.url"}).second, url + "\n");
    const nlohmann::json person = call("GET", BASE + "/repo-infos").data()["list"][0];
    EXPECT_EQ(person["operate_type"], "Person");
    EXPECT_EQ(person["remote_url"], url);
    EXPECT_EQ(person["remote_branch"], "feature-long");
    // Both empty: the personal remote is dropped.
    ASSERT_EQ(call("POST", BASE + "/update-repo", R"({"repoName": "compA", "serviceName": "compA"})").status, 200);
    EXPECT_EQ(call("GET", BASE + "/repo-infos").data()["list"][0]["operate_type"], "Default");
    EXPECT_FALSE(git(comp, {"config", "remote.Person.url"}).first);
}

// A NUL inside a value would end it where the build tool's command line, git's or the log takes it: the rest
// ("; rm -rf x", a second URL) would go unseen while the cut value ran. Refused naming the key; nothing runs.
TEST_F(ManifestFetchRoutes, ValuesANulWouldCutShortAreRefused) {
    const std::string url = (remotes_.path() / "m.git").string();
    struct Case {
        const char* method;
        std::string path;
        std::string body;
        std::string msg;
    };
    const std::vector<Case> cases = {
        {"POST", BASE + "/deploy-repos", R"({"productName":"p2\u0000; rm -rf x","stage":"rel\u0000ease"})",
         "Invalid 'productName' in request body: 'p2\\u0000; rm -rf x' holds a NUL character"},
        {"POST", BASE + "/deploy-repos", R"({"productName":"p1","stage":"rel\u0000ease"})",
         "Invalid 'stage' in request body: 'rel\\u0000ease' holds a NUL character"},
        {"PUT", BASE + "/product", R"({"productName":"p1\u0000x"})",
         "Invalid 'productName' in request body: 'p1\\u0000x' holds a NUL character"},
        {"POST", BASE + "/clone", nlohmann::json{{"remoteUrl", url + std::string("\0x", 2)}, {"workName", "w2"}}.dump(),
         "Invalid 'remoteUrl' in request body: '" + url + "\\u0000x' holds a NUL character"},
    };
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, 400) << c.path << " " << a.body;
        EXPECT_EQ(a.msg(), c.msg) << c.path;
    }
    EXPECT_TRUE(calls("fetch").empty());
    EXPECT_EQ(call("GET", BASE + "/status").data()["productName"], "p1");
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "w2"));
    EXPECT_EQ(test::readFile(server_->operationLog()).find('\0'), std::string::npos);
    EXPECT_EQ(test::readFile(server_->debugLog()).find('\0'), std::string::npos);
}

}  // namespace
