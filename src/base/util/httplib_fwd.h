#pragma once
// The request and response types of the HTTP library, declared only: headers that merely name them
// stay free of the library's large header; the .cpp files that use them include <httplib.h>.
namespace httplib {
struct Request;
struct Response;
}  // namespace httplib
