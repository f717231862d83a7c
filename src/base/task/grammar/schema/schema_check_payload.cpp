/*
 * Members are initialised in declaration order, so dataType reads the value already moved in and
 * dupTracker receives the finished dataType.
 */
#include "base/task/grammar/schema/schema_check_payload.h"

#include <utility>

namespace base::task::grammar::schema {

SchemaCheckPayLoad::SchemaCheckPayLoad(util::json::JsonValue v, const std::optional<util::json::JsonValue>& annotation)
    : value(std::move(v)), dataType(util::json::JsonDataType::fromValue(value)), dupTracker(dataType, annotation) {}

}  // namespace base::task::grammar::schema
