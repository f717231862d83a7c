#pragma once
// Parses for big documents: one read from a stream as it comes, and one that keeps only some parts, for a
// reader that wants a few of them.
#include <istream>
#include <string_view>

#include "base/util/json/json_value.h"

namespace base::util::json {

// JsonValue::parse of what the stream holds, read as it comes: a big document's text is never held whole.
// Throws JsonParseError.
JsonValue parseStream(std::istream& in);

// Parses as JsonValue::parse does, except that the outermost object's member `pruned` keeps, as it is
// read, only the parts that lead to a member named `keep` (such a member whole): an object or array below
// it that leads to none is left out (an array item becomes null, keeping the others' places), as is a
// scalar; the member itself keeps its kind. Throws JsonParseError.
JsonValue parsePruning(std::string_view text, std::string_view pruned, std::string_view keep);
// The same read from a stream as it comes, so that a big document's text is never held whole.
JsonValue parsePruning(std::istream& in, std::string_view pruned, std::string_view keep);

}  // namespace base::util::json
