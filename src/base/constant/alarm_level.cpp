#include "base/constant/alarm_level.h"

#include <array>
#include <stdexcept>

namespace base::constant {
namespace {

constexpr std::size_t kCount = 3;

// Indexed by AlarmLevel::Value.
const std::array<std::string, kCount>& wireTexts() {
    static const std::array<std::string, kCount> texts{"low", "medium", "high"};
    return texts;
}

const std::array<std::string, kCount>& displayNames() {
    static const std::array<std::string, kCount> names{"提示", "一般", "严重"};
    return names;
}

}  // namespace

const std::string& AlarmLevel::toString() const {
    return wireTexts()[value_];
}

const std::string& AlarmLevel::toStringCh() const {
    return displayNames()[value_];
}

AlarmLevel AlarmLevel::fromStr(const std::string& text) {
    for (std::size_t i = 0; i < kCount; ++i) {
        if (wireTexts()[i] == text || displayNames()[i] == text) {
            return AlarmLevel(static_cast<Value>(i));
        }
    }
    throw std::runtime_error("Invalid AlarmLevel: " + text);
}

}  // namespace base::constant
