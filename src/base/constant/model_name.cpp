#include "base/constant/model_name.h"

#include <array>
#include <stdexcept>

namespace base::constant {
namespace {

constexpr std::size_t kCount = 7;

// Indexed by ModelName::Value.
const std::array<std::string, kCount>& wireTexts() {
    static const std::array<std::string, kCount> texts{"factory", "mds", "device_tree",      "resource_tree",
                                                       "dds",     "csr", "interface_mapping"};
    return texts;
}

const std::array<std::string, kCount>& displayNames() {
    static const std::array<std::string, kCount> names{"Factory", "MDS", "设备树",  "资源协作接口",
                                                       "DDS",     "CSR", "接口映射"};
    return names;
}

// Alphabetical position of each wire text, indexed by ModelName::Value.
constexpr std::array<std::int64_t, kCount> kAlphabeticalIndex{3, 5, 2, 6, 1, 0, 4};

}  // namespace

const std::string& ModelName::toString() const {
    return wireTexts()[value_];
}

ModelName ModelName::fromStr(const std::string& text) {
    const auto& texts = wireTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) {
            return ModelName(static_cast<Value>(i));
        }
    }
    throw std::runtime_error("Invalid model name '" + text + "'");
}

const std::string& ModelName::toStringCh() const {
    return displayNames()[value_];
}

std::int64_t ModelName::toInt() const {
    return kAlphabeticalIndex[value_];
}

const std::string& ModelName::fileSuffix() const {
    static const std::string sr = ".sr";
    static const std::string dds = ".dds";
    static const std::string json = ".json";
    switch (value_) {
        case csr:
            return sr;
        case Value::dds:
            return dds;
        default:
            return json;
    }
}

std::vector<ModelName> ModelName::all(bool includeAll) {
    if (includeAll) {
        return {factory, mds, device_tree, resource_tree, dds, csr, interface_mapping};
    }
    return {mds, resource_tree, csr, interface_mapping};
}

std::size_t ModelName::hashCode() const {
    return std::hash<std::string>{}(toString());
}

}  // namespace base::constant
