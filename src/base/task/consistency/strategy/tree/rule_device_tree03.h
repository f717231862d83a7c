#pragma once
// "rule_device_tree_03": every interface a device-tree file defines is used by at least one DDS object
// (some dds_intf_parser row names it). Source rows: tree_intf_name_parser, one per interface.
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/tree/tree_rule.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::tree {

class RuleDeviceTree03 : public TreeRule {
  public:
    static constexpr char RULE_ID[] = "rule_device_tree_03";

    // dao reads dds_intf_parser.
    explicit RuleDeviceTree03(base::common::users::User& user);

    // Refuses a row without an interface name: "interface name is null in <Some(BatchId)|None>".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding when no DDS row names the interface (exact comparison).
    StringResult doExecute(CheckContext& context) override;

    // Fills the held finding; false, with nothing set, without the main or suggestion template.
    bool formatMessage(const std::string& intfName, const CheckContext& context);
    // Appends {"key", "label", "model"} to list.
    static void formatMap(const std::string& key, const std::string& label, const std::string& model,
                          std::vector<base::util::json::FastJsonObject>& list);
};

}  // namespace base::task::consistency::strategy::tree
