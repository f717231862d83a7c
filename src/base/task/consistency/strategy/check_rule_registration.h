#pragma once
// How a consistency rule class gets into the rule table (CheckStrategy). The positions fix every rule
// id's place and source table (constant/rule_positions.h); a rule family binds its classes to their ids
// with a registration table, one row per class, the id taken from the class's RULE_ID, the rows sorted
// by id:
//
//   // strategy/<family>/<family>_rule_table.h
//   std::span<const CheckRuleRegistration> DDS_RULE_TABLE();
//   // strategy/<family>/<family>_rule_table.cpp
//   constexpr std::array TABLE{ruleRow<RuleDds01>(), ruleRow<RuleDds02>(), ...};
//   std::span<const CheckRuleRegistration> DDS_RULE_TABLE() { return TABLE; }
//
// and the family's table is listed once in familyTables() of check_strategy.cpp. An id takes part
// (in STRATEGY_LIST, in the look-ups) only when some table binds it, so no id ever runs a stand-in.
// CONTRIBUTING.md lists every step of adding a rule.
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/check_base.h"

namespace base::task::consistency::strategy {

// A new rule object for the user; touches no database.
using CheckRuleFactory = std::unique_ptr<CheckBase> (*)(base::common::users::User& user);

struct CheckRuleRegistration {
    std::string_view ruleId;
    CheckRuleFactory factory;
};

template <typename Rule>
std::unique_ptr<CheckBase> makeCheckRule(base::common::users::User& user) {
    return std::make_unique<Rule>(user);
}

// The one registration row of a rule class: its id from Rule::RULE_ID, its factory.
template <typename Rule>
constexpr CheckRuleRegistration ruleRow() {
    return CheckRuleRegistration{Rule::RULE_ID, &makeCheckRule<Rule>};
}

// The registration tables of the rule families, in binding order.
std::vector<std::span<const CheckRuleRegistration>> familyTables();

// Binds rule classes to ids of the table outside the families' tables. An id the table does not know
// throws "Unknown consistency rule id: <id>", an id that is bound already or named twice throws
// "Duplicate consistency rule registration: <id>"; either way nothing is bound. The families' tables
// are bound the same way, so an id two rows name stops the first look-up; only a family row whose id
// has no position is left unbound instead (the rule checklist test names that missing step).
void registerCheckRules(std::span<const CheckRuleRegistration> table);
// Binds rule classes in place of those bound to the ids (tests stand their own classes in for a
// rule's); throws as registerCheckRules does, except for an id that is bound already.
void rebindCheckRules(std::span<const CheckRuleRegistration> table);

}  // namespace base::task::consistency::strategy
