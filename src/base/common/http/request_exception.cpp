/*
 * Builds the errors that end a request with a status code, a message and JSON data. The subclasses
 * fix the code at 400 or 500, and their templated forms pass the arguments through shown() before
 * the message builder fills them in. Every message then goes through withoutNul() in the base
 * constructor. Util errors enter through throwRequestException(), which turns them into one of the
 * two subclasses.
 */
#include "base/common/http/request_exception.h"

#include <limits>
#include <utility>

#include "base/util/domain/message_builder.h"
#include "base/util/string_util.h"

namespace base::common::http {

namespace {

// A NUL would end the message where what() is read.
std::string withoutNul(const std::string& message) {
    if (message.find('\0') == std::string::npos) {
        return message;
    }
    std::string out;
    for (const char c : message) {
        if (c == '\0') {
            // Six visible characters replace the one byte: "a", NUL, "b" grows from 3 bytes to 8.
            out += "\\u0000";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The texts filled into a message are shown with their control characters escaped, a long request value
// cut: a name of 60 MiB would make a 60 MiB answer and log line.
std::vector<std::string> shown(const std::vector<std::string>& args, FilledTexts filled) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const std::string& arg : args) {
        out.push_back(filled == FilledTexts::REQUEST_VALUES ? util::shownValue(arg)
                                                            : util::escapeControlCharacters(arg));
    }
    return out;
}

}  // namespace

RequestException::RequestException(const std::string& message, std::uint16_t code, util::json::JsonValue data)
    : std::runtime_error(withoutNul(message)), code(code), data(std::move(data)) {}

std::string RequestException::toString() const {
    // className() is virtual, so an error caught as RequestException& still gives its subclass
    // name.
    return std::string(className()) + ": " + what();
}

// Static because the signed constructor calls it before the object exists.
std::uint16_t RequestException::narrowCode(std::int64_t code) {
    // 65535 passes; 65536 would otherwise wrap to 0 in the cast, and -1 to 65535.
    if (code < 0 || code > std::numeric_limits<std::uint16_t>::max()) {
        throw std::overflow_error("Status code " + std::to_string(code) + " out of range");
    }
    return static_cast<std::uint16_t>(code);
}

BadRequestException::BadRequestException(const std::string& message)
    : RequestException(message, static_cast<std::uint16_t>(400)) {}

// Only the arguments are escaped, before filling, so line breaks in the template itself survive.
BadRequestException::BadRequestException(const std::string& message, const std::vector<std::string>& args,
                                         FilledTexts filled)
    : RequestException(util::domain::MessageBuilder::formatMessage(message, shown(args, filled)),
                       static_cast<std::uint16_t>(400)) {}

InternalErrorException::InternalErrorException(const std::string& message)
    : RequestException(message, static_cast<std::uint16_t>(500)) {}

InternalErrorException::InternalErrorException(const std::string& message, const std::vector<std::string>& args,
                                               FilledTexts filled)
    : RequestException(util::domain::MessageBuilder::formatMessage(message, shown(args, filled)),
                       static_cast<std::uint16_t>(500)) {}

void throwRequestException(const util::UtilError& error) {
    // Any kind other than refused ends as a 500.
    if (error.kind() == util::UtilError::Kind::refused) {
        throw BadRequestException(error.what());
    }
    throw InternalErrorException(error.what());
}

}  // namespace base::common::http
