#pragma once
// Framing checks of a request head that the HTTP library lets pass (RFC 9112): a head whose length
// or target is ambiguous is refused with 400 before its body is read, so that no two readers (a
// proxy in front, this server) can take it for different requests.
#include <httplib.h>

#include <optional>
#include <string>

namespace server {

class RequestFraming {
  public:
    // Why the head is refused, as the 400 answer says it, or nothing when it is sound: a header name
    // that is no token (a blank before its colon, say), more than one Host header, a Content-Length
    // that is not a decimal number or several that differ, a Transfer-Encoding beside a
    // Content-Length.
    static std::optional<std::string> fault(const httplib::Request& req);
};

}  // namespace server
