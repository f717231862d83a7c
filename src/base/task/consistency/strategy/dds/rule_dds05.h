#pragma once
// rule_dds_05: every ":Parent" object of a component DDS file must be used by one of the CSR files named
// after the component; the unused ones are reported together.
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/dds/dds_check.h"
#include "base/util/domain/sql_context.h"

namespace base::task::consistency::strategy::dds {

class RuleDds05 : public DdsCheck {
  public:
    static constexpr char RULE_ID[] = "rule_dds_05";

    explicit RuleDds05(base::common::users::User& user);

    // The row needs "FilePath", "ComponentId", "FileType" and "Objects".
    StringResult preExecute(CheckContext& context) override;
    // Holds one finding naming the unused ":Parent" objects; always (true, "success").
    StringResult doExecute(CheckContext& context) override;
    // Rewrites the finding's DDS file without the "Objects" members named in "unusedObjectNames"; false
    // when none of them is left.
    StringResult repairExecute(CheckContext& context) override;
    std::string toString() const override;

    // The csr_parser rows whose "BaseName" is the id, all columns; none for an empty id or a failed query.
    std::vector<base::util::domain::SqlRow> getCsrFilesData(const std::string& componentId) const;
};

}  // namespace base::task::consistency::strategy::dds
