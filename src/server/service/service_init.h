#pragma once
// Start-up hooks of the service layer.
#include <future>

namespace server::service {

// Removes the helper-script files that check runs and the work folders that packs of a killed server left,
// and the temporary files of its interrupted saves in the working copies, then starts the consistency engine's status
// loop; the future of that loop.
std::shared_future<void> initTask();

}  // namespace server::service
