#include "server/request_guard.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "base/util/string_util.h"

namespace server {

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// `name` alone or `name:<digits>`, the name compared without regard to case.
bool isNameWithPort(std::string_view text, std::string_view name) {
    const std::string low = lower(text);
    if (low == name) {
        return true;
    }
    if (low.size() <= name.size() + 1 || low.compare(0, name.size(), name) != 0 || low[name.size()] != ':') {
        return false;
    }
    return allDigits(std::string_view(low).substr(name.size() + 1));
}

}  // namespace

RequestGuard::RequestGuard(std::set<std::string> allowedOrigins) : allowedOrigins_(std::move(allowedOrigins)) {}

RequestGuard RequestGuard::fromEnvironment() {
    std::set<std::string> origins;
    const char* env = std::getenv("KESTREL_ALLOWED_ORIGINS");
    if (env != nullptr) {
        std::string_view rest(env);
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            std::string item(base::util::trimView(rest.substr(0, comma)));
            if (!item.empty()) {
                origins.insert(std::move(item));
            }
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    return RequestGuard(std::move(origins));
}

bool RequestGuard::isLoopbackHost(std::string_view host) {
    return isNameWithPort(host, "127.0.0.1") || isNameWithPort(host, "localhost");
}

bool RequestGuard::isLoopbackOrigin(std::string_view origin) {
    constexpr std::string_view SCHEME = "http://";
    if (origin.size() <= SCHEME.size() || lower(origin.substr(0, SCHEME.size())) != SCHEME) {
        return false;
    }
    return isLoopbackHost(origin.substr(SCHEME.size()));
}

std::string RequestGuard::originOf(std::string_view url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) {
        return "";
    }
    const std::size_t end = url.find_first_of("/?#", sep + 3);
    const std::string_view origin = url.substr(0, end);
    if (origin.size() == sep + 3) {
        return "";
    }
    return std::string(origin);
}

bool RequestGuard::isAllowedOrigin(std::string_view origin) const {
    return isLoopbackOrigin(origin) || allowedOrigins_.count(std::string(origin)) > 0;
}

bool RequestGuard::allowed(const httplib::Request& req) const {
    if (req.has_header("Host") && !isLoopbackHost(req.get_header_value("Host"))) {
        return false;
    }
    if (req.has_header("Origin") && !isAllowedOrigin(req.get_header_value("Origin"))) {
        return false;
    }
    // Image loads and navigations carry no Origin, and browsers without fetch metadata say nothing
    // else: where the page came from is all there is to go by.
    const std::string referer = req.get_header_value("Referer");
    if (!referer.empty()) {
        const std::string refererOrigin = originOf(referer);
        return !refererOrigin.empty() && isAllowedOrigin(refererOrigin);
    }
    // A cross-site request that hides where it comes from.
    return req.has_header("Origin") || lower(req.get_header_value("Sec-Fetch-Site")) != "cross-site";
}

void RequestGuard::allowReading(const httplib::Request& req, httplib::Response& res) const {
    if (!req.has_header("Origin") || !allowed(req)) {
        return;
    }
    res.headers.emplace("Access-Control-Allow-Origin", req.get_header_value("Origin"));
    res.headers.emplace("Vary", "Origin");
}

}  // namespace server
