#pragma once
// The names the tree, mds and factory rule bodies read, and the text of a check that went through.
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy {

using base::util::domain::MessageArgMap;
using base::util::domain::MessageBuilder;
using base::util::domain::OrderedNameSet;
using base::util::domain::SqlContext;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;
using rule_helpers::ConsistencyUtil;
using shared::fillLenient;
using shared::joinTexts;
using shared::rowValue;
using shared::sqlValue;

inline constexpr char SUCCESS[] = "success";

}  // namespace base::task::consistency::strategy
