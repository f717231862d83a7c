#pragma once
// rule_dds_01: a DDS file must declare the schema version "dds-v1".
#include <string>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/dds/dds_check.h"

namespace base::task::consistency::strategy::dds {

class RuleDds01 : public DdsCheck {
  public:
    static constexpr char RULE_ID[] = "rule_dds_01";

    explicit RuleDds01(base::common::users::User& user);

    // The row needs "Schema" and "FilePath".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding when "Schema" is not exactly "dds-v1"; always (true, "success").
    StringResult doExecute(CheckContext& context) override;
    // Writes "Schema": "dds-v1" into the finding's DDS file; false when it already declares it.
    StringResult repairExecute(CheckContext& context) override;
    std::string toString() const override;
};

}  // namespace base::task::consistency::strategy::dds
