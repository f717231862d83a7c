#pragma once
// The table of consistency rules: per rule id its position, rule class and source table (the parse table
// the rule's rows come from, named by its data-access class). Positions and source tables are fixed
// (constant/rule_positions.h); a position takes part once a rule family binds its class
// (check_rule_registration.h).
#include <memory>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/constant/rule_positions.h"
#include "base/task/consistency/strategy/check_base.h"

namespace base::task::consistency::strategy {

class CheckStrategy {
  public:
    // Number of positions of the table.
    static constexpr int SIZE = constant::POSITION_COUNT;

    // The fallback value: text "default", a plain DefaultCheck, a BaseDao without a table.
    CheckStrategy() = default;
    // The value at table position `number` (0..SIZE-1); any other number gives the fallback value.
    explicit CheckStrategy(int number);

    // Position in the table, -1 for the fallback value.
    int number() const { return number_; }
    bool isFallback() const { return number_ < 0; }

    // The rule id ("rule_dds_01", ...), "default" for the fallback value.
    const std::string& toString() const;
    // A new rule object of the value's class for the user. A position whose class is not bound gives a
    // plain DefaultCheck (such a value is never in STRATEGY_LIST).
    std::unique_ptr<CheckBase> getFunc(base::common::users::User& user) const;
    // A new data-access object of the source table; a BaseDao without a table for the fallback value.
    std::shared_ptr<base::dao::BaseDao> getDao(base::common::users::User& user) const;
    // getDao(user)->toString(): the data-access class name ("TreePathParseDao", "BaseDao").
    std::string getDaoName(base::common::users::User& user) const;
    // The source-table columns that tell two findings of one file apart, in the order the default
    // unique code takes them (empty for tables with one row per file and for the fallback value).
    const std::vector<std::string>& uniqueKeyColumns() const;

    bool operator==(const CheckStrategy& other) const { return toString() == other.toString(); }
    bool operator==(const std::string& text) const { return toString() == text; }

  private:
    int number_ = -1;
};

// The values whose rule class is bound, in table order.
std::vector<CheckStrategy> STRATEGY_LIST();

}  // namespace base::task::consistency::strategy
