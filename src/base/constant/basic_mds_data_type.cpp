#include "base/constant/basic_mds_data_type.h"

#include <array>
#include <stdexcept>

namespace base::constant {
namespace {

constexpr std::size_t COUNT = 12;

// Indexed by BasicMdsDataType::Value.
const std::array<std::string, COUNT>& wireTexts() {
    static const std::array<std::string, COUNT> TEXTS{"U8",  "U16", "U32",    "U64",    "S8",      "S16",
                                                      "S32", "S64", "Double", "String", "Boolean", "Binary"};
    return TEXTS;
}

}  // namespace

const std::string& BasicMdsDataType::toString() const {
    return wireTexts()[value_];
}

BasicMdsDataType BasicMdsDataType::fromStr(const std::string& text) {
    for (std::size_t i = 0; i < COUNT; ++i) {
        if (wireTexts()[i] == text) {
            return BasicMdsDataType(static_cast<Value>(i));
        }
    }
    throw std::runtime_error("Invalid json data type: " + text);
}

bool BasicMdsDataType::isInteger(BasicMdsDataType type) {
    switch (type.value_) {
        case U8:
        case U16:
        case U32:
        case U64:
        case S8:
        case S16:
        case S32:
        case S64:
            return true;
        default:
            return false;
    }
}

bool BasicMdsDataType::isNumeric(BasicMdsDataType type) {
    return isInteger(type) || type.value_ == Double;
}

}  // namespace base::constant
