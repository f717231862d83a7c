#pragma once
// How a consistency rule class gets into the rule table. The table (CheckStrategy) fixes every rule id's
// position and source table; a rule family binds its classes to their ids with a registration table:
//
//   // in the family's header
//   std::span<const CheckRuleRegistration> ddsCheckRules();
//   // in its .cpp
//   std::span<const CheckRuleRegistration> ddsCheckRules() {
//       static constexpr CheckRuleRegistration table[] = {{"rule_dds_01", &makeCheckRule<RuleDds01>}, ...};
//       return table;
//   }
//
// and the family's function is listed once in familyTables() of check_strategy.cpp. An id takes part
// (in STRATEGY_LIST, in the look-ups) only when some table binds it, so no id ever runs a stand-in.
#include <memory>
#include <span>
#include <string_view>

#include "base/common/user.h"
#include "base/task/consistency/strategy/check_base.h"

namespace base::task::consistency::strategy {

// A new rule object for the user; touches no database.
using CheckRuleFactory = std::unique_ptr<CheckBase> (*)(base::common::User& user);

struct CheckRuleRegistration {
    std::string_view ruleId;
    CheckRuleFactory factory;
};

template <typename Rule>
std::unique_ptr<CheckBase> makeCheckRule(base::common::User& user) {
    return std::make_unique<Rule>(user);
}

// Binds rule classes to ids of the table outside the families' tables (tests bring their own rule
// classes); a later binding of an id replaces the earlier one. An id the table does not know throws
// "Unknown consistency rule id: <id>" and nothing is bound.
void registerCheckRules(std::span<const CheckRuleRegistration> table);

}  // namespace base::task::consistency::strategy
