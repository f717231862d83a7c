#pragma once
// "rule_resource_tree_04": every interface a resource-tree object lists is defined in the resource tree
// (a tree_intf_name_parser row of the resource tree has that name). Source rows: tree_path_parse, one
// per object; one finding per object naming all its undefined interfaces; whitelisted paths are exempt.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/tree/tree_rule.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::tree {

class RuleResourceTree04 : public TreeRule {
  public:
    static constexpr char RULE_ID[] = "rule_resource_tree_04";

    // dao reads tree_intf_name_parser.
    explicit RuleResourceTree04(base::common::users::User& user);

    // Refuses a row without or with an empty "Interface" list text.
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding when some listed interface has no resource-tree definition.
    StringResult doExecute(CheckContext& context) override;
    // Removes the finding's "intfList" names from the "interfaces" of the top-level object "className" of
    // its file in the "mdb_interface" working copy; false when the object or the names are gone.
    StringResult repairExecute(CheckContext& context) override;

    // Fills errorMsg, repairSugJson and repairSugString; false, with nothing set, for an empty repair
    // object, missing templates or a whitelisted path.
    bool formatMessage(const base::util::json::FastJsonObject& repair, const CheckContext& context);

    // Reads in one query which interfaces listed by the page's objects the resource tree defines.
    void preparePage(CheckContext& context, const std::vector<base::util::domain::SqlRow>& rows) override;

  private:
    void readPageDefinitions(const std::vector<base::util::domain::SqlRow>& rows);

    // The names the current page's "Interface" texts list, in order with repeats (nullopt: the text cannot be
    // read that way; the row then reads it again and fails on its own).
    std::unordered_map<std::string, std::optional<std::vector<std::string>>> pageLists_;
    // name -> defined in the resource tree, for the names the current page lists.
    std::unordered_map<std::string, bool> pageDefined_;
    KeptValues definedNames_;
};

}  // namespace base::task::consistency::strategy::tree
