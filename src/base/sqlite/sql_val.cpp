/*
 * Picks the typed read by kind(), which is the variant's index, so the read always fits the
 * alternative held and throws no std::bad_variant_access.
 */
#include "base/sqlite/sql_val.h"

#include <charconv>

namespace base::sqlite {

std::string SqlVal::toString() const {
    switch (kind()) {
        case Kind::Bool:
            return asBool() ? "true" : "false";
        case Kind::Double: {
            // std::to_chars writes the shortest digits that read back as the same double.
            char buf[64];
            auto res = std::to_chars(buf, buf + sizeof(buf), asDouble());
            return std::string(buf, res.ptr);
        }
        case Kind::Int:
            return std::to_string(asInt());
        case Kind::Int64:
            return std::to_string(asInt64());
        case Kind::Null:
            return "null";
        case Kind::Text:
            return asText();
    }
    return {};
}

}  // namespace base::sqlite
