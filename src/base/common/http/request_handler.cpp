#include "base/common/http/request_handler.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <strings.h>

#include "base/common/http/body_memory_budget.h"
#include "base/common/http/request_exception.h"
#include "base/common/http/request_object.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/document_store.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/scope_exit.h"
#include "base/util/string_util.h"

namespace base::common::http {

namespace {

constexpr std::array<std::string_view, 9> METHOD_NAMES{"GET",   "PUT",    "POST",    "HEAD",   "PATCH",
                                                       "TRACE", "DELETE", "CONNECT", "OPTIONS"};

// The library routes by regular expression; route paths are literal.
std::string literalPattern(std::string_view path) {
    std::string out;
    for (const char c : path) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

// Drops whatever a handler had put on the response before it failed.
void resetResponse(httplib::Response& res) {
    res.headers.clear();
    res.body.clear();
    res.content_length_ = 0;
    res.content_provider_ = nullptr;
    res.is_chunked_content_provider_ = false;
}

// The library keeps the server's body limit to itself, and its chunked reader does not apply it.
struct BodyLimit : httplib::Server {
    static std::size_t of(const httplib::Server& server) { return server.*(&BodyLimit::payload_max_length_); }
};

constexpr std::uint16_t LENGTH_REQUIRED_CODE = 411;
constexpr std::uint16_t TOO_LARGE_CODE = 413;
constexpr std::uint16_t BAD_REQUEST_CODE = 400;
constexpr std::uint16_t NOT_FOUND_CODE = 404;
constexpr std::uint16_t TIMEOUT_CODE = 408;
constexpr std::uint16_t UNSUPPORTED_MEDIA_CODE = 415;
constexpr std::uint16_t HEAD_TOO_LARGE_CODE = 431;
constexpr std::uint16_t SERVICE_UNAVAILABLE_CODE = 503;
// When a body refused for want of memory may come again: other bodies are read within seconds.
constexpr char RETRY_AFTER_SECONDS[] = "5";
constexpr char LENGTH_REQUIRED_MSG[] =
    "Length Required: a POST or PUT request needs a Content-Length header (send a body, an empty one at least)";
constexpr char CHUNKED_REFUSED_MSG[] =
    "Length Required: chunked request bodies are not accepted, send the body with a Content-Length header";
constexpr char INVALID_MULTIPART_MSG[] = "Invalid multipart/form-data";
constexpr char INCOMPLETE_BODY_MSG[] = "Bad Request: the request body could not be read to its end";
constexpr char NOT_FOUND_MSG[] = "Not Found";
constexpr char INTERNAL_ERROR_MSG[] = "Internal Error";
constexpr char NO_SPACE_MSG[] = "No space left on device: ";
// Parts the library accepts in one multipart body.
constexpr std::size_t MULTIPART_MAX_PARTS = 1024;
// How long a browser may keep a preflight's answer, in seconds.
constexpr char PREFLIGHT_MAX_AGE[] = "600";

// The piece of a body's text whose room is taken at a time: what the server's socket loop reads at once.
constexpr std::size_t BODY_SHARE_STEP = 16 * 1024;

// Between glibc's FASTBIN_CONSOLIDATION_THRESHOLD (64 KiB) and the mapping threshold of main.cpp (128 KiB).
constexpr std::size_t ARENA_TRIM_BLOCK = 96 * 1024;

// The trims of giveFreedMemoryBack: the requests that asked for one (counted), and how many of them a trim
// that began after them has covered.
struct Trims {
    std::mutex mutex;
    std::condition_variable done;
    bool running = false;
    std::uint64_t asked = 0;
    std::uint64_t covered = 0;
};

Trims& trims() {
    static Trims t;
    return t;
}

// A served body, its tree and the copies made of its values are freed into the malloc arena of the worker
// that served it, which keeps them for its own later use (most in small blocks): each of the many workers
// would hold a big body's worth for good. Trimming gives the free memory back to the system.
void releaseBody(const httplib::Request& request, std::size_t bytes) {
    // The server owns the request; the handler is done with it.
    auto& served = const_cast<httplib::Request&>(request);
    std::string().swap(served.body);
    served.files.clear();
    giveFreedMemoryBack();
    DEBUG_LOG_DEBUG("Gave the memory of a request body of " + std::to_string(bytes) + " bytes back to the system");
}

// The bytes of its body a request holds: the text, or the contents of its multipart parts.
std::size_t heldBodyBytes(const httplib::Request& request) {
    std::size_t bytes = request.body.size();
    for (const auto& [name, part] : request.files) {
        bytes += part.content.size();
    }
    return bytes;
}

std::string tooLargeMessage(std::size_t limit) {
    return "Payload Too Large: the request body is larger than " + std::to_string(limit) + " bytes";
}

// Any transfer coding frames the body by itself (chunked last): its length is unknown.
bool hasTransferCoding(const httplib::Request& req) {
    return req.has_header("Transfer-Encoding");
}

// Set by the socket loop for the request this thread reads.
thread_local std::optional<std::chrono::seconds> bodyTimedOutAfter;
thread_local std::optional<std::size_t> headCutAt;
thread_local std::optional<std::string> sentMethod;

// The library inflates gzip, deflate and br bodies without bound: a body of a few hundred KiB can
// grow to gigabytes. None is read.
std::optional<std::string> compressedBodyMessage(const httplib::Request& req) {
    if (!req.has_header("Content-Encoding")) {
        return std::nullopt;
    }
    const std::string encoding = req.get_header_value("Content-Encoding");
    const std::string_view coding = util::trimView(encoding, " \t");
    if (coding.size() == 8 && ::strncasecmp(coding.data(), "identity", coding.size()) == 0) {
        return std::nullopt;
    }
    return "Unsupported Media Type: the Content-Encoding '" +
           util::escapeControlCharacters(util::cutLongText(encoding, constant::ECHO_VALUE_MAX_CHARS)) +
           "' is not accepted, send the body uncompressed";
}

std::string busyMessage() {
    return "Service Unavailable: the request bodies being read take all the memory they may take together (" +
           std::to_string(BodyMemoryBudget::bytes() / (1024 * 1024)) + " MiB); send this one again in " +
           RETRY_AFTER_SECONDS + " seconds";
}

std::string timedOutMessage(std::chrono::seconds deadline) {
    return "Request Timeout: the request body did not arrive within " + std::to_string(deadline.count()) + " seconds";
}

bool isPreflight(const httplib::Request& req) {
    return req.method == "OPTIONS" && req.has_header("Origin") && req.has_header("Access-Control-Request-Method");
}

// The message of an answer the library made itself, by its status.
std::string libraryMessage(int status, std::size_t limit) {
    switch (status) {
        case BAD_REQUEST_CODE:
            // Bodies are read by the routes (readRequestBody): what the library refuses is the head.
            return "Bad Request: the request line or its headers are malformed";
        case NOT_FOUND_CODE:
            return NOT_FOUND_MSG;
        case TOO_LARGE_CODE:
            return tooLargeMessage(limit);
        case 414:
            return "URI Too Long: the request target is longer than " +
                   std::to_string(CPPHTTPLIB_REQUEST_URI_MAX_LENGTH) + " bytes";
        case 416:
            return "Range Not Satisfiable: the Range header is malformed";
        case 500:
            return INTERNAL_ERROR_MSG;
        default:
            return "HTTP error " + std::to_string(status);
    }
}

// Where a file lies, for a message: relative to the current workspace or to the data folder, else
// its name alone; cut and escaped as shownValue shows a value a request sent.
std::string shownPath(const httplib::Request& req, const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::vector<fs::path> bases;
    try {
        bases.emplace_back(users::SessionController::getUserWorkspacePath(req));
    } catch (...) {
    }
    bases.push_back(util::files::KestrelPath::kestrelDir());
    const fs::path normal = file.lexically_normal();
    for (const fs::path& base : bases) {
        const fs::path rel = normal.lexically_relative(base.lexically_normal());
        if (!rel.empty() && *rel.begin() != "..") {
            return util::shownValue(rel.generic_string());
        }
    }
    return util::shownValue(file.filename().string());
}

// A file of the request's current workspace: the workspace, and the file's path below it.
struct WorkspaceFile {
    std::filesystem::path workspace;
    std::filesystem::path relative;
};

// Where `file` lies in the request's current workspace; nothing for a path outside it, or the workspace
// itself: what the request names lies there, and the server's own files (its data folder, its configuration)
// are the server's business.
std::optional<WorkspaceFile> inWorkspace(const httplib::Request& req, const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    WorkspaceFile found;
    try {
        found.workspace = fs::path(users::SessionController::getUserWorkspacePath(req)).lexically_normal();
    } catch (...) {
        return std::nullopt;
    }
    found.relative = file.lexically_normal().lexically_relative(found.workspace);
    if (found.relative.empty() || *found.relative.begin() == ".." || *found.relative.begin() == ".") {
        return std::nullopt;
    }
    return found;
}

// A request refused because its path passes through a symbolic link: the link, below the workspace.
std::string linkedPathMessage(const httplib::Request& req, const std::filesystem::path& link) {
    return "Path '" + shownPath(req, link) + "' is a symbolic link";
}

// A file or folder of the workspace is named where the request needs a folder (a FIFO or a file in the place
// of a folder to create a file in): the request's mistake, naming the first such entry. Nothing for a path
// outside the workspace: the server's own folders are its own fault.
std::optional<std::string> notFolderMessage(const httplib::Request& req, const std::filesystem::filesystem_error& e) {
    namespace fs = std::filesystem;
    if (e.code() != std::errc::not_a_directory || e.path1().empty()) {
        return std::nullopt;
    }
    const std::optional<WorkspaceFile> named = inWorkspace(req, e.path1());
    if (!named) {
        return std::nullopt;
    }
    fs::path current = named->workspace;
    for (const fs::path& part : named->relative) {
        current /= part;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(current, ec);
        if (ec || !fs::exists(status)) {
            break;
        }
        if (!fs::is_directory(status)) {
            return "Path '" + shownPath(req, current) + "' is not a folder";
        }
    }
    return std::nullopt;
}

// A file of the workspace the request names is larger than the file reader takes: the request's mistake.
// Nothing for a file outside the workspace: the server's own files are its own fault.
std::optional<std::string> tooLargeFileMessage(const httplib::Request& req, const util::files::FileTooLargeError& e) {
    if (!inWorkspace(req, e.path())) {
        return std::nullopt;
    }
    return "File '" + shownPath(req, e.path()) + "' is " + std::to_string(e.size()) + " bytes, over the limit of " +
           std::to_string(constant::READ_FILE_MAX_SIZE) + " bytes";
}

struct RouteLog {
    std::mutex mutex;
    std::vector<RegisteredRoute> routes;
};

RouteLog& routeLog() {
    static RouteLog log;
    return log;
}

// Answers a request whose body is refused from its head, unread; false when it is not refused. Not
// read at all: a chunked body (it holds up to the limit before it could be refused, and the library's
// chunk reader bounds neither a chunk's size line nor the body), one past the limit (the library would
// read it away before its answer) and a compressed one. `declared` is the request's contentLength.
bool refuseBodyFromHead(HttpContext& context, std::size_t limit, const std::optional<std::size_t>& declared) {
    const httplib::Request& req = context.request;
    if (hasTransferCoding(req)) {
        RspController::Fail(context, CHUNKED_REFUSED_MSG, LENGTH_REQUIRED_CODE);
        return true;
    }
    if (!req.has_header("Content-Length")) {
        if (req.method == "POST" || req.method == "PUT") {
            RspController::Fail(context, LENGTH_REQUIRED_MSG, LENGTH_REQUIRED_CODE);
            return true;
        }
        return false;
    }
    if (!declared || *declared > limit) {
        RspController::Fail(context, tooLargeMessage(limit), TOO_LARGE_CODE);
        return true;
    }
    if (const auto compressed = compressedBodyMessage(req)) {
        RspController::Fail(context, *compressed, UNSUPPORTED_MEDIA_CODE);
        return true;
    }
    return false;
}

bool refuseBodyFromHead(HttpContext& context, std::size_t limit) {
    return refuseBodyFromHead(context, limit, contentLength(context.request));
}

}  // namespace

void giveFreedMemoryBack() {
    {
        // One trim at a time, for every request that asked before it began: trims of answers written at once
        // would each walk every arena, taking the arenas' locks from each other and from the threads that
        // allocate, and small answers polled from a few tabs would wait tens of milliseconds for them.
        Trims& t = trims();
        std::unique_lock<std::mutex> lock(t.mutex);
        const std::uint64_t asked = ++t.asked;
        t.done.wait(lock, [&t, asked] { return t.covered >= asked || !t.running; });
        if (t.covered < asked) {
            t.running = true;
            const std::uint64_t covers = t.asked;
            lock.unlock();
            const util::ScopeExit ended([&t, &lock, covers] {
                lock.lock();
                t.running = false;
                t.covered = covers;
                t.done.notify_all();
            });
            ::malloc_trim(0);
        }
    }
    // malloc_trim gathers the small blocks the tree was made of into the free top of this thread's arena, but
    // gives back the top of no arena but the main one; a free of a block of 64 KiB or more that joins the top
    // does (glibc trims a heap's top then). The block must come from the arena, below the mapping threshold.
    void* volatile block = ::malloc(ARENA_TRIM_BLOCK);
    ::free(block);
}

std::optional<std::size_t> contentLength(const httplib::Request& req) {
    const std::string text = req.get_header_value("Content-Length");
    const std::string_view first = util::trimView(std::string_view(text).substr(0, text.find(',')), " \t");
    std::size_t length = 0;
    const auto parsed = std::from_chars(first.data(), first.data() + first.size(), length);
    if (first.empty() || parsed.ec != std::errc() || parsed.ptr != first.data() + first.size()) {
        return std::nullopt;
    }
    return length;
}

std::string_view RequestMethod::toString() const {
    return METHOD_NAMES[static_cast<std::size_t>(value_)];
}

std::optional<RequestMethod> RequestMethod::parse(std::string_view text) {
    for (std::size_t i = 0; i < METHOD_NAMES.size(); ++i) {
        if (METHOD_NAMES[i] == text) {
            return RequestMethod(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}

RequestHandler::RequestHandler(HandlerFunction fn, RequestMethod method)
    : handlers{HandlerPair(std::move(fn), method)} {}

RequestHandler::RequestHandler(std::vector<HandlerPair> pairs) : handlers(std::move(pairs)) {}

void RequestHandler::handle(HttpContext& context) {
    try {
        withRequestErrors([this, &context] { tryHandle(context); });
        return;
    } catch (const RequestException& e) {
        try {
            DEBUG_LOG_ERROR(e.what());
            resetResponse(context.response);
            RspController::Fail(context, e);
            return;
        } catch (...) {
        }
    } catch (const std::filesystem::filesystem_error& e) {
        try {
            DEBUG_LOG_ERROR(e.what());
            if (e.code() == std::errc::no_space_on_device) {
                const std::string file = e.path1().empty() ? "" : shownPath(context.request, e.path1());
                resetResponse(context.response);
                RspController::Fail(context, NO_SPACE_MSG + file);
                return;
            }
            if (const auto notFolder = notFolderMessage(context.request, e)) {
                resetResponse(context.response);
                RspController::Fail(context, *notFolder, BAD_REQUEST_CODE);
                return;
            }
        } catch (...) {
        }
    } catch (const util::files::FileTooLargeError& e) {
        try {
            DEBUG_LOG_ERROR(e.what());
            if (const auto tooLarge = tooLargeFileMessage(context.request, e)) {
                resetResponse(context.response);
                RspController::Fail(context, *tooLarge, BAD_REQUEST_CODE);
                return;
            }
        } catch (...) {
        }
    } catch (const util::files::LinkedPathError& e) {
        try {
            DEBUG_LOG_ERROR(std::string(e.what()) + ": " + e.link().string());
            resetResponse(context.response);
            RspController::Fail(context, linkedPathMessage(context.request, e.link()), BAD_REQUEST_CODE);
            return;
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            DEBUG_LOG_ERROR(e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            DEBUG_LOG_ERROR("Unknown failure in request handler");
        } catch (...) {
        }
    }
    try {
        resetResponse(context.response);
        RspController::Fail(context, "Internal Error");
    } catch (...) {
        // Last resort, so that no failure text reaches the library's own exception answer.
        resetResponse(context.response);
        context.response.status = RspController::FAIL_CODE;
    }
}

void RequestHandler::tryHandle(HttpContext& context) {
    for (const auto& [fn, method] : handlers) {
        if (method.toString() == context.request.method) {
            fn(context);
            return;
        }
    }
    if (isPreflight(context.request)) {
        std::string methods;
        for (const auto& [fn, method] : handlers) {
            const std::string name(method.toString());
            if (methods.find(name) == std::string::npos) {
                methods += (methods.empty() ? "" : ", ") + name;
            }
        }
        RspController::NoContent(context);
        context.response.headers.emplace("Access-Control-Allow-Methods", methods);
        context.response.headers.emplace("Access-Control-Allow-Headers", "Content-Type");
        context.response.headers.emplace("Access-Control-Max-Age", PREFLIGHT_MAX_AGE);
        return;
    }
    throw RequestException(constant::REQUEST_METHOD_ERROR, static_cast<std::uint16_t>(405));
}

void RequestHandler::operator()(const httplib::Request& request, httplib::Response& response) {
    // One store per request: its listings read each file once, and no document outlives the request.
    const util::json::DocumentStore::Scope documents;
    HttpContext context{request, response};
    handle(context);
}

std::vector<RequestMethod> RequestHandler::methods() const {
    std::vector<RequestMethod> out;
    out.reserve(handlers.size());
    for (const auto& [fn, method] : handlers) {
        out.push_back(method);
    }
    return out;
}

AuthHandler::AuthHandler(HandlerFunction fn, RequestMethod method) : RequestHandler(std::move(fn), method) {}

AuthHandler::AuthHandler(std::vector<HandlerPair> pairs) : RequestHandler(std::move(pairs)) {}

void AuthHandler::tryHandle(HttpContext& context) {
    RequestHandler::tryHandle(context);
}

bool readRequestBody(HttpContext& context, const httplib::ContentReader& reader, std::size_t limit) {
    const httplib::Request& req = context.request;
    const bool multipart = req.is_multipart_form_data();
    // Read once: the refusals from the head, the share and the room made for the body.
    const std::optional<std::size_t> declared = contentLength(req);
    if (refuseBodyFromHead(context, limit, declared)) {
        return false;
    }
    if (!req.has_header("Content-Length")) {
        return true;  // a PATCH or DELETE without one has no body
    }
    // Not refused: a decimal length within the limit.
    const std::size_t length = declared.value_or(0);
    // The small bodies of the UI go past a large one that waits.
    const bool small = length < TAKE_BODY_FROM;
    // The body's share follows what has come of it: room for the next piece of its text is taken before the
    // piece is kept, so a body that stalls holds no more than a piece beyond what it sent, whatever it declared.
    std::size_t taken = 0;
    bool noRoom = false;
    const auto roomFor = [&](std::size_t bytes) {
        if (bytes <= taken) {
            return true;
        }
        const std::size_t step = std::min(length, std::max(bytes, taken + BODY_SHARE_STEP)) - taken;
        if (!BodyMemoryBudget::take(step, small)) {
            noRoom = true;
            return false;
        }
        taken += step;
        return true;
    };
    const auto refuseForRoom = [&context, length] {
        DEBUG_LOG_WARN("Refused a request body of " + std::to_string(length) + " bytes: no memory came free for it");
        RspController::Fail(context, busyMessage(), SERVICE_UNAVAILABLE_CODE);
        context.response.headers.emplace("Retry-After", RETRY_AFTER_SECONDS);
    };
    // What it may take in all, for the room kept for it while the bodies after it are read.
    BodyMemoryBudget::claim(multipart ? length : jsonBodyMemoryBound(length));
    // Room for its first piece before a byte of it is read: a body that finds none is refused unread.
    if (!roomFor(std::min(length, BODY_SHARE_STEP))) {
        refuseForRoom();
        return false;
    }
    // The server owns the request; the body goes where the library would have put it.
    auto& request = const_cast<httplib::Request&>(req);
    std::size_t received = 0;
    bool read = false;
    if (multipart) {
        httplib::MultipartFormDataMap::iterator current;
        std::size_t parts = 0;
        read = reader(
            [&](const httplib::MultipartFormData& file) {
                if (++parts > MULTIPART_MAX_PARTS) {
                    return false;
                }
                current = request.files.emplace(file.name, file);
                return true;
            },
            [&](const char* data, std::size_t n) {
                received += n;
                if (!roomFor(received)) {
                    return false;
                }
                current->second.content.append(data, n);
                return true;
            });
    } else {
        // Address space only: its pages are taken as the text fills them.
        request.body.reserve(length);
        read = reader([&](const char* data, std::size_t n) {
            received += n;
            if (!roomFor(received)) {
                return false;
            }
            request.body.append(data, n);
            return true;
        });
    }
    if (bodyTimedOutAfter) {
        RspController::Fail(context, timedOutMessage(*bodyTimedOutAfter), TIMEOUT_CODE);
        return false;
    }
    if (noRoom) {
        refuseForRoom();
        return false;
    }
    if (!read) {
        RspController::Fail(context, multipart ? INVALID_MULTIPART_MSG : INCOMPLETE_BODY_MSG, BAD_REQUEST_CODE);
        return false;
    }
    // The text is whole: the most its tree can take, before it is parsed (a body weighed first gives back what
    // it does not need). A multipart body holds its text alone.
    if (!multipart && !BodyMemoryBudget::take(jsonBodyMemoryBound(length) - length, small)) {
        refuseForRoom();
        return false;
    }
    return true;
}

void noteBodyTimedOut(std::chrono::seconds deadline) {
    bodyTimedOutAfter = deadline;
}

void clearBodyTimedOut() {
    bodyTimedOutAfter.reset();
}

void noteHeadTooLarge(std::size_t limit) {
    headCutAt = limit;
}

void clearHeadTooLarge() {
    headCutAt.reset();
}

void noteSentMethod(std::string_view method) {
    sentMethod = std::string(method);
}

void clearSentMethod() {
    sentMethod.reset();
}

std::string headTooLargeMessage(std::size_t limit) {
    return "Request Header Fields Too Large: the request line and headers are larger than " + std::to_string(limit) +
           " bytes";
}

void registerRoute(httplib::Server& server, const std::string& path, std::shared_ptr<RequestHandler> handler) {
    {
        RouteLog& log = routeLog();
        const std::lock_guard<std::mutex> lock(log.mutex);
        for (const RequestMethod method : handler->methods()) {
            log.routes.push_back({method, path});
        }
    }
    std::vector<std::string> accepted;
    for (const RequestMethod method : handler->methods()) {
        accepted.emplace_back(method.toString());
    }
    const std::string pattern = literalPattern(path);
    const httplib::Server::Handler serve = [handler = std::move(handler)](const httplib::Request& request,
                                                                          httplib::Response& response) {
        (*handler)(request, response);
    };
    const httplib::Server* owner = &server;
    const httplib::Server::HandlerWithContentReader serveWithBody =
        [serve, owner, accepted](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& reader) {
            HttpContext context{request, response};
            // The body's share of the memory bodies take together, given back once the answer is made and the
            // body's memory given back.
            const BodyMemoryBudget::Scope share;
            // A method the path does not serve is refused from the head (405), its body unread.
            if (std::find(accepted.begin(), accepted.end(), request.method) == accepted.end()) {
                if (!refuseBodyFromHead(context, BodyLimit::of(*owner))) {
                    serve(request, response);
                }
                return;
            }
            const bool goOn = readRequestBody(context, reader, BodyLimit::of(*owner));
            // Before the handler takes the body over; nothing for a body refused from its head.
            const std::size_t held = heldBodyBytes(request);
            if (goOn) {
                serve(request, response);
            }
            if (held >= RELEASE_BODY_FROM) {
                releaseBody(request, held);
            }
        };
    // The library sends HEAD to the GET routes.
    server.Get(pattern, serve);
    server.Post(pattern, serveWithBody);
    server.Put(pattern, serveWithBody);
    server.Delete(pattern, serveWithBody);
    server.Patch(pattern, serveWithBody);
    server.Options(pattern, serve);
}

bool routedMethod(std::string_view method) {
    for (const std::string_view routed : {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        if (method == routed) {
            return true;
        }
    }
    return false;
}

std::vector<RegisteredRoute> registeredRoutes() {
    RouteLog& log = routeLog();
    const std::lock_guard<std::mutex> lock(log.mutex);
    return log.routes;
}

void registerFallback(httplib::Server& server) {
    const httplib::Server* owner = &server;
    const httplib::Server::HandlerWithContentReader notFound = [owner](const httplib::Request& request,
                                                                       httplib::Response& response,
                                                                       const httplib::ContentReader& /*reader*/) {
        HttpContext context{request, response};
        if (!refuseBodyFromHead(context, BodyLimit::of(*owner))) {
            RspController::Fail(context, NOT_FOUND_MSG, NOT_FOUND_CODE);
        }
    };
    const std::string any = ".*";
    server.Post(any, notFound);
    server.Put(any, notFound);
    server.Delete(any, notFound);
    server.Patch(any, notFound);
}

void prepareServer(httplib::Server& server, AnswerHook finish) {
    const httplib::Server* owner = &server;
    // Answers the library makes itself carry no body; those of the routes always have one.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([owner](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty() || response.content_provider_ != nullptr) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            // The library takes a head cut at the server's limit for a malformed one.
            const int status = headCutAt ? HEAD_TOO_LARGE_CODE : response.status;
            const std::string message =
                headCutAt ? headTooLargeMessage(*headCutAt) : libraryMessage(status, BodyLimit::of(*owner));
            if (sentMethod) {
                // The server owns the request; the answer's log line names the method the client sent.
                const_cast<httplib::Request&>(request).method = *sentMethod;
            }
            HttpContext context{request, response};
            resetResponse(response);
            RspController::Fail(context, message, status);
            return httplib::Server::HandlerResponse::Handled;
        }));
    // Failures outside the route handlers (which catch their own): never the library's answer, which
    // puts the failure's text in a header.
    server.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, const std::exception_ptr& failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                DEBUG_LOG_ERROR(e.what());
            } catch (...) {
                DEBUG_LOG_ERROR("Unknown failure while serving a request");
            }
            HttpContext context{request, response};
            resetResponse(response);
            RspController::Fail(context, INTERNAL_ERROR_MSG);
        });
    server.set_post_routing_handler(
        [finish = std::move(finish)](const httplib::Request& request, httplib::Response& response) {
            const auto [first, last] = response.headers.equal_range("Connection");
            bool closing = false;
            for (auto it = first; it != last; ++it) {
                closing = closing || it->second == "close";
            }
            if (closing) {
                // One Connection header, and no Keep-Alive terms on an answer that ends its connection.
                response.headers.erase("Connection");
                response.headers.emplace("Connection", "close");
                response.headers.erase("Keep-Alive");
            }
            if (finish) {
                finish(request, response);
            }
        });
}

}  // namespace base::common::http
