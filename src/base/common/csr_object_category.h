#pragma once
// Categories of CSR object classes and how the CSR editor shows each category.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/constant/constant_map.h"

namespace base::common {

// A category shown as one file or as a folder.
class CSR_SHOW_TYPE {  // NOLINT(readability-identifier-naming)
  public:
    enum Value : std::uint8_t { file, dir };  // NOLINT(readability-identifier-naming)

    constexpr CSR_SHOW_TYPE(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    // "file" or "dir".
    const std::string& toString() const;
    static std::optional<CSR_SHOW_TYPE> fromString(std::string_view text);

    constexpr bool operator==(const CSR_SHOW_TYPE& other) const = default;

  private:
    Value value_;
};

// The category of every class that no list of CSR_TYPE_MODEL_MAP holds.
inline constexpr char CSR_OTHER_CATEGORY[] = "Other";

// Category ("Bus", "Chip", ...) -> its CSR object class names; ten disjoint rows.
const constant::ConstantMap<std::vector<std::string>>& CSR_TYPE_MODEL_MAP();
// Category -> show type; the ten categories and "Other".
const constant::ConstantMap<CSR_SHOW_TYPE>& CSR_FILE_NAME_MAP();

// The category whose list holds className, else "Other".
std::string getCsrCategory(std::string_view className);
// The show type of a category; file when the category has no row.
CSR_SHOW_TYPE getCsrShowType(std::string_view category);

}  // namespace base::common
