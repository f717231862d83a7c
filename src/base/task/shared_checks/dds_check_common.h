#pragma once
// Lookups on the content of one DDS file.
#include <string>

#include "base/util/json/fast_json_object.h"

namespace base::task::shared_checks {

class DdsCheckCommon {
  public:
    // The name of the first object of ddsObjects whose "Path" starts with "/bmc/dev", or "".
    static std::string getCriticalObjectName(const base::util::json::FastJsonObject& ddsObjects);
};

}  // namespace base::task::shared_checks
