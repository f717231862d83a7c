#pragma once
// Read-only view on one node of a file's duplicate-key annotation.
//
// Parsed JSON keeps one member per key, so a key written twice in a file is invisible to the checks
// that walk parsed values. The duplicate-key step (GrammarCheck::findDuplicateObjectKeys) lets a
// script read the raw text and write an annotation tree that mirrors the file: objects map member
// keys to the annotations of their values, arrays hold the annotations of their items, and an object
// annotation may carry "__duplicate_keys", the keys its object writes more than once.
//
// Trackers wrap annotation nodes without copying and never fail: missing members, other kinds and
// indexes out of range give std::nullopt, an empty list or an empty tracker.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar {

class DuplicateKeyTracker {
  public:
    // The annotation member that lists an object's repeated keys.
    static constexpr char DUPLICATE_KEYS[] = "__duplicate_keys";

    // An empty tracker: every lookup finds nothing.
    DuplicateKeyTracker() = default;
    // dataType: the kind of the value the tracker accompanies; trackerOpt: that value's annotation.
    // Only object and array annotations of a matching kind are tracked; anything else gives an empty
    // tracker.
    DuplicateKeyTracker(util::json::JsonDataType dataType, const std::optional<util::json::JsonValue>& trackerOpt);

    // The annotation of member propKey of an object tracker.
    std::optional<util::json::JsonValue> getObjectProp(const std::string& propKey) const;
    // The annotation of item `index` (0-based) of an array tracker.
    std::optional<util::json::JsonValue> getArrayItem(std::int64_t index) const;
    // The keys the described object writes more than once, each once, in no defined order.
    std::vector<std::string> getDuplicateKeys() const;
    // The tracker of the object reached by following propKeys; no keys: a copy of this tracker. A path
    // that leaves the annotation gives an empty object tracker.
    DuplicateKeyTracker getNestedTracker(const std::vector<std::string>& propKeys) const;

    bool isObjectTracker() const { return trackedObject_.has_value(); }
    bool isArrayTracker() const { return trackedArray_.has_value(); }
    bool isEmpty() const { return !trackedObject_ && !trackedArray_; }

  private:
    std::optional<util::json::FastJsonObject> trackedObject_;
    std::optional<util::json::FastJsonArray> trackedArray_;
};

}  // namespace base::task::grammar
