#pragma once
// The fixed positions of the consistency rules, No. 0 to 30: per position its rule id and its source table
// (the parse table the rule's rows come from, named by its data-access class). The rule classes are bound
// to the positions above this layer (strategy/check_strategy.h).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/common/user.h"
#include "base/dao/base_dao.h"

namespace base::task::consistency::constant {

// Number of positions.
inline constexpr int POSITION_COUNT = 31;

// The position of a rule id (exact text); -1 when no position has it.
int positionOf(std::string_view ruleId);
// The rule id at a position (0..POSITION_COUNT-1).
const std::string& ruleIdAt(int position);
// A new data-access object of the position's source table.
std::shared_ptr<base::dao::BaseDao> newSourceDao(int position, base::common::User& user);
// The source-table columns that tell two findings of one file apart, in the order the default unique code
// takes them (empty for tables with one row per file).
const std::vector<std::string>& uniqueKeyColumnsAt(int position);

}  // namespace base::task::consistency::constant
