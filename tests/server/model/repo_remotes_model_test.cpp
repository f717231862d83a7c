// The clone task's watchdog with a short period: the task is reported failed with the time-out text,
// the body stops before its next repository, and no clone or pull starts until the body has ended.
#include "server/model/repo_remotes_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_object.h"
#include "base/common/repo_manager/dds_repo_manager.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/init_process.h"
#include "base/util/files/kestrel_path.h"
#include "server/model/repo_remote_operation.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using server::model::RepoRemotesModel;

TEST(CloneWatchdog, TimesOutStopsBeforeTheNextRepositoryAndHoldsTheKeyUntilTheBodyEnds) {
    base::constant::setWorkPath(KESTREL_BIN_DIR);
    base::task::grammar::initProcess();
    auto& user = base::common::users::SessionController::defaultUser();
    user.refreshWorkspaceNames("main", "main", {});
    const fs::path workspace = base::util::files::KestrelPath::workspacesDir() / "main";
    fs::create_directories(workspace);
    user.refreshRepoPaths();

    // One component, cloned again and again under many names: the run takes far longer than the period.
    const test::TempDir remotes;
    const fs::path src = remotes.path() / "src";
    fs::create_directories(src / "mds");
    std::ofstream(src / "mds" / "service.json") << R"({"name": "same"})";
    test::server::gitInitCommitAll(src);
    const fs::path bare = remotes.path() / "c.git";
    test::server::gitBareClone(src, bare);
    const httplib::Request req;
    const RepoRemotesModel model(req);
    nlohmann::json settings = nlohmann::json::array();
    constexpr int REPOS = 40;
    for (int i = 0; i < REPOS; ++i) {
        settings.push_back(
            {{"Name", "r" + std::to_string(i)}, {"Trunk", {{"Address", bare.string()}, {"Branch", "master"}}}});
    }
    httplib::Request body;
    body.body = nlohmann::json{{"CodeRepositories", settings}}.dump();
    const auto list = base::common::http::RequestObject(body).getObjectItems("CodeRepositories");
    ASSERT_EQ(model.saveRemotesConfig(list), "");

    RepoRemotesModel::setCloneTimeout(std::chrono::milliseconds(150));
    model.createCloneRepoTask().wait();
    auto [status, message] = model.fetchCloneResult();
    EXPECT_EQ(status, "error");
    EXPECT_EQ(message, "任务执行超时");
    // The body may still be at work: neither a clone nor a pull starts meanwhile.
    if (RepoRemotesModel::cloneBodyActive()) {
        EXPECT_THROW(model.createCloneRepoTask(), base::common::http::BadRequestException);
        const server::model::RepoRemoteOperation pull(base::common::repo_manager::RepoManagerPool::DDS());
        EXPECT_THROW(pull.pullRepos(req, "", false), base::common::http::BadRequestException);
    }
    for (int i = 0; i < 600 && RepoRemotesModel::cloneBodyActive(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(RepoRemotesModel::cloneBodyActive());
    // The body stopped early: not every repository was tried.
    int tried = 0;
    for (int i = 0; i < REPOS; ++i) {
        tried += fs::exists(workspace / ("r" + std::to_string(i))) ? 1 : 0;
    }
    EXPECT_LT(tried, REPOS);
    // Once the body has ended the final state is reported once, then idle.
    std::tie(status, message) = model.fetchCloneResult();
    EXPECT_EQ(status, "error");
    EXPECT_EQ(model.fetchCloneResult().first, "idle");
    RepoRemotesModel::setCloneTimeout(RepoRemotesModel::CLONE_TIMEOUT);
}

}  // namespace
