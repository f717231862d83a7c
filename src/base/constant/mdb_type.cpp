/*
 * Turns an MDB tree kind into its wire text, using the enum value as index.
 */
#include "base/constant/mdb_type.h"

#include <array>

namespace base::constant {

const std::string& MdbType::toString() const {
    static const std::array<std::string, 2> TEXTS{"device_tree", "resource_tree"};
    return TEXTS[value_];
}

}  // namespace base::constant
