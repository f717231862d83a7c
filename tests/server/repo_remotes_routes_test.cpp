// Git-remote routes against the built server: reading and saving the remote settings of the
// workspace's repositories, masked addresses, repositories git refuses, and the background clone with its
// status.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/server_process.h"
#include "support/test_env.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::request;
using test::server::ServerProcess;

const std::string BASE = "/toolyard-tool/git-remotes";

class RepoRemotesRoutes : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        fs::create_directories(workspace());
    }
    fs::path workspace() const { return server_->workspacesDir() / "main"; }
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    // A component repository named `serviceName` in mds/service.json, committed, with a bare twin.
    fs::path makeComponent(const std::string& folderName, const std::string& serviceName) const {
        const fs::path repo = remotes_.path() / "src" / folderName;
        fs::create_directories(repo / "mds");
        std::ofstream(repo / "mds" / "service.json") << R"({"name": ")" + serviceName + R"(", "type": "application"})";
        test::server::gitInitCommitAll(repo);
        const fs::path bare = remotes_.path() / (folderName + ".git");
        test::server::gitBareClone(repo, bare);
        return bare;
    }
    Answer waitClone() const {
        Answer a;
        for (int i = 0; i < 300; ++i) {
            a = call("GET", BASE + "/clone-status");
            const std::string status = a.data()["status"];
            if (status == "success" || status == "error") {
                return a;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return a;
    }
    static std::string settings(const nlohmann::json& list) {
        return nlohmann::json{{"CodeRepositories", list}}.dump();
    }
    // The stored settings, one "name|trunk|branch|person|branch" line per row, by name.
    std::vector<std::string> storedRows() const {
        const fs::path db = server_->dataRoot() / "var" / "data" / "user_data" / "0.db";
        sqlite3* handle = nullptr;
        sqlite3_open(db.c_str(), &handle);
        sqlite3_busy_timeout(handle, 10000);
        sqlite3_stmt* stmt = nullptr;
        std::vector<std::string> out;
        const char* statement =
            "SELECT RepoName || '|' || TrunkAddress || '|' || TrunkBranch || '|' || PersonAddress ||"
            " '|' || PersonBranch FROM repo_remotes_data ORDER BY RepoName";
        if (sqlite3_prepare_v2(handle, statement, -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(handle);
        return out;
    }

    // A new commit on master of the bare repository `bare`, made through a clone of its own; its hash.
    std::string pushCommit(const fs::path& bare) const {
        const fs::path work = remotes_.path() / ("work" + std::to_string(++pushes_));
        test::server::run({"git", "clone", "-q", bare.string(), work.string()});
        std::ofstream(work / ("new" + std::to_string(pushes_))) << "new\n";
        git(work, {"add", "-A"});
        git(work, {"commit", "-q", "-m", "trunk change"});
        git(work, {"push", "-q", "origin", "HEAD:master"});
        return git(work, {"rev-parse", "HEAD"}).second;
    }
    // A copy of the fixture product's repository `name` in the workspace, committed.
    void copyFixtureRepo(const std::string& name) const {
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product" / name, workspace() / name, fs::copy_options::recursive);
        test::server::gitInitCommitAll(workspace() / name);
    }
    // Runs one statement on the user database; one that fails fails the test.
    void exec(const std::string& statement) const {
        const fs::path db = server_->dataRoot() / "var" / "data" / "user_data" / "0.db";
        sqlite3* handle = nullptr;
        sqlite3_open(db.c_str(), &handle);
        sqlite3_busy_timeout(handle, 10000);
        EXPECT_EQ(sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
        sqlite3_close(handle);
    }

    void expectCorrectedNameKeepsOtherSettings(bool sensorAppCloned) const;
    void expectOthersWorkBesideARefusedRepository(const std::function<void(const fs::path&)>& refuse,
                                                  const std::string& reason) const;

    std::unique_ptr<ServerProcess> server_;
    TempDir remotes_;
    mutable int pushes_ = 0;
};

TEST_F(RepoRemotesRoutes, ValidationTableStoresNothing) {
    fs::create_directories(workspace() / "oddfolder" / "mds");
    std::ofstream(workspace() / "oddfolder" / "mds" / "service.json") << R"({"name": "other"})";
    const auto entry = [](const std::string& name, const std::string& address) {
        return nlohmann::json{{"Name", name}, {"Trunk", {{"Address", address}, {"Branch", ""}}}};
    };
    struct Case {
        nlohmann::json list;
        int status;
        std::string msg;
    };
    const std::vector<Case> cases = {
        {{entry("a", "https://example.com/u1.git"), entry("a", "https://example.com/u2.git")}, 400, "仓库名称'a'重复"},
        {{entry(".git", "u")}, 400, "仓库名称'.git'格式错误"},
        {{entry("-x", "u")}, 400, "仓库名称'-x'格式错误"},
        {{entry("..", "u")}, 400, "仓库名称'..'格式错误"},
        {{entry("a/b", "u")}, 400, "仓库名称'a/b'格式错误"},
        {{entry("", "u")}, 400, "仓库名称''格式错误"},
        {{entry("oddfolder", "u")}, 400, "仓库名称'oddfolder'与工作空间下已有目录名称重复"},
        {{entry("b", "")}, 400, "仓库'b'主干仓地址未配置"},
        {{entry("b", ""), entry("b", "u")}, 400, "仓库'b'主干仓地址未配置; 仓库名称'b'重复"},
        {{entry("c", "--upload-pack=touch x")}, 400, "String contains special character '-'"},
        {{{{"Name", "d"}, {"Trunk", {{"Address", "u"}, {"Branch", "-b"}}}}},
         400,
         "String contains special character '-'"},
        {{{{"Name", "e"}}}, 400, "Missing 'CodeRepositories[0].Trunk' in request body"},
        {{{{"Name", "e"}, {"Trunk", {{"Branch", "master"}}}}},
         400,
         "Missing 'CodeRepositories[0].Trunk.Address' in request body"},
        {{"e"}, 400, "Invalid 'CodeRepositories[0]' in request body: type must be object, but is string"},
        // A relative address names whatever lies beside the workspace folder, which the clone resolves it
        // against (and git's message would name that folder); a URL, host:path and an absolute path are taken.
        {{entry("f", "../../var/log/debug.log")},
         400,
         "Invalid 'CodeRepositories[0].Trunk.Address' in request body: '../../var/log/debug.log' is a relative "
         "path: give a URL or an absolute path"},
        {{entry("f", "git@example.com:f.git"), entry("g", "sub/g")},
         400,
         "Invalid 'CodeRepositories[1].Trunk.Address' in request body: 'sub/g' is a relative path: give a URL or "
         "an absolute path"},
        {{{{"Name", "h"},
           {"Trunk", {{"Address", "/srv/h.git"}, {"Branch", "master"}}},
           {"Person", {{"Address", "h.git"}, {"Branch", "master"}}}}},
         400,
         "Invalid 'CodeRepositories[0].Person.Address' in request body: 'h.git' is a relative path: give a URL or "
         "an absolute path"},
    };
    for (const Case& c : cases) {
        const Answer a = call("POST", BASE, settings(c.list));
        EXPECT_EQ(a.status, c.status) << c.list.dump() << " " << a.body;
        EXPECT_EQ(a.msg(), c.msg) << c.list.dump();
    }
    EXPECT_EQ(call("GET", BASE).data(), (nlohmann::json{{"CodeRepositories", nlohmann::json::array()}}));
    // Missing key, empty list, wrong methods.
    EXPECT_EQ(call("POST", BASE, "{}").msg(), "Missing 'CodeRepositories' in request body");
    EXPECT_EQ(call("POST", BASE, "nope").status, 400);
    const Answer empty = call("POST", BASE, settings(nlohmann::json::array()));
    EXPECT_EQ(empty.body, R"({"code":200,"msg":"","data":""})");
    EXPECT_EQ(call("PUT", BASE, "{}").status, 405);
    EXPECT_EQ(call("POST", BASE + "/clone-status", "{}").status, 405);
    EXPECT_EQ(call("GET", BASE + "/clone").status, 405);
    const Answer unknown = call("GET", BASE + "?workspace=nope");
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.msg(), "工作空间nope不存在");
}

// The rows of repositories that are gone are deleted with the same transaction that stores the new settings: a
// store that fails leaves every row as it was.
TEST_F(RepoRemotesRoutes, AFailedSaveKeepsTheStoredSettings) {
    fs::create_directories(workspace() / "Alpha");
    std::ofstream(workspace() / "Alpha" / "README") << "x";
    test::server::gitInitCommitAll(workspace() / "Alpha");
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    const nlohmann::json alpha = {{"Name", "Alpha"},
                                  {"Trunk", {{"Address", remotes_.str() + "/alpha.git"}, {"Branch", "master"}}}};
    const Answer first = call("POST", BASE, settings(nlohmann::json::array({alpha})));
    ASSERT_EQ(first.status, 200) << first.body;
    // A repository removed from the workspace still has its row.
    exec(
        "INSERT INTO repo_remotes_data (RepoName, TrunkAddress, TrunkBranch, PersonAddress, PersonBranch) "
        "VALUES ('gone', 'https://example.com/gone.git', 'master', '', '')");
    const std::vector<std::string> before = storedRows();
    ASSERT_EQ(before.size(), 2u);
    // Every store fails from now on.
    exec("CREATE TRIGGER refuse_store BEFORE INSERT ON repo_remotes_data BEGIN SELECT RAISE(ABORT, 'refused'); END");
    nlohmann::json changed = alpha;
    changed["Trunk"]["Address"] = remotes_.str() + "/other.git";
    const Answer failed = call("POST", BASE, settings(nlohmann::json::array({changed})));
    EXPECT_NE(failed.status, 200) << failed.body;
    EXPECT_EQ(storedRows(), before);
    exec("DROP TRIGGER refuse_store");
    // Once stores succeed again, the same save replaces the rows.
    ASSERT_EQ(call("POST", BASE, settings(nlohmann::json::array({changed}))).status, 200);
    EXPECT_EQ(storedRows(), (std::vector<std::string>{"Alpha|" + remotes_.str() + "/other.git|master||"}));
}

TEST_F(RepoRemotesRoutes, ListingMasksAddressesAndAMaskedSaveKeepsTheStoredOne) {
    const fs::path repo = workspace() / "beta";
    fs::create_directories(repo);
    std::ofstream(repo / "README") << "x";
    test::server::gitInitCommitAll(repo);
    const std::string secretUrl = "https://user:s3cret@example.com/beta.git";
    git(repo, {"remote", "add", "origin", secretUrl});
    fs::create_directories(workspace() / "Alpha");
    std::ofstream(workspace() / "Alpha" / "README") << "x";
    test::server::gitInitCommitAll(workspace() / "Alpha");
    git(workspace() / "Alpha", {"remote", "add", "Trunk", "https://example.com/alpha.git"});
    fs::create_directories(workspace() / "plain");  // no remote, no row: not listed
    // Rescan the repositories now rather than when the cache ages.
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");

    const Answer listed = call("GET", BASE);
    ASSERT_EQ(listed.status, 200) << listed.body;
    const nlohmann::json repos = listed.data()["CodeRepositories"];
    ASSERT_EQ(repos.size(), 2u) << listed.body;
    EXPECT_EQ(repos[0]["Name"], "Alpha");
    EXPECT_EQ(repos[1]["Name"], "beta");
    EXPECT_EQ(repos[1]["Trunk"]["Branch"], "master");
    const std::string shown = repos[1]["Trunk"]["Address"];
    EXPECT_EQ(shown.find("s3cret"), std::string::npos);
    EXPECT_FALSE(repos[1].contains("Person"));
    // Listing took origin over as Trunk.
    EXPECT_EQ(git(repo, {"config", "remote.Trunk.url"}).second, secretUrl + "\n");

    // The UI sends the masked address back with a personal remote added.
    nlohmann::json back = repos;
    back[1]["Person"] = {{"Address", remotes_.str() + "/person.git"}, {"Branch", ""}};
    const Answer saved = call("POST", BASE, settings(back));
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(git(repo, {"config", "remote.Trunk.url"}).second, secretUrl + "\n");
    EXPECT_EQ(git(repo, {"config", "remote.Person.url"}).second, remotes_.str() + "/person.git\n");
    const Answer again = call("GET", BASE);
    EXPECT_EQ(again.data()["CodeRepositories"][1]["Person"]["Branch"], "master");
    EXPECT_EQ(test::readFile(server_->debugLog()).find("s3cret"), std::string::npos);
}

// An address is read whole by its remote's name, blanks and all: listed as it is, never taken for a missing
// trunk, so a listing changes no remote.
TEST_F(RepoRemotesRoutes, AnAddressWithBlanksIsListedAndKeptAsItIs) {
    const struct {
        std::string name;
        std::vector<std::pair<std::string, std::string>> remotes;  // (name, address)
        std::string trunk;                                         // listed, and in git afterwards
    } repos[] = {
        {"app_0", {{"Trunk", "/x y/app_0"}, {"origin", "/m/app_0"}}, "/x y/app_0"},
        {"app_1", {{"origin", "/m y/app_1"}}, "/m y/app_1"},
        {"app_2", {{"Trunk", " /lead/app_2 (fetch)"}, {"Person", "/p q/app_2"}}, " /lead/app_2 (fetch)"},
    };
    for (const auto& r : repos) {
        fs::create_directories(workspace() / r.name);
        std::ofstream(workspace() / r.name / "README") << "x";
        test::server::gitInitCommitAll(workspace() / r.name);
        for (const auto& [remote, address] : r.remotes) {
            git(workspace() / r.name, {"remote", "add", remote, address});
        }
    }
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    const Answer listed = call("GET", BASE);
    ASSERT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(listed.data()["CodeRepositories"], nlohmann::json::parse(R"J([
                  {"Name":"app_0","Trunk":{"Address":"/x y/app_0","Branch":"master"}},
                  {"Name":"app_1","Trunk":{"Address":"/m y/app_1","Branch":"master"}},
                  {"Name":"app_2","Trunk":{"Address":" /lead/app_2 (fetch)","Branch":"master"
}
, "Person" : {
    "Address" : "/p q/app_2", "Branch" : "master"
}
}])J"));
    for (const auto& r : repos) {
        EXPECT_EQ(git(workspace() / r.name, {"remote", "get-url", "Trunk"}).second, r.trunk + "\n") << r.name;
    }
    EXPECT_EQ(git(workspace() / "app_0", {"remote", "get-url", "origin"}).second, "/m/app_0\n");
    EXPECT_TRUE(storedRows().empty());
}

// The repository map counts every folder of the workspace: one that holds no repository is refused as a taken
// folder name, and nothing of the save is stored or applied.
TEST_F(RepoRemotesRoutes, AFolderThatHoldsNoRepositoryTakesNoSettings) {
    copyFixtureRepo("sensor_app");
    fs::create_directories(workspace() / "plainfolder");
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    const auto entry = [this](const std::string& name) {
        return nlohmann::json{{"Name", name},
                              {"Trunk", {{"Address", remotes_.str() + "/" + name + ".git"}, {"Branch", ""}}}};
    };
    const Answer refused = call("POST", BASE, settings({entry("sensor_app"), entry("plainfolder")}));
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(refused.msg(), "仓库名称'plainfolder'与工作空间下已有目录名称重复");
    EXPECT_TRUE(storedRows().empty());
    EXPECT_EQ(git(workspace() / "sensor_app", {"remote"}).second, "");
    EXPECT_EQ(call("GET", BASE).data()["CodeRepositories"], nlohmann::json::array());
    // Without it the save goes through.
    const Answer saved = call("POST", BASE, settings(nlohmann::json::array({entry("sensor_app")})));
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(storedRows(), (std::vector<std::string>{"sensor_app|" + remotes_.str() + "/sensor_app.git|master||"}));
}

TEST_F(RepoRemotesRoutes, CloneCorrectsTheNameAndReportsOnce) {
    EXPECT_EQ(call("GET", BASE + "/clone-status").data()["status"], "idle");
    const fs::path conf = makeComponent("conf", "real");
    const fs::path bad = makeComponent("badname", "../x");
    const fs::path failing = remotes_.path() / "missing.git";
    const nlohmann::json list = {
        {{"Name", "conf"}, {"Trunk", {{"Address", conf.string()}, {"Branch", "master"}}}},
        {{"Name", "badname"}, {"Trunk", {{"Address", bad.string()}, {"Branch", "master"}}}},
        {{"Name", "gone"}, {"Trunk", {{"Address", failing.string() + "$(touch injected)"}, {"Branch", "master"}}}},
    };
    ASSERT_EQ(call("POST", BASE, settings(list)).status, 200);
    const Answer started = call("POST", BASE + "/clone", "");
    EXPECT_EQ(started.body, R"({"code":200,"msg":"success","data":""})");
    const Answer second = call("POST", BASE + "/clone", "");
    EXPECT_EQ(second.status, 400);
    EXPECT_EQ(second.msg(), "另一个代码拉取任务正在进行中，请稍后重试");

    const Answer final = waitClone();
    EXPECT_EQ(final.data()["status"], "error") << final.body;
    const std::string message = final.data()["message"];
    EXPECT_NE(message.find("仓库'conf'在 mds/service.json 配置的实际名称是'real'，已纠正"), std::string::npos)
        << message;
    EXPECT_NE(message.find("仓库名称'../x'格式错误"), std::string::npos) << message;
    EXPECT_NE(message.find("仓库'gone'拉取失败"), std::string::npos) << message;
    EXPECT_EQ(final.data()["time"].get<std::string>().size(), 8u);
    EXPECT_TRUE(fs::exists(workspace() / "real" / "mds" / "service.json"));
    EXPECT_FALSE(fs::exists(workspace() / "conf"));
    EXPECT_FALSE(fs::exists(workspace() / "badname"));
    EXPECT_FALSE(fs::exists(workspace() / "gone"));
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "x"));
    EXPECT_FALSE(fs::exists(server_->startDir() / "injected"));
    EXPECT_FALSE(fs::exists(workspace() / "injected"));
    // Reported once, then idle; the stored settings follow the real name.
    EXPECT_EQ(call("GET", BASE + "/clone-status").data()["status"], "idle");
    const Answer after = call("GET", BASE);
    bool hasReal = false;
    for (const auto& repo : after.data()["CodeRepositories"]) {
        hasReal = hasReal || repo["Name"] == "real";
        EXPECT_NE(repo["Name"], "conf");
    }
    EXPECT_TRUE(hasReal) << after.body;
    // A new clone may start now.
    EXPECT_EQ(call("POST", BASE + "/clone", "").status, 200);
    waitClone();
}

TEST_F(RepoRemotesRoutes, FiftyParallelClonesOneAccepted) {
    const fs::path bare = makeComponent("solo", "solo");
    const nlohmann::json list = {{{"Name", "solo"}, {"Trunk", {{"Address", bare.string()}, {"Branch", "master"}}}}};
    ASSERT_EQ(call("POST", BASE, settings(list)).status, 200);
    const std::string clonePath = BASE + "/clone";
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < 50; ++i) {
        answers.push_back(std::async(std::launch::async, [this, &clonePath] { return call("POST", clonePath, ""); }));
    }
    int accepted = 0;
    int refused = 0;
    for (auto& f : answers) {
        const Answer a = f.get();
        accepted += a.status == 200 ? 1 : 0;
        refused += a.status == 400 && a.msg() == "另一个代码拉取任务正在进行中，请稍后重试" ? 1 : 0;
    }
    // The finished task stays stored until its status is read, so no second clone slips in.
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(refused, 49);
    EXPECT_EQ(waitClone().data()["status"], "success");
    EXPECT_TRUE(fs::exists(workspace() / "solo" / "mds" / "service.json"));
}

// A clone whose service file names another configured repository keeps both settings as they were
// and leaves no folder behind: the name is taken, by a repository of the workspace or by stored settings.
// `sensorAppCloned`: sensor_app is a working copy of the workspace before the clone.
void RepoRemotesRoutes::expectCorrectedNameKeepsOtherSettings(bool sensorAppCloned) const {
    const fs::path alpha = makeComponent("alpha", "sensor_app");
    const fs::path sensor = makeComponent("sensor_app", "sensor_app");
    const std::string person = remotes_.str() + "/person.git";
    if (sensorAppCloned) {
        test::server::run({"git", "clone", "-q", sensor.string(), (workspace() / "sensor_app").string()});
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    }
    const nlohmann::json list = {
        {{"Name", "alpha"}, {"Trunk", {{"Address", alpha.string()}, {"Branch", "master"}}}},
        {{"Name", "sensor_app"},
         {"Trunk", {{"Address", sensor.string()}, {"Branch", "master"}}},
         {"Person", {{"Address", person}, {"Branch", "dev"}}}},
    };
    ASSERT_EQ(call("POST", BASE, settings(list)).status, 200);
    const std::vector<std::string> before = storedRows();
    ASSERT_EQ(before, (std::vector<std::string>{"alpha|" + alpha.string() + "|master||",
                                                "sensor_app|" + sensor.string() + "|master|" + person + "|dev"}));

    ASSERT_EQ(call("POST", BASE + "/clone", "").status, 200);
    const Answer final = waitClone();
    EXPECT_EQ(final.data()["status"], "error") << final.body;
    EXPECT_EQ(final.data()["message"],
              "仓库'alpha'在 mds/service.json 配置的实际名称是'sensor_app'，已纠正; 仓库'sensor_app'已存在");
    EXPECT_EQ(storedRows(), before);
    EXPECT_FALSE(fs::exists(workspace() / "alpha"));
    // sensor_app is its own clone (or the working copy it was), with its own remotes.
    const fs::path app = workspace() / "sensor_app";
    EXPECT_EQ(git(app, {"config", "remote.Trunk.url"}).second, sensor.string() + "\n");
    EXPECT_EQ(git(app, {"config", "remote.Person.url"}).second, person + "\n");
    EXPECT_EQ(git(app, {"rev-parse", "HEAD"}).second, git(sensor, {"rev-parse", "master"}).second);
    const Answer listed = call("GET", BASE);
    ASSERT_EQ(listed.data()["CodeRepositories"].size(), 2u) << listed.body;
    EXPECT_EQ(listed.data()["CodeRepositories"][1]["Name"], "sensor_app");
    EXPECT_EQ(listed.data()["CodeRepositories"][1]["Person"], (nlohmann::json{{"Address", person}, {"Branch", "dev"}}));
}

TEST_F(RepoRemotesRoutes, ACorrectedNameNeverTakesTheSettingsOfAPresentRepository) {
    expectCorrectedNameKeepsOtherSettings(true);
}

TEST_F(RepoRemotesRoutes, ACorrectedNameNeverTakesTheSettingsOfAConfiguredRepository) {
    expectCorrectedNameKeepsOtherSettings(false);
}

// One repository git refuses (a broken .git, another user's working copy) is named with git's reason where it
// is met; every other repository is still listed, saved, cloned and pulled. vpd, refused too, has no stored
// settings: the listing sent back as it is saves the others.
void RepoRemotesRoutes::expectOthersWorkBesideARefusedRepository(const std::function<void(const fs::path&)>& refuse,
                                                                 const std::string& reason) const {
    copyFixtureRepo("rackmount");
    copyFixtureRepo("sensor_app");
    copyFixtureRepo("vpd");
    const fs::path rackTrunk = remotes_.path() / "rackmount.git";
    const fs::path appTrunk = remotes_.path() / "sensor_app.git";
    test::server::gitBareClone(workspace() / "rackmount", rackTrunk);
    test::server::gitBareClone(workspace() / "sensor_app", appTrunk);
    const fs::path fresh = makeComponent("fresh", "fresh");
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    const nlohmann::json list = {
        {{"Name", "fresh"}, {"Trunk", {{"Address", fresh.string()}, {"Branch", "master"}}}},
        {{"Name", "rackmount"},
         {"Trunk", {{"Address", rackTrunk.string()}, {"Branch", "master"}}},
         {"Person", {{"Address", rackTrunk.string()}, {"Branch", "master"}}}},
        {{"Name", "sensor_app"}, {"Trunk", {{"Address", appTrunk.string()}, {"Branch", "master"}}}},
    };
    ASSERT_EQ(call("POST", BASE, settings(list)).status, 200);
    const std::string appTrunkHead = pushCommit(appTrunk);
    refuse(workspace() / "rackmount");
    refuse(workspace() / "vpd");
    const std::string named = "仓库'rackmount'远程仓配置读取失败: ";
    const std::string unstored = "仓库'vpd'远程仓配置读取失败: ";

    const Answer listed = call("GET", BASE);
    ASSERT_EQ(listed.status, 200) << listed.body;
    const nlohmann::json repos = listed.data()["CodeRepositories"];
    ASSERT_EQ(repos.size(), 4u) << listed.body;
    EXPECT_EQ(repos[1]["Name"], "rackmount");
    const std::string error = repos[1].value("Error", "");
    EXPECT_EQ(error.rfind(named, 0), 0u) << listed.body;
    EXPECT_NE(error.find(reason), std::string::npos) << listed.body;
    EXPECT_EQ(repos[2]["Name"], "sensor_app");
    EXPECT_EQ(repos[2]["Trunk"], (nlohmann::json{{"Address", appTrunk.string()}, {"Branch", "master"}}));
    EXPECT_FALSE(repos[2].contains("Error")) << listed.body;
    EXPECT_EQ(repos[3]["Name"], "vpd");
    EXPECT_EQ(repos[3].value("Error", "").rfind(unstored, 0), 0u) << listed.body;

    // Sent back as listed: the others are saved as they were, each refused repository is named.
    const std::vector<std::string> rows = storedRows();
    const Answer back = call("POST", BASE, settings(repos));
    EXPECT_EQ(back.status, 200) << back.body;
    EXPECT_EQ(back.msg().rfind(named, 0), 0u) << back.body;
    EXPECT_NE(back.msg().find(unstored), std::string::npos) << back.body;
    EXPECT_EQ(storedRows(), rows);

    nlohmann::json changed = list;
    const std::string person = remotes_.str() + "/person.git";
    changed[2]["Person"] = {{"Address", person}, {"Branch", "dev"}};
    const Answer saved = call("POST", BASE, settings(changed));
    EXPECT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(saved.msg().rfind(named, 0), 0u) << saved.body;
    EXPECT_NE(saved.msg().find(reason), std::string::npos) << saved.body;
    EXPECT_EQ(git(workspace() / "sensor_app", {"config", "remote.Person.url"}).second, person + "\n");

    ASSERT_EQ(call("POST", BASE + "/clone", "").status, 200);
    const Answer done = waitClone();
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    const std::string message = done.data()["message"];
    EXPECT_EQ(message.rfind(named, 0), 0u) << message;
    EXPECT_NE(message.find(reason), std::string::npos) << message;
    EXPECT_TRUE(fs::exists(workspace() / "fresh" / "mds" / "service.json"));
    EXPECT_EQ(git(workspace() / "sensor_app", {"rev-parse", "HEAD"}).second, appTrunkHead);

    // The mapping routes, whose one repository it is, answer with git's reason.
    const Answer pulled = call("POST", "/toolyard-tool/mapping/pull");
    EXPECT_EQ(pulled.status, 400) << pulled.body;
    EXPECT_EQ(pulled.msg().rfind("仓库'rackmount'从主干仓同步失败: ", 0), 0u) << pulled.body;
    EXPECT_NE(pulled.msg().find(reason), std::string::npos) << pulled.body;
    const Answer pushed = call("POST", "/toolyard-tool/mapping/push", R"({"message":"m"})");
    EXPECT_EQ(pushed.status, 400) << pushed.body;
    EXPECT_EQ(pushed.msg().rfind("仓库'rackmount'提交到个人仓失败: ", 0), 0u) << pushed.body;
    EXPECT_NE(pushed.msg().find(reason), std::string::npos) << pushed.body;
    EXPECT_NE(test::readFile(server_->debugLog()).find(reason), std::string::npos);
}

TEST_F(RepoRemotesRoutes, ARepositoryWithABrokenGitConfigIsNamedAndTheOthersStillWork) {
    expectOthersWorkBesideARefusedRepository(
        [](const fs::path& repo) { std::ofstream(repo / ".git" / "config", std::ios::app) << "[core\n"; },
        "bad config line");
}

TEST_F(RepoRemotesRoutes, AnotherUsersRepositoryIsNamedAndTheOthersStillWork) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a working copy to another user";
    }
    expectOthersWorkBesideARefusedRepository(
        [](const fs::path& repo) {
            for (const fs::path& p : {repo, repo / ".git"}) {
                ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
            }
        },
        "dubious ownership");
}

// A fetch that fails is that repository's failure, named with git's reason: the rebase onto what an earlier
// fetch left would answer success and bring nothing new.
TEST_F(RepoRemotesRoutes, AFailedFetchFailsItsRepository) {
    const fs::path trunk = makeComponent("app", "app");
    test::server::run({"git", "clone", "-q", trunk.string(), (workspace() / "app").string()});
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    const auto save = [this](const std::string& address) {
        return call("POST", BASE,
                    settings(nlohmann::json::array(
                        {{{"Name", "app"}, {"Trunk", {{"Address", address}, {"Branch", "master"}}}}})));
    };
    ASSERT_EQ(save(trunk.string()).status, 200);
    ASSERT_EQ(call("POST", BASE + "/clone", "").status, 200);
    ASSERT_EQ(waitClone().data()["status"], "success");
    pushCommit(trunk);
    const std::string head = git(workspace() / "app", {"rev-parse", "HEAD"}).second;
    const std::string port = std::to_string(test::server::freeLoopbackPort());
    const std::vector<std::pair<std::string, std::string>> addresses = {
        {(remotes_.path() / "none.git").string(), "none.git"},
        {"http://127.0.0.1:" + port + "/app.git", "127.0.0.1:" + port},
    };
    for (const auto& [address, shown] : addresses) {
        SCOPED_TRACE(address);
        ASSERT_EQ(save(address).status, 200);
        ASSERT_EQ(call("POST", BASE + "/clone", "").status, 200);
        const Answer done = waitClone();
        EXPECT_EQ(done.data()["status"], "error") << done.body;
        const std::string message = done.data()["message"];
        EXPECT_EQ(message.rfind("仓库'app'从主干仓同步失败: ", 0), 0u) << message;
        EXPECT_NE(message.find(shown), std::string::npos) << message;
        EXPECT_EQ(git(workspace() / "app", {"rev-parse", "HEAD"}).second, head);
    }
}

// A name longer than a file name can be is refused when saved; a task that meets one stored before (or a
// configured name whose place a link took since) names it and goes on with the other repositories.
TEST_F(RepoRemotesRoutes, ANameNoFolderCanHaveIsRefusedAndTheTaskGoesOn) {
    const fs::path trunk = makeComponent("app", "app");
    test::server::run({"git", "clone", "-q", trunk.string(), (workspace() / "app").string()});
    call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    const auto entry = [&trunk](const std::string& name) {
        return nlohmann::json{{"Name", name}, {"Trunk", {{"Address", trunk.string()}, {"Branch", "master"}}}};
    };
    ASSERT_EQ(call("POST", BASE, settings(nlohmann::json::array({entry("app"), entry("linked")}))).status, 200);
    fs::create_symlink(remotes_.path() / "nowhere", workspace() / "linked");
    const std::string longName(10240, 'a');
    const std::string longShown = std::string(256, 'a') + "… (10240 bytes)";
    exec(
        "INSERT INTO repo_remotes_data (RepoName, TrunkAddress, TrunkBranch, PersonAddress, PersonBranch) "
        "VALUES ('" +
        longName + "', '" + trunk.string() + "', 'master', '', '')");
    const std::string trunkHead = pushCommit(trunk);

    ASSERT_EQ(call("POST", BASE + "/clone", "").status, 200);
    const Answer done = waitClone();
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    EXPECT_EQ(done.data()["message"],
              "仓库名称'" + longShown + "'格式错误; 仓库名称'linked'与工作空间下已有目录名称重复");
    EXPECT_EQ(git(workspace() / "app", {"rev-parse", "HEAD"}).second, trunkHead);
    EXPECT_TRUE(fs::is_symlink(workspace() / "linked"));

    exec("DELETE FROM repo_remotes_data");
    std::string han;
    for (int i = 0; i < 86; ++i) {
        han += "传";  // 258 bytes in 86 characters
    }
    const std::vector<std::pair<std::string, std::string>> refused = {
        {std::string(256, 'b'), std::string(256, 'b')}, {longName, longShown}, {han, han}};
    for (const auto& [name, shown] : refused) {
        const Answer a = call("POST", BASE, settings(nlohmann::json::array({entry(name)})));
        EXPECT_EQ(a.status, 400) << a.body.substr(0, 512);
        EXPECT_EQ(a.msg(), "仓库名称'" + shown + "'格式错误");
    }
    EXPECT_EQ(storedRows(), std::vector<std::string>{});
    // As long as a file name may be: a name like any other.
    const std::string longest(255, 'z');
    ASSERT_EQ(call("POST", BASE, settings(nlohmann::json::array({entry(longest)}))).status, 200);
    EXPECT_EQ(storedRows(), (std::vector<std::string>{longest + "|" + trunk.string() + "|master||"}));
}

// A repository the task cannot handle once it is cloned (a remote git refuses to set, settings that cannot
// follow the corrected name) is named with the reason; the task goes on with the others.
TEST_F(RepoRemotesRoutes, ARepositoryTheCloneCannotHandleIsNamedAndTheOthersGoOn) {
    const fs::path alpha = makeComponent("alpha", "alpha");
    const fs::path conf = makeComponent("conf", "real");
    const fs::path zeta = makeComponent("zeta", "zeta");
    const auto entry = [](const std::string& name, const fs::path& trunk) {
        return nlohmann::json{{"Name", name}, {"Trunk", {{"Address", trunk.string()}, {"Branch", "master"}}}};
    };
    ASSERT_EQ(call("POST", BASE, settings(nlohmann::json::array({entry("conf", conf), entry("zeta", zeta)}))).status,
              200);
    // Stored before addresses were checked: git never takes it as a remote.
    exec(
        "INSERT INTO repo_remotes_data (RepoName, TrunkAddress, TrunkBranch, PersonAddress, PersonBranch) "
        "VALUES ('alpha', '" +
        alpha.string() + "', 'master', '-x', 'master')");
    exec("CREATE TRIGGER refuse_rename BEFORE UPDATE ON repo_remotes_data BEGIN SELECT RAISE(ABORT, 'refused'); END");

    ASSERT_EQ(call("POST", BASE + "/clone", "").status, 200);
    const Answer done = waitClone();
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    const std::string message = done.data()["message"];
    EXPECT_NE(message.find("仓库'alpha'拉取失败：Git remote set-url failed"), std::string::npos) << message;
    EXPECT_NE(message.find("仓库'conf'拉取失败："), std::string::npos) << message;
    EXPECT_NE(message.find("refused"), std::string::npos) << message;
    EXPECT_TRUE(fs::exists(workspace() / "zeta" / "mds" / "service.json"));
    EXPECT_EQ(git(workspace() / "zeta", {"config", "remote.Trunk.url"}).second, zeta.string() + "\n");
}

// A password lives where git keeps it (the settings, .git/config); every answer and log line masks it,
// whatever characters it holds, "/", "#", "?", "@", quotes, a backslash and a blank among them.
TEST_F(RepoRemotesRoutes, APasswordIsMaskedWhateverItHolds) {
    const std::string port = std::to_string(test::server::freeLoopbackPort());
    const std::vector<std::string> secrets = {"s3cr3t",    "s3/cr3t",  "s3#cr3t", "s3?cr3t",  "s3@cr3t",
                                              "s3/c@r#3t", "s3\"cr3t", "s3'cr3t", "s3\\cr3t", "s3 cr3t"};
    nlohmann::json list = nlohmann::json::array();
    std::vector<std::string> masked;
    for (std::size_t i = 0; i < secrets.size(); ++i) {
        const std::string path = "127.0.0.1:" + port + "/r" + std::to_string(i) + ".git";
        list.push_back({{"Name", "r" + std::to_string(i)},
                        {"Trunk", {{"Address", "http://user:" + secrets[i] + "@" + path}, {"Branch", "master"}}},
                        {"Person", {{"Address", "http://user:" + secrets[i] + "@" + path}, {"Branch", "master"}}}});
        masked.push_back("http://user:***@" + path);
    }
    ASSERT_EQ(call("POST", BASE, settings(list)).status, 200);
    const std::vector<std::string> stored = storedRows();
    const Answer listed = call("GET", BASE);
    ASSERT_EQ(listed.status, 200) << listed.body;
    const nlohmann::json repos = listed.data()["CodeRepositories"];
    ASSERT_EQ(repos.size(), secrets.size()) << listed.body;
    for (std::size_t i = 0; i < secrets.size(); ++i) {
        EXPECT_EQ(repos[i]["Trunk"]["Address"], masked[i]) << secrets[i];
        EXPECT_EQ(repos[i]["Person"]["Address"], masked[i]) << secrets[i];
    }
    // Sent back as shown, the stored addresses stay.
    ASSERT_EQ(call("POST", BASE, settings(repos)).status, 200);
    EXPECT_EQ(storedRows(), stored);

    ASSERT_EQ(call("POST", BASE + "/clone", "").status, 200);
    const Answer done = waitClone();
    EXPECT_EQ(done.data()["status"], "error") << done.body;
    const std::string message = done.data()["message"];
    EXPECT_NE(message.find("仓库'r1'拉取失败"), std::string::npos) << message;
    for (const std::string& secret : secrets) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(listed.body.find(secret), std::string::npos);
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
        EXPECT_EQ(test::readFile(server_->debugLog()).find(secret), std::string::npos);
        EXPECT_EQ(test::readFile(server_->operationLog()).find(secret), std::string::npos);
    }
}

}  // namespace
