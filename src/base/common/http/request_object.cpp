#include "base/common/http/request_object.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "base/common/http/request_exception.h"
#include "base/util/string_util.h"
#include "base/util/utf8.h"

namespace base::common::http {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; };
               return lower(x) == lower(y);
           });
}

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(sep, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The HTTP library has already read the whole body (sized by Content-Length or chunked framing)
// and bounded it by the server's payload limit.
const std::string& checkedBody(const httplib::Request& req) {
    if (!util::isValidUtf8(req.body)) {
        throw std::runtime_error("Request body is not valid UTF-8");
    }
    return req.body;
}

// From this size on, a body is parsed without being held twice: its text is used up by the parse
// (a string that fills most of it takes its buffer), so the request keeps no body afterwards.
constexpr std::size_t TAKE_BODY_FROM = 1024 * 1024;

util::json::FastJsonObject parsedBody(const httplib::Request& req) {
    const std::string& body = checkedBody(req);
    if (body.size() < TAKE_BODY_FROM) {
        return util::json::FastJsonObject(body);
    }
    // The server owns the request; const only by the handlers' signature.
    auto& text = const_cast<std::string&>(body);
    const util::json::JsonValue parsed = util::json::JsonValue::parseTaking(text);
    std::string().swap(text);
    return util::json::FastJsonObject(parsed);
}

}  // namespace

RequestObject::RequestObject(const httplib::Request& req) : util::json::FastJsonObject(parsedBody(req)) {}

const util::json::JsonValue& RequestObject::operator[](std::string_view key) const {
    if (!hasKey(key)) {
        throw RequestException("Missing '" + std::string(key) + "' in request body", static_cast<std::uint16_t>(400));
    }
    return util::json::FastJsonObject::operator[](key);
}

std::string getReqBody(const httplib::Request& req) {
    return checkedBody(req);
}

std::vector<util::json::JsonValue> getReqArray(const std::string& reqStr) {
    util::json::JsonValue parsed;
    try {
        parsed = util::json::JsonValue::parse(reqStr);
    } catch (const std::exception& e) {
        throw RequestException(util::exceptionClassName(e) + ": " + e.what(), static_cast<std::uint16_t>(400),
                               util::json::JsonValue("Invalid JsonArray"));
    }
    return parsed.asArray()->items();
}

std::vector<util::json::JsonValue> getReqArray(const httplib::Request& req) {
    return getReqArray(checkedBody(req));
}

std::string getPathParam(const httplib::Request& req, const std::string& key, bool required) {
    if (req.has_param(key)) {
        return req.get_param_value(key);
    }
    if (required) {
        throw RequestException("Missing '" + key + "' in request parameter", static_cast<std::uint16_t>(400));
    }
    return "";
}

std::string getPathParam(const httplib::Request& req, const std::string& key,
                         const std::vector<std::string>& valueRange, bool required) {
    std::string value = getPathParam(req, key, required);
    if (!value.empty() && std::find(valueRange.begin(), valueRange.end(), value) == valueRange.end()) {
        throw RequestException("Invalid value for '" + key + "' parameter", static_cast<std::uint16_t>(400));
    }
    return value;
}

std::string getCookieValue(const httplib::Request& req, const std::string& key) {
    if (req.has_header("Cookie")) {
        const std::string header = req.get_header_value("Cookie");
        for (const auto piece : split(header, ';')) {
            const auto parts = split(piece, '=');
            if (parts.size() >= 2 && equalsIgnoreCase(util::trimView(parts[0]), key)) {
                return std::string(parts[1]);
            }
        }
    }
    throw RequestException("Unauthorized Access", static_cast<std::uint16_t>(401),
                           util::json::JsonValue("UnauthorizedAccess"));
}

}  // namespace base::common::http
