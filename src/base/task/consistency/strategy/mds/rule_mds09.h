#pragma once
// rule_mds_09: definitions that reference each other in a ring; one finding per ring.
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/shared/defs_cycle_check.h"
#include "base/util/domain/directed_graph.h"

namespace base::task::consistency::strategy::mds {

class RuleMds09 : public shared::DefsCycleCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_09";

    explicit RuleMds09(base::common::users::User& user);

    // Needs "FilePath", "AppName" and "DefsData".
    StringResult preExecute(CheckContext& context) override;
    // Appends one finding per reference ring of the row's definitions.
    StringResult doExecute(CheckContext& context) override;
    // Records nothing: (true, "success") when the page holds findings, else (false, "success").
    StringResult postExecute(CheckContext& context) override;
    std::string toString() const override;

    // (kind word + from, member label, kind word + to) of one edge.
    static std::tuple<std::string, std::string, std::string> getDefLabels(
        const std::unordered_map<std::string, std::string>& defTypes, const std::string& fromDef,
        const std::string& memberName, const std::string& toDef);
    // "字典" for a dictionary, "结构体" for anything else.
    static std::string translateDefType(const std::string& defType);

  private:
    void formatRefCycleCheckResult(CheckContext& context, const std::vector<std::string>& cycle,
                                   const std::unordered_map<std::string, std::string>& defTypes,
                                   const base::util::domain::DirectedGraph& graph) const;
};

}  // namespace base::task::consistency::strategy::mds
