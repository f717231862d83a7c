#include "base/constant/alarm_level.h"

#include <array>
#include <stdexcept>

namespace base::constant {
namespace {

constexpr std::size_t COUNT = 3;

// Indexed by AlarmLevel::Value.
const std::array<std::string, COUNT>& wireTexts() {
    static const std::array<std::string, COUNT> TEXTS{"low", "medium", "high"};
    return TEXTS;
}

const std::array<std::string, COUNT>& displayNames() {
    static const std::array<std::string, COUNT> NAMES{"提示", "一般", "严重"};
    return NAMES;
}

}  // namespace

const std::string& AlarmLevel::toString() const {
    return wireTexts()[value_];
}

const std::string& AlarmLevel::toStringCh() const {
    return displayNames()[value_];
}

std::optional<AlarmLevel> AlarmLevel::tryParse(const std::string& text) {
    for (std::size_t i = 0; i < COUNT; ++i) {
        if (wireTexts()[i] == text || displayNames()[i] == text) {
            return AlarmLevel(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}

AlarmLevel AlarmLevel::fromStr(const std::string& text) {
    if (auto level = tryParse(text)) {
        return *level;
    }
    throw std::runtime_error("Invalid AlarmLevel: " + text);
}

}  // namespace base::constant
