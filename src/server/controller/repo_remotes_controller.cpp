#include "server/controller/repo_remotes_controller.h"

#include <memory>
#include <string>
#include <vector>

#include "base/common/request_exception.h"
#include "base/common/request_handler.h"
#include "base/common/request_object.h"
#include "base/common/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/util/string_util.h"
#include "server/model/repo_remotes_model.h"

namespace server::controller {

using base::common::AuthHandler;
using base::common::HttpContext;
using base::common::RequestMethod;
using base::common::RspController;
using base::util::FastJsonObject;
using server::model::RepoRemotesModel;

void RepoRemotesController::registerRoute(httplib::Server& server) {
    const std::string base = bmcKestrelPrefix + "git-remotes";
    base::common::registerRoute(server, base,
                                std::make_shared<AuthHandler>(std::vector<base::common::HandlerPair>{
                                    {getRemotes, RequestMethod::GET},
                                    {saveRemotes, RequestMethod::POST},
                                }));
    base::common::registerRoute(server, base + "/clone-status",
                                std::make_shared<AuthHandler>(getCloneStatus, RequestMethod::GET));
    base::common::registerRoute(server, base + "/clone", std::make_shared<AuthHandler>(cloneCustom, RequestMethod::POST));
}

void RepoRemotesController::getRemotes(HttpContext& context) {
    const std::string workspace = base::common::getPathParam(context.request, "workspace", false);
    const RepoRemotesModel model(context.request);
    if (!workspace.empty() && !base::common::SessionController::getUser(context.request).hasWorkspace(workspace)) {
        throw base::common::BadRequestException(std::string(base::constant::MessagesCh::WORKSPACE_NOT_EXISTS),
                                                {workspace});
    }
    FastJsonObject answer;
    answer.put("CodeRepositories", model.getAllRepoRemotesJson(workspace));
    RspController::OK(context, answer);
}

void RepoRemotesController::saveRemotes(HttpContext& context) {
    const base::common::RequestObject body(context.request);
    const base::util::FastJsonArray list = body.getFastJsonArray("CodeRepositories");
    const std::string message = RepoRemotesModel(context.request).saveRemotesConfig(list.getItems());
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
