#include "server/service/service_init.h"

#include <filesystem>
#include <set>
#include <string>

#include <httplib.h>

#include "base/dao/workspace/workspace_list_dao.h"
#include "base/task/consistency/consistency_task.h"
#include "base/task/grammar/run_temp_folder.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "server/service/impl/csr_service_impl.h"

namespace server::service {

namespace {

// The temporary files of saves a killed server left in the working copies, each beside the file it would
// have replaced (as large as that file): the workspaces of the data folder, the MDS factory's working copies
// and the folders of workspaces made elsewhere. Nothing of this process writes yet.
void removeInterruptedWrites() {
    namespace fs = std::filesystem;
    using base::util::files::FileOperate;
    using base::util::files::KestrelPath;
    std::set<fs::path> folders{KestrelPath::workspacesDir(), KestrelPath::tempSpacesDir()};
    try {
        const httplib::Request request;
        for (const auto& row : base::dao::workspace::WorkspaceListDao(request).getWorkspaces()) {
            if (row.filePathType == base::dao::workspace::WorkPathType::user_path && !row.originPath.empty()) {
                folders.insert(row.originPath);
            }
        }
    } catch (const std::exception& e) {
        DEBUG_LOG_WARN(std::string("workspace list not read for the sweep of interrupted writes: ") + e.what());
    }
    std::size_t removed = 0;
    for (const fs::path& folder : folders) {
        removed += FileOperate::removeReplacingLeftovers(folder, true);
    }
    if (removed > 0) {
        DEBUG_LOG_INFO("removed " + std::to_string(removed) + " files left by interrupted writes");
    }
}

}  // namespace

std::shared_future<void> initTask() {
    // What check runs and packs of a killed server left, in one walk; no run or pack of this one has started
    // yet.
    base::task::grammar::RunTempFolder::removeEnded(base::util::files::KestrelPath::tempDir(), true,
                                                    {impl::CsrServiceImpl::PACK_FOLDER_PREFIX});
    removeInterruptedWrites();
    return base::task::consistency::ConsistencyTask::initTask();
}

}  // namespace server::service
