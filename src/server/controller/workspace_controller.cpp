#include "server/controller/workspace_controller.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/common/users/session_controller.h"
#include "base/util/git/git_remote.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "server/model/workspace_model.h"

namespace server::controller {

using base::common::http::AuthHandler;
using base::common::http::getPathParam;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::http::RequestObject;
using base::common::http::RspController;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using server::model::WorkspaceModel;

void WorkspaceController::registerRoute(httplib::Server& server) {
    base::common::http::registerRoute(server, BASE_PATH,
                                      std::make_shared<AuthHandler>(std::vector<base::common::http::HandlerPair>{
                                          {getWorkspaceInfo, RequestMethod::GET},
                                          {switchWorkspace, RequestMethod::PATCH},
                                          {deleteWorkspace, RequestMethod::DELETE},
                                          {createWorkspace, RequestMethod::POST},
                                      }));
    base::common::http::registerRoute(server, BASE_PATH + "/inactive",
                                      std::make_shared<AuthHandler>(std::vector<base::common::http::HandlerPair>{
                                          {listInactiveWorkspaces, RequestMethod::GET},
                                          {deleteInactiveWorkspace, RequestMethod::DELETE},
                                      }));
    base::common::http::registerRoute(server, BASE_PATH + "/set-default",
                                      std::make_shared<AuthHandler>(setDefaultWorkspaceName, RequestMethod::POST));
    base::common::http::registerRoute(server, BASE_PATH + "/set-branch",
                                      std::make_shared<AuthHandler>(setWorkSpaceBranch, RequestMethod::POST));
    base::common::http::registerRoute(server, BASE_PATH + "/check-path",
                                      std::make_shared<AuthHandler>(checkWorkSpacePath, RequestMethod::GET));
}

void WorkspaceController::initDefaultUserWorkspaceName() {
    const httplib::Request request;
    // Before anything reads the list: a creation or deletion a crash cut short leaves nothing half-made.
    WorkspaceModel(request).finishCutWork();
    WorkspaceModel(request).getWorkspaceNames();
    base::common::users::SessionController::getUser(request).refreshRepoPaths();
}

void WorkspaceController::getWorkspaceInfo(HttpContext& context) {
    FastJsonObject info = WorkspaceModel(context.request).getWorkspaceNames();
    const std::string defaultName = info.getString("defaultWorkspace");
    std::vector<std::string> others = info.getStringArray("nonDefaultNames");
    std::vector<std::string> workspaces;
    if (!defaultName.empty()) {
        workspaces.push_back(defaultName);
    }
    base::util::sortByLowercase(others);
    workspaces.insert(workspaces.end(), others.begin(), others.end());
    info.put("workspaces", workspaces);
    info.remove("nonDefaultNames");
    RspController::OK(context, info);
}

void WorkspaceController::switchWorkspace(HttpContext& context) {
    const RequestObject body(context.request);
    WorkspaceModel(context.request).switchWorkspace(body.getString("currentWorkspace"));
    RspController::OK(context);
}

void WorkspaceController::deleteWorkspace(HttpContext& context) {
    const std::string name = getPathParam(context.request, "name");
    const bool deleteData = getPathParam(context.request, "delete-data", false) == "true";
    WorkspaceModel(context.request).deleteWorkspace(name, deleteData);
    RspController::OK(context);
}

void WorkspaceController::createWorkspace(HttpContext& context) {
    const RequestObject body(context.request);
    const std::string workName = body.getString("workName");
    const bool busy = WorkspaceModel(context.request)
                          .createWorkspace(body.getString("workPath", false), body.getBool("isImport", false), workName,
                                           body.getString("remoteUrl", false), body.getString("branch", false));
    FastJsonObject answer;
    answer.put("workspaceBusy", busy);
    RspController::OK(context, answer);
}

void WorkspaceController::listInactiveWorkspaces(HttpContext& context) {
    FastJsonArray names;
    for (const std::string& name :
         base::common::users::SessionController::getUser(context.request).getInactiveWorkspaces()) {
        names.add(name);
    }
    RspController::OK(context, names);
}

void WorkspaceController::deleteInactiveWorkspace(HttpContext& context) {
    const std::string name = getPathParam(context.request, "name");
    WorkspaceModel(context.request).deleteInactiveWorkspace(name);
    RspController::OK(context);
}

void WorkspaceController::setDefaultWorkspaceName(HttpContext& context) {
    const RequestObject body(context.request);
    WorkspaceModel(context.request).setDefaultWorkSpaceName(body.getString("workspace"));
    RspController::OK(context);
}

void WorkspaceController::setWorkSpaceBranch(HttpContext& context) {
    const RequestObject body(context.request);
    const std::string name = body.getString("workspace");
    WorkspaceModel(context.request).setWorkSpaceBranch(name, body.getBool("setDeviceBranch", false));
    RspController::OK(context);
}

void WorkspaceController::checkWorkSpacePath(HttpContext& context) {
    const std::string workPath = getPathParam(context.request, "workPath");
    WorkspaceModel(context.request).checkWorkSpacePath(workPath);
    const std::string manifest = (std::filesystem::path(workPath) / "manifest").string();
    const base::util::git::GitRemoteUrls remotes = base::util::git::gitListRemotes(manifest);
    const base::util::git::GitRemoteBranches branches = base::util::git::gitListRemoteBranches(manifest, remotes.fetch);
    std::vector<std::string> names;
    for (const auto& [name, url] : remotes.fetch) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    FastJsonObject answer;
    for (const std::string& name : names) {
        const auto found = branches.find(name);
        if (found == branches.end() || found->second.empty()) {
            continue;
        }
        FastJsonObject remote;
        remote.put("url", base::util::logging::redactAddressCredentials(remotes.fetch.at(name)));
        remote.put("branches", found->second);
        answer.put(name, remote);
    }
    RspController::OK(context, answer);
}

}  // namespace server::controller
