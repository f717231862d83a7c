/*
 * Keeps the entries in a vector for their order and maps each name to its position there, which
 * stays right because no entry is removed.
 */
#include "base/task/consistency/strategy/shared/defs_ref_map.h"

namespace base::task::consistency::strategy::shared {

void DefsRefMap::put(const std::string& name, OrderedNameSet references) {
    auto it = index_.find(name);
    if (it != index_.end()) {
        entries_[it->second].second = std::move(references);
        return;
    }
    index_.emplace(name, entries_.size());
    entries_.emplace_back(name, std::move(references));
}

const OrderedNameSet* DefsRefMap::find(const std::string& name) const {
    auto it = index_.find(name);
    // The pointer leads into the vector, so putting a new name can invalidate it.
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

}  // namespace base::task::consistency::strategy::shared
