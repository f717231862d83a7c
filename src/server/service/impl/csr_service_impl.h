#pragma once
// The CSR files of the workspace: list, changes, the shared file operations, version fields, pull per
// repository, single and multiple packs with the build tool, and the OEM file store.
#include <httplib.h>

#include <filesystem>
#include <string>

#include "base/common/repo_manager/csr_repo_manager.h"
#include "base/util/json/fast_json_object.h"
#include "server/controller/repo_files_controller.h"

namespace server::service::impl {

class CsrServiceImpl : public controller::RepoFilesController {
  public:
    static inline const std::string BASE_PATH = "/toolyard-tool/csr";

    CsrServiceImpl();

    void registerRoute(httplib::Server& server);

    static void getCsrList(base::common::http::HttpContext& context);
    static void getCsrChangedFiles(base::common::http::HttpContext& context);
    static void saveVersions(base::common::http::HttpContext& context);
    // Copies "FormatVersion" and "DataVersion" of the body into the file object and writes it (pretty);
    // both are read before anything is written.
    static void updateSrVersions(const base::util::json::FastJsonObject& body, base::util::json::FastJsonObject file,
                                 const std::filesystem::path& path);
    void handlePullCsr(base::common::http::HttpContext& context) const;

    static void packCsr(base::common::http::HttpContext& context);
    static void packMutiCsr(base::common::http::HttpContext& context);
    // A pack works in a folder of its own, "kestrel-pack-XXXXXX" in the data directory's temp folder, removed
    // when the pack ends. Those that packs of a killed server left go with the start's sweep of the temp
    // folder, before any pack (one server per data folder, so none of them is in use).
    static constexpr char PACK_FOLDER_PREFIX[] = "kestrel-pack-";

    static void oemSave(base::common::http::HttpContext& context);
    static void oemGet(base::common::http::HttpContext& context);
    static void oemDelete(base::common::http::HttpContext& context);
    static void oemList(base::common::http::HttpContext& context);
    // The stored OEM file of that name; a name that is not one plain file name: 400
    // REPO_FILEPATH_UNACCEPTABLE; not stored: 400 "OEM file '<name>' not found".
    static std::filesystem::path findOemFile(const std::string& name);

  private:
    static const base::common::repo_manager::CsrRepoManager& csrManager();
};

}  // namespace server::service::impl
