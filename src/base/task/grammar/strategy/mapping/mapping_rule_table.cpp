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

template <typename Rule>
constexpr RuleRegistration entry() {
    return RuleRegistration{Rule::RULE_ID, &makeComplexRule<Rule>};
}

constexpr std::array TABLE{
    entry<RuleIntfMapping002>(), entry<RuleIntfMapping003>(), entry<RuleIntfMapping004>(), entry<RuleIntfMapping005>(),
    entry<RuleIntfMapping006>(), entry<RuleIntfMapping007>(), entry<RuleIntfMapping008>(), entry<RuleIntfMapping009>(),
    entry<RuleIntfMapping010>(), entry<RuleIntfMapping011>(), entry<RuleIntfMapping012>(), entry<RuleIntfMapping013>(),
    entry<RuleIntfMapping014>(), entry<RuleIntfMapping015>(), entry<RuleIntfMapping017>(), entry<RuleIntfMapping018>(),
    entry<RuleIntfMapping021>(), entry<RuleIntfMapping023>(), entry<RuleIntfMapping025>(), entry<RuleIntfMapping026>(),
    entry<RuleIntfMapping027>(), entry<RuleIntfMapping028>(), entry<RuleIntfMapping029>(), entry<RuleIntfMapping030>(),
    entry<RuleIntfMapping038>(), entry<RuleIntfMapping019>(), entry<RuleIntfMapping020>(), entry<RuleIntfMapping040>(),
    entry<RuleIntfMapping041>(), entry<RuleIntfMapping042>(), entry<RuleIntfMapping043>(), entry<RuleIntfMapping032>(),
    entry<RuleIntfMapping033>(), entry<RuleIntfMapping034>(), entry<RuleIntfMapping035>(), entry<RuleIntfMapping036>(),
    entry<RuleIntfMapping037>(), entry<RuleIntfMapping039>(), entry<RuleIntfMapping031>(), entry<RuleIntfMapping022>(),
    entry<RuleIntfMapping024>(), entry<RuleIntfMapping044>(), entry<RuleIntfMapping045>(), entry<RuleIntfMapping062>(),
    entry<RuleIntfMapping064>(), entry<RuleIntfMapping076>(), entry<RuleIntfMapping077>(), entry<RuleIntfMapping079>(),
    entry<RuleIntfMapping080>(), entry<RuleIntfMapping063>(), entry<RuleIntfMapping072>(), entry<RuleIntfMapping068>(),
    entry<RuleIntfMapping069>(), entry<RuleIntfMapping070>(), entry<RuleIntfMapping074>(), entry<RuleIntfMapping081>(),
    entry<RuleIntfMapping052>(), entry<RuleIntfMapping054>(), entry<RuleIntfMapping055>(), entry<RuleIntfMapping056>(),
    entry<RuleIntfMapping057>(), entry<RuleIntfMapping059>(), entry<RuleIntfMapping058>(), entry<RuleIntfMapping060>(),
    entry<RuleIntfMapping061>(), entry<RuleIntfMapping078>(), entry<RuleIntfMapping075>(), entry<RuleIntfMapping071>(),
    entry<RuleIntfMapping073>(),
};

}  // namespace

std::span<const RuleRegistration> MAPPING_RULE_TABLE() {
    return TABLE;
}

}  // namespace base::task::grammar::strategy::mapping
