#pragma once
// One JSON value under check, with its duplicate-key annotation, as the schema walk hands it to base
// rules, coded rules and validators.
#include <optional>

#include "base/task/grammar/duplicate_key_tracker.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::schema {

class SchemaCheckPayLoad {
  public:
    // annotation: the value's node of the file's duplicate-key annotation, if any.
    explicit SchemaCheckPayLoad(util::json::JsonValue value,
                                const std::optional<util::json::JsonValue>& annotation = std::nullopt);

    util::json::JsonValue value;
    // The value's own kind (a float is number, an integer is integer).
    util::json::JsonDataType dataType;
    DuplicateKeyTracker dupTracker;
    // Set for an object member key that its object writes more than once.
    bool isDuplicateKey = false;
};

}  // namespace base::task::grammar::schema
