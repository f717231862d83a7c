#pragma once
// rule_factory_02: the members read from declared interfaces must be defined there, and the properties the creates set
// must be properties of the class.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/factory/factory_check.h"
#include "base/util/domain/message_builder.h"

namespace base::task::consistency::strategy::factory {

class RuleFactory02 : public FactoryCheck {
  public:
    static constexpr char RULE_ID[] = "rule_factory_02";

    explicit RuleFactory02(base::common::users::User& user);

    // One object per used declared name whose interface lacks members the rule reads.
    CheckList checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                        CheckContext& context) override;
    // At most one object naming the set properties the class lacks.
    CheckList checkProperties(const UseMap& parseResult, CheckContext& context) override;
    // One finding per check object, appended to the context.
    bool formatMsg(const CheckList& result, CheckContext& context) override;
    std::string toString() const override;

  private:
    bool formatIntfMsg(const base::util::json::FastJsonObject& check, base::util::domain::MessageBuilder& error,
                       base::util::domain::MessageBuilder& suggestion, base::util::json::FastJsonArray& entries,
                       const CheckContext& context) const;
    bool formatPropMsg(const base::util::json::FastJsonObject& check, base::util::domain::MessageBuilder& error,
                       base::util::domain::MessageBuilder& suggestion, base::util::json::FastJsonArray& entries,
                       const CheckContext& context) const;
    // The check object's identity: tree kind, interface and declared name, or "properties".
    static std::int64_t formatUniqueCode(const CheckContext& context, const base::util::json::FastJsonObject& check);

    std::shared_ptr<base::dao::BaseDao> modelPropDao_;
};

}  // namespace base::task::consistency::strategy::factory
