#pragma once
// "rule_resource_tree_07": dependency cycles between resource-tree objects through the factory
// declarations of the MDS classes implementing them.
//
// An object is implemented by the class of an app whose MDS model declares the object's normalised path
// (mds_model_intf_path_parser). That class's factory rules importing the resource tree declare the
// interfaces they need ("ResourceTree[<interface>]"); every object listing such an interface
// (tree_path_parse_detail) is implemented in turn by some class with declarations of its own. From each
// object of the checked files the rule walks this graph depth first; coming back to an interface already
// being walked from the same object path closes a cycle, and every distinct cycle of the run yields one
// finding, in the file of the first row whose walk reached it.
//
// The walk is depth-capped and keeps, per row, the walk keys already followed to their end, so shared
// sub-graphs are walked once per row. Query results are kept for the run (the parse tables do not change
// while the resource tree is checked) and dropped when the batch id changes.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::tree {

// A class on the walk: {"appName", "className", "modelPath"} and, while the walk is below it,
// {"intfName", "intfPath", "nextAppName", "nextClassName"}.
using ModelNode = base::util::json::FastJsonObject;
using ModelNodes = std::vector<ModelNode>;

class RuleResourceTree07 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_resource_tree_07";

    // Deepest chain of classes one walk follows; deeper branches end without a cycle.
    static constexpr std::size_t MAX_WALK_DEPTH = 128;

    // dao reads mds_model_intf_path_parser, factoryDao factory_parser_table, pathDetailDao
    // tree_path_parse_detail.
    explicit RuleResourceTree07(base::common::users::User& user);

    // Refuses a row without "ObjectPath" or "RegexPath": "interface path is null in <Some(BatchId)|None>".
    StringResult preExecute(CheckContext& context) override;
    // Walks from the row's object and appends one finding per new cycle.
    StringResult doExecute(CheckContext& context) override;
    // Empties the per-row lists; records nothing itself.
    StringResult postExecute(CheckContext& context) override;

    // (app, class) implementing the normalised path; two empty texts when none does.
    std::pair<std::string, std::string> getAppModel(const std::string& path);
    // The resource-tree interfaces the class's factory rules declare, each once, in first-occurrence order.
    std::vector<std::string> getFactory(const std::string& appName, const std::string& className);
    // The interfaces a factory row declares as "ResourceTree[...]"; none without a resource-tree import.
    std::vector<std::string> parseFacIntf(const base::util::domain::SqlRow& row) const;
    // True when the row's "import" list holds "ResourceTree".
    bool checkImportResource(const base::util::domain::SqlRow& row) const;

    // Walks from the object at normalised path R (path M as written), prev being the class it was reached
    // from (empty at the start). False when the path has no implementing class with declarations.
    bool checkCycle(const std::string& regexPath, const std::string& modelPath, ModelNode& prev);
    // Walks interface I declared by node's class for the object at path M.
    bool walkIntfPath(const std::string& intfName, const std::string& modelPath, ModelNode& node);
    // The keys from the first position holding key to the end.
    static std::vector<std::string> getCycleList(const std::vector<std::string>& keys, const std::string& key);
    // True when a cycle of the same keys (entered at any point) was closed before in this run.
    bool veirfyHasVisited(const std::vector<std::string>& keys) const;
    // Copies of the nodes of the cycle that just closed, from the node of the object where it closes.
    static ModelNodes splitAppList(const ModelNodes& nodes);

    // Finding of every cycle the row's walk left.
    void formatMsg(CheckContext& context);
    void formatSubMsg(const ModelNodes& cycle, CheckContext& context);
    // The main template filled with the node's seven members; "" for an empty node or template.
    static std::string formatErrorMsg(const ModelNode& errorData, const CheckContext& context);
    // The suggestion text into repairStrMsg and the suggestion object, with one factory link per app,
    // into repairSugJson. A template lacking "1%" or "2%" throws.
    static void formatRepairMsg(const base::util::domain::OrderedMap<base::util::domain::OrderedNameSet>& appMap,
                                const CheckContext& context, base::util::domain::MessageBuilder& repairStrMsg,
                                base::util::json::FastJsonObject& repairSugJson);
    static void setResult(CheckContext& context, const std::string& errorText, const std::string& repairText,
                          const base::util::json::FastJsonObject& suggestionJson,
                          const std::vector<std::string>& paths);

    // Walk state, exposed for inspection: the keys being walked (innermost last), the classes on the walk,
    // the cycles of the current row, and the keys of every cycle closed in this run.
    const std::vector<std::string>& getVisitKeys() const { return visitKeys; }
    const ModelNodes& getPathNodes() const { return pathNodes; }
    const std::vector<ModelNodes>& getCycleNodeList() const { return cycleNodeList; }
    const std::vector<std::vector<std::string>>& getVisitedCycles() const { return visitedCycles; }

  protected:
    std::shared_ptr<base::dao::BaseDao> factoryDao;
    std::shared_ptr<base::dao::BaseDao> pathDetailDao;
    std::vector<std::string> visitKeys;
    ModelNodes pathNodes;
    std::vector<ModelNodes> cycleNodeList;
    std::vector<std::vector<std::string>> visitedCycles;

  private:
    // Per row: the start of a row forgets what the previous row left, also after an error.
    void resetRow();
    // Per run: a new batch id drops the kept query results and the closed cycles.
    void startRun(const std::string& batchId);
    // The path-detail rows listing the interface (nullptr when the query failed).
    const std::vector<base::util::domain::SqlRow>* objectsOf(const std::string& intfName);

    std::unordered_set<std::string> visitKeySet_;
    std::unordered_set<std::string> walkedKeys_;
    std::set<std::vector<std::string>> visitedSorted_;
    std::string batchId_;
    std::map<std::string, std::pair<std::string, std::string>> appModelCache_;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> factoryCache_;
    std::unordered_map<std::string, std::vector<base::util::domain::SqlRow>> objectsCache_;
    // The whole tables the look-ups above answer from, while they stay unchanged.
    KeptRead appModelsRead_;
    std::unordered_map<std::string, std::pair<std::string, std::string>> allAppModels_;
    KeptRead objectsRead_;
    std::unordered_map<std::string, std::vector<base::util::domain::SqlRow>> allObjects_;
};

}  // namespace base::task::consistency::strategy::tree
