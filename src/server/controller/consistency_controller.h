#pragma once
// Routes that start a check, poll its status, read the findings and read or change the rule selection.
#include <httplib.h>

#include "base/common/http/rsp_controller.h"
#include "server/controller/base_controller.h"

namespace server::controller {

class ConsistencyController : public BaseController {
  public:
    static void registerRoute(httplib::Server& server);

    void checkStatusSync(base::common::http::HttpContext& context);
    void checkStatus(base::common::http::HttpContext& context);
    void checkTaskStart(base::common::http::HttpContext& context);
    void checkStartSync(base::common::http::HttpContext& context);
    void getRuleList(base::common::http::HttpContext& context);
    void setRuleListSelect(base::common::http::HttpContext& context);
    void checkResult(base::common::http::HttpContext& context);
    void checkResultSync(base::common::http::HttpContext& context);
};

}  // namespace server::controller
