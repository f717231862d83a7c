#pragma once
// rule_dds_04: a chip DDS file must be used as an object class by at least one CSR file.
#include <string>

#include "base/common/user.h"
#include "base/task/consistency/strategy/dds/dds_check.h"

namespace base::task::consistency::strategy::dds {

class RuleDds04 : public DdsCheck {
  public:
    static constexpr char RULE_ID[] = "rule_dds_04";

    explicit RuleDds04(base::common::User& user);

    // The row needs "FilePath", "BaseName" and "FileType".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding for a "Chip" file whose name no CSR "Objects" key (cut before its first "_")
    // equals; (true, "success"), or the failure of the CSR query.
    StringResult doExecute(CheckContext& context) override;
    // "RuleDds04".
    std::string toString() const override;
};

}  // namespace base::task::consistency::strategy::dds
