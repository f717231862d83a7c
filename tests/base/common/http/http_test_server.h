#pragma once
// An HTTP server on 127.0.0.1 and an ephemeral port, serving in a thread for the life of the object.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/common/http/request_handler.h"
#include "base/common/http/rsp_controller.h"

namespace test {

class HttpTestServer {
  public:
    // Same request-body limit as the real server.
    static constexpr std::size_t PAYLOAD_LIMIT = 104857600;

    explicit HttpTestServer(const std::function<void(httplib::Server&)>& setup) {
        base::common::http::prepareServer(server_);
        server_.set_payload_max_length(PAYLOAD_LIMIT);
        setup(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("cannot bind test server");
        }
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~HttpTestServer() {
        server_.stop();
        thread_.join();
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return port_; }
    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
        c->set_read_timeout(60, 0);
        c->set_write_timeout(60, 0);
        c->set_keep_alive(true);
        return c;
    }

    // Registers `fn` on `path` for one method through an AuthHandler.
    static void route(httplib::Server& server, const std::string& path, base::common::http::RequestMethod method,
                      base::common::http::HandlerFunction fn) {
        base::common::http::registerRoute(server, path,
                                          std::make_shared<base::common::http::AuthHandler>(std::move(fn), method));
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Every value of header `key` in arrival order.
inline std::vector<std::string> headerValues(const httplib::Headers& headers, const std::string& key) {
    std::vector<std::string> values;
    const auto [first, last] = headers.equal_range(key);
    for (auto it = first; it != last; ++it) {
        values.push_back(it->second);
    }
    return values;
}

}  // namespace test
