#pragma once
// rule_mds_01: an interface an app requires in its service.json must be defined in the resource tree,
// implemented there at the required path, and some app's model must have a class at the required path
// and at one of the implementing paths. Interfaces of the device tree ("bmc.dev...") are passed over.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/util/domain/message_builder.h"

namespace base::task::consistency::strategy::mds {

class RuleMds01 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_01";

    explicit RuleMds01(base::common::users::User& user);

    // Needs a non-empty "InterfacePath" and "IntfName"; refuses device-tree interfaces.
    StringResult preExecute(CheckContext& context) override;
    // Holds one finding listing every failed check as "<n>. " lines, n from 0; always (true, "success").
    StringResult doExecute(CheckContext& context) override;
    std::string toString() const override;

  private:
    void hasDefinit(const std::string& intfName, const CheckContext& context, const std::string& appName,
                    std::vector<std::string>& errorList) const;
    void hasImple(const std::string& intfName, const std::string& interfacePath, const std::string& newIntfPath,
                  const CheckContext& context, const std::string& appName, std::vector<std::string>& errorList) const;
    void intfhasManage(const std::string& intfName, const std::vector<std::string>& paths, const CheckContext& context,
                       const std::string& appName, std::vector<std::string>& errorList) const;
    void ObjhasManage(const std::string& newIntfPath, const CheckContext& context, const std::string& appName,
                      std::vector<std::string>& errorList) const;
    static void formatErrorMsg(const CheckContext& context, std::int64_t index,
                               const base::util::domain::MessageArgMap& values, std::vector<std::string>& errorList);
    void formatRepairMsg(const CheckContext& context, const std::string& appName);

    std::shared_ptr<base::dao::BaseDao> pathDetailDao;
    std::shared_ptr<base::dao::BaseDao> modelIntfDao;
};

}  // namespace base::task::consistency::strategy::mds
