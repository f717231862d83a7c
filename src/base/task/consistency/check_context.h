#pragma once
// Everything one consistency rule sees while it runs: the user, the run's batch and target, the rule's
// definition, the source row under check and the findings of the current page. One per rule and task,
// used by that task's thread alone.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/rule_context.h"

namespace base::task::consistency {

// One source-table row: column name -> text.
using RowMap = std::map<std::string, std::string>;

class CheckContext {
  public:
    explicit CheckContext(base::common::users::User& user) : user_(&user) {}

    RuleContext ruleContext;
    // Findings of the current page, in the order the rule made them.
    std::vector<CheckResultContext> resultContext;
    // The row under check; every parse row has "BatchId" and "FilePath".
    RowMap dataMap;
    std::string currentBatchId;
    // The one file the run is limited to; "" for the whole workspace.
    std::string targetFilePath;

    base::common::users::User& getUser() const { return *user_; }

    RuleContext& getRuleContext() { return ruleContext; }
    const RuleContext& getRuleContext() const { return ruleContext; }
    void setRuleContext(RuleContext value) { ruleContext = std::move(value); }
    std::vector<CheckResultContext>& getResultContext() { return resultContext; }
    const std::vector<CheckResultContext>& getResultContext() const { return resultContext; }
    void setResultContext(std::vector<CheckResultContext> value) { resultContext = std::move(value); }
    RowMap& getDataMap() { return dataMap; }
    const RowMap& getDataMap() const { return dataMap; }
    void setDataMap(RowMap value) { dataMap = std::move(value); }
    const std::string& getCurrentBatchId() const { return currentBatchId; }
    void setCurrentBatchId(std::string value) { currentBatchId = std::move(value); }
    const std::string& getTargetFilePath() const { return targetFilePath; }
    void setTargetFilePath(std::string value) { targetFilePath = std::move(value); }

  private:
    base::common::users::User* user_;
};

}  // namespace base::task::consistency
