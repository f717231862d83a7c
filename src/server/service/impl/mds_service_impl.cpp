#include "server/service/impl/mds_service_impl.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/common/http/rsp_controller.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/repos/change_read_failures.h"
#include "base/common/users/session_controller.h"
#include "base/constant/mds_constant.h"
#include "base/util/files/file_operate.h"
#include "base/util/git/git_local.h"
#include "base/util/git/git_runner.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"
#include "server/model/mds_factory_model.h"
#include "server/model/mds_model.h"
#include "server/model/repo_remote_operation.h"
#include "server/service/impl/conan_package_service.h"

namespace server::service::impl {

using base::common::http::AuthHandler;
using base::common::http::HandlerPair;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::http::RspController;
using base::common::repo_manager::RepoManager;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using server::model::MdsModel;

const base::common::repo_manager::MdsRepoManager& MdsServiceImpl::mdsManager() {
    return base::common::repo_manager::RepoManagerPool::MDS();
}

MdsServiceImpl::MdsServiceImpl() : RepoFilesController(mdsManager()) {}

void MdsServiceImpl::registerRoute(httplib::Server& server) {
    const std::string base = "/toolyard-tool/mds";
    base::common::http::registerRoute(server, base,
                                      std::make_shared<AuthHandler>(std::vector<HandlerPair>{
                                          {getMdsList, RequestMethod::GET},
                                          {createApp, RequestMethod::POST},
                                          {updateMds, RequestMethod::PUT},
                                      }));
    base::common::http::registerRoute(server, base + "/app-names",
                                      std::make_shared<AuthHandler>(getAppList, RequestMethod::GET));
    const auto one = [&server, &base](const std::string& sub, base::common::http::HandlerFunction fn,
                                      RequestMethod method) {
        base::common::http::registerRoute(server, base + sub, std::make_shared<AuthHandler>(std::move(fn), method));
    };
    one("/delete", deleteApps, RequestMethod::POST);
    one("/changed-files", getMdsDiff, RequestMethod::GET);
    one("/revoke", revokeMds, RequestMethod::POST);
    one("/compare", compareMds, RequestMethod::GET);
    one("/deploy-config", getDeployConfig, RequestMethod::GET);
    one("/packages", ConanPackageService::getConanPackages, RequestMethod::GET);
    one("/components", ConanPackageService::getConanComponents, RequestMethod::GET);
    one(
        "/push", [this](HttpContext& c) { handlePushMds(c); }, RequestMethod::POST);
    one(
        "/pull", [this](HttpContext& c) { handlePullMds(c); }, RequestMethod::POST);
    one("/csr-list", getCsrFileLit, RequestMethod::GET);
    base::common::http::registerRoute(
        server, "/toolyard-tool/mds-factory/push",
        std::make_shared<AuthHandler>([this](HttpContext& c) { handlePushMdsFactory(c); }, RequestMethod::POST));
}

void MdsServiceImpl::getMdsList(HttpContext& context) {
    const std::string id = base::common::http::getPathParam(context.request, "id", false);
    const MdsModel model(context.request);
    if (!id.empty()) {
        RspController::OK(context, model.getMdsItem(id));
        return;
    }
    const auto [apps, invalid] = model.getMdsItems();
    FastJsonArray data;
    for (const FastJsonObject& app : apps) {
        data.add(app);
    }
    FastJsonObject answer;
    answer.put("data", data);
    answer.put("updateTime", base::util::getTimeStamp());
    answer.put("invalidJson", parseInvalidJsonFiles(invalid));
    RspController::OK(context, answer);
}

void MdsServiceImpl::createApp(HttpContext& context) {
    FastJsonObject answer;
    answer.put("id", MdsModel(context.request).createApp());
    RspController::OK(context, answer);
}

void MdsServiceImpl::updateMds(HttpContext& context) {
    FastJsonObject answer;
    answer.put("id", MdsModel(context.request).updateMds());
    RspController::OK(context, answer);
}

void MdsServiceImpl::getAppList(HttpContext& context) {
    const std::string include = base::common::http::getPathParam(context.request, "include", false);
    FastJsonArray names;
    for (const std::string& name : MdsModel(context.request).getAppNames(include)) {
        names.add(name);
    }
    FastJsonObject answer;
    answer.put("names", names);
    answer.put("updateTime", base::util::getTimeStamp());
    RspController::OK(context, answer);
}

void MdsServiceImpl::handlePushMdsFactory(HttpContext& context) const {
    const model::RepoRemoteOperation operation(manager);
    handlePush(context, [&operation](const httplib::Request& req, const FastJsonObject& body) {
        return operation.pushMdsFactoryFiles(req, body);
    });
}

void MdsServiceImpl::deleteApps(HttpContext& context) {
    const base::common::http::RequestObject body(context.request);
    // Every name is read before anything goes, so a bad element deletes nothing.
    const std::vector<std::string> names = body.getStringItems("ids");
    base::common::http::requireItems(names.size(), "ids");
    const base::common::users::RepoPathMap repos =
        base::common::users::SessionController::getUserRepoPaths(context.request);
    const std::string workspace = base::common::users::SessionController::getUserWorkspacePath(context.request);
    for (const std::string& name : names) {
        if (repos.count(name) > 0) {
            continue;
        }
        // A name that can name no app ("..", "a/b"), or a link the workspace holds under it, would be
        // skipped as an app already gone: the answer would say success for nothing done.
        MdsModel::checkAppName(name);
        (void)base::util::files::FileOperate::pathJoin({workspace, name});
    }
    for (const std::string& name : names) {
        const auto it = repos.find(name);
        if (it == repos.end()) {
            continue;
        }
        // The factory working data first: it is found through the app's folder.
        model::MdsFactoryModel(context.request).deleteTempByApp(name);
        base::util::files::FileOperate::deleteDir(it->second);
    }
    base::common::users::SessionController::refreshUserRepoPaths(context.request);
    RspController::OK(context);
}

void MdsServiceImpl::getMdsDiff(HttpContext& context) {
    FastJsonObject answer;
    base::common::repos::ChangeReadFailures::List unread;
    for (const auto& [name, folder] : base::common::users::SessionController::getUserRepoPaths(context.request)) {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            continue;
        }
        std::string failure;
        const base::util::git::GitChangedFiles changes = base::util::git::getGitChangedFiles(folder, &failure);
        if (!failure.empty()) {
            unread.emplace_back(name, failure);
        }
        FastJsonObject items;
        for (const auto& [key, file] : base::constant::MDS_ITEMS()) {
            const auto change = changes.find(file);
            if (change != changes.end()) {
                items.put(key, change->second.toString());
            }
        }
        if (!items.isEmpty()) {
            answer.put(name, items);
        }
    }
    answerChanges(context, base::util::json::JsonValue(answer.asObject()), unread);
}

void MdsServiceImpl::revokeMds(HttpContext& context) {
    const base::common::http::RequestObject body(context.request);
    const base::common::users::RepoPathMap repos =
        base::common::users::SessionController::getUserRepoPaths(context.request);
    for (const std::string& key : body.getKeys()) {
        if (repos.find(key) == repos.end()) {
            throw base::common::http::BadRequestException("Component '1%' not found", {key});
        }
    }
    // Every file is checked before the first one is restored.
    const std::string workspace = base::common::users::SessionController::getUserWorkspacePath(context.request);
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& key : body.getKeys()) {
        bool repoChecked = false;
        for (const std::string& item : body.getStringItems(key)) {
            const std::string* file = base::constant::MDS_ITEMS().find(item);
            if (file == nullptr) {
                continue;
            }
            if (!repoChecked) {
                RepoManager::refuseRevokeIn(key, repos.at(key));
                repoChecked = true;
            }
            // A FIFO or a link stays as it is, whether or not git knows the path.
            RepoManager::refuseNonRegularFile(RepoManager::repoFilePath(repos.at(key), *file), workspace);
            RepoManager::refuseNoFolderOnTheWay(repos.at(key), *file, workspace);
            files.emplace_back(repos.at(key), *file);
        }
    }
    for (const auto& [folder, file] : files) {
        base::util::git::gitDiscardChanges(folder, file);
    }
    RspController::OK(context);
}

void MdsServiceImpl::compareMds(HttpContext& context) {
    const std::string item = base::common::http::getPathParam(context.request, "item");
    const std::string* file = base::constant::MDS_ITEMS().find(item);
    if (file == nullptr) {
        throw base::common::http::BadRequestException("Invalid item");
    }
    const std::string id = base::common::http::getPathParam(context.request, "id");
    const std::string folder = RepoManager::getRepoPathByName(context.request, id);
    const std::filesystem::path path = RepoManager::repoFilePath(folder, *file);
    RepoManager::refuseNonRegularFile(path,
                                      base::common::users::SessionController::getUserWorkspacePath(context.request));
    std::error_code ec;
    FastJsonObject answer;
    answer.put("old", base::util::git::gitShowFileBeforeChange(folder, *file));
    answer.put("new", std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))
                          ? base::util::files::FileOperate::readFile(path)
                          : "");
    RspController::OK(context, answer);
}

void MdsServiceImpl::getDeployConfig(HttpContext& context) {
    const std::string id = base::common::http::getPathParam(context.request, "id");
    FastJsonArray names;
    names.add(id + ".service");
    for (const std::string& name : getDefaultServiceFiles(context.request)) {
        names.add(name);
    }
    RspController::OK(context, names);
}

std::vector<std::string> MdsServiceImpl::getDefaultServiceFiles(const httplib::Request& req) {
    const base::common::users::RepoPathMap repos = base::common::users::SessionController::getUserRepoPaths(req);
    const auto lumo = repos.find("lumo");
    if (lumo == repos.end()) {
        return {};
    }
    const std::optional<std::string> dir = RepoManager::listedRepoFilePath(lumo->second, SYSTEMD_CONFIG_DIR);
    std::error_code ec;
    if (!dir || !std::filesystem::is_directory(std::filesystem::symlink_status(*dir, ec))) {
        return {};
    }
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : base::util::files::FileOperate::listFiles(*dir)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".service")) {
            names.push_back(name);
        }
    }
    return names;
}

void MdsServiceImpl::handlePushMds(HttpContext& context) const {
    const model::RepoRemoteOperation operation(manager);
    handlePush(context, [&operation](const httplib::Request& req, const FastJsonObject& body) {
        return operation.pushMdsFiles(req, body);
    });
}

void MdsServiceImpl::handlePullMds(HttpContext& context) const {
    std::vector<std::string> names;
    // Read from the request itself: a large body is then held once.
    if (!context.request.body.empty()) {
        for (const base::util::json::JsonValue& value : base::common::http::getReqArray(context.request)) {
            names.push_back(base::util::json::getJsonStringValue(value));
        }
    }
    const bool overwrite = base::common::http::getPathParam(context.request, "overwrite", false) == "true";
    for (const std::string& name : names) {
        // The value reaches git as a repository name.
        if (!name.empty() && name.front() == '-') {
            throw base::common::http::BadRequestException("String contains special character '-'");
        }
    }
    const auto [ok, results, message] =
        model::RepoRemoteOperation(manager).pullRepos(context.request, names, overwrite);
    processPullResult(context, ok, results, message, false);
}

void MdsServiceImpl::getCsrFileLit(HttpContext& context) {
    const std::string csrId = base::common::http::getPathParam(context.request, "csr-id", false);
    handleMergeQuery(
        context, [](base::common::users::User& user) { return mdsManager().getModelCsrFilesResult(user); },
        csrId.empty());
}

}  // namespace server::service::impl
