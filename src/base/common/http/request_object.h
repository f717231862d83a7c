#pragma once
// Readers of request input: the body as text, as a JSON object or array, query parameters and
// cookies, with fixed 400 texts for missing or invalid input.
#include <httplib.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::common::http {

// From this size on, a JSON body is parsed without being held twice: its text is used up by the parse
// (a string that fills most of it takes its buffer), so the request keeps no body afterwards. Smaller
// bodies make trees of a few ten MB at most.
inline constexpr std::size_t TAKE_BODY_FROM = 1024 * 1024;

// The most memory reading a JSON body of `length` bytes takes: its text and its tree, which a body of many
// small values makes up to about 37 times the text's size ("[{},{},...]"), and never more than the tree
// limit below. What a request takes of the body budget (BodyMemoryBudget): its text piece by piece as it
// comes, the rest once it is whole; a body from TAKE_BODY_FROM on gives back what its tree is weighed not to
// need before the tree is built.
std::size_t jsonBodyMemoryBound(std::size_t length);

// The request body as a JSON object. Every failure is the client's and answered naming it, with 400 (413
// for a tree past its limit):
//  - a text of the body (a string, a member's name) that holds a NUL, wherever it stands: "Invalid '<path>' in
//    request body: '<value>' holds a NUL character" ("the name holds" for a name);
//  - a body that is no JSON object: "Invalid JSON body: " and what is wrong (empty, not UTF-8, the
//    parser's message, or the kind it holds instead);
//  - a body of so many values that its tree would take more than 512 MiB of memory (a body of 1 MiB
//    or more is weighed before anything of it is built): 413 "Payload Too Large: the JSON body holds too
//    many values: once read they would take more than 512 MiB of memory";
//  - a required read of an absent key: "Missing '<key>' in request body";
//  - a required typed read of a value of another kind (or an integer beyond int64):
//    "Invalid '<key>' in request body: " and the reader's message.
// The member objects that getChild gives read the same way, their keys named with the path to them
// ("options.json").
class RequestObject : public util::json::FastJsonObject {
  public:
    explicit RequestObject(const httplib::Request& req);

    const util::json::JsonValue& operator[](std::string_view key) const override;
    // Hides FastJsonObject::getChild: the member object keeps the request's refusals.
    RequestObject getChild(std::string_view key, bool requireExists = true) const;
    // The items of the required array member `key`, each an object read as this one is (its keys
    // named "key[i].name"); an item of another kind is refused naming it ("key[i]").
    std::vector<RequestObject> getObjectItems(std::string_view key) const;
    // The items of the required array member `key`, each a string; another kind is refused naming it.
    std::vector<std::string> getStringItems(std::string_view key) const;

  protected:
    void refuseValue(std::string_view key, const std::exception& failure) const override;

  private:
    RequestObject(util::json::JsonObjectPtr member, std::string path);

    // The keys above this object, each followed by ".": "" for the body itself.
    std::string path_;
};

// Refuses a value of the body at `path` (its keys joined by ".", items as "key[i]") that is not of the
// `wanted` kind, as the readers above do: "Invalid '<path>' in request body: type must be <wanted>, but is
// <kind>". For bodies read through a plain FastJsonObject deep inside a model.
void requireBodyKind(const util::json::JsonValue& value, util::json::JsonKind wanted, const std::string& path);

// Refuses a list of the body at `path` that holds no item where one is needed (the files of a delete, which
// would otherwise answer success for nothing done): "Invalid '<path>' in request body: the list is empty".
void requireItems(std::size_t count, const std::string& path);

// The whole body as text; a body that is not valid UTF-8 is refused with RequestException 400
// "Request body is not valid UTF-8".
std::string getReqBody(const httplib::Request& req);

// The items of the JSON array in `reqStr`. Text that does not parse: RequestException 400 with the
// parser failure's class name, ": " and message, and data "Invalid JsonArray". A document that is
// no array: RequestException 400 "Invalid JSON body: a JSON array is needed, not <kind>", data
// "Invalid JsonArray". A text holding a NUL is refused as RequestObject refuses one (its path "[i]...").
std::vector<util::json::JsonValue> getReqArray(const std::string& reqStr);
// The same for the request body, which is checked as getReqBody does; a body of 1 MiB or more is read
// as RequestObject reads it (used up, and refused with its 413 when its values are too many).
std::vector<util::json::JsonValue> getReqArray(const httplib::Request& req);

// The query-string value of `key` ("" is a value). Absent: RequestException 400
// "Missing '<key>' in request parameter" when required, else "". A value holding a NUL (%00) is refused:
// "Invalid '<key>' in request parameter: '<value>' holds a NUL character".
std::string getPathParam(const httplib::Request& req, const std::string& key, bool required = true);
// As above; a non-empty value outside `valueRange` (exact match) fails with RequestException 400
// "Invalid value for '<key>' parameter".
std::string getPathParam(const httplib::Request& req, const std::string& key,
                         const std::vector<std::string>& valueRange, bool required = true);

// The value of cookie `key` (name compared trimmed, ignoring ASCII case) from the first Cookie
// header; missing: RequestException 401 "Unauthorized Access", data "UnauthorizedAccess".
std::string getCookieValue(const httplib::Request& req, const std::string& key);

}  // namespace base::common::http
