#include "server/controller/base_controller.h"

namespace server::controller {

std::pair<bool, std::string> BaseController::verifyBody(const base::util::json::FastJsonObject& body) {
    if (body.size() == 0) {
        return {false, "nil param"};
    }
    return {true, "success"};
}

}  // namespace server::controller
