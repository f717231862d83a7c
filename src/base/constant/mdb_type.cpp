#include "base/constant/mdb_type.h"

#include <array>

namespace base::constant {

const std::string& MdbType::toString() const {
    static const std::array<std::string, 2> texts{"device_tree", "resource_tree"};
    return texts[value_];
}

}  // namespace base::constant
