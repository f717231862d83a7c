#pragma once
// Base of the REST controllers: the route prefix most groups share and the body check of the
// factory routes.
#include <string>
#include <utility>

#include "base/util/json/fast_json_object.h"

namespace server::controller {

class BaseController {
  public:
    static inline const std::string bmcKestrelPrefix = "/toolyard-tool/";

    // (false, "nil param") for an object without keys, else (true, "success").
    static std::pair<bool, std::string> verifyBody(const base::util::json::FastJsonObject& body);
};

}  // namespace server::controller
