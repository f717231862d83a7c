#pragma once
// The names the tree rule bodies read, and the text of a check that went through.
#include "base/task/consistency/util/consistency_util.h"
#include "base/util/fast_json_array.h"
#include "base/util/fast_json_object.h"
#include "base/util/json_value.h"
#include "base/util/message_builder.h"

namespace base::task::consistency::strategy::tree {

using base::util::FastJsonArray;
using base::util::FastJsonObject;
using base::util::JsonValue;
using base::util::MessageArgMap;
using util::ConsistencyUtil;

inline constexpr char SUCCESS[] = "success";

}  // namespace base::task::consistency::strategy::tree
