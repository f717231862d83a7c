#include "server/service/service_init.h"

#include "base/task/consistency/consistency_task.h"
#include "base/task/grammar/run_temp_folder.h"
#include "base/util/files/kestrel_path.h"
#include "server/service/impl/csr_service_impl.h"

namespace server::service {

std::shared_future<void> initTask() {
    // What check runs and packs of a killed server left, in one walk; no run or pack of this one has started
    // yet.
    base::task::grammar::RunTempFolder::removeEnded(base::util::files::KestrelPath::tempDir(), true,
                                                    {impl::CsrServiceImpl::PACK_FOLDER_PREFIX});
    return base::task::consistency::ConsistencyTask::initTask();
}

}  // namespace server::service
