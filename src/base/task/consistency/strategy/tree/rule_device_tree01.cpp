#include "base/task/consistency/strategy/tree/rule_device_tree01.h"

#include "base/constant/kestrel_constant.h"

namespace base::task::consistency::strategy::tree {

RuleDeviceTree01::RuleDeviceTree01(base::common::users::User& user) : TreeDefsCycleCheck(user) {
    treeType = base::constant::DEVICE_TREE_TYPE;
}

}  // namespace base::task::consistency::strategy::tree
