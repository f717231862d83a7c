#pragma once
// The model families of a BMC product.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace base::constant {

class ModelName {
  public:
    // Declaration order is fixed and is the order `all` lists them in.
    enum Value : std::uint8_t { factory, mds, device_tree, resource_tree, dds, csr, interface_mapping };

    constexpr ModelName(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    // Wire text: "factory", "mds", "device_tree", "resource_tree", "dds", "csr", "interface_mapping".
    const std::string& toString() const;
    // The member whose wire text is the text, exact and case-sensitive; nothing for any other text.
    static std::optional<ModelName> tryParse(const std::string& text);
    // As tryParse; throws std::runtime_error "Invalid model name '<text>'" when it gives nothing.
    static ModelName fromStr(const std::string& text);
    // Display name shown to the user.
    const std::string& toStringCh() const;
    // Position of the wire text in alphabetical order (csr 0 ... resource_tree 6); stored with findings.
    std::int64_t toInt() const;
    // File-name ending of the model's files: ".sr" for csr, ".dds" for dds, else ".json".
    const std::string& fileSuffix() const;
    // true: all seven in declaration order; false: mds, resource_tree, csr, interface_mapping.
    static std::vector<ModelName> all(bool includeAll);

    std::size_t hashCode() const;

    constexpr bool operator==(const ModelName& other) const = default;

  private:
    Value value_;
};

}  // namespace base::constant

template <>
struct std::hash<base::constant::ModelName> {
    std::size_t operator()(const base::constant::ModelName& m) const noexcept { return m.hashCode(); }
};
