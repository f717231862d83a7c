/*
 * Holds what one tree rule keeps for itself, a dao and a display name, and tells whether its
 * messages can be built.
 */
#include "base/task/consistency/strategy/tree/tree_rule.h"

#include <utility>

#include "base/task/consistency/rule_context.h"

namespace base::task::consistency::strategy::tree {

TreeRule::TreeRule(base::common::users::User& user, std::shared_ptr<base::dao::BaseDao> ruleDao, std::string name)
    : DefaultCheck(user), name_(std::move(name)) {
    // dao is inherited, so it can be set only in the body, not in the initializer list.
    dao = std::move(ruleDao);
}

std::string TreeRule::toString() const {
    return name_.empty() ? DefaultCheck::toString() : name_;
}

bool TreeRule::hasTemplates(const CheckContext& context) {
    const RuleContext& rule = context.ruleContext;
    return !rule.mainErrorTemplate.empty() && !rule.repairSugTemplate.empty();
}

}  // namespace base::task::consistency::strategy::tree
