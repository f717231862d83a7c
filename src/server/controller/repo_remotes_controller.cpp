#include "server/controller/repo_remotes_controller.h"

#include <memory>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_handler.h"
#include "base/common/http/request_object.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/util/string_util.h"
#include "server/model/repo_remotes_model.h"

namespace server::controller {

using base::common::http::AuthHandler;
using base::common::http::HttpContext;
using base::common::http::RequestMethod;
using base::common::http::RspController;
using base::util::json::FastJsonObject;
using server::model::RepoRemotesModel;

void RepoRemotesController::registerRoute(httplib::Server& server) {
    const std::string base = bmcKestrelPrefix + "git-remotes";
    base::common::http::registerRoute(server, base,
                                      std::make_shared<AuthHandler>(std::vector<base::common::http::HandlerPair>{
                                          {getRemotes, RequestMethod::GET},
                                          {saveRemotes, RequestMethod::POST},
                                      }));
    base::common::http::registerRoute(server, base + "/clone-status",
                                      std::make_shared<AuthHandler>(getCloneStatus, RequestMethod::GET));
    base::common::http::registerRoute(server, base + "/clone",
                                      std::make_shared<AuthHandler>(cloneCustom, RequestMethod::POST));
}

void RepoRemotesController::getRemotes(HttpContext& context) {
    const std::string workspace = base::common::http::getPathParam(context.request, "workspace", false);
    const RepoRemotesModel model(context.request);
    if (!workspace.empty() &&
        !base::common::users::SessionController::getUser(context.request).hasWorkspace(workspace)) {
        throw base::common::http::BadRequestException(std::string(base::constant::MessagesCh::WORKSPACE_NOT_EXISTS),
                                                      {workspace});
    }
    FastJsonObject answer;
    answer.put("CodeRepositories", model.getAllRepoRemotesJson(workspace));
    RspController::OK(context, answer);
}

void RepoRemotesController::saveRemotes(HttpContext& context) {
    const base::common::http::RequestObject body(context.request);
    const std::string message =
        RepoRemotesModel(context.request).saveRemotesConfig(body.getObjectItems("CodeRepositories"));
    RspController::OK(context, message);
}

void RepoRemotesController::getCloneStatus(HttpContext& context) {
    const auto [status, message] = RepoRemotesModel(context.request).fetchCloneResult();
    FastJsonObject answer;
    answer.put("status", status);
    answer.put("message", message);
    // TIME_FORMAT_2, "HH:mm:ss", from the local "yyyyMMddHHmmss".
    const std::string now = base::util::getTimeStamp();
    answer.put("time", now.substr(8, 2) + ":" + now.substr(10, 2) + ":" + now.substr(12, 2));
    RspController::OK(context, answer);
}

void RepoRemotesController::cloneCustom(HttpContext& context) {
    RepoRemotesModel(context.request).createCloneRepoTask();
    RspController::OK(context);
}

}  // namespace server::controller
