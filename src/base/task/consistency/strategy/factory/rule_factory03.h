#pragma once
// rule_factory_03: declared resource-tree interfaces must be implemented by tree objects whose paths some model class
// covers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/factory/factory_check.h"
#include "base/util/domain/message_builder.h"

namespace base::task::consistency::strategy::factory {

class RuleFactory03 : public FactoryCheck {
  public:
    static constexpr char RULE_ID[] = "rule_factory_03";

    explicit RuleFactory03(base::common::users::User& user);

    // Resource tree only: unimplemented declared interfaces, then per interface its unmanaged objects.
    CheckList checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                        CheckContext& context) override;
    bool formatMsg(const CheckList& result, CheckContext& context) override;
    std::string toString() const override;

    // Object name -> the "path" of its tree object's JSON text.
    static base::util::domain::OrderedMap<std::string> parseIntfPath(
        const base::util::domain::OrderedMap<std::string>& intfPathMap);

  private:
    bool searchPathData(base::util::domain::OrderedMap<std::string>& regexPathMap,
                        const base::util::domain::OrderedMap<std::string>& intfPathMap,
                        const base::util::domain::OrderedMap<std::vector<std::string>>& intfDataMap,
                        CheckList& checkResult) const;
    bool formatImplement(const base::util::json::FastJsonObject& check, base::util::domain::MessageBuilder& error,
                         base::util::domain::MessageBuilder& suggestion, base::util::json::FastJsonArray& entries,
                         const CheckContext& context) const;
    bool formatManager(const base::util::json::FastJsonObject& check, base::util::domain::MessageBuilder& error,
                       base::util::domain::MessageBuilder& suggestion, base::util::json::FastJsonArray& entries,
                       const CheckContext& context) const;

    std::shared_ptr<base::dao::BaseDao> modelIntfDao;
};

}  // namespace base::task::consistency::strategy::factory
