#pragma once
// The MDB repository's files: the resource and device trees, their changed files, the lookups of the
// editors (interface names, definitions, object paths) and the shared file operations.
#include <httplib.h>

#include <string>

#include "base/common/repo_manager/mdb_repo_manager.h"
#include "base/constant/mdb_type.h"
#include "server/controller/repo_files_controller.h"

namespace server::service::impl {

class MdbServiceImpl : public controller::RepoFilesController {
  public:
    static inline const std::string BASE_PATH = "/toolyard-tool/resource/mdb/";

    MdbServiceImpl();

    void registerRoute(httplib::Server& server);

    static void listResourceTree(base::common::http::HttpContext& context);
    static void listDeviceTree(base::common::http::HttpContext& context);
    static void getResourceTreePathChangedFiles(base::common::http::HttpContext& context);
    static void getResourceTreeInterfaceChangedFiles(base::common::http::HttpContext& context);
    static void getDeviceTreeInterfaceChangedFiles(base::common::http::HttpContext& context);
    static void getResourceTreeInterfaceNames(base::common::http::HttpContext& context);
    static void getDeviceTreeInterfaceNames(base::common::http::HttpContext& context);
    static void getResourceTreeInterfaces(base::common::http::HttpContext& context);
    static void getDeviceTreeInterfaces(base::common::http::HttpContext& context);
    static void getResourceTreePaths(base::common::http::HttpContext& context);
    // Shared by both interface routes.
    static void getInterfaces(base::common::http::HttpContext& context, base::constant::MdbType type);

  private:
    static const base::common::repo_manager::MdbRepoManager& mdbManager();
};

}  // namespace server::service::impl
