#pragma once
// The references of each type definition, in the order the definitions were read.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/util/domain/ordered_name_set.h"

namespace base::task::consistency::strategy::shared {

using base::util::domain::OrderedNameSet;

// Definition name -> the reference texts of its members, in the order the definitions were put.
class DefsRefMap {
  public:
    // Sets the name's references, replacing an earlier entry in its place.
    void put(const std::string& name, OrderedNameSet references);
    const OrderedNameSet* find(const std::string& name) const;
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

  private:
    std::vector<std::pair<std::string, OrderedNameSet>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace base::task::consistency::strategy::shared
