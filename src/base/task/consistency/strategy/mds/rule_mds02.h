#pragma once
// rule_mds_02: a required interface must not point at a class of the requiring app's own model.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::mds {

class RuleMds02 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_02";

    explicit RuleMds02(base::common::users::User& user);

    // Needs "InterfacePath", "FilePath", "NewIntfPath", "AppName", "IntfName" (presence only).
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding when the app's own model has a class at the required path ("*" never does).
    StringResult doExecute(CheckContext& context) override;
    std::string toString() const override;

  private:
    std::shared_ptr<base::dao::BaseDao> modelIntfPathDao;
};

}  // namespace base::task::consistency::strategy::mds
