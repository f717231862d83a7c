#pragma once
// Routes of the git remote settings of the workspace's repositories and of their background clone.
#include <httplib.h>

#include "base/common/http/rsp_controller.h"
#include "server/controller/base_controller.h"

namespace server::controller {

class RepoRemotesController : public BaseController {
  public:
    static void registerRoute(httplib::Server& server);

    static void getRemotes(base::common::http::HttpContext& context);
    static void saveRemotes(base::common::http::HttpContext& context);
    static void getCloneStatus(base::common::http::HttpContext& context);
    static void cloneCustom(base::common::http::HttpContext& context);
};

}  // namespace server::controller
