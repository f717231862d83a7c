#pragma once
// The MDS files of the workspace's component repositories ("apps"): list, create and update apps, list
// app names, and push the factory files.
#include <httplib.h>

#include <string>
#include <vector>

#include "base/common/repo_manager/mds_repo_manager.h"
#include "server/controller/repo_files_controller.h"

namespace server::service::impl {

class MdsServiceImpl : public controller::RepoFilesController {
  public:
    MdsServiceImpl();

    void registerRoute(httplib::Server& server);

    static void getMdsList(base::common::http::HttpContext& context);
    static void createApp(base::common::http::HttpContext& context);
    static void updateMds(base::common::http::HttpContext& context);
    static void getAppList(base::common::http::HttpContext& context);
    void handlePushMdsFactory(base::common::http::HttpContext& context) const;
    static void deleteApps(base::common::http::HttpContext& context);
    static void getMdsDiff(base::common::http::HttpContext& context);
    static void revokeMds(base::common::http::HttpContext& context);
    static void compareMds(base::common::http::HttpContext& context);
    static void getDeployConfig(base::common::http::HttpContext& context);
    void handlePushMds(base::common::http::HttpContext& context) const;
    void handlePullMds(base::common::http::HttpContext& context) const;
    static void getCsrFileLit(base::common::http::HttpContext& context);
    // The ".service" unit files directly in the "lumo" repository's systemd folder, in listing order.
    static std::vector<std::string> getDefaultServiceFiles(const httplib::Request& req);

    static inline const std::string SYSTEMD_CONFIG_DIR = "user_conf/rootfs/etc/systemd/system";

  private:
    static const base::common::repo_manager::MdsRepoManager& mdsManager();
};

}  // namespace server::service::impl
