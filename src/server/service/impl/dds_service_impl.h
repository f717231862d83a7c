#pragma once
// The DDS files of the workspace: list (optionally for one CSR file), changed chip and component
// files, and the shared file operations.
#include <httplib.h>

#include <string>

#include "base/common/repo_manager/dds_repo_manager.h"
#include "server/controller/repo_files_controller.h"

namespace server::service::impl {

class DdsServiceImpl : public controller::RepoFilesController {
  public:
    static inline const std::string BASE_PATH = "/toolyard-tool/dds";

    DdsServiceImpl();

    void registerRoute(httplib::Server& server);

    static void getDdsList(base::common::http::HttpContext& context);
    static void getChipChangedFiles(base::common::http::HttpContext& context);
    static void getComponentChangedFiles(base::common::http::HttpContext& context);

  private:
    static const base::common::repo_manager::DdsRepoManager& ddsManager();
};

}  // namespace server::service::impl
