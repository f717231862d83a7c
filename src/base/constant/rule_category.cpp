/*
 * Names the rule categories, parses those names and decides which models a category covers. The
 * enum value indexes both text arrays, and parsing searches them together. Model matching is built
 * on getModels, so a change to its switch also changes matchModel.
 */
#include "base/constant/rule_category.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace base::constant {
namespace {

constexpr std::size_t COUNT = 7;

// Indexed by RuleCategory::Value.
const std::array<std::string, COUNT>& wireTexts() {
    static const std::array<std::string, COUNT> TEXTS{"csr",  "custom_type", "device_tree",  "interface_mapping",
                                                      "ipmi", "mds",         "resource_tree"};
    return TEXTS;
}

const std::array<std::string, COUNT>& displayNames() {
    static const std::array<std::string, COUNT> NAMES{"CSR",  "自定义类型", "设备树",      "接口映射",
                                                      "IPMI", "MDS",        "资源协作接口"};
    return NAMES;
}

}  // namespace

const std::string& RuleCategory::toString() const {
    return wireTexts()[value_];
}

const std::string& RuleCategory::toStringCh() const {
    return displayNames()[value_];
}

// Both spellings lead to one member: "csr" and "CSR" each give csr, while "Csr" gives nothing.
std::optional<RuleCategory> RuleCategory::tryParse(const std::string& text) {
    for (std::size_t i = 0; i < COUNT; ++i) {
        if (wireTexts()[i] == text || displayNames()[i] == text) {
            return RuleCategory(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}

RuleCategory RuleCategory::fromStr(const std::string& text) {
    if (auto category = tryParse(text)) {
        return *category;
    }
    throw std::runtime_error("Invalid category '" + text + "'");
}

std::vector<ModelName> RuleCategory::getModels() const {
    switch (value_) {
        case csr:
            return {ModelName::csr};
        case custom_type:
            return {ModelName::mds, ModelName::resource_tree};
        case device_tree:
            return {ModelName::device_tree};
        case interface_mapping:
            return {ModelName::interface_mapping};
        case ipmi:
        // ipmi shares this result, so the mds model falls under three categories: custom_type,
        // ipmi and mds.
        case mds:
            return {ModelName::mds};
        case resource_tree:
            return {ModelName::resource_tree};
    }
    // Reached just by a value outside the enumerators; the empty list then makes matchModel false
    // for any model.
    return {};
}

// For custom_type, mds and resource_tree match and csr does not.
bool RuleCategory::matchModel(ModelName model) const {
    const auto models = getModels();
    return std::find(models.begin(), models.end(), model) != models.end();
}

}  // namespace base::constant
