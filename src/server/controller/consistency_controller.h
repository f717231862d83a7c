#pragma once
// Routes that start a check, poll its status, read the findings and read or change the rule selection.
#include <httplib.h>

#include "base/common/rsp_controller.h"
#include "server/controller/base_controller.h"

namespace server::controller {

class ConsistencyController : public BaseController {
  public:
    static void registerRoute(httplib::Server& server);

    void checkStatusSync(base::common::HttpContext& context);
    void checkStatus(base::common::HttpContext& context);
    void checkTaskStart(base::common::HttpContext& context);
    void checkStartSync(base::common::HttpContext& context);
    void getRuleList(base::common::HttpContext& context);
    void setRuleListSelect(base::common::HttpContext& context);
    void checkResult(base::common::HttpContext& context);
    void checkResultSync(base::common::HttpContext& context);
};

}  // namespace server::controller
