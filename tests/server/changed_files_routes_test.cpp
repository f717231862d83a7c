// The changed-files answers when git cannot read a repository: the repository is named with git's reason,
// beside the changes of the repositories git could read, never as a success that lists nothing. A revoke in
// such a repository is refused with git's reason before anything is reverted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::server::Answer;

class ChangedFilesRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<test::server::ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", workspace(), fs::copy_options::recursive);
        // A second app beside sensor_app.
        fs::copy(workspace() / "sensor_app", workspace() / "app_2", fs::copy_options::recursive);
        std::ofstream(workspace() / "app_2" / "mds" / "service.json", std::ios::trunc) << R"({"name": "app_2"})";
        for (const auto& entry : fs::directory_iterator(workspace())) {
            test::server::gitInitCommitAll(entry.path());
        }
        // Reads the repositories again at once.
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    }
    // A repository git cannot read: its HEAD names nothing.
    static void breakHead(const fs::path& repo) {
        std::ofstream(repo / ".git" / "HEAD", std::ios::trunc) << "garbage\n";
    }
    static void edit(const fs::path& file) { std::ofstream(file, std::ios::app) << " "; }
};

TEST_F(ChangedFilesRoutes, AnAppGitCannotReadIsNamedBesideTheOthersChanges) {
    edit(workspace() / "sensor_app" / "mds" / "model.json");
    edit(workspace() / "app_2" / "mds" / "model.json");
    const Answer both = call("GET", "/toolyard-tool/mds/changed-files");
    ASSERT_EQ(both.status, 200) << both.body;
    EXPECT_EQ(both.data(), (nlohmann::json{{"app_2", {{"model", "updated"}}}, {"sensor_app", {{"model", "updated"}}}}));

    breakHead(workspace() / "app_2");
    // Also when the workspace folder is a repository itself: git answers for none around the app.
    for (const bool enclosed : {false, true}) {
        SCOPED_TRACE(enclosed ? "inside a repository" : "alone");
        if (enclosed) {
            test::server::git(workspace(), {"init", "-q"});
        }
        const Answer broken = call("GET", "/toolyard-tool/mds/changed-files");
        EXPECT_EQ(broken.status, 400) << broken.body;
        EXPECT_TRUE(broken.msg().starts_with("仓库'app_2'的文件修改无法读取: fatal: ")) << broken.body;
        EXPECT_EQ(broken.data(), (nlohmann::json{{"sensor_app", {{"model", "updated"}}}})) << broken.body;
    }
    const std::string log = test::readFile(server_->debugLog());
    EXPECT_NE(log.find("git status failed: " + (workspace() / "app_2").string() + ": fatal: "), std::string::npos);
}

// A repository of another owner, which git refuses for its dubious ownership, is named the same way.
TEST_F(ChangedFilesRoutes, AnAppOfAnotherOwnerIsNamedWithGitsReason) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a repository another owner needs root";
    }
    edit(workspace() / "app_2" / "mds" / "model.json");
    for (const auto& entry : fs::recursive_directory_iterator(workspace() / "app_2")) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 4242, 4242), 0) << entry.path();
    }
    ASSERT_EQ(::lchown((workspace() / "app_2").c_str(), 4242, 4242), 0);
    const Answer refused = call("GET", "/toolyard-tool/mds/changed-files");
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(refused.msg(), "仓库'app_2'的文件修改无法读取: fatal: detected dubious ownership in repository at '" +
                                 (workspace() / "app_2").string() + "'")
        << refused.body;
    EXPECT_EQ(refused.data(), nlohmann::json::object()) << refused.body;
}

// The file families' answers (lists of changed files) name the repository the same way.
TEST_F(ChangedFilesRoutes, AFileFamilysRepositoryGitCannotReadIsNamed) {
    edit(workspace() / "vpd" / "platform.sr");
    const Answer listed = call("GET", "/toolyard-tool/csr/changed-files");
    ASSERT_EQ(listed.status, 200) << listed.body;
    ASSERT_EQ(listed.data().size(), 1u) << listed.body;

    breakHead(workspace() / "vpd");
    for (const char* route : {"/toolyard-tool/csr/changed-files", "/toolyard-tool/dds/chip/changed-files"}) {
        const Answer broken = call("GET", route);
        EXPECT_EQ(broken.status, 400) << route << " " << broken.body;
        EXPECT_TRUE(broken.msg().starts_with("仓库'vpd'的文件修改无法读取: fatal: ")) << route << " " << broken.body;
        EXPECT_EQ(broken.data(), nlohmann::json::array()) << route << " " << broken.body;
    }
}

// A repository whose ".git" is no folder is read as git reads it: a worktree's or a separate git folder's
// ".git" file, or a link to a git folder, lists the repository's changes, and a link to nothing is named with
// git's reason. All but the link to a git folder used to answer as a repository without changes.
TEST_F(ChangedFilesRoutes, AnAppWhoseGitIsNoFolderIsReadAsGitReadsIt) {
    const fs::path app = workspace() / "app_2";
    edit(workspace() / "sensor_app" / "mds" / "model.json");
    struct Case {
        const char* name;
        std::function<void(const fs::path& elsewhere)> make;  // app_2's ".git", its files committed
        bool readable;
    };
    const std::vector<Case> cases{
        {"a worktree's .git file",
         [&app](const fs::path& elsewhere) {
             fs::rename(app, elsewhere / "origin");
             test::server::git(elsewhere / "origin", {"worktree", "add", "-q", "--detach", app.string()});
         },
         true},
        {"a separate git folder's .git file",
         [&app](const fs::path& elsewhere) {
             fs::remove_all(app / ".git");
             test::server::git(app, {"init", "-q", "--separate-git-dir", (elsewhere / "app_2.git").string()});
             test::server::git(app, {"add", "-A"});
             test::server::git(app, {"commit", "-q", "-m", "initial"});
         },
         true},
        {"a link to its git folder",
         [&app](const fs::path& elsewhere) {
             fs::rename(app / ".git", elsewhere / "app_2.git");
             fs::create_directory_symlink(elsewhere / "app_2.git", app / ".git");
         },
         true},
        {"a link to nothing",
         [&app](const fs::path& elsewhere) {
             fs::remove_all(app / ".git");
             fs::create_directory_symlink(elsewhere / "gone", app / ".git");
         },
         false},
    };
    const nlohmann::json sensorApp = {"sensor_app", {{"model", "updated"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(app);
        fs::copy(workspace() / "sensor_app", app, fs::copy_options::recursive);
        fs::remove_all(app / ".git");
        std::ofstream(app / "mds" / "service.json", std::ios::trunc) << R"({"name": "app_2"})";
        test::server::gitInitCommitAll(app);
        const test::TempDir elsewhere;
        c.make(elsewhere.path());
        edit(app / "mds" / "model.json");

        const Answer a = call("GET", "/toolyard-tool/mds/changed-files");
        if (c.readable) {
            EXPECT_EQ(a.status, 200) << a.body;
            EXPECT_EQ(a.data(), (nlohmann::json{{"app_2", {{"model", "updated"}}}, sensorApp})) << a.body;
        } else {
            EXPECT_EQ(a.status, 400) << a.body;
            EXPECT_TRUE(a.msg().starts_with("仓库'app_2'的文件修改无法读取: fatal: ")) << a.body;
            EXPECT_EQ(a.data(), nlohmann::json({sensorApp})) << a.body;
        }
    }
}

// A revoke that reaches a repository git will not work in is the client's to mend: refused naming the repository
// with git's reason, before a file of any repository is reverted.
TEST_F(ChangedFilesRoutes, ARevokeInARepositoryGitRefusesNamesItAndRevertsNothing) {
    struct Refusal {
        const char* name;
        std::function<bool(const fs::path& repo)> make;  // false: cannot be made here
        std::function<void(const fs::path& repo)> undo;
        std::string reason;  // the start of git's
    };
    const auto chownAll = [](const fs::path& repo, uid_t id) {
        for (const auto& entry : fs::recursive_directory_iterator(repo)) {
            EXPECT_EQ(::lchown(entry.path().c_str(), id, id), 0) << entry.path();
        }
        EXPECT_EQ(::lchown(repo.c_str(), id, id), 0);
    };
    const std::vector<Refusal> refusals{
        {"a broken HEAD",
         [](const fs::path& repo) {
             breakHead(repo);
             return true;
         },
         [](const fs::path& repo) {
             std::ofstream(repo / ".git" / "HEAD", std::ios::trunc) << "ref: refs/heads/master\n";
         },
         "fatal: not a git repository"},
        {"another owner",
         [&chownAll](const fs::path& repo) {
             if (::geteuid() != 0) {
                 return false;
             }
             chownAll(repo, 4242);
             return true;
         },
         [&chownAll](const fs::path& repo) { chownAll(repo, 0); },
         "fatal: detected dubious ownership in repository at"},
    };
    const fs::path sensorModel = workspace() / "sensor_app" / "mds" / "model.json";
    const fs::path appModel = workspace() / "app_2" / "mds" / "model.json";
    const fs::path platform = workspace() / "vpd" / "platform.sr";
    for (const fs::path& file : {sensorModel, appModel, platform}) {
        edit(file);
    }
    const std::string sensorText = test::readFile(sensorModel);
    const std::string appText = test::readFile(appModel);
    const std::string platformText = test::readFile(platform);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        if (!r.make(workspace() / "app_2")) {
            continue;
        }
        ASSERT_TRUE(r.make(workspace() / "vpd"));
        // The app git can work in comes first: it is not reverted either.
        const Answer mds = call("POST", "/toolyard-tool/mds/revoke", R"({"sensor_app":["model"],"app_2":["model"]})");
        EXPECT_EQ(mds.status, 400) << mds.body;
        EXPECT_TRUE(mds.msg().starts_with("仓库'app_2'的文件修改无法撤销: " + r.reason)) << mds.body;
        const Answer csr = call("POST", "/toolyard-tool/csr/revoke", R"({"ids":["vpd/platform.sr"]})");
        EXPECT_EQ(csr.status, 400) << csr.body;
        EXPECT_TRUE(csr.msg().starts_with("仓库'vpd'的文件修改无法撤销: " + r.reason)) << csr.body;
        EXPECT_EQ(test::readFile(sensorModel), sensorText);
        EXPECT_EQ(test::readFile(appModel), appText);
        EXPECT_EQ(test::readFile(platform), platformText);
        r.undo(workspace() / "app_2");
        r.undo(workspace() / "vpd");
    }
    // Readable again, the same revoke reverts.
    EXPECT_EQ(call("POST", "/toolyard-tool/csr/revoke", R"({"ids":["vpd/platform.sr"]})").status, 200);
    EXPECT_EQ(test::server::git(workspace() / "vpd", {"status", "--porcelain"}).second, "");
}

}  // namespace
