#pragma once
// Framing checks of a request head that the HTTP library lets pass (RFC 9112): a head whose length
// or target is ambiguous is refused with 400 before its body is read, so that no two readers (a
// proxy in front, this server) can take it for different requests.
#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

namespace server {

class RequestFraming {
  public:
    // A request head as it came over the wire.
    struct RawHead {
        // Why the head's lines are refused, as the 400 answer says it: a line that ends in a bare LF or
        // holds a bare CR or a NUL, a header line without a colon, an obs-fold continuation.
        std::optional<std::string> fault;
        // Its header lines, names and values as sent (the library percent-decodes values), the blanks
        // around a value dropped. Empty when there is a fault.
        httplib::Headers headers;
    };

    // A character of a token (tchar of RFC 9110): of a header name, of a method.
    static bool isTokenChar(char c);

    // Reads `head`: the request line, the header lines and the blank line that ends them.
    static RawHead readHead(std::string_view head);

    // The query parameters of a request target, each value everything after the first "=" of its piece
    // (the library keeps only what follows the last one: "url=/a=/b" would give "/b"), names and values
    // percent-decoded and "+" read as a blank; pieces without a name are dropped.
    static httplib::Params queryParams(std::string_view target);

    // Why the head is refused, as the 400 answer says it, or nothing when it is sound: a header name
    // that is no token (a blank before its colon, say), more than one Host header, an HTTP/1.1
    // request without a Host, an empty Host, a Content-Length that is not a decimal number or several
    // that differ, a Transfer-Encoding beside a Content-Length.
    static std::optional<std::string> fault(const httplib::Request& req);
};

}  // namespace server
