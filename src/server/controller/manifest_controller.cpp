#include "server/controller/manifest_controller.h"

#include <memory>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/util/json/fast_json_array.h"
#include "server/model/manifest_model.h"

namespace server::controller {

using base::common::http::AuthHandler;
using base::common::http::getPathParam;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::http::RequestObject;
using base::common::http::RspController;
using base::util::json::FastJsonObject;
using server::model::ManifestModel;

namespace {

FastJsonObject listAnswer(const std::vector<std::string>& names) {
    FastJsonObject answer;
    answer.put("list", names);
    return answer;
}

}  // namespace

void ManifestController::registerRoute(httplib::Server& server) {
    const std::string base = bmcKestrelPrefix + "manifest";
    const auto add = [&server, &base](const std::string& suffix, base::common::http::HandlerFunction fn,
                                      RequestMethod method) {
        base::common::http::registerRoute(server, base + suffix, std::make_shared<AuthHandler>(std::move(fn), method));
    };
    base::common::http::registerRoute(server, base + "/async_status",
                                      std::make_shared<AuthHandler>(std::vector<base::common::http::HandlerPair>{
                                          {getAsuncStatus, RequestMethod::GET},
                                          {setAsuncStatus, RequestMethod::POST},
                                      }));
    add("/change-branch", changeManifestBranch, RequestMethod::POST);
    add("/branch-list", getManifestBranch, RequestMethod::GET);
    add("/product-list", getManifestProduct, RequestMethod::GET);
    add("/push-data", pushManifestData, RequestMethod::POST);
    add("/get_remote_info", getRemoteInfo, RequestMethod::GET);
    add("/out-source-list", getOutSourceList, RequestMethod::GET);
    add("/clone", cloneManifest, RequestMethod::POST);
    add("/deploy-repos", deployRepos, RequestMethod::POST);
    add("/deploy-status", deployStatus, RequestMethod::GET);
    add("/deploy-history", deployHistory, RequestMethod::GET);
    add("/repo-infos", getRepoInfos, RequestMethod::GET);
    add("/update-repo", updateRepoInfo, RequestMethod::POST);
    add("/pull-repo-code", pullRepoCode, RequestMethod::POST);
    add("/repos-status", reposStatus, RequestMethod::GET);
    add("/component-changes", getComponentChanges, RequestMethod::GET);
    add("/file-difference", getFileDifference, RequestMethod::GET);
    add("/component-file", updateComponentFile, RequestMethod::PUT);
    add("/status", getManifestStatus, RequestMethod::GET);
    add("/zpk", buildZpk, RequestMethod::POST);
    add("/zpk/task", getBuildTask, RequestMethod::GET);
    add("/zpk/log", downloadBuildLog, RequestMethod::GET);
    add("/zpk/output", zpkDownload, RequestMethod::GET);
    add("/package-infos", getPackageInfos, RequestMethod::GET);
    add("/product", changeManifestProduct, RequestMethod::PUT);
}

void ManifestController::getAsuncStatus(HttpContext& context) {
    RspController::OK(context, ManifestModel(context.request).getAsyncStatus());
}

void ManifestController::setAsuncStatus(HttpContext& context) {
    const RequestObject body(context.request);
    const bool isAsync = body.getBool("isAsync", false);
    ManifestModel(context.request).setManifestAsync(isAsync);
    RspController::OK(context);
}

void ManifestController::changeManifestBranch(HttpContext& context) {
    const RequestObject body(context.request);
    const std::string branch = body.getString("branch");
    const bool force = body.getBool("force", false);
    const bool update = body.getBool("update", false);
    ManifestModel(context.request).changeManifestBranch(branch, force, update);
    RspController::OK(context);
}

void ManifestController::getManifestBranch(HttpContext& context) {
    const std::string remoteUrl = getPathParam(context.request, "remoteUrl", false);
    RspController::OK(context, listAnswer(ManifestModel(context.request).getManifestBranch(remoteUrl)));
}

void ManifestController::getManifestProduct(HttpContext& context) {
    const std::string branch = getPathParam(context.request, "branch");
    const auto result = ManifestModel(context.request).getManifestProduct(branch);
    if (!result.errorCode) {
        throw base::common::http::BadRequestException(result.msg);
    }
    RspController::OK(context, listAnswer(result.data));
}

void ManifestController::pushManifestData(HttpContext& context) {
    const RequestObject body(context.request);
    const bool reset = body.getBool("reset", false);
    const std::string branch = body.getString("branch");
    ManifestModel(context.request).pushManifestData(branch, reset);
    RspController::OK(context);
}

void ManifestController::getRemoteInfo(HttpContext& context) {
    RspController::OK(context, ManifestModel(context.request).getRemoteInfo());
}

void ManifestController::getOutSourceList(HttpContext& context) {
    const std::string productName = getPathParam(context.request, "productName");
    RspController::OK(context, ManifestModel(context.request).getOutSourceList(productName));
}

void ManifestController::cloneManifest(HttpContext& context) {
    const RequestObject body(context.request);
    const std::string remoteUrl = body.getString("remoteUrl");
    const std::string workName = body.getString("workName", false);
    std::string branch = body.getString("branch", false);
    if (branch.empty()) {
        branch = "master";
    }
    ManifestModel(context.request).cloneManifest(workName, remoteUrl, branch);
    RspController::OK(context);
}

void ManifestController::deployRepos(HttpContext& context) {
    const RequestObject body(context.request);
    const std::string productName = body.getString("productName");
    const std::string stage = body.getString("stage");
    ManifestModel(context.request).deployRepos(productName, stage);
    RspController::OK(context);
}

void ManifestController::deployStatus(HttpContext& context) {
    RspController::OK(context, ManifestModel(context.request).deployStatus());
}

void ManifestController::deployHistory(HttpContext& context) {
    RspController::OK(context, ManifestModel(context.request).deployHistory());
}

void ManifestController::pullRepoCode(HttpContext& context) {
    // The product selected in the workspace the pull runs in, which the model reads there.
    ManifestModel(context.request).pullRepoCode("");
    RspController::OK(context);
}

void ManifestController::getRepoInfos(HttpContext& context) {
    const FastJsonObject repos = ManifestModel(context.request).getRepoInfos();
    base::util::json::FastJsonArray list;
    for (const std::string& key : repos.getKeys()) {
        list.add(repos[key]);
    }
    FastJsonObject answer;
    answer.put("list", list);
    RspController::OK(context, answer);
}

void ManifestController::updateRepoInfo(HttpContext& context) {
    const RequestObject body(context.request);
    const std::string repoName = body.getString("repoName");
    const std::string serviceName = body.getString("serviceName");
    const std::string remoteUrl = body.getString("remoteUrl", false);
    const std::string remoteBranch = body.getString("remoteBranch", false);
    ManifestModel(context.request).updateRepoInfo(repoName, serviceName, remoteUrl, remoteBranch);
    RspController::OK(context);
}

void ManifestController::reposStatus(HttpContext& context) {
    RspController::OK(context, ManifestModel(context.request).reposStatus());
}

void ManifestController::getComponentChanges(HttpContext& context) {
    RspController::OK(context, ManifestModel(context.request).getComponentChanges());
}

void ManifestController::getFileDifference(HttpContext& context) {
    const std::string component = getPathParam(context.request, "component");
    const std::string filepath = getPathParam(context.request, "filepath");
    const auto [before, now] = ManifestModel(context.request).getFileDifference(component, filepath);
    FastJsonObject answer;
    answer.put("old", before);
    answer.put("new", now);
    RspController::OK(context, answer);
}

void ManifestController::updateComponentFile(HttpContext& context) {
    const std::string action = getPathParam(context.request, "action", {"save", "revoke"});
    const RequestObject body(context.request);
    const std::string component = body.getString("component");
    const std::string filepath = body.getString("filepath");
    if (action == "revoke") {
        ManifestModel(context.request).revokeComponentFile(component, filepath);
    } else {
        const std::string content = body.getString("content");
        ManifestModel(context.request).saveComponentFile(component, filepath, content);
    }
    RspController::OK(context);
}

void ManifestController::getManifestStatus(HttpContext& context) {
    RspController::OK(context, ManifestModel(context.request).getManifestStatus());
}

void ManifestController::buildZpk(HttpContext& context) {
    const RequestObject body(context.request);
    const RequestObject options = body.getChild("options");
    const RequestObject fileChanges = body.getChild("fileChanges");
    ManifestModel(context.request).buildZpk(options, fileChanges);
    RspController::OK(context);
}

void ManifestController::getBuildTask(HttpContext& context) {
    RspController::OK(context, ManifestModel(context.request).getBuildTask());
}

void ManifestController::downloadBuildLog(HttpContext& context) {
    const auto [name, path] = ManifestModel(context.request).getBuildLog();
    RspController::download(name, path, context, false);
}

void ManifestController::zpkDownload(HttpContext& context) {
    const auto [name, path] = ManifestModel(context.request).getDownloadUrl();
    RspController::download(name, path, context, true);
}

void ManifestController::getPackageInfos(HttpContext& context) {
    RspController::OK(context, ManifestModel(context.request).getPackageInfos());
}

void ManifestController::changeManifestProduct(HttpContext& context) {
    const RequestObject body(context.request);
    const std::string productName = body.getString("productName");
    ManifestModel(context.request).changeManifestProduct(productName);
    RspController::OK(context);
}

}  // namespace server::controller
