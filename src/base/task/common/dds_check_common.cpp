/*
 * Returns the key of the first member whose "Path" starts with "/bmc/dev", or "" when none does.
 */
#include "base/task/common/dds_check_common.h"

namespace base::task::common {

std::string DdsCheckCommon::getCriticalObjectName(const base::util::FastJsonObject& ddsObjects) {
    for (const auto& [name, object] : ddsObjects) {
        if (object.getString("Path", false).starts_with("/bmc/dev")) {
            return name;
        }
    }
    return "";
}

}  // namespace base::task::common
