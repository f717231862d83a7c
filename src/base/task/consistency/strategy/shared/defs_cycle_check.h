#pragma once
// Follows the references between type definitions from a set of start definitions and reports the chains
// that lead back into themselves.
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/shared/defs_check.h"

namespace base::task::consistency::strategy::shared {

class DefsCycleCheck : public DefsCheck {
  public:
    explicit DefsCycleCheck(base::common::users::User& user);

    // Walks the references from each start name in turn and returns the cycles found, each the whole
    // chain from its start name with the edge every definition on it was following when the chain closed.
    //
    // The walk is iterative and keeps, per start name, the definitions already walked to their end: a
    // definition reached again along another chain is not walked twice, so the work stays linear in the
    // references and a loop is reported once per start name.
    std::vector<DefsCycle> checkIntfDefs(const DefsMap& definitions, const OrderedNameSet& startNames) const;
};

}  // namespace base::task::consistency::strategy::shared
