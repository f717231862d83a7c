#include "server/bounded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

#include "base/common/http/body_memory_budget.h"
#include "base/common/http/request_handler.h"
#include "base/common/http/rsp_controller.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "server/request_framing.h"

// process_and_close_socket replaces the library's virtual of that name and leans on its internals:
// the protected process_request (its parameters, that it calls setup_request after the headers are
// parsed and before it answers "Expect: 100-continue", that it reads heads through Stream::read and
// answers through Stream::write), the protected members svr_sock_, keep_alive_max_count_ and the read
// and write time-outs, and the post-routing step running on the serving thread before each answer is
// written. A new version of the library can change any of these without a compile error.
static_assert(std::string_view(CPPHTTPLIB_VERSION) == "0.11.4",
              "BoundedServer was written for cpp-httplib 0.11.4: re-check process_and_close_socket and "
              "BoundedStream against this version's Server::process_and_close_socket, process_request, "
              "read_headers and the protected members they use, then update this version");

namespace server {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Slices of the idle wait, so that a stopped server lets its idle connections go soon.
constexpr milliseconds IDLE_SLICE{200};
constexpr std::size_t READ_BUFFER_SIZE = 16 * 1024;
// How long the rest of a refused request (a whole upload, say) is read and dropped before its
// connection closes; the client's own close ends it sooner.
constexpr milliseconds LINGER{5000};
constexpr std::string_view CONTINUE_ANSWER = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::int64_t HEAD_TOO_LARGE_CODE = 431;
// The methods the library reads; it answers any other request line 400 before its headers are read.
const std::set<std::string_view> LIBRARY_METHODS{"GET",     "HEAD",    "POST",  "PUT",   "DELETE",
                                                 "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
// One of them that no route serves (routedMethod), so that the request is answered 405 from its head.
constexpr std::string_view STAND_IN_METHOD = "PRI";

// The waits of the servers built from now on (readWaitsFromEnvironment).
std::atomic<milliseconds::rep> keepAliveWaitMs{milliseconds(BoundedServer::KEEP_ALIVE_WAIT).count()};
std::atomic<milliseconds::rep> headDeadlineMs{milliseconds(BoundedServer::HEAD_DEADLINE).count()};

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether a comma-separated header (Connection, Expect) holds `token`, in any case.
bool hasToken(const httplib::Request& req, const std::string& name, std::string_view token) {
    const auto [first, last] = req.headers.equal_range(name);
    for (auto it = first; it != last; ++it) {
        std::string_view rest = it->second;
        while (true) {
            const std::size_t comma = rest.find(',');
            if (sameText(base::util::trimView(rest.substr(0, comma), " \t"), token)) {
                return true;
            }
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    return false;
}

// HTTP/1.1 keeps a connection unless told to close it; HTTP/1.0 closes it unless asked to keep it
// (the library compares the header with "Keep-Alive" case by case).
bool asksToClose(const httplib::Request& req) {
    if (hasToken(req, "Connection", "close")) {
        return true;
    }
    return req.version != "HTTP/1.1" && !hasToken(req, "Connection", "keep-alive");
}

// The whole 431 answer, for a head whose request line alone passed the limit: the library has
// nothing to answer then.
std::string headTooLargeAnswer() {
    const std::string body = base::common::http::RspController::envelope(
        HEAD_TOO_LARGE_CODE, base::common::http::headTooLargeMessage(BoundedServer::HEAD_MAX_BYTES));
    return "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n"
           "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

milliseconds toMillis(time_t sec, time_t usec) {
    return milliseconds(static_cast<long long>(sec) * 1000 + static_cast<long long>(usec) / 1000);
}

// poll() for one event; true when it is there (or the peer hung up), false on time-out or error.
bool waitFor(socket_t sock, short events, milliseconds timeout) {
    pollfd fd{sock, events, 0};
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        const int rc = ::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (rc > 0) {
            return true;
        }
        if (rc == 0 || errno != EINTR) {
            return false;
        }
    }
}

void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (addr.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        ::inet_ntop(AF_INET, &in.sin_addr, text.data(), text.size());
        port = ntohs(in.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, text.data(), text.size());
        port = ntohs(in6.sin6_port);
    }
    ip = text.data();
}

// One connection. Reads are buffered (the library reads request heads a byte at a time). While a
// request head is read, every read is bounded by the head's deadline and size, and the head is kept as
// it came; once the blank line that ends it has been handed out, reads of the body wait no longer than
// the body's deadline, the one deadline of the whole body.
class BoundedStream final : public httplib::Stream {
  public:
    BoundedStream(socket_t sock, milliseconds readTimeout, milliseconds writeTimeout, milliseconds headDeadline)
        : sock_(sock), readTimeout_(readTimeout), writeTimeout_(writeTimeout), headDeadline_(headDeadline) {}

    // Waits up to `idle` for the next request's first byte (or the peer's close); false when none came
    // or the server stopped.
    bool waitForRequest(milliseconds idle, const std::atomic<socket_t>& listening) const {
        if (pos_ < len_) {
            return true;  // a pipelined request is already here
        }
        const auto deadline = Clock::now() + idle;
        while (listening != INVALID_SOCKET) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            if (waitFor(sock_, POLLIN, std::min(left, IDLE_SLICE))) {
                return true;
            }
        }
        return false;
    }

    void beginHead() {
        inHead_ = true;
        bodyTimedOut_ = false;
        base::common::http::clearBodyTimedOut();
        base::common::http::clearHeadTooLarge();
        base::common::http::clearSentMethod();
        head_.clear();
        headEnd_ = Clock::now() + headDeadline_;
        bodyRead_ = 0;
        bodyClockStarted_ = false;
        continuePending_ = false;
        wrote_ = false;
        answerBytes_ = 0;
        methodRead_ = false;
        sentMethod_.clear();
        methodShown_.clear();
    }

    // The library's setup step, once it has parsed the head: the request gets its method, the header values
    // and the query values as they were sent, and an expected 100 Continue waits for the first read of the
    // body, so that a request refused from its head never gets one.
    void takeRequest(httplib::Request& req, std::optional<std::string>& fault) {
        if (!sentMethod_.empty()) {
            req.method = sentMethod_;
        }
        RequestFraming::RawHead raw = RequestFraming::readHead(head_);
        fault = std::move(raw.fault);
        if (!fault) {
            // The library's own entries, which it adds after the headers.
            raw.headers.emplace("REMOTE_ADDR", req.remote_addr);
            raw.headers.emplace("REMOTE_PORT", std::to_string(req.remote_port));
            raw.headers.emplace("LOCAL_ADDR", req.local_addr);
            raw.headers.emplace("LOCAL_PORT", std::to_string(req.local_port));
            req.headers = std::move(raw.headers);
        }
        req.params = RequestFraming::queryParams(req.target);
        if (hasToken(req, "Expect", "100-continue")) {
            // An HTTP/1.0 client's expectation is ignored (RFC 9110 section 10.1.1).
            continuePending_ = req.version == "HTTP/1.1";
            req.headers.erase("Expect");
        }
        // An answer to HTTP/1.0 goes with a Content-Length, which ranges would cut to a part of the body
        // under a 200; ranges are HTTP/1.1's.
        if (req.version != "HTTP/1.1") {
            req.ranges.clear();
        }
    }

    // The head did not arrive in time or in size: the connection is to be dropped.
    bool headFailed() const { return headTimedOut_ || headTooLarge_; }
    // The head passed HEAD_MAX_BYTES: answered 431 before the connection closes.
    bool headTooLarge() const { return headTooLarge_; }
    // The head did not arrive in time: dropped unanswered.
    bool headTimedOut() const { return headTimedOut_; }
    // The body did not arrive by its deadline (the request is answered 408).
    bool bodyTimedOut() const { return bodyTimedOut_; }
    // Something of an answer was written for the current request.
    bool wrote() const { return wrote_; }
    // The bytes written for the current request.
    std::size_t answerBytes() const { return answerBytes_; }

    // Whether the current request's body is still (partly) unread: a body of unknown length is never
    // read.
    bool bodyLeft(const httplib::Request& req) const {
        if (req.has_header("Transfer-Encoding")) {
            return true;
        }
        if (!req.has_header("Content-Length")) {
            return false;
        }
        const std::optional<std::size_t> declared = base::common::http::contentLength(req);
        return !declared || bodyRead_ < *declared;
    }

    bool is_readable() const override { return pos_ < len_ || waitFor(sock_, POLLIN, readTimeout_); }

    bool is_writable() const override { return !headTimedOut_ && waitFor(sock_, POLLOUT, writeTimeout_) && alive(); }

    ssize_t read(char* ptr, size_t size) override {
        if (size == 0) {
            return 0;
        }
        if (!inHead_ && !bodyClockStarted_) {
            // From the first read of the body: a request that waited for the room of its first piece has lost
            // none of its time.
            bodyClockStarted_ = true;
            bodyDeadline_ = Clock::now() + BoundedServer::BODY_DEADLINE;
            waitedBeforeBody_ = base::common::http::BodyMemoryBudget::waited();
        }
        if (!inHead_ && continuePending_) {
            continuePending_ = false;
            if (!writeAll(CONTINUE_ANSWER)) {
                return -1;
            }
        }
        if (pos_ == len_) {
            const ssize_t got = fill();
            if (got <= 0) {
                return got;
            }
        }
        if (!inHead_) {
            const std::size_t n = std::min(size, len_ - pos_);
            std::memcpy(ptr, buffer_.data() + pos_, n);
            pos_ += n;
            bodyRead_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!methodRead_) {
            methodRead_ = true;
            if (!readMethod()) {
                return -1;
            }
        }
        // Byte by byte up to the end of the head, so that the body is read with the body's rules.
        std::size_t n = 0;
        while (n < size && !methodShown_.empty()) {
            ptr[n++] = methodShown_.front();
            methodShown_.erase(0, 1);
        }
        while (n < size && pos_ < len_ && inHead_) {
            if (head_.size() == BoundedServer::HEAD_MAX_BYTES) {
                headTooLarge_ = true;
                base::common::http::noteHeadTooLarge(BoundedServer::HEAD_MAX_BYTES);
                return n > 0 ? static_cast<ssize_t>(n) : -1;
            }
            const char c = buffer_[pos_++];
            ptr[n++] = c;
            head_.push_back(c);
            // The head ends with an empty line: "\n" then "\r\n".
            inHead_ = !head_.ends_with("\n\r\n");
        }
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (headTimedOut_ || !waitFor(sock_, POLLOUT, writeTimeout_)) {
            return -1;
        }
        // An answer before the body was asked for: the client is told to send nothing.
        continuePending_ = false;
        wrote_ = true;
        for (;;) {
            const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
            if (n > 0) {
                answerBytes_ += static_cast<std::size_t>(n);
            }
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    }

    bool writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = write(bytes.data(), bytes.size());
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            addressOf(addr, ip, port);
        }
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            addressOf(addr, ip, port);
        }
    }

    socket_t socket() const override { return sock_; }

  private:
    // At the start of a request line: a method token the library does not know ("MKCOL", "get") is handed
    // to it as "PRI", which it reads like any method and which no route serves, and the request gets its
    // own method back once its head is parsed (takeRequest): every well-formed method no route serves is
    // answered 405 from its head, on the road of every request. False when the line did not come.
    bool readMethod() {
        std::size_t end = pos_;
        for (;;) {
            while (end < len_ && RequestFraming::isTokenChar(buffer_[end])) {
                ++end;
            }
            if (end < len_ || len_ - pos_ == buffer_.size()) {
                break;
            }
            const std::size_t scanned = end - pos_;
            if (fill(true) <= 0) {
                return false;
            }
            end = pos_ + scanned;
        }
        const std::string_view method(buffer_.data() + pos_, end - pos_);
        // Only a whole token followed by the blank of a request line; anything else is the library's to refuse.
        if (end == len_ || buffer_[end] != ' ' || method.empty()) {
            return true;
        }
        // For the answers the library makes before it has the request's method (414) or its own back.
        base::common::http::noteSentMethod(method);
        if (LIBRARY_METHODS.contains(method)) {
            return true;
        }
        sentMethod_ = method;
        methodShown_ = STAND_IN_METHOD;
        head_.append(method);
        pos_ = end;
        return true;
    }

    // Reads what the socket has into the empty buffer (after what is left in it, with `keep`): the bytes
    // read, 0 at the peer's end, -1 on time-out or error.
    ssize_t fill(bool keep = false) {
        milliseconds timeout = readTimeout_;
        bool untilDeadline = false;
        if (inHead_) {
            const auto left = std::chrono::duration_cast<milliseconds>(headEnd_ - Clock::now());
            if (left.count() <= 0) {
                headTimedOut_ = true;
                return -1;
            }
            untilDeadline = left <= timeout;
            timeout = std::min(timeout, left);
        } else {
            // No read time-out of its own: a body that stalls is answered by its deadline, as one that
            // trickles is. The time the body waited for the memory its pieces take is not its own.
            const auto left = std::chrono::ceil<milliseconds>(
                bodyDeadline_ + (base::common::http::BodyMemoryBudget::waited() - waitedBeforeBody_) - Clock::now());
            if (left.count() <= 0) {
                bodyPastDeadline();
                return -1;
            }
            untilDeadline = true;
            timeout = left;
        }
        if (!waitFor(sock_, POLLIN, timeout)) {
            // The wait may end a moment short of the deadline it was cut to.
            if (inHead_) {
                headTimedOut_ = untilDeadline || Clock::now() >= headEnd_;
            } else if (untilDeadline) {
                bodyPastDeadline();
            }
            return -1;
        }
        const std::size_t kept = keep ? len_ - pos_ : 0;
        if (kept > 0) {
            std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
        }
        for (;;) {
            const ssize_t n = ::recv(sock_, buffer_.data() + kept, buffer_.size() - kept, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            pos_ = 0;
            len_ = kept + (n > 0 ? static_cast<std::size_t>(n) : 0);
            return n;
        }
    }

    void bodyPastDeadline() {
        bodyTimedOut_ = true;
        base::common::http::noteBodyTimedOut(BoundedServer::BODY_DEADLINE);
    }

    // False once the peer has closed its side: nothing is left to read and a peek finds its end.
    bool alive() const {
        if (pos_ < len_) {
            return true;
        }
        pollfd fd{sock_, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0) {
            return true;
        }
        char byte = 0;
        return ::recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    socket_t sock_;
    milliseconds readTimeout_;
    milliseconds writeTimeout_;
    milliseconds headDeadline_;
    std::array<char, READ_BUFFER_SIZE> buffer_{};
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool inHead_ = false;
    bool headTimedOut_ = false;
    bool headTooLarge_ = false;
    bool bodyTimedOut_ = false;
    std::string head_;
    Clock::time_point headEnd_{};
    // Set at the first read of the body.
    Clock::time_point bodyDeadline_{};
    // What the request had waited for memory when its body's clock started.
    milliseconds waitedBeforeBody_{0};
    bool bodyClockStarted_ = false;
    std::size_t bodyRead_ = 0;
    bool continuePending_ = false;
    bool wrote_ = false;
    std::size_t answerBytes_ = 0;
    bool methodRead_ = false;
    // The method the request line holds, when the library was handed STAND_IN_METHOD for it, and what of that
    // is still to be handed over.
    std::string sentMethod_;
    std::string methodShown_;
};

// The state of the connection this thread serves, for noteAnswer and headFault.
thread_local BoundedStream* currentStream = nullptr;
thread_local bool closeAfterAnswer = false;
thread_local bool answered = false;
thread_local std::optional<std::string> currentHeadFault;

}  // namespace

void BoundedServer::noteAnswer(const httplib::Request& req, httplib::Response& res) {
    bool close = false;
    const auto [first, last] = res.headers.equal_range("Connection");
    for (auto it = first; it != last; ++it) {
        close = close || ::strcasecmp(it->second.c_str(), "close") == 0;
    }
    close = close || asksToClose(req) || (currentStream != nullptr && currentStream->bodyLeft(req));
    if (close) {
        res.headers.erase("Connection");
        res.headers.emplace("Connection", "close");
        res.headers.erase("Keep-Alive");
    }
    closeAfterAnswer = closeAfterAnswer || close;
    answered = true;
}

std::optional<std::string> BoundedServer::headFault() {
    return currentHeadFault;
}

void BoundedServer::readWaitsFromEnvironment() {
    if (const auto wait = base::util::millisecondsFromEnvironment(KEEP_ALIVE_WAIT_ENV)) {
        keepAliveWaitMs = wait->count();
    }
    if (const auto deadline = base::util::millisecondsFromEnvironment(HEAD_DEADLINE_ENV)) {
        headDeadlineMs = deadline->count();
    }
}

BoundedServer::BoundedServer() : keepAliveWait_(keepAliveWaitMs.load()), headDeadline_(headDeadlineMs.load()) {
    new_task_queue = [] { return new httplib::ThreadPool(WORKER_COUNT); };
    // What the Keep-Alive header of an answer says, in whole seconds.
    set_keep_alive_timeout(std::chrono::ceil<std::chrono::seconds>(keepAliveWait_).count());
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    bool ret = false;
    bool linger = false;
    milliseconds lingerFor = LINGER;
    closeAfterAnswer = false;
    {
        BoundedStream stream(sock, toMillis(read_timeout_sec_, read_timeout_usec_),
                             toMillis(write_timeout_sec_, write_timeout_usec_), headDeadline_);
        currentStream = &stream;
        std::size_t left = keep_alive_max_count_;
        while (svr_sock_ != INVALID_SOCKET && left > 0 && stream.waitForRequest(keepAliveWait_, svr_sock_)) {
            stream.beginHead();
            closeAfterAnswer = false;
            answered = false;
            currentHeadFault.reset();
            // The library's own verdict takes an HTTP/1.0 "Connection: keep-alive" in lower case for a
            // close; noteAnswer decides instead, and says so in the answer.
            bool connectionClosed = false;
            ret = process_request(stream, left == 1, connectionClosed,
                                  [&stream](httplib::Request& req) { stream.takeRequest(req, currentHeadFault); });
            // The request, its answer and what making it took are freed by now.
            if (stream.answerBytes() >= base::common::http::RELEASE_ANSWER_FROM) {
                base::common::http::giveFreedMemoryBack();
                DEBUG_LOG_DEBUG("Gave the memory of an answer of " + std::to_string(stream.answerBytes()) +
                                " bytes back to the system");
            }
            if (!ret || !answered || closeAfterAnswer || stream.headFailed()) {
                break;
            }
            --left;
        }
        if (stream.headTooLarge() && !stream.wrote()) {
            DEBUG_LOG_WARN(base::common::http::headTooLargeMessage(HEAD_MAX_BYTES));
            stream.writeAll(headTooLargeAnswer());
        }
        currentStream = nullptr;
        // A head that came too slowly gets no answer and no more time; a body past its deadline has had
        // its time. The rest of a head too large is read and dropped as a refused body is.
        linger = (closeAfterAnswer || stream.headTooLarge()) && !stream.headTimedOut();
        lingerFor = stream.bodyTimedOut() ? milliseconds(0) : LINGER;
    }
    if (linger) {
        // The answer may have refused a request whose body is still coming: closing with unread bytes
        // would reset the connection under the client before it reads the answer.
        ::shutdown(sock, SHUT_WR);
        const auto deadline = Clock::now() + lingerFor;
        std::array<char, READ_BUFFER_SIZE> scratch{};
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                // What has come already is dropped still, so that the close finds nothing unread.
                ::recv(sock, scratch.data(), scratch.size(), MSG_DONTWAIT);
                break;
            }
            if (!waitFor(sock, POLLIN, left) || ::recv(sock, scratch.data(), scratch.size(), MSG_DONTWAIT) <= 0) {
                break;
            }
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
}

}  // namespace server
