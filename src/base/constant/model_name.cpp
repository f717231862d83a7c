/*
 * Converts model families to and from their wire text and gives their display name, sort position
 * and file ending. The enum value is the index into three parallel arrays, so a new family needs
 * an entry at the same position in all of them. Parsing runs the other way, turning the matching
 * index back into a value.
 */
#include "base/constant/model_name.h"

#include <array>
#include <stdexcept>

namespace base::constant {
namespace {

// Must equal the number of enumerators; with too few initialisers an array would fill up with
// default entries without a compile error.
constexpr std::size_t COUNT = 7;

// Indexed by ModelName::Value.
const std::array<std::string, COUNT>& wireTexts() {
    static const std::array<std::string, COUNT> TEXTS{"factory", "mds", "device_tree",      "resource_tree",
                                                      "dds",     "csr", "interface_mapping"};
    return TEXTS;
}

const std::array<std::string, COUNT>& displayNames() {
    static const std::array<std::string, COUNT> NAMES{"Factory", "MDS", "设备树",  "资源协作接口",
                                                      "DDS",     "CSR", "接口映射"};
    return NAMES;
}

// Alphabetical position of each wire text, indexed by ModelName::Value.
constexpr std::array<std::int64_t, COUNT> ALPHABETICAL_INDEX{3, 5, 2, 6, 1, 0, 4};

}  // namespace

const std::string& ModelName::toString() const {
    return wireTexts()[value_];
}

std::optional<ModelName> ModelName::tryParse(const std::string& text) {
    const auto& texts = wireTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) {
            return ModelName(static_cast<Value>(i));
        }
    }
    return std::nullopt;
}

ModelName ModelName::fromStr(const std::string& text) {
    if (auto model = tryParse(text)) {
        return *model;
    }
    throw std::runtime_error("Invalid model name '" + text + "'");
}

const std::string& ModelName::toStringCh() const {
    return displayNames()[value_];
}

// The result differs from the enum value: factory has value 0 but gives 3, because csr, dds and
// device_tree sort before it.
std::int64_t ModelName::toInt() const {
    return ALPHABETICAL_INDEX[value_];
}

const std::string& ModelName::fileSuffix() const {
    static const std::string SR = ".sr";
    static const std::string DDS = ".dds";
    static const std::string JSON = ".json";
    switch (value_) {
        case csr:
            return SR;
        case Value::dds:
            return DDS;
        default:
            return JSON;
    }
}

// The short list leaves out factory, device_tree and dds.
std::vector<ModelName> ModelName::all(bool includeAll) {
    if (includeAll) {
        return {factory, mds, device_tree, resource_tree, dds, csr, interface_mapping};
    }
    return {mds, resource_tree, csr, interface_mapping};
}

// Hashes the wire text, so equal members hash alike.
std::size_t ModelName::hashCode() const {
    return std::hash<std::string>{}(toString());
}

}  // namespace base::constant
