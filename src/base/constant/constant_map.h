#pragma once
// Immutable text-keyed table that keeps its entries in declaration order.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::constant {

template <typename V>
class ConstantMap {
  public:
    using Entry = std::pair<std::string, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    ConstantMap(std::initializer_list<Entry> entries) : entries_(entries) {}

    // Walks the entries in declaration order.
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }

    // Exact, case-sensitive lookup; nullptr when the key is absent. Tables are small, so a scan is enough.
    const V* find(std::string_view key) const {
        for (const auto& entry : entries_) {
            if (entry.first == key) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        out.reserve(entries_.size());
        for (const auto& entry : entries_) {
            out.push_back(entry.first);
        }
        return out;
    }

  private:
    std::vector<Entry> entries_;
};

}  // namespace base::constant
