#include "base/task/consistency/strategy/tree/rule_device_tree02.h"

#include "base/constant/kestrel_constant.h"

namespace base::task::consistency::strategy::tree {

RuleDeviceTree02::RuleDeviceTree02(base::common::users::User& user) : TreeUnReferDefsCheck(user) {
    treeType = base::constant::DEVICE_TREE_TYPE;
}

}  // namespace base::task::consistency::strategy::tree
