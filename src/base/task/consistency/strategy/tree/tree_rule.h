#pragma once
// The skeleton of the single-table tree rules: the rule's own dao, its name and the template guard its
// formatMessage starts with.
#include <memory>
#include <string>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/util/domain/message_builder.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::tree {

class TreeRule : public DefaultCheck {
  public:
    // dao is the table doExecute queries; name is what toString answers (the base's text when empty).
    TreeRule(base::common::users::User& user, std::shared_ptr<base::dao::BaseDao> ruleDao, std::string name = "");

    std::string toString() const override;

  protected:
    // True when the rule has a main error template and at least one suggestion template.
    static bool hasTemplates(const CheckContext& context);

  private:
    std::string name_;
};

}  // namespace base::task::consistency::strategy::tree
