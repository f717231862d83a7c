#pragma once
// "rule_resource_tree_03": every interface a resource-tree file defines is used by at least one
// resource-tree object (a tree_path_parse_detail row of the resource tree names it). Source rows:
// tree_intf_name_parser, one per interface.
#include <optional>
#include <string>

#include "base/common/users/user.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/tree/tree_rule.h"
#include "base/util/domain/message_builder.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::tree {

class RuleResourceTree03 : public TreeRule {
  public:
    static constexpr char RULE_ID[] = "rule_resource_tree_03";

    // dao reads tree_path_parse_detail.
    explicit RuleResourceTree03(base::common::users::User& user);

    // Refuses empty and whitelisted names, and names holding "bmc.dev" off a south-rebuild branch.
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding when no resource-tree object lists the interface.
    StringResult doExecute(CheckContext& context) override;
    // Removes the top-level interface named by the finding's "intfName" from its file in the
    // "mdb_interface" working copy; false when the file no longer defines it.
    StringResult repairExecute(CheckContext& context) override;

    // Fills errorMsg, repairSugJson (path suggestion, then interface suggestion) and repairSugString
    // (interface suggestion first); false, with nothing set, for an empty repair object or missing templates.
    bool formatMessage(const base::util::json::FastJsonObject& repair, const CheckContext& context);
    // One suggestion object {"msg", "data": [link]} of the link type "Path" or "Interface".
    static base::util::json::FastJsonObject formatSug(const base::util::domain::MessageArgMap& values,
                                                      const std::string& text, const std::string& type,
                                                      const std::string& intfId = "", const std::string& intfName = "");

  private:
    // Whether some object of the resource tree lists the interface; nullopt when the look-up fails.
    std::optional<bool> listedByAnObject(const std::string& intfName);

    KeptValues listedInterfaces_;
};

}  // namespace base::task::consistency::strategy::tree
