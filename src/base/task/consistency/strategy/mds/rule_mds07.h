#pragma once
// rule_mds_07: interfaces of an app's model classes that no service, mapping flow or CSR sync uses; each app once per
// run.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/task/consistency/strategy/text_memo.h"
#include "base/util/domain/directed_graph.h"
#include "base/util/domain/sql_context.h"

namespace base::task::consistency::strategy::mds {

class RuleMds07 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_07";

    // The platform interfaces that are never reported.
    static const std::array<std::string, 2> INTF_WHITELIST;

    explicit RuleMds07(base::common::users::User& user);

    // Needs "NewIntfPath", "FilePath", "AppName" and "IntfList".
    StringResult preExecute(CheckContext& context) override;
    // Checks the row's app on its first row of the run; holds one finding listing its unused interfaces.
    StringResult doExecute(CheckContext& context) override;
    std::string toString() const override;

  protected:
    // One code per model.json.
    std::int64_t formatUniqueCode(CheckContext& context) override;

  private:
    std::vector<std::string> getUnusedInterfaceNames(const std::string& app) const;
    // The interfaces the tree objects at the normalised path list, in row order; nullptr when the read fails.
    const std::vector<std::string>* treeInterfacesOf(const std::string& path) const;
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
    base::util::domain::OrderedNameSet checkedApps;

    // What uses interfaces, read once per run on the first check.
    struct UsageIndex {
        std::unordered_set<std::string> requiredInterfaces;
        std::unordered_set<std::string> flowInterfaces;
        // Sorted: the sources that start with a name follow one another from the first one not below it.
        std::vector<std::string> syncSources;
    };
    const UsageIndex& usage() const;
    mutable std::optional<UsageIndex> usageIndex_;
    // The tree paths' interfaces, while tree_path_parse stays unchanged.
    mutable KeptRead treeRead_;
    mutable std::unordered_map<std::string, std::vector<std::string>> treeInterfaces_;
    mutable std::vector<std::string> treeFallback_;
    mutable TextMemo<std::vector<std::string>> treeInterfaceLists_;
};

}  // namespace base::task::consistency::strategy::mds
