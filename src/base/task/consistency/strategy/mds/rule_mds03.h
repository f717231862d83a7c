#pragma once
// rule_mds_03: dependency cycles between apps through required interfaces; each cycle once per run.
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
#include "base/util/domain/directed_graph.h"
#include "base/util/domain/sql_context.h"

namespace base::task::consistency::strategy::mds {

class RuleMds03 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_03";

    explicit RuleMds03(base::common::users::User& user);

    // Needs "FilePath" and "AppName".
    StringResult preExecute(CheckContext& context) override;
    // Expands the row's app (once per run) and appends a finding per cycle not reported yet in this run.
    StringResult doExecute(CheckContext& context) override;
    // Records nothing: (true, "success") when the page holds findings, else (false, "success").
    StringResult postExecute(CheckContext& context) override;
    std::string toString() const override;

  private:
    // Adds the edges from one required interface of app; the providing apps in the order first met.
    std::vector<std::string> buildEdge(const std::string& app, const std::string& path, const std::string& interface);
    // True when the run is untargeted or the target selects the service.json of one of the cycle's apps.
    bool cycleInTarget(const std::vector<std::string>& cycle, const CheckContext& context) const;
    void formatCycleCheckResult(CheckContext& context, const std::vector<std::string>& cycle);

    base::util::domain::DirectedGraph graph;
    base::util::domain::OrderedMap<base::util::domain::OrderedNameSet> edgeIntfNames;
    base::util::domain::OrderedMap<base::util::domain::OrderedNameSet> edgeIntfPaths;
    base::util::domain::OrderedNameSet reportedCycles;
    base::util::domain::OrderedNameSet visitedApps;
    base::util::domain::OrderedMap<std::string> appFilePaths;
    std::shared_ptr<base::dao::BaseDao> modelIntfPathDao;
    std::shared_ptr<base::dao::BaseDao> pathDetailDao;

    // What buildEdge answers from while both tables stay unchanged: per interface the paths of the tree
    // objects listing it, per model path its classes, in row order.
    struct ClassRow {
        std::int64_t order = 0;
        std::string appName;
        std::string interfacePath;
    };
    // False when a table could not be read whole: buildEdge then queries per interface.
    bool readTables();
    KeptRead detailRead_;
    KeptRead classRead_;
    std::unordered_map<std::string, std::vector<std::string>> detailPaths_;
    std::unordered_map<std::string, std::vector<ClassRow>> classesByPath_;
};

}  // namespace base::task::consistency::strategy::mds
