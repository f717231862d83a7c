#pragma once
// The MDS rules that work per app and keep what they learnt for the rest of the run (the engine builds
// new rule objects for every run).
//  - rule_mds_03: dependency cycles between apps through required interfaces; each cycle once per run.
//  - rule_mds_07: interfaces of an app's model classes that no service, mapping flow or CSR sync uses;
//    each app once per run.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/common/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/tree/tree_rule_util.h"
#include "base/util/directed_graph.h"
#include "base/util/sql_context.h"

namespace base::task::consistency::strategy::mds {

class RuleMds03 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_03";

    explicit RuleMds03(base::common::User& user);

    // Needs "FilePath" and "AppName".
    StringResult preExecute(CheckContext& context) override;
    // Expands the row's app (once per run) and appends a finding per cycle not reported yet in this run.
    StringResult doExecute(CheckContext& context) override;
    // Records nothing: (true, "success") when the page holds findings, else (false, "success").
    StringResult postExecute(CheckContext& context) override;
    // "RuleMds03".
    std::string toString() const override;

  private:
    // Adds the edges from one required interface of app; the providing apps in the order first met.
    std::vector<std::string> buildEdge(const std::string& app, const std::string& path, const std::string& interface);
    // True when the run is untargeted or the target selects the service.json of one of the cycle's apps.
    bool cycleInTarget(const std::vector<std::string>& cycle, const CheckContext& context) const;
    void formatCycleCheckResult(CheckContext& context, const std::vector<std::string>& cycle);

    base::util::DirectedGraph graph;
    base::util::OrderedMap<tree::OrderedNameSet> edgeIntfNames;
    base::util::OrderedMap<tree::OrderedNameSet> edgeIntfPaths;
    tree::OrderedNameSet reportedCycles;
    tree::OrderedNameSet visitedApps;
    base::util::OrderedMap<std::string> appFilePaths;
    std::shared_ptr<base::dao::BaseDao> modelIntfPathDao;
    std::shared_ptr<base::dao::BaseDao> pathDetailDao;
};

class RuleMds07 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_07";

    // The platform interfaces that are never reported.
    static const std::array<std::string, 2> INTF_WHITELIST;

    explicit RuleMds07(base::common::User& user);

    // Needs "NewIntfPath", "FilePath", "AppName" and "IntfList".
    StringResult preExecute(CheckContext& context) override;
    // Checks the row's app on its first row of the run; holds one finding listing its unused interfaces.
    StringResult doExecute(CheckContext& context) override;
    // "RuleMds07".
    std::string toString() const override;

  protected:
    // One code per model.json.
    std::int64_t formatUniqueCode(CheckContext& context) override;

  private:
    std::vector<std::string> getUnusedInterfaceNames(const std::string& app) const;
    // csrUsed caches the class's CSR test for the names of one class.
    bool checkInterfaceUnused(const std::string& name, const std::string& className,
                              std::optional<bool>& csrUsed) const;
    bool checkInterfaceUsedInService(const std::string& name) const;
    bool checkInterfaceUsedInMapping(const std::string& name) const;
    bool checkIntfPropUsedInCsr(const std::string& className) const;

    std::shared_ptr<base::dao::BaseDao> serviceRequiredDao;
    std::shared_ptr<base::dao::BaseDao> treePathDao;
    std::shared_ptr<base::dao::BaseDao> processingFlowDao;
    std::shared_ptr<base::dao::BaseDao> csrDao;
    tree::OrderedNameSet checkedApps;

    // What uses interfaces, read once per run on the first check.
    struct UsageIndex {
        std::unordered_set<std::string> requiredInterfaces;
        std::unordered_set<std::string> flowInterfaces;
        std::vector<std::string> syncSources;
    };
    const UsageIndex& usage() const;
    mutable std::optional<UsageIndex> usageIndex;
};

}  // namespace base::task::consistency::strategy::mds
