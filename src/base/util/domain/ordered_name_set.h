#pragma once
// A set of texts that iterates in insertion order; erasing keeps the order of the rest. Rules collect
// names in it so their findings list them in the order the files give them.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace base::util::domain {

class OrderedNameSet {
  public:
    OrderedNameSet() = default;
    OrderedNameSet(std::initializer_list<std::string> names);

    // True when the name was not there yet.
    bool insert(const std::string& name);
    bool contains(std::string_view name) const;
    // True when the name was there.
    bool erase(const std::string& name);
    void clear();

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::vector<std::string>& items() const { return items_; }
    const std::vector<std::string>& names() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    bool operator==(const OrderedNameSet& other) const { return items_ == other.items_; }

  private:
    std::vector<std::string> items_;
    std::unordered_set<std::string> index_;
};

}  // namespace base::util::domain
