#pragma once
// Routes of the current workspace's build manifest: branch, product, status, component
// repositories and their changes, clone, deploy, package build and downloads.
#include <httplib.h>

#include "base/common/rsp_controller.h"
#include "server/controller/base_controller.h"

namespace server::controller {

class ManifestController : public BaseController {
  public:
    static void registerRoute(httplib::Server& server);

    static void getAsuncStatus(base::common::HttpContext& context);
    static void setAsuncStatus(base::common::HttpContext& context);
    static void changeManifestBranch(base::common::HttpContext& context);
    static void getManifestBranch(base::common::HttpContext& context);
    static void getManifestProduct(base::common::HttpContext& context);
    static void pushManifestData(base::common::HttpContext& context);
    static void getRemoteInfo(base::common::HttpContext& context);
    static void getOutSourceList(base::common::HttpContext& context);
    static void cloneManifest(base::common::HttpContext& context);
    static void deployRepos(base::common::HttpContext& context);
    static void deployStatus(base::common::HttpContext& context);
    static void deployHistory(base::common::HttpContext& context);
    static void pullRepoCode(base::common::HttpContext& context);
    static void getRepoInfos(base::common::HttpContext& context);
    static void updateRepoInfo(base::common::HttpContext& context);
    static void reposStatus(base::common::HttpContext& context);
    static void getComponentChanges(base::common::HttpContext& context);
    static void getFileDifference(base::common::HttpContext& context);
    static void updateComponentFile(base::common::HttpContext& context);
    static void getManifestStatus(base::common::HttpContext& context);
    static void buildZpk(base::common::HttpContext& context);
    static void getBuildTask(base::common::HttpContext& context);
    static void downloadBuildLog(base::common::HttpContext& context);
    static void zpkDownload(base::common::HttpContext& context);
    static void getPackageInfos(base::common::HttpContext& context);
    static void changeManifestProduct(base::common::HttpContext& context);
};

}  // namespace server::controller
