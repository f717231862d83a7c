#pragma once
// rule_factory_05: left-joined objects must not be used by the creates or by inner joins.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/factory/factory_check.h"
#include "base/util/domain/message_builder.h"

namespace base::task::consistency::strategy::factory {

class RuleFactory05 : public FactoryCheck {
  public:
    static constexpr char RULE_ID[] = "rule_factory_05";

    explicit RuleFactory05(base::common::users::User& user);

    // Only rules whose select has left joins.
    StringResult preExecute(CheckContext& context) override;
    // Appends one finding per left-joined object the creates or inner joins use.
    StringResult doExecute(CheckContext& context) override;

    // The object part of a name: the text before the first separator ("" without one).
    static std::string parseObjName(const std::string& text, const std::string& separator);

  private:
    static void checkInnerLeft(const base::util::json::FastJsonObject& select, const NameSet& leftNames,
                               UseMap& innerUse);
    static void findInInner(const NameSet& operands, const NameSet& leftNames, const std::string& innerName,
                            UseMap& innerUse);
    static std::vector<std::string> checkCreate(const CheckContext& context, const NameSet& leftNames);
    static CheckList formatCheckInfo(UseMap& innerUse, const std::vector<std::string>& createUsed);
    bool formatMsg(CheckContext& context, const base::util::json::FastJsonObject& entry);
};

}  // namespace base::task::consistency::strategy::factory
