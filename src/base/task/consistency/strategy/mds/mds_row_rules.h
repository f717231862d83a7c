#pragma once
// The MDS rules that judge one parse row against the tree and model tables, keeping nothing between rows.
//  - rule_mds_02: a required interface must not point at a class of the requiring app's own model.
//  - rule_mds_04: a model class path must be the path of some tree object.
//  - rule_mds_05: a class's interfaces must be defined in the trees and declared at the class's path.
//  - rule_mds_06: the properties a model gives an interface must be properties of its resource-tree
//    definition.
//  - rule_mds_08: a model class with a path must be created by a factory rule of its app.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/common/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/util/fast_json_object.h"

namespace base::task::consistency::strategy::mds {

class RuleMds02 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_02";

    explicit RuleMds02(base::common::User& user);

    // Needs "InterfacePath", "FilePath", "NewIntfPath", "AppName", "IntfName" (presence only).
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding when the app's own model has a class at the required path ("*" never does).
    StringResult doExecute(CheckContext& context) override;
    // "RuleMds02".
    std::string toString() const override;

  private:
    std::shared_ptr<base::dao::BaseDao> modelIntfPathDao;
};

class RuleMds04 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_04";

    explicit RuleMds04(base::common::User& user);

    // Needs a non-empty "InterfacePath" and "NewIntfPath".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding when no tree object of either tree has the class's normalised path.
    StringResult doExecute(CheckContext& context) override;
    // Fills the message and suggestion; false when the path or a template is missing.
    bool formatMsg(const std::string& intfPath, const std::string& appName, const CheckContext& context);

  protected:
    // One code per class (app, class, path): the class's interface rows share it.
    std::int64_t formatUniqueCode(CheckContext& context) override;
};

class RuleMds05 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_05";

    explicit RuleMds05(base::common::User& user);

    // Needs a non-empty "IntfList".
    StringResult preExecute(CheckContext& context) override;
    // Holds one finding naming the interfaces the trees do not define and those not declared at the path.
    StringResult doExecute(CheckContext& context) override;

    // The names tree_intf_name_parser lacks (all of them when the read fails), in the given order.
    std::vector<std::string> checkUnDefineList(const std::vector<std::string>& names) const;
    // The names no tree_path_parse_detail row declares at the path (all when the read fails).
    std::vector<std::string> checkUnAccompList(const std::string& newIntfPath,
                                               const std::vector<std::string>& names) const;

  private:
    void formatMsg(const std::vector<std::string>& undefined, const std::vector<std::string>& undeclared,
                   const std::vector<std::string>& reported, const std::string& appName,
                   const std::string& interfacePath, const CheckContext& context);

    std::shared_ptr<base::dao::BaseDao> treeIntfNameDao;
};

class RuleMds06 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_06";

    explicit RuleMds06(base::common::User& user);

    // Needs a non-empty "IntfJson".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding naming the model's properties of the interface that its resource-tree definition
    // lacks; passes over interfaces the resource tree defines without properties.
    StringResult doExecute(CheckContext& context) override;
    // "RuleMds06".
    std::string toString() const override;

  private:
    bool formatMessage(const base::util::FastJsonObject& repair, const CheckContext& context);
};

class RuleMds08 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_08";

    explicit RuleMds08(base::common::User& user);

    // Needs a non-empty "InterfacePath", "AppName" and "ClassName".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding when no factory rule of the app's class creates an object at the class's path.
    StringResult doExecute(CheckContext& context) override;

    // Whether the create object's "Path" matches the normalised model path ("*" there matches a segment).
    static bool checkCreate(const base::util::FastJsonObject& create, const std::string& modelPath);
    // Whether some object of the "creates" list matches.
    static bool checkCreates(const base::util::FastJsonObject& creates, const std::string& modelPath);
    bool formatMsg(const CheckContext& context, const std::string& interfacePath);

  protected:
    // One code per class (app, class, path): the class's interface rows share it.
    std::int64_t formatUniqueCode(CheckContext& context) override;
};

}  // namespace base::task::consistency::strategy::mds
