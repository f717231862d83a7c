#include "server/model/request_value.h"

#include "base/common/request_exception.h"

namespace server::model {

void checkNoLeadingDash(const std::string& value) {
    if (!value.empty() && value.front() == '-') {
        throw base::common::BadRequestException("String contains special character '-'");
    }
}

}  // namespace server::model
