/*
 * Follows a duplicate-key annotation in step with the parsed value it describes. The constructor
 * stores the node in at most one of two optionals, and each lookup tests its optional first, so a
 * mismatch becomes an empty answer. To go deeper, a looked-up node is wrapped in a new tracker, as
 * getNestedTracker does key by key.
 */
#include "base/task/grammar/duplicate_key_tracker.h"

#include <algorithm>

namespace base::task::grammar {

using util::json::FastJsonArray;
using util::json::FastJsonObject;
using util::json::JsonDataType;
using util::json::JsonValue;

DuplicateKeyTracker::DuplicateKeyTracker(JsonDataType dataType, const std::optional<JsonValue>& trackerOpt) {
    // Tested before wrapping: an array annotation offered for an object leaves both optionals
    // empty.
    if (!trackerOpt || !dataType.matchType(*trackerOpt)) {
        return;
    }
    if (dataType == JsonDataType::object) {
        trackedObject_.emplace(*trackerOpt);
    } else if (dataType == JsonDataType::array) {
        trackedArray_.emplace(*trackerOpt);
    }
}

std::optional<JsonValue> DuplicateKeyTracker::getObjectProp(const std::string& propKey) const {
    if (!trackedObject_) {
        return std::nullopt;
    }
    return trackedObject_->get(propKey);
}

std::optional<JsonValue> DuplicateKeyTracker::getArrayItem(std::int64_t index) const {
    if (!trackedArray_ || index < 0) {
        return std::nullopt;
    }
    return trackedArray_->get(index);
}

std::vector<std::string> DuplicateKeyTracker::getDuplicateKeys() const {
    if (!trackedObject_) {
        return {};
    }
    // Asked of every object walked, and nearly always absent: look it up in place.
    const JsonValue* keys = trackedObject_->asObject()->find(DUPLICATE_KEYS);
    if (keys == nullptr || !keys->isArray()) {
        return {};
    }
    std::vector<std::string> result;
    for (const JsonValue& item : keys->arrayRef()) {
        // Keeps first occurrences in list order and skips non-strings: ["a", 1, "b", "a"] gives a,
        // b.
        if (item.isString() && std::find(result.begin(), result.end(), item.asString()) == result.end()) {
            result.push_back(item.asString());
        }
    }
    return result;
}

DuplicateKeyTracker DuplicateKeyTracker::getNestedTracker(const std::vector<std::string>& propKeys) const {
    DuplicateKeyTracker current = *this;
    for (const std::string& key : propKeys) {
        std::optional<JsonValue> member = current.getObjectProp(key);
        // For the path a, b with an array under a, the walk ends at a. A start from an array
        // tracker ends at the first key.
        if (!member || !member->isObject()) {
            return DuplicateKeyTracker(JsonDataType::object, std::nullopt);
        }
        current = DuplicateKeyTracker(JsonDataType::object, member);
    }
    return current;
}

}  // namespace base::task::grammar
