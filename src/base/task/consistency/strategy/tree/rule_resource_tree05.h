#pragma once
// "rule_resource_tree_05": the path of every resource-tree object is implemented by the MDS model of some
// app (an mds_model_intf_parser row whose "NewIntfPath" equals the object's normalised path). Source
// rows: tree_path_parse, one per object; whitelisted paths are exempt.
#include <optional>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/tree/tree_rule.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::tree {

class RuleResourceTree05 : public TreeRule {
  public:
    static constexpr char RULE_ID[] = "rule_resource_tree_05";

    // dao reads mds_model_intf_parser.
    explicit RuleResourceTree05(base::common::users::User& user);

    // Refuses a row without or with an empty "RegexPath".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding naming the object's path as written when no model declares the normalised path.
    StringResult doExecute(CheckContext& context) override;

    // Fills the held finding; false, with nothing set, without templates or for a whitelisted path.
    bool formatMessage(const std::string& path, const CheckContext& context);
    // Appends {"key", "label", "model"} to list.
    static void formatMap(const std::string& key, const std::string& label, const std::string& model,
                          std::vector<base::util::json::FastJsonObject>& list);

  private:
    // Whether some model row has the normalised path; nullopt when the look-up fails.
    std::optional<bool> modelDeclares(const std::string& regexPath);

    KeptValues modelPaths_;
};

}  // namespace base::task::consistency::strategy::tree
