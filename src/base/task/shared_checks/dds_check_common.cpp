#include "base/task/shared_checks/dds_check_common.h"

namespace base::task::shared_checks {

std::string DdsCheckCommon::getCriticalObjectName(const base::util::json::FastJsonObject& ddsObjects) {
    for (const auto& [name, object] : ddsObjects) {
        if (object.getString("Path", false).starts_with("/bmc/dev")) {
            return name;
        }
    }
    return "";
}

}  // namespace base::task::shared_checks
