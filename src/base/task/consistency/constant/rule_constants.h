#pragma once
// Constants the consistency rules share.
#include <string>
#include <vector>

namespace base::task::consistency::constant {

// The import names a factory rule's "import" list must hold one of.
inline const std::vector<std::string>& TREE_LIST() {
    static const std::vector<std::string> LIST{"DeviceTree", "ResourceTree"};
    return LIST;
}
// The "defs" kinds of a dictionary and a structure.
inline constexpr char DICT[] = "Dictionary";
inline constexpr char STRUCT[] = "Struct";

}  // namespace base::task::consistency::constant
