#pragma once
// The API has no login, so a web page the user happens to visit must not be able to drive it:
// requests are refused before routing when their Host is not the loopback name (DNS rebinding) or
// when a browser marks them as coming from a foreign origin.
#include <httplib.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace server {

class RequestGuard {
  public:
    // `allowedOrigins`: further origins accepted besides the loopback ones, compared as origins are
    // (normalOrigin). An entry that is no origin, "null" among them, is dropped.
    explicit RequestGuard(const std::set<std::string>& allowedOrigins = {});

    // The origins of the comma-separated KESTREL_ALLOWED_ORIGINS (blank entries dropped); an entry
    // that is no origin is named on the debug log and ignored.
    static RequestGuard fromEnvironment();

    // Why the request is refused, as the 403 answer says it, or nothing when it passes. Refused: a
    // Host other than the loopback names, an Origin not allowed, a Referer whose origin is not allowed
    // (whatever Sec-Fetch-Site says), a cross-site request with neither, and more than one Origin,
    // Referer or Sec-Fetch-Site header.
    std::optional<std::string> refusal(const httplib::Request& req) const;
    bool allowed(const httplib::Request& req) const { return !refusal(req); }
    // For an answer to an allowed request with an Origin: lets that origin's page read it
    // (Access-Control-Allow-Origin and Vary: Origin). No credentials header: there are no cookies.
    void allowReading(const httplib::Request& req, httplib::Response& res) const;

    // "127.0.0.1", "localhost" or "[::1]" (any case), each optionally followed by ":<digits>".
    static bool isLoopbackHost(std::string_view host);
    // An http or https origin whose host is a loopback name, any port.
    static bool isLoopbackOrigin(std::string_view origin);
    // The origin part (scheme://authority) of an absolute URL, "" when it has none.
    static std::string originOf(std::string_view url);
    // `text` as a browser serialises an origin: scheme and host in lower case, the scheme's default
    // port dropped, no trailing slash; "null" stays "null". Nothing when `text` is no origin (no
    // scheme or host, a path, a query, user information, a bad port).
    static std::optional<std::string> normalOrigin(std::string_view text);
    // `text` as shownValue shows what a request sent, with control bytes written as \xNN, for messages and
    // logs.
    static std::string printable(std::string_view text);
    // Every value of the header `name`, each printable and in single quotes, joined by ", ".
    static std::string quotedValues(const httplib::Request& req, const std::string& name);

    bool isAllowedOrigin(std::string_view origin) const;

    // The entries of a comma-separated origin list that are no origin ("null" too), as written.
    static std::vector<std::string> invalidEntries(std::string_view list);

  private:
    std::set<std::string> allowedOrigins_;
};

}  // namespace server
