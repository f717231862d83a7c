/*
 * Gathers the mapping rule classes into one compile-time array and hands it out as a read-only
 * view. Each row is made by ruleRow from a rule class, so the headers included here have to supply
 * those classes before the array is defined. The array sits in an unnamed namespace, which leaves
 * the accessor at the end as the way in from other code. A rule class without a row here is absent
 * from what that accessor returns.
 */
#include "base/task/grammar/strategy/mapping/mapping_rule_table.h"

#include <array>

#include "base/task/grammar/strategy/mapping/mapping_body_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_flow_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_lua_file_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_member_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_model_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_property_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_reference_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_step_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_structure_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_uri_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_validator_rules.h"

namespace base::task::grammar::strategy::mapping {

namespace {

// Element type and length are both deduced from the rows, so a new rule needs only a new row and
// no count to update, but every row must have the same type. Being constexpr, the array also needs
// ruleRow to work in a constant expression. The rule numbers have gaps (016, 046 to 051, 053, 065
// to 067), so a position is not a rule number: 002 is at index 0, 015 at 13 and 017 at 14.
constexpr std::array TABLE{
    ruleRow<RuleIntfMapping002>(), ruleRow<RuleIntfMapping003>(), ruleRow<RuleIntfMapping004>(),
    ruleRow<RuleIntfMapping005>(), ruleRow<RuleIntfMapping006>(), ruleRow<RuleIntfMapping007>(),
    ruleRow<RuleIntfMapping008>(), ruleRow<RuleIntfMapping009>(), ruleRow<RuleIntfMapping010>(),
    ruleRow<RuleIntfMapping011>(), ruleRow<RuleIntfMapping012>(), ruleRow<RuleIntfMapping013>(),
    ruleRow<RuleIntfMapping014>(), ruleRow<RuleIntfMapping015>(), ruleRow<RuleIntfMapping017>(),
    ruleRow<RuleIntfMapping018>(), ruleRow<RuleIntfMapping019>(), ruleRow<RuleIntfMapping020>(),
    ruleRow<RuleIntfMapping021>(), ruleRow<RuleIntfMapping022>(), ruleRow<RuleIntfMapping023>(),
    ruleRow<RuleIntfMapping024>(), ruleRow<RuleIntfMapping025>(), ruleRow<RuleIntfMapping026>(),
    ruleRow<RuleIntfMapping027>(), ruleRow<RuleIntfMapping028>(), ruleRow<RuleIntfMapping029>(),
    ruleRow<RuleIntfMapping030>(), ruleRow<RuleIntfMapping031>(), ruleRow<RuleIntfMapping032>(),
    ruleRow<RuleIntfMapping033>(), ruleRow<RuleIntfMapping034>(), ruleRow<RuleIntfMapping035>(),
    ruleRow<RuleIntfMapping036>(), ruleRow<RuleIntfMapping037>(), ruleRow<RuleIntfMapping038>(),
    ruleRow<RuleIntfMapping039>(), ruleRow<RuleIntfMapping040>(), ruleRow<RuleIntfMapping041>(),
    ruleRow<RuleIntfMapping042>(), ruleRow<RuleIntfMapping043>(), ruleRow<RuleIntfMapping044>(),
    ruleRow<RuleIntfMapping045>(), ruleRow<RuleIntfMapping052>(), ruleRow<RuleIntfMapping054>(),
    ruleRow<RuleIntfMapping055>(), ruleRow<RuleIntfMapping056>(), ruleRow<RuleIntfMapping057>(),
    ruleRow<RuleIntfMapping058>(), ruleRow<RuleIntfMapping059>(), ruleRow<RuleIntfMapping060>(),
    ruleRow<RuleIntfMapping061>(), ruleRow<RuleIntfMapping062>(), ruleRow<RuleIntfMapping063>(),
    ruleRow<RuleIntfMapping064>(), ruleRow<RuleIntfMapping068>(), ruleRow<RuleIntfMapping069>(),
    ruleRow<RuleIntfMapping070>(), ruleRow<RuleIntfMapping071>(), ruleRow<RuleIntfMapping072>(),
    ruleRow<RuleIntfMapping073>(), ruleRow<RuleIntfMapping074>(), ruleRow<RuleIntfMapping075>(),
    ruleRow<RuleIntfMapping076>(), ruleRow<RuleIntfMapping077>(), ruleRow<RuleIntfMapping078>(),
    ruleRow<RuleIntfMapping079>(), ruleRow<RuleIntfMapping080>(), ruleRow<RuleIntfMapping081>(),
};

}  // namespace

// The span points at the array itself, which has static storage, so nothing is copied and the view
// stays valid for the whole run.
std::span<const RuleRegistration> MAPPING_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::grammar::strategy::mapping
