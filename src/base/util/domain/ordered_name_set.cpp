/*
 * Holds each name once in a vector for order and once in a hash set for membership, changing both
 * together.
 */
#include "base/util/domain/ordered_name_set.h"

#include <algorithm>

namespace base::util::domain {

OrderedNameSet::OrderedNameSet(std::initializer_list<std::string> names) {
    for (const std::string& name : names) {
        insert(name);
    }
}

bool OrderedNameSet::insert(const std::string& name) {
    // A repeat ends here, so b, a, b is kept as b, a.
    if (!index_.insert(name).second) {
        return false;
    }
    items_.push_back(name);
    return true;
}

bool OrderedNameSet::contains(std::string_view name) const {
    return index_.find(std::string(name)) != index_.end();
}

bool OrderedNameSet::erase(const std::string& name) {
    if (index_.erase(name) == 0) {
        return false;
    }
    // The index held the name, so find never yields end(), which erase must not get.
    items_.erase(std::find(items_.begin(), items_.end(), name));
    return true;
}

void OrderedNameSet::clear() {
    items_.clear();
    index_.clear();
}

}  // namespace base::util::domain
