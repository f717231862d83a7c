#pragma once
// "rule_device_tree_04": a device-tree interface that has properties and that DDS objects use is declared
// by some factory rule ("DeviceTree[<interface>]" as a value of its "declare" object, the name compared
// exactly). Source rows: tree_intf_name_parser, one per interface.
#include <memory>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/sql_context.h"

namespace base::task::consistency::strategy::tree {

class RuleDeviceTree04 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_device_tree_04";

    // dao reads dds_intf_parser, factoryParserDao factory_parser_table.
    explicit RuleDeviceTree04(base::common::users::User& user);

    // Refuses a row without an interface name, without "IntfData" or whose interface has no properties.
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding, naming the DDS files that use the interface, when no factory rule declares it.
    StringResult doExecute(CheckContext& context) override;
    // Removes the finding's interface from every DDS file of its "dataList" (in the "vpd" working copy):
    // from the top-level "Interfaces" of a chip, else from the "Interfaces" of the named object. Every
    // file is read and changed in memory first, so a refusal writes none of them.
    StringResult repairExecute(CheckContext& context) override;

    // True when one of the rows' "DeclareMap" declares the interface as "DeviceTree[<name>]" (quoted or not).
    static bool isDeclared(const std::vector<base::util::domain::SqlRow>& factoryRows, const std::string& intfName);
    // Fills errorMsg, repairSugJson and repairSugString; false, with nothing set, without templates.
    bool formatMsg(const std::string& intfName, const base::util::domain::OrderedNameSet& ddsSet,
                   const CheckContext& context);
    // Puts "intfName" and "dataList" (one entry per DDS row with a file path) into the held repairJson.
    void formatRepairInfo(const std::vector<base::util::domain::SqlRow>& resultData, const std::string& intfName);

  protected:
    // One DDS file with the entries of "dataList" that name it.
    struct RepairTarget {
        std::string filePath;
        std::string path;
        base::util::json::FastJsonObject doc;
        std::vector<base::util::json::FastJsonObject> entries;
    };
    // Opens the target's file and removes the interface per entry; false when it no longer lists it.
    StringResult repairFile(RepairTarget& target, const std::string& intfName);
    // Removes the interface where one "dataList" entry says it is used; the number of items removed.
    static int deleteIntf(base::util::json::FastJsonObject& doc, const base::util::json::FastJsonObject& entry,
                          const std::string& intfName);

    std::shared_ptr<base::dao::BaseDao> factoryParserDao;
};

}  // namespace base::task::consistency::strategy::tree
