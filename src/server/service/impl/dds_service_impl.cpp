#include "server/service/impl/dds_service_impl.h"

#include <memory>
#include <vector>

#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/common/repo_manager/repo_manager_pool.h"

namespace server::service::impl {

using base::common::http::AuthHandler;
using base::common::http::HandlerPair;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::users::User;

const base::common::repo_manager::DdsRepoManager& DdsServiceImpl::ddsManager() {
    return base::common::repo_manager::RepoManagerPool::DDS();
}

DdsServiceImpl::DdsServiceImpl() : RepoFilesController(ddsManager()) {}

void DdsServiceImpl::registerRoute(httplib::Server& server) {
    const auto one = [&server](const std::string& sub, base::common::http::HandlerFunction fn, RequestMethod method) {
        addRoute(server, BASE_PATH + sub, std::move(fn), method);
    };
    one("", getDdsList, RequestMethod::GET);
    one("/chip/changed-files", getChipChangedFiles, RequestMethod::GET);
    one("/component/changed-files", getComponentChangedFiles, RequestMethod::GET);
    registerEditRoutes(server, BASE_PATH);
    one("/push", bound(&RepoFilesController::handlePushDefault), RequestMethod::POST);
    one("/pull", bound(&RepoFilesController::handlePullDefault), RequestMethod::POST);
}

void DdsServiceImpl::getDdsList(HttpContext& context) {
    const std::string csrId = base::common::http::getPathParam(context.request, "csr-id", false);
    handleQuery(
        context, [&csrId](User& user) { return ddsManager().getDdsFilesResult(user, csrId); }, csrId.empty());
}

void DdsServiceImpl::getChipChangedFiles(HttpContext& context) {
    handleDiff(context, [](User& user) { return ddsManager().getChipDdsDiffItems(user); });
}

void DdsServiceImpl::getComponentChangedFiles(HttpContext& context) {
    handleDiff(context, [](User& user) { return ddsManager().getComponentDdsDiffItems(user); });
}

}  // namespace server::service::impl
