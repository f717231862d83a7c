#pragma once
// Routes of the interface-mapping editor: the file list, one file, changed files per interface kind,
// the MDB resource tree, and the shared file operations on the mapping repository.
#include <httplib.h>

#include "base/common/repo_manager/mapping_repo_manager.h"
#include "server/controller/repo_files_controller.h"

namespace server::controller {

class MappingController : public RepoFilesController {
  public:
    static inline const std::string BASE_PATH = "/toolyard-tool/mapping";

    MappingController();

    void registerRoute(httplib::Server& server);

    static void getMappingList(base::common::http::HttpContext& context);
    static void getFileDetail(base::common::http::HttpContext& context);
    static void getCliChangedFiles(base::common::http::HttpContext& context);
    static void getRedfishChangedFiles(base::common::http::HttpContext& context);
    static void getSnmpChangedFiles(base::common::http::HttpContext& context);
    static void getWebBackendChangedFiles(base::common::http::HttpContext& context);
    static void getResourceTree(base::common::http::HttpContext& context);

  private:
    static const base::common::repo_manager::MappingRepoManager& mappingManager();
};

}  // namespace server::controller
