#include "server/controller/workspace_controller.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/common/request_handler.h"
#include "base/common/request_object.h"
#include "base/common/session_controller.h"
#include "base/util/bmc_kestrel_logger.h"
#include "base/util/fast_json_array.h"
#include "base/util/git_remote.h"
#include "base/util/string_util.h"
#include "server/model/workspace_model.h"

namespace server::controller {

using base::common::AuthHandler;
using base::common::HttpContext;
using base::common::RequestMethod;
using base::common::RequestObject;
using base::common::RspController;
using base::common::getPathParam;
using base::util::FastJsonArray;
using base::util::FastJsonObject;
using server::model::WorkspaceModel;

void WorkspaceController::registerRoute(httplib::Server& server) {
    base::common::registerRoute(server, BASE_PATH,
                                std::make_shared<AuthHandler>(std::vector<base::common::HandlerPair>{
                                    {getWorkspaceInfo, RequestMethod::GET},
                                    {switchWorkspace, RequestMethod::PATCH},
                                    {deleteWorkspace, RequestMethod::DELETE},
                                    {createWorkspace, RequestMethod::POST},
                                }));
    base::common::registerRoute(server, BASE_PATH + "/inactive",
                                std::make_shared<AuthHandler>(std::vector<base::common::HandlerPair>{
                                    {listInactiveWorkspaces, RequestMethod::GET},
                                    {deleteInactiveWorkspace, RequestMethod::DELETE},
                                }));
    base::common::registerRoute(server, BASE_PATH + "/set-default",
                                std::make_shared<AuthHandler>(setDefaultWorkspaceName, RequestMethod::POST));
    base::common::registerRoute(server, BASE_PATH + "/set-branch",
                                std::make_shared<AuthHandler>(setWorkSpaceBranch, RequestMethod::POST));
    base::common::registerRoute(server, BASE_PATH + "/check-path",
                                std::make_shared<AuthHandler>(checkWorkSpacePath, RequestMethod::GET));
}

void WorkspaceController::initDefaultUserWorkspaceName() {
    const httplib::Request request;
    WorkspaceModel(request).getWorkspaceNames();
    base::common::SessionController::getUser(request).refreshRepoPaths();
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
    for (const std::string& name : base::common::SessionController::getUser(context.request).getInactiveWorkspaces()) {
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
    const base::util::GitRemoteUrls remotes = base::util::gitListRemotes(manifest);
    const base::util::GitRemoteBranches branches = base::util::gitListRemoteBranches(manifest, remotes.fetch);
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
        remote.put("url", base::util::redactUrlCredentials(remotes.fetch.at(name)));
        remote.put("branches", found->second);
        answer.put(name, remote);
    }
    RspController::OK(context, answer);
}

}  // namespace server::controller
