#include "base/common/http/request_exception.h"

#include <limits>
#include <utility>

#include "base/util/domain/message_builder.h"

namespace base::common::http {

RequestException::RequestException(const std::string& message, std::uint16_t code, util::json::JsonValue data)
    : std::runtime_error(message), code(code), data(std::move(data)) {}

std::string RequestException::toString() const {
    return std::string(className()) + ": " + what();
}

std::uint16_t RequestException::narrowCode(std::int64_t code) {
    if (code < 0 || code > std::numeric_limits<std::uint16_t>::max()) {
        throw std::overflow_error("Status code " + std::to_string(code) + " out of range");
    }
    return static_cast<std::uint16_t>(code);
}

BadRequestException::BadRequestException(const std::string& message)
    : RequestException(message, static_cast<std::uint16_t>(400)) {}

BadRequestException::BadRequestException(const std::string& message, const std::vector<std::string>& args)
    : RequestException(util::domain::MessageBuilder::formatMessage(message, args), static_cast<std::uint16_t>(400)) {}

InternalErrorException::InternalErrorException(const std::string& message)
    : RequestException(message, static_cast<std::uint16_t>(500)) {}

InternalErrorException::InternalErrorException(const std::string& message, const std::vector<std::string>& args)
    : RequestException(util::domain::MessageBuilder::formatMessage(message, args), static_cast<std::uint16_t>(500)) {}

void throwRequestException(const util::UtilError& error) {
    if (error.kind() == util::UtilError::Kind::refused) {
        throw BadRequestException(error.what());
    }
    throw InternalErrorException(error.what());
}

}  // namespace base::common::http
