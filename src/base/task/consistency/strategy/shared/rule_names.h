#pragma once
// The names the tree, mds and factory rule bodies read, and the text of a check that went through.
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/task/consistency/util/consistency_util.h"
#include "base/util/fast_json_array.h"
#include "base/util/fast_json_object.h"
#include "base/util/json_value.h"
#include "base/util/message_builder.h"
#include "base/util/ordered_name_set.h"
#include "base/util/sql_context.h"

namespace base::task::consistency::strategy {

using base::util::FastJsonArray;
using base::util::FastJsonObject;
using base::util::JsonValue;
using base::util::MessageArgMap;
using base::util::MessageBuilder;
using base::util::OrderedNameSet;
using base::util::SqlContext;
using shared::fillLenient;
using shared::joinTexts;
using shared::rowValue;
using shared::sqlValue;
using util::ConsistencyUtil;

inline constexpr char SUCCESS[] = "success";

}  // namespace base::task::consistency::strategy
