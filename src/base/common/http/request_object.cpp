#include "base/common/http/request_object.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "base/common/http/body_memory_budget.h"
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
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

constexpr std::uint16_t BAD_REQUEST = 400;
constexpr char INVALID_BODY[] = "Invalid JSON body: ";

// The HTTP library has already read the whole body (sized by Content-Length) and bounded it by the
// server's payload limit.
const std::string& checkedBody(const httplib::Request& req) {
    if (!util::isValidUtf8(req.body)) {
        throw RequestException("Request body is not valid UTF-8", BAD_REQUEST);
    }
    return req.body;
}

// What the tree of a body may take. A body of many small values takes up to 30 times its size once read
// (a 100 MiB one 3 GB); with its own text and the copies a handler makes of its values, a body within
// this stays far below 1.5 GB.
constexpr std::size_t BODY_TREE_MAX_BYTES = std::size_t{512} * 1024 * 1024;
constexpr std::uint16_t TOO_LARGE = 413;
// The most a tree takes per byte of its text, with room to spare: "[{},{},...]" makes the largest, 34 times
// its text as weighed, 37 as the reader of bodies below TAKE_BODY_FROM builds it.
constexpr std::size_t TREE_BYTES_PER_TEXT_BYTE = 48;

// The parser's message without the reader library's bracketed tag, the excerpt of the body it quotes ("last
// read: '...'", "number overflow parsing '...'") shown as a message shows a request's value.
std::string parserMessage(std::string_view text) {
    if (text.starts_with('[')) {
        if (const auto close = text.find("] "); close != std::string_view::npos) {
            text.remove_prefix(close + 2);
        }
    }
    for (const std::string_view opening : {"last read: '", "parsing '"}) {
        const std::size_t at = text.find(opening);
        if (at == std::string_view::npos) {
            continue;
        }
        const std::size_t from = at + opening.size();
        // The excerpt ends at the last quote, or before "; expected ..." that follows it.
        std::size_t to = text.rfind("'; expected ");
        if (to == std::string_view::npos || to < from) {
            to = text.rfind('\'');
        }
        if (to == std::string_view::npos || to < from) {
            break;
        }
        return std::string(text.substr(0, from)) + util::shownValue(text.substr(from, to - from)) +
               std::string(text.substr(to));
    }
    return std::string(text);
}

// The body as JSON: JsonParseError for text that is no JSON, a 413 RequestException for a tree past
// BODY_TREE_MAX_BYTES (nothing of it built).
util::json::JsonValue parseBody(const httplib::Request& req) {
    if (req.body.size() < TAKE_BODY_FROM) {
        return util::json::JsonValue::parse(req.body);
    }
    // The server owns the request; const only by the handlers' signature.
    auto& text = const_cast<std::string&>(req.body);
    try {
        const std::size_t length = text.size();
        util::json::JsonValue parsed = util::json::JsonValue::parseTaking(
            text, BODY_TREE_MAX_BYTES, [length](std::size_t tree) { BodyMemoryBudget::lowerTo(length + tree); });
        std::string().swap(text);
        return parsed;
    } catch (const util::json::JsonTooLargeError& e) {
        throw RequestException(
            "Payload Too Large: the JSON body holds too many values: once read they would take more than " +
                std::to_string(e.limit() / (1024 * 1024)) + " MiB of memory",
            TOO_LARGE);
    }
}

// Where a text of a body holds a NUL: the keys and "[i]" items on the way to it, innermost first, and the
// string that holds it (none when a member's name does).
struct NulText {
    std::vector<std::string> steps;
    const std::string* value = nullptr;
};

bool findNul(const util::json::JsonValue& value, NulText& found) {
    if (value.isString()) {
        found.value = &value.asString();
        return found.value->find('\0') != std::string::npos;
    }
    if (value.isArray()) {
        std::size_t index = 0;
        for (const util::json::JsonValue& item : value.arrayRef()) {
            if (findNul(item, found)) {
                std::string step(1, '[');
                found.steps.push_back(step.append(std::to_string(index)).append("]"));
                return true;
            }
            ++index;
        }
    } else if (value.isObject()) {
        for (const auto& [key, member] : value.objectRef()) {
            if (key.find('\0') != std::string_view::npos) {
                found.value = nullptr;
                found.steps.emplace_back(key);
                return true;
            }
            if (findNul(member, found)) {
                found.steps.emplace_back(key);
                return true;
            }
        }
    }
    return false;
}

// A NUL inside a text would end it where a command line, a path or a log takes it, so that the rest of it
// (a "; rm -rf x", a second path) goes unseen while the cut value runs: refused wherever it stands.
void refuseNul(const util::json::JsonValue& body) {
    NulText found;
    if (!findNul(body, found)) {
        return;
    }
    std::string path;
    for (auto step = found.steps.rbegin(); step != found.steps.rend(); ++step) {
        path.append(path.empty() || step->starts_with('[') ? "" : ".").append(*step);
    }
    // Appended piece by piece: g++ 12 warns falsely on chains of "text" + std::string in this file.
    std::string message("Invalid '");
    message.append(util::shownValue(path)).append("' in request body: ");
    if (found.value != nullptr) {
        message.append("'").append(util::shownValue(*found.value)).append("' holds");
    } else {
        message.append("the name holds");
    }
    throw RequestException(message.append(" a NUL character"), BAD_REQUEST);
}

util::json::JsonValue parsedBody(const httplib::Request& req) {
    try {
        util::json::JsonValue parsed = parseBody(req);
        refuseNul(parsed);
        return parsed;
    } catch (const util::json::JsonParseError& e) {
        throw RequestException(INVALID_BODY + parserMessage(e.what()), BAD_REQUEST);
    }
}

util::json::JsonObjectPtr bodyObject(const httplib::Request& req) {
    if (!util::isValidUtf8(req.body)) {
        throw RequestException(std::string(INVALID_BODY) + "it is not valid UTF-8", BAD_REQUEST);
    }
    if (util::trimView(req.body).empty()) {
        throw RequestException(std::string(INVALID_BODY) + "the body is empty, a JSON object is needed", BAD_REQUEST);
    }
    const util::json::JsonValue parsed = parsedBody(req);
    if (!parsed.isObject()) {
        throw RequestException(
            std::string(INVALID_BODY) + "a JSON object is needed, not " + util::json::jsonKindName(parsed.kind()),
            BAD_REQUEST);
    }
    return parsed.asObject();
}

}  // namespace

std::size_t jsonBodyMemoryBound(std::size_t length) {
    return length + std::min(length * TREE_BYTES_PER_TEXT_BYTE, BODY_TREE_MAX_BYTES);
}

RequestObject::RequestObject(const httplib::Request& req) : util::json::FastJsonObject(bodyObject(req)) {}

RequestObject::RequestObject(util::json::JsonObjectPtr member, std::string path)
    : util::json::FastJsonObject(std::move(member)), path_(std::move(path)) {}

const util::json::JsonValue& RequestObject::operator[](std::string_view key) const {
    if (!hasKey(key)) {
        throw RequestException("Missing '" + util::shownValue(path_ + std::string(key)) + "' in request body",
                               BAD_REQUEST);
    }
    return util::json::FastJsonObject::operator[](key);
}

RequestObject RequestObject::getChild(std::string_view key, bool requireExists) const {
    if (!requireExists && !hasKey(key, util::json::JsonKind::Object)) {
        return RequestObject(nullptr, path_ + std::string(key) + ".");
    }
    return RequestObject(getJsonObj(key), path_ + std::string(key) + ".");
}

namespace {

// The path of item `index` of `key`.
std::string itemPath(const std::string& path, std::string_view key, std::size_t index) {
    return path + std::string(key) + "[" + std::to_string(index) + "]";
}

}  // namespace

void requireBodyKind(const util::json::JsonValue& value, util::json::JsonKind wanted, const std::string& path) {
    if (value.kind() != wanted) {
        throw RequestException("Invalid '" + util::shownValue(path) + "' in request body: type must be " +
                                   util::json::jsonKindName(wanted) + ", but is " +
                                   util::json::jsonKindName(value.kind()),
                               BAD_REQUEST);
    }
}

void requireItems(std::size_t count, const std::string& path) {
    if (count == 0) {
        throw RequestException("Invalid '" + util::shownValue(path) + "' in request body: the list is empty",
                               BAD_REQUEST);
    }
}

std::vector<RequestObject> RequestObject::getObjectItems(std::string_view key) const {
    const util::json::JsonArrayPtr items = getArray(key);
    std::vector<RequestObject> out;
    out.reserve(items->size());
    for (const util::json::JsonValue& item : *items) {
        const std::string path = itemPath(path_, key, out.size());
        requireBodyKind(item, util::json::JsonKind::Object, path);
        out.push_back(RequestObject(item.asObject(), path + "."));
    }
    return out;
}

std::vector<std::string> RequestObject::getStringItems(std::string_view key) const {
    const util::json::JsonArrayPtr items = getArray(key);
    std::vector<std::string> out;
    out.reserve(items->size());
    for (const util::json::JsonValue& item : *items) {
        requireBodyKind(item, util::json::JsonKind::String, itemPath(path_, key, out.size()));
        out.push_back(item.asString());
    }
    return out;
}

void RequestObject::refuseValue(std::string_view key, const std::exception& failure) const {
    throw RequestException(
        "Invalid '" + util::shownValue(path_ + std::string(key)) + "' in request body: " + failure.what(), BAD_REQUEST);
}

std::string getReqBody(const httplib::Request& req) {
    return checkedBody(req);
}

namespace {

// The items of a parsed body or text that must be a JSON array.
std::vector<util::json::JsonValue> arrayItems(util::json::JsonValue parsed) {
    if (!parsed.isArray()) {
        throw RequestException(
            std::string(INVALID_BODY) + "a JSON array is needed, not " + util::json::jsonKindName(parsed.kind()),
            BAD_REQUEST, util::json::JsonValue("Invalid JsonArray"));
    }
    return std::move(parsed.arrayRef().items());
}

[[noreturn]] void refuseArrayText(const std::exception& e) {
    throw RequestException(util::exceptionClassName(e) + ": " + parserMessage(e.what()), BAD_REQUEST,
                           util::json::JsonValue("Invalid JsonArray"));
}

}  // namespace

std::vector<util::json::JsonValue> getReqArray(const std::string& reqStr) {
    util::json::JsonValue parsed;
    try {
        parsed = util::json::JsonValue::parse(reqStr);
    } catch (const std::exception& e) {
        refuseArrayText(e);
    }
    refuseNul(parsed);
    return arrayItems(std::move(parsed));
}

std::vector<util::json::JsonValue> getReqArray(const httplib::Request& req) {
    checkedBody(req);
    util::json::JsonValue parsed;
    try {
        parsed = parseBody(req);
    } catch (const RequestException&) {
        throw;
    } catch (const std::exception& e) {
        refuseArrayText(e);
    }
    refuseNul(parsed);
    return arrayItems(std::move(parsed));
}

std::string getPathParam(const httplib::Request& req, const std::string& key, bool required) {
    if (req.has_param(key)) {
        std::string value = req.get_param_value(key);
        // A NUL would cut the value where a command line or a path takes it, as in a body.
        if (value.find('\0') != std::string::npos) {
            throw RequestException(
                "Invalid '" + key + "' in request parameter: '" + util::shownValue(value) + "' holds a NUL character",
                BAD_REQUEST);
        }
        return value;
    }
    if (required) {
        throw RequestException("Missing '" + key + "' in request parameter", BAD_REQUEST);
    }
    return "";
}

std::string getPathParam(const httplib::Request& req, const std::string& key,
                         const std::vector<std::string>& valueRange, bool required) {
    std::string value = getPathParam(req, key, required);
    if (!value.empty() && std::find(valueRange.begin(), valueRange.end(), value) == valueRange.end()) {
        throw RequestException("Invalid value for '" + key + "' parameter", BAD_REQUEST);
    }
    return value;
}

std::string getCookieValue(const httplib::Request& req, const std::string& key) {
    if (req.has_header("Cookie")) {
        const std::string header = req.get_header_value("Cookie");
        for (const auto cookie : split(header, ';')) {
            const auto parts = split(cookie, '=');
            if (parts.size() >= 2 && equalsIgnoreCase(util::trimView(parts[0]), key)) {
                return std::string(parts[1]);
            }
        }
    }
    throw RequestException("Unauthorized Access", static_cast<std::uint16_t>(401),
                           util::json::JsonValue("UnauthorizedAccess"));
}

}  // namespace base::common::http
