#pragma once
// The HTTP service: the port choice, the server on the loopback address and the registration of
// every route group.
#include <cstdint>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace server {

class HttpServer {
  public:
    static constexpr std::uint16_t DEFAULT_PORT = 8000;
    static constexpr std::size_t PAYLOAD_MAX_LENGTH = 104857600;
    static inline const std::string HOST = "127.0.0.1";

    explicit HttpServer(const std::vector<std::string>& args);

    // A first argument that is a decimal 0..65535 is the port; else 8000 for root; else the fourth
    // field of the first ports.conf line whose second field is the user id; else 8000. A missing or
    // unreadable ports.conf and a file without a usable line are logged.
    static std::uint16_t parseServerPort(const std::vector<std::string>& args, std::uint32_t userId, bool isRoot,
                                         const std::string& portsConfPath);
    // The same for this process (its user id and the start directory's ports.conf).
    static std::uint16_t parseServerPort(const std::vector<std::string>& args);

    std::uint16_t port() const { return port_; }

    // Registers every route group, in their order, then the fallback of unknown paths. The file
    // services it registers live as long as the process.
    static void registerRoutes(httplib::Server& server);

    // Builds the server, binds it, prints the banner and serves. Returns only when the port cannot be
    // bound (1) or serving ends.
    int run();

  private:
    std::uint16_t port_;
};

}  // namespace server
