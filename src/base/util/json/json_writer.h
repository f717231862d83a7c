#pragma once
// JSON text writers.
//
// The indented form is what the system writes to files: one member or item per line, `indent_size`
// spaces per level, ": " after keys, floats with up to 15 decimals, non-ASCII bytes unchanged.
// The compact form (no whitespace) is the form of HTTP bodies.
//
// Both refuse trees nested deeper than JSON_MAX_DEPTH (std::runtime_error), which also stops a tree
// that contains itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/util/json/json_value.h"

namespace base::util::json {

std::string jsonObjectToString(const JsonObject& jsonObj, std::int64_t indent_size = 4);
// The text of the object as it stands at nesting level `depth` (closing brace indented by depth levels).
std::string jsonObjectToString(const JsonObject& jsonObj, std::int64_t depth, std::int64_t indent_size);
std::string jsonArrayToString(const JsonArray& jsonArr, std::int64_t indent_size = 4);
std::string jsonArrayToString(const JsonArray& jsonArr, std::int64_t depth, std::int64_t indent_size);
// Any value in the indented form (scalars give their one-token text).
std::string jsonValueToString(const JsonValue& value, std::int64_t indent_size = 4);

// The quoted, escaped text of a string in the indented form.
std::string jsonStringToString(std::string_view jsonStr);
// The text of a float in the indented form: fixed point, 15 decimals, trailing zeros dropped but one kept.
// NaN and infinities, which JSON cannot express, give "null".
std::string jsonFloatToString(double jsonFloat);

// Compact text, appended to `out`. Invalid UTF-8 in strings is replaced by U+FFFD so that the text
// is always valid JSON.
void appendCompactJson(std::string& out, const JsonValue& value);
std::string toCompactJson(const JsonValue& value);
// The compact text of a value that stands at nesting level `nesting` of a document written part by
// part (the top value is at 0): the depth limit counts the levels around it, as if the whole document
// were written at once.
void appendCompactJson(std::string& out, const JsonValue& value, std::size_t nesting);
// The compact text of a string value.
void appendCompactJsonString(std::string& out, std::string_view text);
// For writers of such parts: throws the writers' error when an object or array opened at `nesting`
// would be nested deeper than JSON_MAX_DEPTH.
void checkJsonNesting(std::size_t nesting);

}  // namespace base::util::json
