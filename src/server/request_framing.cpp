/*
 * Checks the head of an HTTP request for forms that two readers could understand differently, and
 * words the refusal for the first fault met. One part works on the raw bytes and keeps header
 * values undecoded, one on the headers of a parsed httplib request, and one splits a query string
 * by its own rules. No state is kept between calls, so the order of the checks alone decides which
 * message a head with several faults gets. Text from the client is made printable before it enters
 * a message.
 */
#include "server/request_framing.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "base/util/string_util.h"
#include "server/request_guard.h"

namespace server {

namespace {

// The emptiness test is needed because all_of holds for an empty range, which would let an empty
// name pass.
bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), RequestFraming::isTokenChar);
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
    // httplib keeps headers in a multimap that ignores case, so this range covers repeated lines
    // in whatever case they were sent.
    const auto [first, last] = req.headers.equal_range("Content-Length");
    for (auto it = first; it != last; ++it) {
        std::string_view rest = it->second;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view item = base::util::trimView(rest.substr(0, comma), " \t");
            if (!base::util::isDigits(item)) {
                return "Bad Request: the Content-Length " + inQuotes(it->second) + " is not a decimal number of bytes";
            }
            // For an item of zeros alone find_first_not_of gives npos, and the minimum then keeps
            // the last digit: "007" becomes "7" and "000" becomes "0".
            const std::size_t nonZero = std::min(item.find_first_not_of('0'), item.size() - 1);
            values.emplace_back(item.substr(nonZero));
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    // Finds the first pair of neighbours that differ; when there is none, all values are equal.
    // "5, 05" passes as "5" and "5", while "5, 6" is refused. Comparing texts instead of numbers
    // means that no length, however long, can overflow.
    if (std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) != values.end()) {
        return "Bad Request: the Content-Length values differ (" + RequestGuard::quotedValues(req, "Content-Length") +
               ")";
    }
    return std::nullopt;
}

// The line of a head as a message names it.
std::string lineName(std::size_t index, std::string_view line) {
    return std::string(index == 0 ? "the request line " : "the header line ") + inQuotes(line);
}

}  // namespace

RequestFraming::RawHead RequestFraming::readHead(std::string_view head) {
    RawHead raw;
    const auto refuse = [&raw](std::string message) {
        raw.fault = "Bad Request: " + std::move(message);
        raw.headers.clear();
        return raw;
    };
    // Stays 0 until the request line is accepted, then counts on with each header line; lineName
    // picks its wording by it.
    std::size_t index = 0;
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
        // The library drops such a line, where a proxy in front may take it for a header.
        if (end == std::string_view::npos || line.empty() || line.back() != '\r') {
            return refuse(lineName(index, line) + " ends in a bare LF (a line feed without a carriage return)");
        }
        // The CR of the line end has to go before the search for a bare CR, which would otherwise
        // hit every line. In "a\r\r\n" one CR remains and is refused.
        line.remove_suffix(1);
        if (line.empty()) {
            break;  // the blank line that ends the head
        }
        if (line.find('\r') != std::string_view::npos) {
            return refuse(lineName(index, line) + " holds a bare CR (a carriage return without a line feed)");
        }
        if (line.find('\0') != std::string_view::npos) {
            return refuse(lineName(index, line) + " holds a NUL byte");
        }
        if (index++ == 0) {
            // The library has read the request line; its target may hold no control byte (RFC 9112 section
            // 3.2), which the library passes on to the routes and the log.
            if (std::any_of(line.begin(), line.end(), base::util::isControlByte)) {
                return refuse(lineName(0, line) + " holds a control byte");
            }
            continue;
        }
        // This comes before the colon search, since a continuation such as " b: c" would otherwise
        // be stored as a header of its own.
        if (line.front() == ' ' || line.front() == '\t') {
            return refuse(lineName(index, line) +
                          " continues the line before it (obs-fold), which is not accepted: send each header on one "
                          "line");
        }
        // The first colon splits the line, so "Host: a:80" gives the value "a:80". The name is not
        // trimmed: "Host : a" keeps its blank, which a token check can then see.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return refuse(lineName(index, line) + " has no colon");
        }
        raw.headers.emplace(std::string(line.substr(0, colon)),
                            std::string(base::util::trimView(line.substr(colon + 1), " \t")));
    }
    return raw;
}

// The cast matters because isalnum is undefined for negative values, which a byte above 127 can
// have as a plain char.
bool RequestFraming::isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

httplib::Params RequestFraming::queryParams(std::string_view target) {
    httplib::Params params;
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) {
        return params;
    }
    // Pieces are cut before anything is decoded, so an encoded "%26" or "%3D" stays part of its
    // name or value. "?a=1&&=x&b" yields a with "1" and b with an empty value; a repeated name
    // keeps all its values, since Params is a multimap.
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        const std::size_t eq = piece.find('=');
        if (eq != 0 && !piece.empty()) {
            const std::string_view value = eq == std::string_view::npos ? "" : piece.substr(eq + 1);
            params.emplace(httplib::detail::decode_url(std::string(piece.substr(0, eq)), true),
                           httplib::detail::decode_url(std::string(value), true));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(amp + 1);
    }
    return params;
}

std::optional<std::string> RequestFraming::fault(const httplib::Request& req) {
    for (const auto& [name, value] : req.headers) {
        if (!isToken(name)) {
            return "Bad Request: the header name " + inQuotes(name) +
                   " is not a token (no blank may stand before its colon)";
        }
    }
    // Counted before the value is read below, because get_header_value returns just one of
    // several.
    if (req.get_header_value_count("Host") > 1) {
        return "Bad Request: more than one Host header (" + RequestGuard::quotedValues(req, "Host") + ")";
    }
    // RFC 9112 section 3.2; an HTTP/1.0 client may leave it out.
    if (req.version == "HTTP/1.1" && !req.has_header("Host")) {
        return std::string("Bad Request: an HTTP/1.1 request needs a Host header");
    }
    if (req.has_header("Host") && req.get_header_value("Host").empty()) {
        return std::string("Bad Request: the Host header is empty");
    }
    // Runs before the check for both headers, so a malformed length is reported as such even
    // beside a Transfer-Encoding.
    if (auto length = contentLengthFault(req)) {
        return length;
    }
    if (req.has_header("Transfer-Encoding") && req.has_header("Content-Length")) {
        return std::string("Bad Request: a request may not carry both Transfer-Encoding and Content-Length");
    }
    return std::nullopt;
}

}  // namespace server
