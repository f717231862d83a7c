/*
 * Decides whether a request may be served by where it says it comes from, and adds the headers
 * that let an allowed page read the answer. Origins are parsed into one normal spelling, both when
 * the configured list is stored and when a request is judged, so the lookup is a plain set search.
 * Loopback origins pass without being listed. The Host, Origin, Referer and fetch metadata are
 * judged in that order, after repeated headers are refused, and the first objection becomes the
 * answer's text.
 */
#include "server/request_guard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"

namespace server {

namespace {

constexpr std::array<std::string_view, 3> LOOPBACK_NAMES{"127.0.0.1", "localhost", "[::1]"};

// `name` alone or `name:<digits>`, the name compared without regard to case.
bool isNameWithPort(std::string_view text, std::string_view name) {
    const std::string low = base::util::toLower(text);
    if (low == name) {
        return true;
    }
    // The length test comes first so that low[name.size()] exists and a digit can follow the
    // colon. "localhost:8080" goes on to the digit check; "localhost:" is too short, and
    // "localhost.example" fails because a dot stands where the colon must be.
    if (low.size() <= name.size() + 1 || low.compare(0, name.size(), name) != 0 || low[name.size()] != ':') {
        return false;
    }
    return base::util::isDigits(std::string_view(low).substr(name.size() + 1));
}

// An exact comparison: the host must already be in lower case, without a port and with the
// brackets of an IPv6 address, which is how parseOrigin delivers it.
bool isLoopbackName(std::string_view host) {
    return std::find(LOOPBACK_NAMES.begin(), LOOPBACK_NAMES.end(), host) != LOOPBACK_NAMES.end();
}

// A list entry as an origin a UI can be served from. "null" is the opaque origin that sandboxed frames and
// data: pages of any site send: listing it would let every such page in.
std::optional<std::string> listableOrigin(std::string_view entry) {
    // normalOrigin hands "null" back unchanged, so it has to be stopped before that call.
    if (entry == "null") {
        return std::nullopt;
    }
    return RequestGuard::normalOrigin(entry);
}

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;  // "" for the scheme's default

    // Two origins count as the same when these texts are equal, so every part must have been
    // normalised before.
    std::string text() const { return scheme + "://" + host + (port.empty() ? "" : ":" + port); }
};

bool isSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

bool isHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isIpv6Char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

std::optional<Origin> parseOrigin(std::string_view text) {
    const std::size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0 || std::isalpha(static_cast<unsigned char>(text[0])) == 0 ||
        !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(sep), isSchemeChar)) {
        return std::nullopt;
    }
    Origin origin{base::util::toLower(text.substr(0, sep)), "", ""};
    std::string_view authority = text.substr(sep + 3);
    if (!authority.empty() && authority.back() == '/') {
        authority.remove_suffix(1);
    }
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        // The shortest address is "::", which puts the closing bracket at index 3, hence the lower
        // bound. The brackets stay in the host, so that text() can append a port without
        // ambiguity.
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close < 3 ||
            !std::all_of(authority.begin() + 1, authority.begin() + static_cast<std::ptrdiff_t>(close), isIpv6Char)) {
            return std::nullopt;
        }
        origin.host = base::util::toLower(authority.substr(0, close + 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar)) {
            return std::nullopt;
        }
        origin.host = base::util::toLower(host);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
        }
    }
    if (!port.empty()) {
        unsigned value = 0;
        // At most five digits reach the conversion, so the value cannot exceed 99999 before it is
        // held against 65535.
        if (!base::util::isDigits(port) || port.size() > 5 ||
            std::from_chars(port.data(), port.data() + port.size(), value).ec != std::errc() || value > 65535) {
            return std::nullopt;
        }
        const bool isDefault = (origin.scheme == "http" && value == 80) || (origin.scheme == "https" && value == 443);
        origin.port = isDefault ? "" : std::to_string(value);
    }
    return origin;
}

// Blank items vanish, so "a, ,b," gives "a" and "b", and a trailing comma does no harm.
std::vector<std::string> splitList(std::string_view list) {
    std::vector<std::string> items;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string item(base::util::trimView(list.substr(0, comma)));
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return items;
}

// A second Origin, Referer or Sec-Fetch-Site header: the refusal naming its values.
std::optional<std::string> repeatedHeader(const httplib::Request& req) {
    for (const std::string name : {"Origin", "Referer", "Sec-Fetch-Site"}) {
        // The checks in refusal read a single value per name, so a second one would go unjudged.
        if (req.get_header_value_count(name) > 1) {
            return "Forbidden: more than one " + name + " header (" + RequestGuard::quotedValues(req, name) + ")";
        }
    }
    return std::nullopt;
}

}  // namespace

std::string RequestGuard::quotedValues(const httplib::Request& req, const std::string& name) {
    std::string out;
    const auto [first, last] = req.headers.equal_range(name);
    for (auto it = first; it != last; ++it) {
        out += (out.empty() ? "'" : ", '") + printable(it->second) + "'";
    }
    return out;
}

RequestGuard::RequestGuard(const std::set<std::string>& allowedOrigins) {
    for (const std::string& entry : allowedOrigins) {
        if (auto origin = listableOrigin(entry)) {
            allowedOrigins_.insert(std::move(*origin));
        }
    }
}

std::vector<std::string> RequestGuard::invalidEntries(std::string_view list) {
    std::vector<std::string> invalid;
    for (std::string& item : splitList(list)) {
        if (!listableOrigin(item)) {
            invalid.push_back(std::move(item));
        }
    }
    return invalid;
}

RequestGuard RequestGuard::fromEnvironment() {
    const char* env = std::getenv("KESTREL_ALLOWED_ORIGINS");
    if (env == nullptr) {
        return RequestGuard();
    }
    // Uses the same test as the constructor, so what is logged as ignored is exactly what the
    // constructor drops.
    for (const std::string& entry : invalidEntries(env)) {
        DEBUG_LOG_WARN("KESTREL_ALLOWED_ORIGINS: '" + printable(entry) +
                       "' is no origin (scheme://host or scheme://host:port), ignored");
    }
    const std::vector<std::string> items = splitList(env);
    return RequestGuard(std::set<std::string>(items.begin(), items.end()));
}

bool RequestGuard::isLoopbackHost(std::string_view host) {
    return std::any_of(LOOPBACK_NAMES.begin(), LOOPBACK_NAMES.end(),
                       [host](std::string_view name) { return isNameWithPort(host, name); });
}

bool RequestGuard::isLoopbackOrigin(std::string_view origin) {
    const auto parsed = parseOrigin(origin);
    return parsed && (parsed->scheme == "http" || parsed->scheme == "https") && isLoopbackName(parsed->host);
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

std::optional<std::string> RequestGuard::normalOrigin(std::string_view text) {
    if (text == "null") {
        return std::string(text);
    }
    const auto origin = parseOrigin(text);
    if (!origin) {
        return std::nullopt;
    }
    return origin->text();
}

std::string RequestGuard::printable(std::string_view text) {
    return base::util::shownValue(text, base::util::ControlEscape::HEX);
}

bool RequestGuard::isAllowedOrigin(std::string_view origin) const {
    if (isLoopbackOrigin(origin)) {
        return true;
    }
    // An opaque "null" origin gets this far but is never found, because the constructor does not
    // store it.
    const auto normal = normalOrigin(origin);
    return normal && allowedOrigins_.count(*normal) > 0;
}

std::optional<std::string> RequestGuard::refusal(const httplib::Request& req) const {
    if (auto repeated = repeatedHeader(req)) {
        return repeated;
    }
    // A foreign name that resolves to this machine still shows in the Host header, so the name is
    // judged and not the address connected to. A request without the header passes this step.
    if (req.has_header("Host") && !isLoopbackHost(req.get_header_value("Host"))) {
        return "Forbidden: the Host '" + printable(req.get_header_value("Host")) + "' is not a loopback name";
    }
    // Tests for presence, not for content: an Origin that is sent but empty fails to parse and is
    // refused.
    if (req.has_header("Origin") && !isAllowedOrigin(req.get_header_value("Origin"))) {
        return "Forbidden: the Origin '" + printable(req.get_header_value("Origin")) + "' is not allowed";
    }
    // Image loads and navigations carry no Origin, and browsers without fetch metadata say nothing
    // else: where the page came from is all there is to go by.
    const std::string referer = req.get_header_value("Referer");
    // An accepted Origin does not end the checks; a Referer sent beside it must be allowed too. An
    // empty Referer counts as none.
    if (!referer.empty()) {
        const std::string refererOrigin = originOf(referer);
        if (refererOrigin.empty() || !isAllowedOrigin(refererOrigin)) {
            return "Forbidden: the Referer '" + printable(referer) + "' is not from an allowed origin";
        }
        // An allowed page may well be on another site than the server, so its requests can be
        // marked cross-site; returning here keeps the check below from refusing them.
        return std::nullopt;
    }
    // A cross-site request that hides where it comes from.
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    // An Origin that is present was already accepted above, so the mark counts only for requests
    // that name no source.
    if (!req.has_header("Origin") && base::util::toLower(site) == "cross-site") {
        return "Forbidden: the fetch metadata Sec-Fetch-Site '" + printable(site) +
               "' marks a cross-site request that names no Origin or Referer";
    }
    return std::nullopt;
}

// Without these headers a browser withholds a cross-origin answer from the page's scripts.
// Requests without an Origin need none, and refused ones get none. The headers are added, not
// replaced, so a second call on the same response would repeat them.
void RequestGuard::allowReading(const httplib::Request& req, httplib::Response& res) const {
    if (!req.has_header("Origin") || !allowed(req)) {
        return;
    }
    res.headers.emplace("Access-Control-Allow-Origin", req.get_header_value("Origin"));
    // The answer names the caller's own origin, so a cache must not hand it to a page of another
    // one.
    res.headers.emplace("Vary", "Origin");
}

}  // namespace server
