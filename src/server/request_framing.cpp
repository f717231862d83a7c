#include "server/request_framing.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "base/util/string_util.h"
#include "server/request_guard.h"

namespace server {

namespace {

// tchar of RFC 9110.
bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

std::string inQuotes(std::string_view text) {
    std::string out(1, '\'');
    out.append(RequestGuard::printable(text));
    out.push_back('\'');
    return out;
}

// The decimal value text of every Content-Length line and list element, leading zeros dropped.
std::optional<std::string> contentLengthFault(const httplib::Request& req) {
    std::vector<std::string> values;
    const auto [first, last] = req.headers.equal_range("Content-Length");
    for (auto it = first; it != last; ++it) {
        std::string_view rest = it->second;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view item = base::util::trimView(rest.substr(0, comma), " \t");
            if (!base::util::isDigits(item)) {
                return "Bad Request: the Content-Length " + inQuotes(it->second) + " is not a decimal number of bytes";
            }
            const std::size_t nonZero = std::min(item.find_first_not_of('0'), item.size() - 1);
            values.emplace_back(item.substr(nonZero));
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    if (std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) != values.end()) {
        return "Bad Request: the Content-Length values differ (" + RequestGuard::quotedValues(req, "Content-Length") +
               ")";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> RequestFraming::fault(const httplib::Request& req) {
    for (const auto& [name, value] : req.headers) {
        if (!isToken(name)) {
            return "Bad Request: the header name " + inQuotes(name) +
                   " is not a token (no blank may stand before its colon)";
        }
    }
    if (req.get_header_value_count("Host") > 1) {
        return "Bad Request: more than one Host header (" + RequestGuard::quotedValues(req, "Host") + ")";
    }
    if (auto length = contentLengthFault(req)) {
        return length;
    }
    if (req.has_header("Transfer-Encoding") && req.has_header("Content-Length")) {
        return std::string("Bad Request: a request may not carry both Transfer-Encoding and Content-Length");
    }
    return std::nullopt;
}

}  // namespace server
