#pragma once
// rule_mds_06: the properties a model gives an interface must be properties of its resource-tree definition.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/text_memo.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::mds {

class RuleMds06 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_06";

    explicit RuleMds06(base::common::users::User& user);

    // Reads at once the resource-tree property rows of the page's interfaces.
    void preparePage(CheckContext& context, const std::vector<base::util::domain::SqlRow>& rows) override;
    // Needs a non-empty "IntfJson".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding naming the model's properties of the interface that its resource-tree definition
    // lacks; passes over interfaces the resource tree defines without properties.
    StringResult doExecute(CheckContext& context) override;
    std::string toString() const override;

  private:
    bool formatMessage(const base::util::json::FastJsonObject& repair, const CheckContext& context);

    // What preparePage read: per interface it asked about, the (DataKey, FilePath) of its property rows in the
    // order of the rows. An interface outside it is read by its row.
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> pageProperties_;
    // The property names of each distinct interface text: classes of a model share their interfaces' bodies.
    TextMemo<std::vector<std::string>> interfaceProperties_{4096, 4096};
};

}  // namespace base::task::consistency::strategy::mds
