/*
 * Takes over the value and reads its kind from the stored member, since the parameter is already
 * moved from.
 */
#include "base/task/grammar/schema_check_payload.h"

#include <utility>

namespace base::task::grammar {

SchemaCheckPayLoad::SchemaCheckPayLoad(util::JsonValue v, const std::optional<util::JsonValue>& annotation)
    : value(std::move(v)), dataType(util::JsonDataType::fromValue(value)), dupTracker(dataType, annotation) {}

}  // namespace base::task::grammar
