#pragma once
// Routes of the user's workspaces under "/toolyard/workspace".
#include <httplib.h>

#include "base/common/http/rsp_controller.h"
#include "server/controller/base_controller.h"

namespace server::controller {

class WorkspaceController : public BaseController {
  public:
    static inline const std::string BASE_PATH = "/toolyard/workspace";

    static void registerRoute(httplib::Server& server);

    // Finishes the workspace creations and deletions a crash cut short, then loads the default user's
    // workspace names and repository paths before the first request.
    static void initDefaultUserWorkspaceName();

    static void getWorkspaceInfo(base::common::http::HttpContext& context);
    static void switchWorkspace(base::common::http::HttpContext& context);
    static void deleteWorkspace(base::common::http::HttpContext& context);
    static void createWorkspace(base::common::http::HttpContext& context);
    static void listInactiveWorkspaces(base::common::http::HttpContext& context);
    static void deleteInactiveWorkspace(base::common::http::HttpContext& context);
    static void setDefaultWorkspaceName(base::common::http::HttpContext& context);
    static void setWorkSpaceBranch(base::common::http::HttpContext& context);
    static void checkWorkSpacePath(base::common::http::HttpContext& context);
};

}  // namespace server::controller
