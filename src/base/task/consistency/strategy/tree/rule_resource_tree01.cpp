#include "base/task/consistency/strategy/tree/rule_resource_tree01.h"

namespace base::task::consistency::strategy::tree {

RuleResourceTree01::RuleResourceTree01(base::common::users::User& user) : TreeDefsCycleCheck(user) {}

}  // namespace base::task::consistency::strategy::tree
