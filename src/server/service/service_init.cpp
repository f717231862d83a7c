#include "server/service/service_init.h"

#include "base/task/consistency/consistency_task.h"
#include "base/task/grammar/run_temp_folder.h"
#include "base/util/files/kestrel_path.h"
#include "server/service/impl/csr_service_impl.h"

namespace server::service {

std::shared_future<void> initTask() {
    // What check runs of a killed server left; no run of this one has started yet.
    base::task::grammar::RunTempFolder::removeEnded(base::util::files::KestrelPath::tempDir(), true);
    impl::CsrServiceImpl::removeLeftPacks();
    return base::task::consistency::ConsistencyTask::initTask();
}

}  // namespace server::service
