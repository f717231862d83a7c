#pragma once
// rule_dds_02: every interface a DDS file names, at the top level or in one of its objects, must be
// defined in the device tree.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/dds/dds_check.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::dds {

class RuleDds02 : public DdsCheck {
  public:
    static constexpr char RULE_ID[] = "rule_dds_02";

    explicit RuleDds02(base::common::users::User& user);

    // The row needs "FilePath", "Interfaces" and "Objects".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding listing the names the device tree lacks; always (true, "success").
    StringResult doExecute(CheckContext& context) override;
    // Removes the finding's "undefinedInterfaces" from the file's top-level "Interfaces" and from every
    // object's "Interfaces"; false when the file lists none of them any more.
    StringResult repairExecute(CheckContext& context) override;
    std::string toString() const override;

    // The string items of the top-level array, then those of the "Interfaces" array of every object
    // member, each name once, in the order first met.
    static OrderedNameSet collectInterfaceNames(const base::util::json::FastJsonArray& interfaces,
                                                const base::util::json::FastJsonObject& objects);
    // Removes from `names` those tree_intf_name_parser defines for the device tree and returns the rest in
    // order. A failed query finds none defined.
    std::vector<std::string> getUndefinedInterfaces(OrderedNameSet& names) const;

  private:
    // Every interface name the device tree defines, read once and read again only when the table or the
    // database changed; nullopt when the read failed (the rows then ask for their names themselves).
    const std::unordered_set<std::string>* deviceTreeNames() const;

    mutable std::optional<std::unordered_set<std::string>> deviceTreeNames_;
    mutable std::string namesDb_;
    mutable std::uint64_t namesVersion_ = 0;
};

}  // namespace base::task::consistency::strategy::dds
