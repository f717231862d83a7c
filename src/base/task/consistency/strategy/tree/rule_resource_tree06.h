#pragma once
// "rule_resource_tree_06": a resource-tree path that the MDS models of two or more apps declare. Source
// rows: tree_path_parse_detail, one per object and listed interface, so such an object yields one
// finding per interface it lists.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/tree/tree_rule.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::tree {

class RuleResourceTree06 : public TreeRule {
  public:
    static constexpr char RULE_ID[] = "rule_resource_tree_06";

    // dao reads mds_model_intf_parser.
    explicit RuleResourceTree06(base::common::users::User& user);

    // Reads the apps of every path of the page in a few statements; a row whose path is missing from them
    // (the read failed) asks for itself.
    void preparePage(CheckContext& context, const std::vector<base::util::domain::SqlRow>& rows) override;
    // Refuses a row without or with an empty "RegexPath".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding naming the path and the apps when two or more apps declare the normalised path.
    StringResult doExecute(CheckContext& context) override;

    // Fills the held finding from {"intfPath", "appList"}; false, with nothing set, for an empty object or
    // missing templates. A template lacking "1%" or "2%" throws.
    bool formatMessage(const base::util::json::FastJsonObject& data, const CheckContext& context);

  private:
    // The apps of a path, in the order a read of that path alone gives them.
    std::optional<std::vector<std::string>> appsOf(const std::string& regexPath) const;
    // Path -> the "AppName" values of its rows in row order, for the current page.
    std::unordered_map<std::string, std::vector<std::string>> pageApps_;
};

}  // namespace base::task::consistency::strategy::tree
