/*
 * Turns results, errors and files into HTTP responses. The JSON writers end in writeEnvelope,
 * which logs the request, sets the status, builds the body with envelopeText and hands over to
 * formatResponseHeader; download fills headers and a content provider itself, then ends in the
 * same place. formatResponseHeader has to run last, because it reads the body, length and provider
 * left on the response to decide whether the answer goes out chunked. NoContent stays outside this
 * path. Providers run after these functions have returned, so they own what they send.
 */
#include "base/common/http/rsp_controller.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/util/json/json_writer.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"

namespace base::common::http {

namespace {

constexpr char TEXT_PLAIN_UTF8[] = "text/plain; charset=utf-8";
// Bytes read from a file per block sent.
constexpr std::size_t DOWNLOAD_BLOCK_SIZE = 64 * 1024;
constexpr int NO_CONTENT_CODE = 204;

// Takes what follows the last dot of the file name: "a.tar" gives "tar" and ".bin" gives "bin",
// where std::filesystem's extension() would give nothing for the latter. A name without a dot, or
// ending in one, gives "", which matches no entry of EXT_TYPE_MAP.
std::string extensionOf(const std::filesystem::path& filePath) {
    const std::string name = filePath.filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Quoted-string form of a header parameter value.
std::string quoteParameter(std::string_view value) {
    // Quotes and backslashes get a backslash in front, so a"b becomes "a\"b" and cannot end the
    // quoted value early. Line breaks pass through unchanged; download refuses them before it
    // calls this.
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The library's provider setters add a Content-Type header of their own; the headers here are
// put in a fixed order, so the provider fields are filled directly.
void streamChunked(httplib::Response& res, std::string body) {
    // The provider runs after this function has returned, so it must own the text. The shared
    // pointer also keeps the lambda copyable, as std::function requires, without copying the text
    // along with it.
    auto shared = std::make_shared<std::string>(std::move(body));
    res.body.clear();
    res.content_length_ = 0;
    res.is_chunked_content_provider_ = true;
    res.content_provider_ = [shared](std::size_t offset, std::size_t /*length*/, httplib::DataSink& sink) {
        // The library calls again with the offset moved on by what was written. A 50-byte body is
        // written whole at offset 0; the next call comes with offset 50, finds nothing left and
        // ends the stream with done(). An empty body goes straight to done().
        if (offset < shared->size()) {
            return sink.write(shared->data() + offset, shared->size() - offset);
        }
        sink.done();
        return true;
    };
}

// {"code":..,"msg":..,"data":..} in the compact form, the data appended in place.
std::string envelopeText(std::int64_t code, std::string_view msg,
                         const std::function<void(std::string& out)>& appendData) {
    std::string body = "{\"code\":";
    util::json::appendCompactJson(body, util::json::JsonValue(code), 1);
    body += ",\"msg\":";
    // Whatever put a control byte in a message (a name the request sent, an outside program's output), the
    // message a client prints holds none: a terminal would act on it.
    std::string escaped;
    // Escaping comes before the size check, so the limit applies to the text as it will be sent,
    // which can be longer than `msg`.
    const std::string_view shown = util::escapedControlBytes(msg, escaped, util::ControlEscape::UNICODE);
    // Whatever text put a huge value in a message, the answer does not carry it whole.
    if (shown.size() > constant::ANSWER_MESSAGE_MAX_BYTES) {
        util::json::appendCompactJsonString(
            body, util::cutLongText(shown, std::string_view::npos, constant::ANSWER_MESSAGE_MAX_BYTES));
    } else {
        util::json::appendCompactJsonString(body, shown);
    }
    body += ",\"data\":";
    // The callback writes straight into the envelope and its output is not checked: it must append
    // exactly one JSON value and leave the text before it alone, or the whole body stops being
    // valid JSON.
    appendData(body);
    body.push_back('}');
    return body;
}

// `size` is the length promised to the client and stays fixed even if the file changes later. It
// must be above 0; download answers an empty file without coming here.
void streamFile(httplib::Response& res, std::shared_ptr<std::ifstream> in, std::size_t size) {
    res.body.clear();
    res.content_length_ = size;
    res.is_chunked_content_provider_ = false;
    res.content_provider_ = [in = std::move(in)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // `length` is what remains to be sent, so the last block shrinks to fit: 150000 bytes go
        // out as 65536, 65536 and 18928.
        std::vector<char> block(std::min(length, DOWNLOAD_BLOCK_SIZE));
        // A read that ran into the end of the file leaves the fail bit set, and seekg does nothing
        // while it is set.
        in->clear();
        in->seekg(static_cast<std::streamoff>(offset));
        in->read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = in->gcount();
        if (got <= 0) {
            return false;  // the file shrank while it was sent; the library drops the connection
        }
        // Only the bytes really read are sent. After a short read the next call resumes at the
        // offset reached, so nothing is skipped or padded.
        return sink.write(block.data(), static_cast<std::size_t>(got));
    };
}

}  // namespace

void RspController::OK(HttpContext& context, std::string_view message) {
    writeEnvelope(context, SUCCESS_CODE, message, util::json::JsonValue(""), ConnectStatus::KEEP_ALIVE);
}

void RspController::OK(HttpContext& context, const util::json::FastJsonObject& rsp, std::string_view message) {
    okValue(context, util::json::JsonValue(rsp.asObject()), message);
}

void RspController::OK(HttpContext& context, const util::json::FastJsonArray& rsp, std::string_view message) {
    okValue(context, util::json::JsonValue(rsp.asArray()), message);
}

// `appendData` runs before this returns and is not kept for the streaming, so it may capture the
// caller's locals by reference.
void RspController::okWithData(HttpContext& context, const std::function<void(std::string& out)>& appendData,
                               std::string_view message) {
    writeEnvelope(context, SUCCESS_CODE, message, appendData, ConnectStatus::KEEP_ALIVE, true);
}

void RspController::okValue(HttpContext& context, const util::json::JsonValue& rsp, std::string_view message) {
    writeEnvelope(context, SUCCESS_CODE, message, rsp, ConnectStatus::KEEP_ALIVE);
}

// The Fail overloads and Exception announce "Connection: close", while the success writers
// announce keep-alive.
void RspController::Fail(HttpContext& context, std::string_view msg) {
    writeEnvelope(context, FAIL_CODE, msg, util::json::JsonValue(""), ConnectStatus::CLOSE);
}

void RspController::Fail(HttpContext& context, std::string_view msg, std::int64_t code) {
    writeEnvelope(context, code, msg, util::json::JsonValue(""), ConnectStatus::CLOSE);
}

void RspController::Fail(HttpContext& context, std::string_view msg, std::int64_t code, std::string_view data) {
    writeEnvelope(context, code, msg, util::json::JsonValue(data), ConnectStatus::CLOSE);
}

void RspController::Fail(HttpContext& context, const RequestException& e) {
    writeEnvelope(context, e.code, e.what(), e.data, ConnectStatus::CLOSE);
}

// Skips formatResponseHeader on purpose: that would add a Content-Type and, for HTTP/1.1, a
// chunked body, and a 204 has neither. Headers already on the response stay.
void RspController::NoContent(HttpContext& context) {
    printReqLog(context.request, NO_CONTENT_CODE);
    context.response.status = NO_CONTENT_CODE;
    context.response.body.clear();
    context.response.headers.emplace("Connection", std::string(ConnectStatus(ConnectStatus::KEEP_ALIVE).toString()));
}

void RspController::Exception(HttpContext& context, const std::exception& e) {
    writeEnvelope(context, FAIL_CODE, e.what(), util::json::JsonValue(""), ConnectStatus::CLOSE, false);
}

void RspController::writeEnvelope(HttpContext& context, std::int64_t code, std::string_view msg,
                                  const util::json::JsonValue& data, ConnectStatus status, bool logRequest) {
    writeEnvelope(
        context, code, msg, [&data](std::string& out) { util::json::appendCompactJson(out, data, 1); }, status,
        logRequest);
}

// The body is assigned only once the whole text is built, so when `appendData` throws, the old
// body is still in place, though the status has already been changed.
void RspController::writeEnvelope(HttpContext& context, std::int64_t code, std::string_view msg,
                                  const std::function<void(std::string& out)>& appendData, ConnectStatus status,
                                  bool logRequest) {
    if (logRequest) {
        printReqLog(context.request, code);
    }
    context.response.status = RequestException::narrowCode(code);
    context.response.body = envelopeText(code, msg, appendData);
    formatResponseHeader(context, status);
}

std::string RspController::envelope(std::int64_t code, std::string_view msg, const util::json::JsonValue& data) {
    return envelopeText(code, msg, [&data](std::string& out) { util::json::appendCompactJson(out, data, 1); });
}

// Every check that throws here comes before the response is touched, so a refused download leaves
// it as it was for the error answer that follows.
void RspController::download(const std::string& fileName, const std::filesystem::path& filePath, HttpContext& context,
                             bool byAttachment) {
    // The explicit length 3 is needed because the set itself contains a NUL; without it the view
    // would end there and a NUL in the name would go unnoticed.
    if (fileName.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw std::runtime_error("Download file name contains a line break or NUL");
    }
    std::error_code ec;
    // With an error code this overload returns false instead of throwing, so a path that cannot be
    // examined is reported as not found too. Symbolic links are followed.
    if (!std::filesystem::is_regular_file(filePath, ec)) {
        throw std::runtime_error("Download file not found: " + filePath.string());
    }
    const auto size = std::filesystem::file_size(filePath, ec);
    if (ec) {
        throw std::runtime_error("Cannot read download file " + filePath.string() + ": " + ec.message());
    }
    auto in = std::make_shared<std::ifstream>(filePath, std::ios::binary);
    if (!*in) {
        throw std::runtime_error("Cannot open download file " + filePath.string());
    }

    httplib::Headers headers;
    if (byAttachment) {
        headers.emplace("Content-Disposition", "attachment; filename=" + quoteParameter(fileName));
    } else {
        headers.emplace("Content-Disposition", "attachment");
        headers.emplace("file-name", fileName);
    }
    setDownloadContentType(headers, filePath);

    auto& res = context.response;
    // Replaces the whole header set: whatever was put on the response before this call is gone,
    // and headers that must accompany a download have to be added afterwards.
    res.headers = std::move(headers);
    if (size > 0) {
        streamFile(res, std::move(in), static_cast<std::size_t>(size));  // the library writes Content-Length
    } else {
        res.body.clear();
        // The explicit length makes formatResponseHeader count the length as known; otherwise an
        // empty file would go out chunked to an HTTP/1.1 client.
        res.headers.emplace("Content-Length", "0");
    }
    printReqLog(context.request, SUCCESS_CODE);
    res.status = SUCCESS_CODE;
    formatResponseHeader(context, ConnectStatus::KEEP_ALIVE);
}

void RspController::setDownloadContentType(httplib::Headers& headers, const std::filesystem::path& filePath) {
    const std::string ext = extensionOf(filePath);
    const auto found =
        std::find_if(EXT_TYPE_MAP.begin(), EXT_TYPE_MAP.end(), [&](const auto& entry) { return entry.first == ext; });
    if (found == EXT_TYPE_MAP.end()) {
        return;
    }
    // Headers is a multimap, so emplace alone would leave an earlier Content-Type standing beside
    // the new one.
    headers.erase("Content-Type");
    headers.emplace("Content-Type", std::string(found->second));
}

void RspController::printReqLog(const httplib::Request& request, std::int64_t code) {
    // The target is a value the request sent, shown cut as a message shows one.
    const std::string& url = request.target.empty() ? request.path : request.target;
    DEBUG_LOG_INFO(util::cutLongText(request.method, constant::ECHO_VALUE_MAX_CHARS) + " " + request.version + " " +
                   util::cutLongText(url, constant::ECHO_VALUE_MAX_CHARS) + " " + std::to_string(code));
}

// Call it once per response: emplace adds a further Connection header instead of replacing one.
void RspController::formatResponseHeader(HttpContext& context, ConnectStatus status) {
    auto& res = context.response;
    // One Content-Type (RFC 9110 section 8.3): a download keeps the type of its extension.
    if (!res.has_header("Content-Type")) {
        res.headers.emplace("Content-Type", TEXT_PLAIN_UTF8);
    }
    // A streamed file counts as known through its length and provider, an empty one through its
    // Content-Length header. A JSON envelope has none of these and is therefore chunked.
    const bool lengthKnown = res.has_header("Content-Length") || res.has_header("Transfer-Encoding") ||
                             res.content_length_ > 0 || res.content_provider_ != nullptr;
    // Chunked is HTTP/1.1's (RFC 9112 section 6.1): an HTTP/1.0 client gets the body with its length,
    // which the library writes.
    if (!lengthKnown && context.request.version == "HTTP/1.1") {
        // The body moves into the by-value parameter before streamChunked clears res.body, so the
        // text survives the clearing.
        streamChunked(res, std::move(res.body));  // the library adds Transfer-Encoding: chunked
    }
    res.headers.emplace("Connection", std::string(status.toString()));
}

}  // namespace base::common::http
