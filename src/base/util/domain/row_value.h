#pragma once
// The one "column or empty" reader for rows of every kind (query rows, rule rows).
#include <string>
#include <string_view>

namespace base::util::domain {

// The row's text in the column, "" when the row lacks the column.
template <typename Row>
std::string columnOrEmpty(const Row& row, std::string_view key) {
    if constexpr (requires { row.find(key); }) {
        const auto it = row.find(key);
        return it == row.end() ? std::string() : std::string(it->second);
    } else {
        const auto it = row.find(std::string(key));
        return it == row.end() ? std::string() : std::string(it->second);
    }
}

}  // namespace base::util::domain
