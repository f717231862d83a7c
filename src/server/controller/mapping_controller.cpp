#include "server/controller/mapping_controller.h"

#include <memory>
#include <vector>

#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/request_handler.h"
#include "base/common/request_object.h"
#include "base/common/rsp_controller.h"
#include "base/common/session_controller.h"
#include "server/model/mapping_model.h"

namespace server::controller {

using base::common::AuthHandler;
using base::common::HandlerPair;
using base::common::HttpContext;
using base::common::RequestMethod;
using base::common::RspController;
using base::common::User;
using server::model::MappingModel;

const base::common::repo_manager::MappingRepoManager& MappingController::mappingManager() {
    return base::common::repo_manager::RepoManagerPool::MAPPING();
}

MappingController::MappingController() : RepoFilesController(mappingManager()) {}

void MappingController::registerRoute(httplib::Server& server) {
    const auto bind = [this](void (RepoFilesController::*handler)(HttpContext&) const) {
        return [this, handler](HttpContext& c) { (this->*handler)(c); };
    };
    const auto one = [&server](const std::string& sub, base::common::HandlerFunction fn, RequestMethod method) {
        base::common::registerRoute(server, BASE_PATH + sub, std::make_shared<AuthHandler>(std::move(fn), method));
    };
    one("", getMappingList, RequestMethod::GET);
    base::common::registerRoute(server, BASE_PATH + "/file",
                                std::make_shared<AuthHandler>(std::vector<HandlerPair>{
                                    {getFileDetail, RequestMethod::GET},
                                    {bind(&RepoFilesController::handleFileCreateDefault), RequestMethod::POST},
                                    {bind(&RepoFilesController::handleFileUpdateDefault), RequestMethod::PUT},
                                }));
    one("/cli/changed-files", getCliChangedFiles, RequestMethod::GET);
    one("/redfish/changed-files", getRedfishChangedFiles, RequestMethod::GET);
    one("/snmp/changed-files", getSnmpChangedFiles, RequestMethod::GET);
    one("/web_backend/changed-files", getWebBackendChangedFiles, RequestMethod::GET);
    one("/folder", bind(&RepoFilesController::handleFolderRenameDefault), RequestMethod::PUT);
    one("/delete", bind(&RepoFilesController::handleFileDeleteDefault), RequestMethod::POST);
    one("/compare", bind(&RepoFilesController::handleFileCompareDefault), RequestMethod::GET);
    one("/revoke", bind(&RepoFilesController::handleFileRevokeDefault), RequestMethod::POST);
    one("/push", bind(&RepoFilesController::handlePushDefault), RequestMethod::POST);
    one("/pull", bind(&RepoFilesController::handlePullDefault), RequestMethod::POST);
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
    const std::string id = base::common::getPathParam(context.request, "id");
    RspController::OK(context, MappingModel(context.request, mappingManager()).getFileDetail(id));
}

void MappingController::getCliChangedFiles(HttpContext& context) {
    handleDiff(context,
               [&context](User& user) { return MappingModel(context.request, mappingManager()).getCliChangedFiles(user); });
}

void MappingController::getRedfishChangedFiles(HttpContext& context) {
    handleDiff(context, [&context](User& user) {
        return MappingModel(context.request, mappingManager()).getRedfishChangedFiles(user);
    });
}

void MappingController::getSnmpChangedFiles(HttpContext& context) {
    handleDiff(context,
               [&context](User& user) { return MappingModel(context.request, mappingManager()).getSnmpChangedFiles(user); });
}

void MappingController::getWebBackendChangedFiles(HttpContext& context) {
    handleDiff(context, [&context](User& user) {
        return MappingModel(context.request, mappingManager()).getWebBackendChangedFiles(user);
    });
}

void MappingController::getResourceTree(HttpContext& context) {
    User& user = base::common::SessionController::getUser(context.request);
    const std::string include =
        base::common::getPathParam(context.request, "include", std::vector<std::string>{"properties", "methods"}, false);
    RspController::OK(context, MappingModel(context.request, mappingManager()).getResourceTree(user, include));
}

}  // namespace server::controller
