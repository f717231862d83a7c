#pragma once
// A plain TCP connection to a loopback port, for requests an HTTP client library will not send
// (malformed ones, heads sent a byte at a time, connections held idle).
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace test::server {

class RawConnection {
  public:
    explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }

    // Whether the server has read everything sent on this connection so far: nothing is left in this end's
    // send queue nor in the server end's receive queue (its line of /proc/net/tcp).
    bool allReadByPeer() const {
        int unsent = 0;
        if (!connected_ || ::ioctl(fd_, SIOCOUTQ, &unsent) != 0 || unsent != 0) {
            return false;
        }
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t len = sizeof(local);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
        len = sizeof(peer);
        ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &len);
        // The kernel writes an address as the 32-bit number it stores, in hexadecimal, and a port in host order.
        char serverEnd[32];
        char clientEnd[32];
        std::snprintf(serverEnd, sizeof(serverEnd), "%08X:%04X", peer.sin_addr.s_addr, ntohs(peer.sin_port));
        std::snprintf(clientEnd, sizeof(clientEnd), "%08X:%04X", local.sin_addr.s_addr, ntohs(local.sin_port));
        std::ifstream table("/proc/net/tcp");
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot;
            std::string from;
            std::string to;
            std::string state;
            std::string queues;
            fields >> slot >> from >> to >> state >> queues;
            if (from == serverEnd && to == clientEnd) {
                return queues.size() > 9 && std::stoul(queues.substr(9), nullptr, 16) == 0;
            }
        }
        return false;
    }

    // False once the peer has closed the connection (or it never opened).
    bool send(std::string_view bytes) const {
        while (connected_ && !bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return connected_;
    }

    // What arrives until the peer closes or nothing more comes within `quiet`.
    std::string receive(std::chrono::milliseconds quiet = std::chrono::milliseconds(3000)) {
        std::string out;
        char buf[16384];
        pollfd fd{fd_, POLLIN, 0};
        while (::poll(&fd, 1, static_cast<int>(quiet.count())) > 0) {
            const ssize_t n = ::recv(fd_, buf, sizeof(buf), 0);
            if (n <= 0) {
                closedByPeer_ = true;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    // Reads until one whole answer with an envelope body (chunked: up to its last chunk) is in.
    std::string receiveAnswer(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        return receiveWhile(timeout, [](const std::string& out) {
            return out.find("\r\n0\r\n\r\n") == std::string::npos && !complete(out);
        });
    }

    // Reads until `marker` has arrived (the end of a head, say), the peer closes or `timeout` passes.
    std::string receiveUntil(std::string_view marker,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        return receiveWhile(timeout,
                            [marker](const std::string& out) { return out.find(marker) == std::string::npos; });
    }

    // False once the peer has closed the connection; looks without waiting and leaves unread bytes.
    bool stillOpen() {
        if (!connected_ || closedByPeer_) {
            return false;
        }
        char byte = 0;
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            closedByPeer_ = true;
            return false;
        }
        return true;
    }

    // Waits up to `timeout` for the peer's close; true when it came (anything sent meanwhile is read
    // and dropped).
    bool waitClosed(std::chrono::milliseconds timeout) {
        receiveWhile(timeout, [this](const std::string&) { return !closedByPeer_; });
        return closedByPeer_;
    }

  private:
    // Reads while `more` holds for what has arrived, until the peer closes or `timeout` passes.
    template <typename More>
    std::string receiveWhile(std::chrono::milliseconds timeout, More more) {
        std::string out;
        char buf[16384];
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (more(out)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            const ssize_t n = ::recv(fd_, buf, sizeof(buf), 0);
            if (n <= 0) {
                closedByPeer_ = true;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    // A head followed by a Content-Length body that is all there.
    static bool complete(const std::string& out) {
        const auto headEnd = out.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            return false;
        }
        const auto at = out.find("Content-Length: ");
        if (at == std::string::npos || at > headEnd) {
            return false;
        }
        const std::size_t length = std::stoul(out.substr(at + 16));
        return out.size() >= headEnd + 4 + length;
    }

    int fd_;
    bool connected_ = false;
    bool closedByPeer_ = false;
};

}  // namespace test::server
