#pragma once
// The HTTP server the API runs on: the library's server with a worker pool sized far beyond the
// connections a UI opens, a short wait for the next request on an idle connection, and a deadline for
// the request line and headers and another for the body, so that idle or slow connections cannot
// hold the workers that other requests need. It also reads request heads as they were sent (the
// library percent-decodes header values, drops lines it cannot parse, keeps only what follows the last
// "=" of a query value and refuses as malformed a method it does not know), answers "Expect:
// 100-continue" only once the body is about to be read, and never takes what is left of an unread
// body for the next request.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace server {

class BoundedServer : public httplib::Server {
  public:
    // Connections served at once; more wait in the library's queue.
    static constexpr std::size_t WORKER_COUNT = 256;
    // How long an idle keep-alive connection (or a new one) may wait for its next request.
    static constexpr std::chrono::seconds KEEP_ALIVE_WAIT{2};
    // From its first byte, the time in which a request line and its headers must have arrived.
    static constexpr std::chrono::seconds HEAD_DEADLINE{5};
    // From the first read of its body (at the end of its head, unless the request waits for the memory of its
    // first piece), the time in which a request's body must have arrived whole, the time it waits for the
    // memory of its later pieces not counted; a body still coming then is answered 408 and its connection
    // closed.
    static constexpr std::chrono::seconds BODY_DEADLINE{10};
    // Bytes a request line and its headers may take together; a longer head is answered 431.
    static constexpr std::size_t HEAD_MAX_BYTES = 64 * 1024;

    // The waits a test run may set for its server child, in milliseconds, through these environment
    // variables: KEEP_ALIVE_WAIT and HEAD_DEADLINE otherwise.
    static constexpr char KEEP_ALIVE_WAIT_ENV[] = "KESTREL_KEEP_ALIVE_WAIT_MS";
    static constexpr char HEAD_DEADLINE_ENV[] = "KESTREL_HEAD_DEADLINE_MS";
    // Reads them; call once at start, before a server is built.
    static void readWaitsFromEnvironment();

    // Takes the waits in force now.
    BoundedServer();

    // Call with each finished answer, on the thread that serves it (the post-routing step). The answer
    // ends its connection, and says "Connection: close", when it says so already, when its request
    // asked for that (an HTTP/1.0 request that did not ask for keep-alive, too), or when the request's
    // body has not been read to its end (a GET's body, a refused upload): what is left of it must never
    // be read as the next request.
    static void noteAnswer(const httplib::Request& req, httplib::Response& res);

    // Why the lines of the head of the request this thread serves are refused
    // (RequestFraming::readHead), or nothing.
    static std::optional<std::string> headFault();

  private:
    // Replaces the library's own connection loop (same order of steps), reading through a stream that
    // applies the waits and limits above.
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds keepAliveWait_;
    std::chrono::milliseconds headDeadline_;
};

}  // namespace server
