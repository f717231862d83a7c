#include "server/service/impl/mdb_service_impl.h"

#include <memory>
#include <vector>

#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/common/repo_manager/repo_manager_pool.h"
#include "base/common/users/session_controller.h"
#include "base/util/string_util.h"

namespace server::service::impl {

using base::common::http::AuthHandler;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::http::RspController;
using base::common::users::SessionController;
using base::common::users::User;
using base::util::json::FastJsonArray;

namespace {

void answerNames(HttpContext& context, std::vector<std::string> names) {
    base::util::sortByLowercase(names);
    FastJsonArray array;
    for (const std::string& name : names) {
        array.add(name);
    }
    RspController::OK(context, array);
}

}  // namespace

const base::common::repo_manager::MdbRepoManager& MdbServiceImpl::mdbManager() {
    return base::common::repo_manager::RepoManagerPool::MDB();
}

MdbServiceImpl::MdbServiceImpl() : RepoFilesController(mdbManager()) {}

void MdbServiceImpl::registerRoute(httplib::Server& server) {
    const auto one = [&server](const std::string& sub, base::common::http::HandlerFunction fn, RequestMethod method) {
        addRoute(server, BASE_PATH + sub, std::move(fn), method);
    };
    one("resource-tree", listResourceTree, RequestMethod::GET);
    one("device-tree", listDeviceTree, RequestMethod::GET);
    one("resource-tree/path/changed-files", getResourceTreePathChangedFiles, RequestMethod::GET);
    one("resource-tree/interface/changed-files", getResourceTreeInterfaceChangedFiles, RequestMethod::GET);
    one("device-tree/interface/changed-files", getDeviceTreeInterfaceChangedFiles, RequestMethod::GET);
    one("create", bound(&RepoFilesController::handleFileCreateDefault), RequestMethod::POST);
    one("update", bound(&RepoFilesController::handleFileUpdateDefault), RequestMethod::POST);
    one("delete", bound(&RepoFilesController::handleFileDeleteDefault), RequestMethod::POST);
    one("compare", bound(&RepoFilesController::handleFileCompareDefault), RequestMethod::GET);
    one("revoke", bound(&RepoFilesController::handleFileRevokeDefault), RequestMethod::POST);
    one("folder", bound(&RepoFilesController::handleFolderRenameDefault), RequestMethod::PUT);
    one("interface-list/query", getResourceTreeInterfaceNames, RequestMethod::GET);
    one("device-tree/interface-names", getDeviceTreeInterfaceNames, RequestMethod::GET);
    one("resource-tree/interfaces", getResourceTreeInterfaces, RequestMethod::GET);
    one("device-tree/interfaces", getDeviceTreeInterfaces, RequestMethod::GET);
    one("resource-tree/paths", getResourceTreePaths, RequestMethod::GET);
    one("push", bound(&RepoFilesController::handlePushDefault), RequestMethod::POST);
    one("pull", bound(&RepoFilesController::handlePullDefault), RequestMethod::POST);
}

void MdbServiceImpl::listResourceTree(HttpContext& context) {
    handleQuery(
        context, [](User& user) { return mdbManager().getResourceTreeFilesResult(user); }, true);
}

void MdbServiceImpl::listDeviceTree(HttpContext& context) {
    handleQuery(
        context, [](User& user) { return mdbManager().getDeviceTreeFilesResult(user); }, true);
}

void MdbServiceImpl::getResourceTreePathChangedFiles(HttpContext& context) {
    handleDiff(context, [](User& user) { return mdbManager().getResourceTreePathDiffItems(user); });
}

void MdbServiceImpl::getResourceTreeInterfaceChangedFiles(HttpContext& context) {
    handleDiff(context, [](User& user) { return mdbManager().getResourceTreeInterfaceDiffItems(user); });
}

void MdbServiceImpl::getDeviceTreeInterfaceChangedFiles(HttpContext& context) {
    handleDiff(context, [](User& user) { return mdbManager().getDeviceTreeInterfaceDiffItems(user); });
}

void MdbServiceImpl::getResourceTreeInterfaceNames(HttpContext& context) {
    const std::string path = base::common::http::getPathParam(context.request, "path", false);
    User& user = SessionController::getUser(context.request);
    answerNames(context, path.empty() ? mdbManager().getResourceTreeInterfaceNames(user)
                                      : mdbManager().getInterfaceNamesByPath(user, path));
}

void MdbServiceImpl::getDeviceTreeInterfaceNames(HttpContext& context) {
    User& user = SessionController::getUser(context.request);
    answerNames(context, mdbManager().getDeviceTreeInterfaceNames(user));
}

void MdbServiceImpl::getResourceTreeInterfaces(HttpContext& context) {
    getInterfaces(context, base::constant::MdbType::resource_tree);
}

void MdbServiceImpl::getDeviceTreeInterfaces(HttpContext& context) {
    getInterfaces(context, base::constant::MdbType::device_tree);
}

void MdbServiceImpl::getInterfaces(HttpContext& context, base::constant::MdbType type) {
    const std::string include =
        base::common::http::getPathParam(context.request, "include", {"defs", "properties", "methods"}, false);
    const std::string name = base::common::http::getPathParam(context.request, "name", false);
    User& user = SessionController::getUser(context.request);
    // The listing names every interface; one without the asked member shows as {}.
    if (type == base::constant::MdbType::resource_tree) {
        RspController::OK(context, mdbManager().getResourceTreeInterfaces(user, include, name, true));
    } else {
        RspController::OK(context, mdbManager().getDeviceTreeInterfaces(user, include, name, true));
    }
}

void MdbServiceImpl::getResourceTreePaths(HttpContext& context) {
    User& user = SessionController::getUser(context.request);
    const std::string name = base::common::http::getPathParam(context.request, "name", false);
    const base::util::json::FastJsonObject paths = mdbManager().getResourceTreePaths(user, name, false);
    if (name.empty()) {
        RspController::OK(context, paths);
        return;
    }
    // With a name the answer is that interface's array of paths alone.
    RspController::OK(context, paths.getFastJsonArray(name));
}

}  // namespace server::service::impl
