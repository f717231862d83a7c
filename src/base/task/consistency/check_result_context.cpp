/*
 * Validates the model name by parsing it, yet returns the name itself, not the parsed category.
 */
#include "base/task/consistency/check_result_context.h"

#include "base/constant/rule_category.h"

namespace base::task::consistency {

std::string CheckResultContext::getCategory() const {
    return base::constant::RuleCategory::tryParse(modelName).has_value() ? modelName : std::string();
}

}  // namespace base::task::consistency
