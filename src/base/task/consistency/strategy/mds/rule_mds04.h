#pragma once
// rule_mds_04: a model class path must be the path of some tree object.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::mds {

class RuleMds04 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_04";

    explicit RuleMds04(base::common::users::User& user);

    // Looks up at once which of the page's class paths some tree object has.
    void preparePage(CheckContext& context, const std::vector<base::util::domain::SqlRow>& rows) override;
    // Needs a non-empty "InterfacePath" and "NewIntfPath".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding when no tree object of either tree has the class's normalised path.
    StringResult doExecute(CheckContext& context) override;
    // Fills the message and suggestion; false when the path or a template is missing.
    bool formatMsg(const std::string& intfPath, const std::string& appName, const CheckContext& context);

  protected:
    // One code per class (app, class, path): the class's interface rows share it.
    std::int64_t formatUniqueCode(CheckContext& context) override;

  private:
    // What preparePage found: the paths it asked about and those among them that tree objects have. A path
    // outside them is read by its row.
    std::unordered_set<std::string> pageAsked_;
    std::unordered_set<std::string> pagePlaced_;
};

}  // namespace base::task::consistency::strategy::mds
