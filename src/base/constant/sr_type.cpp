#include "base/constant/sr_type.h"

#include <array>

namespace base::constant {

const std::string& SrType::toString() const {
    static const std::array<std::string, 2> texts{"CSR", "PSR"};
    return texts[value_];
}

}  // namespace base::constant
