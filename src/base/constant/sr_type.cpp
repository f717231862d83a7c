/*
 * Gives the text of a self-description kind, indexed by enum value.
 */
#include "base/constant/sr_type.h"

#include <array>

namespace base::constant {

const std::string& SrType::toString() const {
    static const std::array<std::string, 2> TEXTS{"CSR", "PSR"};
    return TEXTS[value_];
}

}  // namespace base::constant
