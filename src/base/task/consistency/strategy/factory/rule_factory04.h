#pragma once
// rule_factory_04: declared device-tree interfaces must be listed by some DDS object.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/factory/factory_check.h"
#include "base/util/domain/message_builder.h"

namespace base::task::consistency::strategy::factory {

class RuleFactory04 : public FactoryCheck {
  public:
    static constexpr char RULE_ID[] = "rule_factory_04";

    explicit RuleFactory04(base::common::users::User& user);

    // Reads which of the device-tree interfaces the page's rows declare some DDS object lists, in a few
    // statements; a row then looks its own up there.
    void preparePage(CheckContext& context, const std::vector<base::util::domain::SqlRow>& rows) override;
    // Only rules that import the device tree.
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding naming the declared device-tree interfaces no DDS object lists.
    StringResult doExecute(CheckContext& context) override;
    bool formatMsg(const NameSet& unReferList, CheckContext& context);
    using FactoryCheck::formatMsg;

  private:
    // The declared interfaces of the page that DDS objects list; nullopt: each row reads its own.
    std::optional<std::unordered_set<std::string>> pageListed_;
};

}  // namespace base::task::consistency::strategy::factory
