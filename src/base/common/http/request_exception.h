#pragma once
// Failures that the user of the backend sees: the route dispatcher answers them with the JSON
// envelope whose "code" and HTTP status are `code`, "msg" the message and "data" `data`.
#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/util/json/json_value.h"
#include "base/util/util_error.h"

namespace base::common::http {

class RequestException : public std::runtime_error {
  public:
    // Text data is stored as a JSON string value.
    RequestException(const std::string& message, std::uint16_t code,
                     util::json::JsonValue data = util::json::JsonValue(""));
    // A signed code is narrowed to 16 bits; outside 0..65535 throws std::overflow_error.
    template <std::signed_integral T>
    RequestException(const std::string& message, T code, util::json::JsonValue data = util::json::JsonValue(""))
        : RequestException(message, narrowCode(static_cast<std::int64_t>(code)), std::move(data)) {}

    // Class name, ": " and the message.
    std::string toString() const;
    virtual const char* className() const { return "RequestException"; }

    std::uint16_t code;
    util::json::JsonValue data;

    static std::uint16_t narrowCode(std::int64_t code);
};

// Whose texts fill the placeholders of a message. Values of the request (a name, a path, an id) are shown
// by their first ECHO_VALUE_MAX_CHARS characters and "… (<n> bytes)" when longer; the program's own texts
// (an outside command's output) whole. Control characters are escaped in both.
enum class FilledTexts { REQUEST_VALUES, PROGRAM_TEXTS };

// Code 400, data "".
class BadRequestException : public RequestException {
  public:
    explicit BadRequestException(const std::string& message);
    // The message is `message` with its placeholders "1%", "2%", ... filled from `args`; a template
    // lacking one fails in the message builder with a plain (non-request) failure.
    BadRequestException(const std::string& message, const std::vector<std::string>& args,
                        FilledTexts filled = FilledTexts::REQUEST_VALUES);
    const char* className() const override { return "BadRequestException"; }
};

// Code 500, data "".
class InternalErrorException : public RequestException {
  public:
    explicit InternalErrorException(const std::string& message);
    InternalErrorException(const std::string& message, const std::vector<std::string>& args,
                           FilledTexts filled = FilledTexts::REQUEST_VALUES);
    const char* className() const override { return "InternalErrorException"; }
};

// The request error a util error stands for: BadRequestException for a refusal, InternalErrorException
// for a failure, with its message.
[[noreturn]] void throwRequestException(const util::UtilError& error);

// Runs `body` and passes on what it returns; a util error leaving it is thrown on as its request error.
// The places that answer failures (the route dispatcher, a task that keeps "<class>: <message>" as its
// result, a caller that catches BadRequestException) run their work through it, so they see the failures
// of the shared helpers as they always did.
template <typename Body>
decltype(auto) withRequestErrors(Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const util::UtilError& error) {
        throwRequestException(error);
    }
}

}  // namespace base::common::http
