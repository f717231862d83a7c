#pragma once
// Routes of the current workspace's build manifest: branch, product, status, component
// repositories and their changes, clone, deploy, package build and downloads.
#include <httplib.h>

#include "base/common/http/rsp_controller.h"
#include "server/controller/base_controller.h"

namespace server::controller {

class ManifestController : public BaseController {
  public:
    static void registerRoute(httplib::Server& server);

    static void getAsuncStatus(base::common::http::HttpContext& context);
    static void setAsuncStatus(base::common::http::HttpContext& context);
    static void changeManifestBranch(base::common::http::HttpContext& context);
    static void getManifestBranch(base::common::http::HttpContext& context);
    static void getManifestProduct(base::common::http::HttpContext& context);
    static void pushManifestData(base::common::http::HttpContext& context);
    static void getRemoteInfo(base::common::http::HttpContext& context);
    static void getOutSourceList(base::common::http::HttpContext& context);
    static void cloneManifest(base::common::http::HttpContext& context);
    static void deployRepos(base::common::http::HttpContext& context);
    static void deployStatus(base::common::http::HttpContext& context);
    static void deployHistory(base::common::http::HttpContext& context);
    static void pullRepoCode(base::common::http::HttpContext& context);
    static void getRepoInfos(base::common::http::HttpContext& context);
    static void updateRepoInfo(base::common::http::HttpContext& context);
    static void reposStatus(base::common::http::HttpContext& context);
    static void getComponentChanges(base::common::http::HttpContext& context);
    static void getFileDifference(base::common::http::HttpContext& context);
    static void updateComponentFile(base::common::http::HttpContext& context);
    static void getManifestStatus(base::common::http::HttpContext& context);
    static void buildZpk(base::common::http::HttpContext& context);
    static void getBuildTask(base::common::http::HttpContext& context);
    static void downloadBuildLog(base::common::http::HttpContext& context);
    static void zpkDownload(base::common::http::HttpContext& context);
    static void getPackageInfos(base::common::http::HttpContext& context);
    static void changeManifestProduct(base::common::http::HttpContext& context);
};

}  // namespace server::controller
