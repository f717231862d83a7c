#include "server/controller/mapping_controller.h"

#include <memory>
#include <vector>

#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/common/http/rsp_controller.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/users/session_controller.h"
#include "server/model/mapping_model.h"

namespace server::controller {

using base::common::http::AuthHandler;
using base::common::http::HandlerPair;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::http::RspController;
using base::common::users::User;
using server::model::MappingModel;

const base::common::repo_manager::MappingRepoManager& MappingController::mappingManager() {
    return base::common::repo_manager::RepoManagerPool::MAPPING();
}

MappingController::MappingController() : RepoFilesController(mappingManager()) {}

void MappingController::registerRoute(httplib::Server& server) {
    const auto one = [&server](const std::string& sub, base::common::http::HandlerFunction fn, RequestMethod method) {
        addRoute(server, BASE_PATH + sub, std::move(fn), method);
    };
    one("", getMappingList, RequestMethod::GET);
    registerEditRoutes(server, BASE_PATH, {{getFileDetail, RequestMethod::GET}});
    one("/cli/changed-files", getCliChangedFiles, RequestMethod::GET);
    one("/redfish/changed-files", getRedfishChangedFiles, RequestMethod::GET);
    one("/snmp/changed-files", getSnmpChangedFiles, RequestMethod::GET);
    one("/web_backend/changed-files", getWebBackendChangedFiles, RequestMethod::GET);
    one("/push", bound(&RepoFilesController::handlePushDefault), RequestMethod::POST);
    one("/pull", bound(&RepoFilesController::handlePullDefault), RequestMethod::POST);
    one("/resource-tree", getResourceTree, RequestMethod::GET);
}

void MappingController::getMappingList(HttpContext& context) {
    handleQuery(context, [&context](User& user) {
        auto [createTime, updateTime, items, invalid] =
            MappingModel(context.request, mappingManager()).getMappingList(user);
        return base::common::repo_manager::RepoFilesResult{std::move(createTime), std::move(updateTime),
                                                           std::move(items), std::move(invalid)};
    });
}

void MappingController::getFileDetail(HttpContext& context) {
    const std::string id = base::common::http::getPathParam(context.request, "id");
    RspController::OK(context, MappingModel(context.request, mappingManager()).getFileDetail(id));
}

void MappingController::getCliChangedFiles(HttpContext& context) {
    handleDiff(context, [&context](User& user) {
        return MappingModel(context.request, mappingManager()).getCliChangedFiles(user);
    });
}

void MappingController::getRedfishChangedFiles(HttpContext& context) {
    handleDiff(context, [&context](User& user) {
        return MappingModel(context.request, mappingManager()).getRedfishChangedFiles(user);
    });
}

void MappingController::getSnmpChangedFiles(HttpContext& context) {
    handleDiff(context, [&context](User& user) {
        return MappingModel(context.request, mappingManager()).getSnmpChangedFiles(user);
    });
}

void MappingController::getWebBackendChangedFiles(HttpContext& context) {
    handleDiff(context, [&context](User& user) {
        return MappingModel(context.request, mappingManager()).getWebBackendChangedFiles(user);
    });
}

void MappingController::getResourceTree(HttpContext& context) {
    User& user = base::common::users::SessionController::getUser(context.request);
    const std::string include = base::common::http::getPathParam(
        context.request, "include", std::vector<std::string>{"properties", "methods"}, false);
    // Written straight from the tree: the answer runs to megabytes, and a JSON tree of it would be built
    // only to be written.
    const server::model::ResourceTree tree =
        MappingModel(context.request, mappingManager()).buildResourceTree(user, include);
    RspController::okWithData(context, [&tree](std::string& out) { tree.appendJson(out, 1); });
}

}  // namespace server::controller
