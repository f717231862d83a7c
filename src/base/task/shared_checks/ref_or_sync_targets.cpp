/*
 * Takes over the three target lists and derives count once, at construction; changing a list later
 * does not update it.
 */
#include "base/task/shared_checks/ref_or_sync_targets.h"

#include <utility>

namespace base::task::shared_checks {

RefOrSyncTargets::RefOrSyncTargets(std::optional<std::vector<std::string>> staticRefTarget,
                                   std::optional<std::vector<CsrRefTarget>> refTarget,
                                   std::optional<std::vector<CsrRefTarget>> syncTarget)
    : staticRefTarget(std::move(staticRefTarget)), refTarget(std::move(refTarget)), syncTarget(std::move(syncTarget)) {
    // The parameters have the same names and are already moved from, so this-> is needed to reach
    // the members.
    if (this->syncTarget) {
        count = static_cast<std::int64_t>(this->syncTarget->size());
    } else if (this->refTarget) {
        count = static_cast<std::int64_t>(this->refTarget->size());
    } else if (this->staticRefTarget) {
        count = static_cast<std::int64_t>(this->staticRefTarget->size());
    }
}

}  // namespace base::task::shared_checks
