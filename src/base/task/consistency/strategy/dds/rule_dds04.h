#pragma once
// rule_dds_04: a chip DDS file must be used as an object class by at least one CSR file.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/strategy/dds/dds_check.h"

namespace base::task::consistency::strategy::dds {

class RuleDds04 : public DdsCheck {
  public:
    static constexpr char RULE_ID[] = "rule_dds_04";

    explicit RuleDds04(base::common::users::User& user);

    // The row needs "FilePath", "BaseName" and "FileType".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding for a "Chip" file whose name no CSR "Objects" key (cut before its first "_")
    // equals; (true, "success"), or the failure of the CSR query.
    StringResult doExecute(CheckContext& context) override;
    // Deletes the finding's DDS file (a regular file only).
    StringResult repairExecute(CheckContext& context) override;
    std::string toString() const override;

  private:
    // Holds the finding of a chip no CSR file uses.
    StringResult unusedChip(CheckContext& context);
    // Every object class the CSR files use (their "Objects" keys cut before the first "_"), read once and
    // again only when the table or the database changed; nullopt when the read failed (each row then
    // queries for itself).
    const std::unordered_set<std::string>* csrObjectClasses();

    std::optional<std::unordered_set<std::string>> classes_;
    std::string classesDb_;
    std::uint64_t classesVersion_ = 0;
    // Per CSR row id, the classes its "Objects" keys name, in the database rowsDb_.
    std::map<std::int64_t, std::vector<std::string>> rowClasses_;
    std::string rowsDb_;
};

}  // namespace base::task::consistency::strategy::dds
