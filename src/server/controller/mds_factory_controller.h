#pragma once
// Routes of the MDS factory rules: classes and their properties, rule search, read, add, update,
// delete, whole-file replacement, and the changed factory files with compare and discard.
#include <httplib.h>

#include "base/common/request_handler.h"
#include "server/controller/base_controller.h"

namespace server::controller {

class MdsFactoryController : public BaseController {
  public:
    static void registerRoute(httplib::Server& server);

    void addFactory(base::common::HttpContext& context);
    void updateFactory(base::common::HttpContext& context);
    void updateFactoryBatch(base::common::HttpContext& context);
    void getRuleIndex(base::common::HttpContext& context);
    void getRules(base::common::HttpContext& context);
    void deleteRule(base::common::HttpContext& context);
    void getClassList(base::common::HttpContext& context);
    void getClassProperties(base::common::HttpContext& context);
    void getDiffList(base::common::HttpContext& context);
    void getDiffCompare(base::common::HttpContext& context);
    void setDiffCancel(base::common::HttpContext& context);
};

}  // namespace server::controller
