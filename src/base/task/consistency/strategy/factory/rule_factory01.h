#pragma once
// rule_factory_01: declared interfaces the rule uses must exist in the tree of their kind.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/factory/factory_check.h"
#include "base/util/domain/message_builder.h"

namespace base::task::consistency::strategy::factory {

class RuleFactory01 : public FactoryCheck {
  public:
    static constexpr char RULE_ID[] = "rule_factory_01";

    explicit RuleFactory01(base::common::users::User& user);

    // {"interfaceName", "dataType"} per used declared interface the tree lacks (once per call).
    CheckList checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                        CheckContext& context) override;
    bool formatMsg(const CheckList& result, CheckContext& context) override;
    std::string toString() const override;
};

}  // namespace base::task::consistency::strategy::factory
