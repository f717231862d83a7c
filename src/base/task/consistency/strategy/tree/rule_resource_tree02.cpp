#include "base/task/consistency/strategy/tree/rule_resource_tree02.h"

namespace base::task::consistency::strategy::tree {

RuleResourceTree02::RuleResourceTree02(base::common::users::User& user) : TreeUnReferDefsCheck(user) {}

}  // namespace base::task::consistency::strategy::tree
