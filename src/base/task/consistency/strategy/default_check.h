#pragma once
// The base of every consistency rule. It fixes the life cycle on one row, holds the finding the rule is
// building (errorMsg, repairSugJson, repairSugString, repairJson) and turns it into a CheckResultContext
// with its unique code.
//
// A rule overrides preExecute (the base refuses every row) and doExecute, which sets the held finding.
// postExecute records it when errorMsg is set, or when both suggestion text and object are.
//
// Unique codes: formatUniqueCode hashes the model, the rule id, the row's "FilePath" and the identity
// columns of the rule's source table (CheckStrategy::uniqueKeyColumns: interface, object or definition
// names, never message texts), so neither two rules nor two findings of one file share a code. Rules
// that build several findings per row key each one with keyedUniqueCode and the values that tell them
// apart.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/check_base.h"
#include "base/task/consistency/strategy/check_strategy.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy {

class DefaultCheck : public CheckBase {
  public:
    explicit DefaultCheck(base::common::users::User& user);
    ~DefaultCheck() override = default;

    // (false, "use default strategy").
    StringResult preExecute(CheckContext& context) override;
    // (false, "use default strategy").
    StringResult doExecute(CheckContext& context) override;
    // Appends the held finding to context.resultContext: (true, "success"), or (false, "success") when
    // nothing is held. The finding shares the held JSON objects; the held fields are not reset here.
    StringResult postExecute(CheckContext& context) override;
    // (false, "use default strategy").
    StringResult repairExecute(CheckContext& context) override;
    // Empties the held texts and installs new empty JSON objects (never empties the old ones in place).
    void cleanHistory() final;
    std::string toString() const override;

    // The first value of STRATEGY_LIST whose text equals target exactly; the fallback value otherwise.
    static CheckStrategy findStrategyById(const std::string& target);
    // The ids of every value of STRATEGY_LIST whose source table's data-access class is daoName, in
    // STRATEGY_LIST order; empty when none.
    static std::vector<std::string> findStrategyByDao(const std::string& daoName, base::common::users::User& user);

    // The text a default unique code hashes: model + "-" + ruleId + "-" + Some(FilePath)|None, then
    // "-" + Some(v)|None per identity column of the rule's source table.
    static std::string uniqueCodeText(const CheckContext& context);
    // The hash of model + "-" + ruleId + "-" + Some(FilePath)|None followed by "-" + each value of
    // identity: the code of a finding told apart by values outside the row's columns.
    static std::int64_t keyedUniqueCode(const CheckContext& context, const std::vector<std::string>& identity);

  protected:
    // The finding's unique code (see the header comment).
    virtual std::int64_t formatUniqueCode(CheckContext& context);

    base::common::users::User& user;
    // The rule's own table for the queries of doExecute; rules replace the table-less default.
    std::shared_ptr<base::dao::BaseDao> dao;
    std::string errorMsg;
    base::util::json::FastJsonObject repairSugJson;
    std::string repairSugString;
    base::util::json::FastJsonObject repairJson;
};

}  // namespace base::task::consistency::strategy
