#include "server/service/service_init.h"

#include "base/task/consistency/consistency_task.h"

namespace server::service {

std::shared_future<void> initTask() {
    return base::task::consistency::ConsistencyTask::initTask();
}

}  // namespace server::service
