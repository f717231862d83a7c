#include "server/service/impl/mds_service_impl.h"

#include <memory>
#include <vector>

#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/request_handler.h"
#include "base/common/request_object.h"
#include "base/common/rsp_controller.h"
#include "base/util/fast_json_array.h"
#include "base/util/string_util.h"
#include "server/model/mds_model.h"
#include "server/model/repo_remote_operation.h"

namespace server::service::impl {

using base::common::AuthHandler;
using base::common::HandlerPair;
using base::common::HttpContext;
using base::common::RequestMethod;
using base::common::RspController;
using base::util::FastJsonArray;
using base::util::FastJsonObject;
using server::model::MdsModel;

const base::common::repo_manager::MdsRepoManager& MdsServiceImpl::mdsManager() {
    return base::common::repo_manager::RepoManagerPool::MDS();
}

MdsServiceImpl::MdsServiceImpl() : RepoFilesController(mdsManager()) {}

void MdsServiceImpl::registerRoute(httplib::Server& server) {
    const std::string base = "/toolyard-tool/mds";
    base::common::registerRoute(server, base,
                                std::make_shared<AuthHandler>(std::vector<HandlerPair>{
                                    {getMdsList, RequestMethod::GET},
                                    {createApp, RequestMethod::POST},
                                    {updateMds, RequestMethod::PUT},
                                }));
    base::common::registerRoute(server, base + "/app-names", std::make_shared<AuthHandler>(getAppList, RequestMethod::GET));
    base::common::registerRoute(
        server, "/toolyard-tool/mds-factory/push",
        std::make_shared<AuthHandler>([this](HttpContext& c) { handlePushMdsFactory(c); }, RequestMethod::POST));
}

void MdsServiceImpl::getMdsList(HttpContext& context) {
    const std::string id = base::common::getPathParam(context.request, "id", false);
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
    const std::string include = base::common::getPathParam(context.request, "include", false);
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

}  // namespace server::service::impl
