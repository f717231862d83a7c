#pragma once
// Route dispatch: one handler object per path holds the function for each accepted method, runs
// the one that matches the request and turns every escaping failure into an envelope answer.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/common/http/rsp_controller.h"

namespace base::common::http {

class RequestMethod {
  public:
    enum Value { GET, PUT, POST, HEAD, PATCH, TRACE, DELETE, CONNECT, OPTIONS };

    constexpr RequestMethod(Value v) : value_(v) {}  // NOLINT: implicit on purpose

    // The member's name, e.g. "GET".
    std::string_view toString() const;
    // The member whose name equals `text` exactly (case-sensitive), or nothing.
    static std::optional<RequestMethod> parse(std::string_view text);

    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(RequestMethod a, RequestMethod b) { return a.value_ == b.value_; }

  private:
    Value value_;
};

using HandlerFunction = std::function<void(HttpContext&)>;
using HandlerPair = std::pair<HandlerFunction, RequestMethod>;

class RequestHandler {
  public:
    RequestHandler(HandlerFunction fn, RequestMethod method);
    explicit RequestHandler(std::vector<HandlerPair> pairs);
    virtual ~RequestHandler() = default;

    // Runs tryHandle; a RequestException is answered with its own code, message and data, a write
    // refused for want of disk space with 500 "No space left on device: " and the file (relative to
    // the workspace or the data folder), a path refused for passing through a symbolic link with 400
    // naming the link the same way, a file of the workspace too large to read or a file of it where a
    // folder is named with 400 naming it (the server's own files outside the workspace are its own
    // fault), any other failure with 500 "Internal Error" (its message goes to the debug log only).
    virtual void handle(HttpContext& context);
    // Runs the first function registered for the request's method (exact, case-sensitive); else a
    // browser's preflight (OPTIONS with Origin and Access-Control-Request-Method) is answered 204
    // with the route's methods; else RequestException 405 "net/http: The request method does not
    // match.". Whether the origin may read the answers is the server's AnswerHook's business.
    virtual void tryHandle(HttpContext& context);

    // The HTTP library's handler interface.
    void operator()(const httplib::Request& request, httplib::Response& response);

    // The accepted methods, in the order they are tried.
    std::vector<RequestMethod> methods() const;

  protected:
    const std::vector<HandlerPair> handlers;
};

// The handler every route is registered with; it checks nothing beyond the method.
class AuthHandler : public RequestHandler {
  public:
    AuthHandler(HandlerFunction fn, RequestMethod method);
    explicit AuthHandler(std::vector<HandlerPair> pairs);

    void tryHandle(HttpContext& context) override;
};

// Serves `path` (matched literally) through `handler` for every method the HTTP library routes
// (GET, HEAD, POST, PUT, DELETE, PATCH, OPTIONS), so that a method the handler does not accept
// gets the 405 envelope instead of the library's 404. Bodies are read by readRequestBody first; a
// method the handler does not accept is answered 405 (after readRequestBody's refusals from the head)
// with its body unread.
void registerRoute(httplib::Server& server, const std::string& path, std::shared_ptr<RequestHandler> handler);

// One of the methods registerRoute serves every route for; the library would read the body of any other it
// takes ("PRI") itself, past every bound.
bool routedMethod(std::string_view method);

// One method and path that registerRoute has registered.
struct RegisteredRoute {
    RequestMethod method;
    std::string path;
};

// Every method and path registerRoute has registered in this process, in registration order (the
// routes of every server the process built). The route table's test reads it; nothing else does.
std::vector<RegisteredRoute> registeredRoutes();

// Serves POST, PUT, PATCH and DELETE on every path no route serves (register it after the routes):
// a body that readRequestBody refuses from its head is refused alike (411, 413, 415), any other
// request gets the 404 envelope; no body is read (the answer closes the connection), so that the
// library never reads one.
void registerFallback(httplib::Server& server);

// Bodies read from this size on are given back to the system once their request is answered (malloc_trim).
// Each worker's arena keeps what its requests freed, so many bodies of a few hundred KiB at once (trees of
// up to 40 times their size) would leave a GB or more behind in the arenas. Below this size a trim, which
// walks every arena and costs a request some tenths of a millisecond (about doubling a small save's time,
// bench/body_release_bench.cpp), does not repay: a body on each of the 256 workers at once leaves some 75 MB
// behind (bench/http_body_memory_bench.cpp).
inline constexpr std::size_t RELEASE_BODY_FROM = 24 * 1024;
// Answers written from this size on give back, once written, the memory their making freed, as bodies do: a
// listing of a large product builds trees of many MB on the worker that serves it (and on the threads that
// read its files ahead), whose arenas would keep them, and a UI that polls its listings would leave about an
// answer's worth on each worker (bench/answer_memory_bench.cpp). The server's socket loop applies it.
inline constexpr std::size_t RELEASE_ANSWER_FROM = RELEASE_BODY_FROM;
// What a request whose body was read from that size on does once it is answered: gives the memory the calling
// thread freed back to the system (malloc_trim, which walks every arena, and a block freed into the top of
// this thread's arena). One trim runs at a time, for every caller that asked before it began: callers at once
// wait for it instead of each walking the arenas beside the others. bench/body_release_bench.cpp and
// bench/answer_release_bench.cpp measure its cost.
void giveFreedMemoryBack();

// Reads the body of a POST, PUT, PATCH or DELETE into the request (the library's parts for
// multipart/form-data), or answers the request itself: 411 for a POST or PUT with neither
// Content-Length nor Transfer-Encoding (a PATCH or DELETE without either has no body); 411 for a
// body with a Transfer-Encoding (chunked), 413 for a Content-Length past `limit` and 415 for a body
// with a Content-Encoding other than identity (compressed), none of them read (the answer closes the
// connection); 503 with a Retry-After for a body that found no room in the memory bodies take together
// (BodyMemoryBudget, whose share it takes within the caller's BodyMemoryBudget::Scope: each piece of its text
// as it comes, then the room of its tree), unread when its first piece found none; 408 for a
// body that missed the server's deadline (noteBodyTimedOut); 400 for a malformed multipart body or one that
// ends early. Returns whether the request can go on to its handler.
bool readRequestBody(HttpContext& context, const httplib::ContentReader& reader, std::size_t limit);

// The length a request's Content-Length declares: its value, or the first of a list of them (the
// server's framing check refuses a list whose values differ), blanks around it dropped. Nothing when
// there is no such header or its value is no decimal number that fits. The one reading of the header
// for the body's limit, its reservation and whether it was read to its end.
std::optional<std::size_t> contentLength(const httplib::Request& req);

// The server's socket loop reports, on the thread that reads a request, that the request's body did
// not arrive within `deadline`; readRequestBody then answers 408. Cleared for each request.
void noteBodyTimedOut(std::chrono::seconds deadline);
void clearBodyTimedOut();

// The server's socket loop reports, on the thread that reads a request, that the request's head
// passed `limit` bytes and was cut there; the library's answer to the cut head is then 431 with
// headTooLargeMessage. Cleared for each request.
void noteHeadTooLarge(std::size_t limit);
void clearHeadTooLarge();
std::string headTooLargeMessage(std::size_t limit);

// The server's socket loop reports, on the thread that reads a request, the method its request line holds:
// the answers the library makes before the request has it (414), or has it back where the library was handed
// another in its place (416, a malformed head), name it then. Cleared for each request.
void noteSentMethod(std::string_view method);
void clearSentMethod();

// Runs after each answer is complete, with its request.
using AnswerHook = std::function<void(const httplib::Request&, httplib::Response&)>;

// Call once on a server that serves these routes, before serving:
//  - the answers the library makes itself (unknown path, malformed request, URI too long, ...) and
//    failures that escape a handler become envelopes with a message;
//  - when the library itself closes the connection (request asked for it, keep-alive count used up)
//    it adds "Connection: close"; the envelope's own Connection value is then dropped so that the
//    answer carries one Connection header, and an answer that says close carries no Keep-Alive;
//  - `finish` runs last on every answer.
void prepareServer(httplib::Server& server, AnswerHook finish = {});

}  // namespace base::common::http
