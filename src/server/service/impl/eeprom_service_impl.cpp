#include "server/service/impl/eeprom_service_impl.h"

#include "base/common/http/request_exception.h"
#include "base/constant/kestrel_constant.h"

namespace server::service::impl {

void EepromServiceImpl::validateOemSize(std::int64_t size) {
    if (size > base::constant::OEM_FILE_MAX_SIZE) {
        throw base::common::http::RequestException("OEM file too large", static_cast<std::uint16_t>(413));
    }
    if (size <= 0) {
        throw base::common::http::BadRequestException("OEM file is empty");
    }
}

}  // namespace server::service::impl
