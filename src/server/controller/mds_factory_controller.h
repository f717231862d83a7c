#pragma once
// Routes of the MDS factory rules: classes and their properties, rule search, read, add, update,
// delete, whole-file replacement, and the changed factory files with compare and discard.
#include <httplib.h>

#include "base/common/http/request_handler.h"
#include "server/controller/base_controller.h"

namespace server::controller {

class MdsFactoryController : public BaseController {
  public:
    static void registerRoute(httplib::Server& server);

    void addFactory(base::common::http::HttpContext& context);
    void updateFactory(base::common::http::HttpContext& context);
    void updateFactoryBatch(base::common::http::HttpContext& context);
    void getRuleIndex(base::common::http::HttpContext& context);
    void getRules(base::common::http::HttpContext& context);
    void deleteRule(base::common::http::HttpContext& context);
    void getClassList(base::common::http::HttpContext& context);
    void getClassProperties(base::common::http::HttpContext& context);
    void getDiffList(base::common::http::HttpContext& context);
    void getDiffCompare(base::common::http::HttpContext& context);
    void setDiffCancel(base::common::http::HttpContext& context);
};

}  // namespace server::controller
