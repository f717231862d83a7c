#pragma once
// Readers of request input: the body as text, as a JSON object or array, query parameters and
// cookies, with fixed 400 texts for missing or invalid input.
#include <httplib.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::common::http {

// The request body as a JSON object whose required reads of an absent key fail with
// RequestException 400 "Missing '<key>' in request body". A body that is not a JSON object fails
// with the JSON reader's failure (answered 500).
class RequestObject : public util::json::FastJsonObject {
  public:
    explicit RequestObject(const httplib::Request& req);

    const util::json::JsonValue& operator[](std::string_view key) const override;
};

// The whole body as text; a body that is not valid UTF-8 throws std::runtime_error.
std::string getReqBody(const httplib::Request& req);

// The items of the JSON array in `reqStr`. Text that does not parse: RequestException 400 with the
// parser failure's class name, ": " and message, and data "Invalid JsonArray". A document that is
// no array: JsonKindError (answered 500).
std::vector<util::json::JsonValue> getReqArray(const std::string& reqStr);
std::vector<util::json::JsonValue> getReqArray(const httplib::Request& req);

// The query-string value of `key` ("" is a value). Absent: RequestException 400
// "Missing '<key>' in request parameter" when required, else "".
std::string getPathParam(const httplib::Request& req, const std::string& key, bool required = true);
// As above; a non-empty value outside `valueRange` (exact match) fails with RequestException 400
// "Invalid value for '<key>' parameter".
std::string getPathParam(const httplib::Request& req, const std::string& key,
                         const std::vector<std::string>& valueRange, bool required = true);

// The value of cookie `key` (name compared trimmed, ignoring ASCII case) from the first Cookie
// header; missing: RequestException 401 "Unauthorized Access", data "UnauthorizedAccess".
std::string getCookieValue(const httplib::Request& req, const std::string& key);

}  // namespace base::common::http
