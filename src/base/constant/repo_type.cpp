/*
 * Turns a repository kind into its wire text by array index, so texts and enumerators must keep
 * one order.
 */
#include "base/constant/repo_type.h"

#include <array>

namespace base::constant {

const std::string& RepoType::toString() const {
    // Indexed by RepoType::Value.
    static const std::array<std::string, 6> TEXTS{"configuration", "library", "application", "tool", "command", ""};
    return TEXTS[value_];
}

}  // namespace base::constant
