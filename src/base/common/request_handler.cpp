#include "base/common/request_handler.h"

#include <array>
#include <exception>

#include "base/common/request_exception.h"
#include "base/constant/kestrel_constant.h"
#include "base/util/bmc_kestrel_logger.h"
#include "base/util/document_store.h"

namespace base::common {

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

}  // namespace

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
        tryHandle(context);
        return;
    } catch (const RequestException& e) {
        try {
            DEBUG_LOG_ERROR(e.what());
            resetResponse(context.response);
            RspController::Fail(context, e);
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
    throw RequestException(constant::REQUEST_METHOD_ERROR, static_cast<std::uint16_t>(405));
}

void RequestHandler::operator()(const httplib::Request& request, httplib::Response& response) {
    // One store per request: its listings read each file once, and no document outlives the request.
    const util::DocumentStore::Scope documents;
    HttpContext context{request, response};
    handle(context);
}

AuthHandler::AuthHandler(HandlerFunction fn, RequestMethod method) : RequestHandler(std::move(fn), method) {}

AuthHandler::AuthHandler(std::vector<HandlerPair> pairs) : RequestHandler(std::move(pairs)) {}

void AuthHandler::tryHandle(HttpContext& context) {
    RequestHandler::tryHandle(context);
}

void registerRoute(httplib::Server& server, const std::string& path, std::shared_ptr<RequestHandler> handler) {
    const std::string pattern = literalPattern(path);
    const httplib::Server::Handler serve = [handler = std::move(handler)](const httplib::Request& request,
                                                                          httplib::Response& response) {
        (*handler)(request, response);
    };
    // The library sends HEAD to the GET routes.
    server.Get(pattern, serve);
    server.Post(pattern, serve);
    server.Put(pattern, serve);
    server.Delete(pattern, serve);
    server.Patch(pattern, serve);
    server.Options(pattern, serve);
}

void prepareServer(httplib::Server& server) {
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        const auto [first, last] = response.headers.equal_range("Connection");
        bool closing = false;
        for (auto it = first; it != last; ++it) {
            closing = closing || it->second == "close";
        }
        if (closing && std::distance(first, last) > 1) {
            response.headers.erase("Connection");
            response.headers.emplace("Connection", "close");
        }
    });
}

}  // namespace base::common
