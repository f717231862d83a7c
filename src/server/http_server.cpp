#include "server/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include <httplib.h>

#include "base/common/http/request_handler.h"
#include "base/common/repos/sr_file_repo_scanner.h"
#include "base/constant/kestrel_constant.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/regex.h"
#include "base/util/string_util.h"
#include "server/bounded_server.h"
#include "server/controller/consistency_controller.h"
#include "server/controller/manifest_controller.h"
#include "server/controller/mapping_controller.h"
#include "server/controller/mds_factory_controller.h"
#include "server/controller/repo_remotes_controller.h"
#include "server/controller/workspace_controller.h"
#include "server/request_framing.h"
#include "server/request_guard.h"
#include "server/service/impl/conan_package_service.h"
#include "server/service/impl/csr_service_impl.h"
#include "server/service/impl/dds_service_impl.h"
#include "server/service/impl/mdb_service_impl.h"
#include "server/service/impl/mds_service_impl.h"

namespace server {

namespace {

std::optional<std::uint16_t> parsePortText(std::string_view text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// The library listens with a backlog of 5, which resets connections of a UI's burst of parallel
// requests; a second listen on the bound socket raises it.
constexpr int LISTEN_BACKLOG = 256;

}  // namespace

HttpServer::HttpServer(const std::vector<std::string>& args) : port_(parseServerPort(args)) {}

std::uint16_t HttpServer::parseServerPort(const std::vector<std::string>& args, std::uint32_t userId, bool isRoot,
                                          const std::string& portsConfPath) {
    if (!args.empty()) {
        if (const auto port = parsePortText(args[0])) {
            return *port;
        }
        // Dropped, but never in silence: the server would otherwise listen where nobody expects it.
        const std::string message = "Ignoring the port argument '" + base::util::escapeControlCharacters(args[0]) +
                                    "': a port is a decimal number from 0 to 65535";
        std::cerr << message << std::endl;
        DEBUG_LOG_WARN(message);
    }
    if (isRoot) {
        return DEFAULT_PORT;
    }
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::status(portsConfPath, ec))) {
        // The usual case for a single user: nothing is wrong.
        DEBUG_LOG_INFO("No port config file " + portsConfPath + ", using port " + std::to_string(DEFAULT_PORT));
        return DEFAULT_PORT;
    }
    std::ifstream in(portsConfPath, std::ios::binary);
    std::stringstream content;
    if (in) {
        content << in.rdbuf();
    }
    // A file that is there but cannot be read counts as a missing one, and is worth an error line.
    if (!in || in.bad() || (content.fail() && in.peek() != std::ifstream::traits_type::eof())) {
        DEBUG_LOG_ERROR("Failed to find port config file");
        return DEFAULT_PORT;
    }
    // Whole fields: no digit may stand right before the first number.
    const base::util::Regex pattern("(?<![0-9])\\d+\\s+" + std::to_string(userId) + "\\s+\\d+\\s+(\\d+)");
    std::string line;
    while (std::getline(content, line)) {
        if (line.empty()) {
            continue;
        }
        const auto match = pattern.find(line);
        if (!match) {
            continue;
        }
        if (const auto port = parsePortText(match->group(1))) {
            return *port;
        }
    }
    DEBUG_LOG_ERROR("Failed to parse port config file");
    return DEFAULT_PORT;
}

std::uint16_t HttpServer::parseServerPort(const std::vector<std::string>& args) {
    return parseServerPort(args, base::constant::PROCESS_USER_ID(), base::constant::IS_ROOT_USER(),
                           base::constant::PORT_CONFIG_PATH());
}

void HttpServer::registerRoutes(httplib::Server& server) {
    // Registration order of the route groups.
    controller::WorkspaceController::registerRoute(server);
    controller::MdsFactoryController::registerRoute(server);
    controller::ConsistencyController::registerRoute(server);
    controller::RepoRemotesController::registerRoute(server);
    controller::ManifestController::registerRoute(server);
    // File services live as long as the process.
    static service::impl::MdbServiceImpl mdbService;
    mdbService.registerRoute(server);
    static service::impl::DdsServiceImpl ddsService;
    ddsService.registerRoute(server);
    static service::impl::CsrServiceImpl csrService;
    csrService.registerRoute(server);
    static service::impl::MdsServiceImpl mdsService;
    mdsService.registerRoute(server);
    static controller::MappingController mappingController;
    mappingController.registerRoute(server);
    base::common::http::registerFallback(server);
}

namespace {

// Address reuse without the library's SO_REUSEPORT (which would let a second server share the port),
// and no delayed small writes. The listening socket is kept in `listenSocket`.
void setSocketOptions(httplib::Server& server, socket_t& listenSocket) {
    server.set_socket_options([&listenSocket](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void*>(&yes), sizeof(yes));
        // Accepted connections inherit it: the chunked envelope's small writes must not wait for the
        // client's delayed acknowledgement (40 ms per answer on a keep-alive connection).
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<void*>(&yes), sizeof(yes));
        listenSocket = sock;
    });
}

// Heads whose lines or framing are ambiguous are answered 400 and requests the guard refuses 403,
// both before routing and unread; the others have their bodies guarded. Both read the header values as
// they were sent (BoundedServer).
void installRequestGuard(httplib::Server& server) {
    const RequestGuard guard = RequestGuard::fromEnvironment();
    base::common::http::prepareServer(server, [guard](const httplib::Request& req, httplib::Response& res) {
        guard.allowReading(req, res);
        BoundedServer::noteAnswer(req, res);
    });
    server.set_pre_routing_handler([guard](const httplib::Request& req, httplib::Response& res) {
        base::common::http::HttpContext context{req, res};
        std::optional<std::string> fault = BoundedServer::headFault();
        if (!fault) {
            fault = RequestFraming::fault(req);
        }
        if (fault) {
            DEBUG_LOG_WARN(*fault);
            base::common::http::RspController::Fail(context, *fault, 400);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (const auto refusal = guard.refusal(req)) {
            DEBUG_LOG_WARN(*refusal);
            base::common::http::RspController::Fail(context, *refusal, 403);
            return httplib::Server::HandlerResponse::Handled;
        }
        // Refused from the head, the body unread.
        if (!base::common::http::routedMethod(req.method)) {
            DEBUG_LOG_WARN("method no route serves: " + base::util::shownValue(req.method));
            base::common::http::RspController::Fail(context, base::constant::REQUEST_METHOD_ERROR, 405);
            return httplib::Server::HandlerResponse::Handled;
        }
        // Answers only travel over loopback, where compressing them costs time and saves nothing.
        // The library compresses whenever the client accepts it, so the request stops asking; the
        // server owns the request object, which is const here only by the handler's signature.
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

// The port bound on the loopback address (any free one for 0); -1 when it cannot be bound.
int bindPort(httplib::Server& server, std::uint16_t port) {
    if (port == 0) {
        return server.bind_to_any_port(HttpServer::HOST);
    }
    return server.bind_to_port(HttpServer::HOST, port) ? port : -1;
}

// Why the loopback port cannot be bound, asked of the system again with a socket of our own (the
// library keeps its error to itself).
std::string bindFailure(std::uint16_t port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) {
        return std::strerror(errno);
    }
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void*>(&yes), sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, HttpServer::HOST.c_str(), &address.sin_addr);
    std::string reason = "the address cannot be bound";
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        reason = std::strerror(errno);
    } else if (::listen(sock, 1) != 0) {
        reason = std::strerror(errno);
    }
    ::close(sock);
    return reason;
}

// One "Listening on" line on standard output: the debug log's own, which the logger echoes there, or a
// plain one when the log's level drops it.
void announce(int bound) {
    const std::string listening = "Listening on " + HttpServer::HOST + ":" + std::to_string(bound);
    std::cout << "BMC Kestrel started." << std::endl;
    base::util::logging::BMCKestrelLogger& log = base::util::logging::debugLogger();
    if (log.level() < base::util::logging::LogLevel::INFO) {
        std::cout << listening << std::endl;
    } else {
        KLOG_INFO(log, listening);
    }
}

}  // namespace

int HttpServer::run() {
    BoundedServer server;
    server.set_payload_max_length(PAYLOAD_MAX_LENGTH);
    socket_t listenSocket = INVALID_SOCKET;
    setSocketOptions(server, listenSocket);
    installRequestGuard(server);
    registerRoutes(server);

    const int bound = bindPort(server, port_);
    if (bound < 0) {
        const std::string message =
            "Failed to listen on " + HOST + ":" + std::to_string(port_) + ": " + bindFailure(port_);
        DEBUG_LOG_ERROR(message);
        std::cerr << message << std::endl;
        return 1;
    }
    if (listenSocket != INVALID_SOCKET) {
        ::listen(listenSocket, LISTEN_BACKLOG);
    }
    announce(bound);

    service::impl::ConanPackageService::scanConanPackages();
    base::common::repos::SrFileRepoScanner::start();
    server.listen_after_bind();
    service::impl::ConanPackageService::stopScan();
    return 0;
}

}  // namespace server
