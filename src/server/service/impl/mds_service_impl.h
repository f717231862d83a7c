#pragma once
// The MDS files of the workspace's component repositories ("apps"): list, create and update apps, list
// app names, and push the factory files.
#include <httplib.h>

#include <string>

#include "base/common/repo_manager/mds_repo_manager.h"
#include "server/controller/repo_files_controller.h"

namespace server::service::impl {

class MdsServiceImpl : public controller::RepoFilesController {
  public:
    MdsServiceImpl();

    void registerRoute(httplib::Server& server);

    static void getMdsList(base::common::HttpContext& context);
    static void createApp(base::common::HttpContext& context);
    static void updateMds(base::common::HttpContext& context);
    static void getAppList(base::common::HttpContext& context);
    void handlePushMdsFactory(base::common::HttpContext& context) const;

  private:
    static const base::common::repo_manager::MdsRepoManager& mdsManager();
};

}  // namespace server::service::impl
