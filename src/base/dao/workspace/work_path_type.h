#pragma once
// Where a workspace keeps its files: the PathType column of the workspace list.
#include <cstdint>
#include <string>

namespace base::dao::workspace {

class WorkPathType {
  public:
    enum Value : std::uint8_t {
        work_path,  // KestrelPath::workspacesDir() / name
        user_path,  // the folder the user chose, OriginPath of the workspace's row
    };

    constexpr WorkPathType(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    constexpr Value value() const { return value_; }

    // "work_path", "user_path".
    const std::string& toString() const;

    bool operator==(const std::string& text) const { return toString() == text; }
    constexpr bool operator==(const WorkPathType& other) const = default;

  private:
    Value value_;
};

}  // namespace base::dao::workspace
