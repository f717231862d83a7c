#pragma once
// The API has no login, so a web page the user happens to visit must not be able to drive it:
// requests are refused before routing when their Host is not the loopback name (DNS rebinding) or
// when a browser marks them as coming from a foreign origin.
#include <httplib.h>

#include <set>
#include <string>
#include <string_view>

namespace server {

class RequestGuard {
  public:
    // `allowedOrigins`: further origins accepted besides the loopback ones, exactly as written
    // ("null" is accepted only when listed).
    explicit RequestGuard(std::set<std::string> allowedOrigins = {});

    // The origins of the comma-separated KESTREL_ALLOWED_ORIGINS (blank entries dropped).
    static RequestGuard fromEnvironment();

    // Refused: a Host other than the loopback names, an Origin not allowed, a Referer whose origin is
    // not allowed (whatever Sec-Fetch-Site says), a cross-site request with neither.
    bool allowed(const httplib::Request& req) const;
    // For an answer to an allowed request with an Origin: lets that origin's page read it
    // (Access-Control-Allow-Origin and Vary: Origin). No credentials header: there are no cookies.
    void allowReading(const httplib::Request& req, httplib::Response& res) const;

    // "127.0.0.1" or "localhost", each optionally followed by ":<digits>".
    static bool isLoopbackHost(std::string_view host);
    // "http://127.0.0.1" or "http://localhost", each optionally followed by ":<digits>".
    static bool isLoopbackOrigin(std::string_view origin);
    // The origin part (scheme://authority) of an absolute URL, "" when it has none.
    static std::string originOf(std::string_view url);

    bool isAllowedOrigin(std::string_view origin) const;

  private:
    std::set<std::string> allowedOrigins_;
};

}  // namespace server
