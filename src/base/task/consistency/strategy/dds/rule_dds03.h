#pragma once
// rule_dds_03: a component DDS file needs a CSR file named after its component id.
#include <string>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/dds/dds_check.h"

namespace base::task::consistency::strategy::dds {

class RuleDds03 : public DdsCheck {
  public:
    static constexpr char RULE_ID[] = "rule_dds_03";

    explicit RuleDds03(base::common::users::User& user);

    // The row needs "FilePath", "ComponentId" and "FileType".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding for a "Component" file when no csr_parser row has its id as "BaseName"; always
    // (true, "success"). A failing count throws the database's message.
    StringResult doExecute(CheckContext& context) override;
    // Deletes the finding's DDS file (a regular file only).
    StringResult repairExecute(CheckContext& context) override;
    std::string toString() const override;
};

}  // namespace base::task::consistency::strategy::dds
