#pragma once
// Writers of every answer of the JSON REST API: the envelope {"code":..,"msg":..,"data":..} sent
// chunked (to HTTP/1.0 with a Content-Length) as "text/plain; charset=utf-8", and file downloads
// streamed with a Content-Length.
#include <httplib.h>

#include <array>
#include <concepts>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/common/http/request_exception.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::common::http {

// The request being served and the response being built for it.
struct HttpContext {
    const httplib::Request& request;
    httplib::Response& response;
};

// Value of the Connection response header.
class ConnectStatus {
  public:
    enum Value { KEEP_ALIVE, CLOSE };

    constexpr ConnectStatus(Value v) : value_(v) {}  // NOLINT: implicit on purpose

    // "keep-alive" or "close".
    std::string_view toString() const { return value_ == KEEP_ALIVE ? "keep-alive" : "close"; }
    friend bool operator==(ConnectStatus a, ConnectStatus b) { return a.toString() == b.toString(); }

  private:
    Value value_;
};

// Download Content-Type by file extension (without the dot), compared exactly.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> EXT_TYPE_MAP{{
    {"bin", "application/octet-stream"},
    {"zpk", "application/octet-stream"},
    {"json", "application/json"},
    {"tar", "application/x-compressed-tar"},
}};

class RspController {
  public:
    static constexpr std::uint16_t SUCCESS_CODE = 200;
    static constexpr std::uint16_t FAIL_CODE = 500;
    static constexpr std::string_view SUCCESS_MSG = "success";

    // 200 with "data" "".
    static void OK(HttpContext& context, std::string_view message = SUCCESS_MSG);
    // 200 with `rsp` itself as "data" (a string value to send text as data).
    template <std::same_as<util::json::JsonValue> V>
    static void OK(HttpContext& context, const V& rsp, std::string_view message = SUCCESS_MSG) {
        okValue(context, rsp, message);
    }
    static void OK(HttpContext& context, const util::json::FastJsonObject& rsp, std::string_view message = SUCCESS_MSG);
    static void OK(HttpContext& context, const util::json::FastJsonArray& rsp, std::string_view message = SUCCESS_MSG);
    // 200 with "data" written by `appendData`, which appends the value's compact text to the body; the
    // value stands at nesting level 1 of the envelope (util::appendCompactJson with a nesting level). For
    // answers written straight from their sources, without a tree of their own.
    static void okWithData(HttpContext& context, const std::function<void(std::string& out)>& appendData,
                           std::string_view message = SUCCESS_MSG);

    // 500 with "data" "".
    static void Fail(HttpContext& context, std::string_view msg);
    // `code` outside 0..65535 throws std::overflow_error (after the request line is logged).
    static void Fail(HttpContext& context, std::string_view msg, std::int64_t code);
    static void Fail(HttpContext& context, std::string_view msg, std::int64_t code, std::string_view data);
    // The exception's code, message and data.
    static void Fail(HttpContext& context, const RequestException& e);
    // 204 without a body: for answers whose headers say everything (a preflight's).
    static void NoContent(HttpContext& context);
    // 500 with the exception's message; the request line is not logged.
    static void Exception(HttpContext& context, const std::exception& e);

    // 200 with the file at `filePath` as body, streamed in blocks. byAttachment false:
    // Content-Disposition "attachment" plus a "file-name" header; true: Content-Disposition
    // attachment; filename="<fileName>". A name holding CR, LF or NUL, or a file that cannot be
    // read, throws std::runtime_error (answered 500 by the dispatcher). An empty file is a 200
    // with Content-Length 0. The one Content-Type is EXT_TYPE_MAP's for the file's extension, else
    // "text/plain; charset=utf-8".
    static void download(const std::string& fileName, const std::filesystem::path& filePath, HttpContext& context,
                         bool byAttachment = false);

    // The text of an envelope, {"code":..,"msg":..,"data":..} in the compact form with a message past
    // ANSWER_MESSAGE_MAX_BYTES cut, as every writer above puts it in a body: for an answer written where
    // there is no response to fill (the server's socket loop answering a head it cut).
    static std::string envelope(std::int64_t code, std::string_view msg,
                                const util::json::JsonValue& data = util::json::JsonValue(""));

    // Sets (replaces) Content-Type from EXT_TYPE_MAP by the extension of the file name; an unknown
    // extension leaves the headers unchanged ("a.tar.gz" has the extension "gz").
    static void setDownloadContentType(httplib::Headers& headers, const std::filesystem::path& filePath);

  private:
    static void okValue(HttpContext& context, const util::json::JsonValue& rsp, std::string_view message);
    static void writeEnvelope(HttpContext& context, std::int64_t code, std::string_view msg,
                              const util::json::JsonValue& data, ConnectStatus status, bool logRequest = true);
    static void writeEnvelope(HttpContext& context, std::int64_t code, std::string_view msg,
                              const std::function<void(std::string& out)>& appendData, ConnectStatus status,
                              bool logRequest);
    static void printReqLog(const httplib::Request& request, std::int64_t code);
    static void formatResponseHeader(HttpContext& context, ConnectStatus status);
};

}  // namespace base::common::http
