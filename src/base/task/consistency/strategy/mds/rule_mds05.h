#pragma once
// rule_mds_05: a class's interfaces must be defined in the trees and declared at the class's path.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::mds {

class RuleMds05 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_05";

    explicit RuleMds05(base::common::users::User& user);

    // Looks up at once what the page's rows ask: which of their interface names the trees define, and which
    // interfaces the trees declare at their paths.
    void preparePage(CheckContext& context, const std::vector<base::util::domain::SqlRow>& rows) override;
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
    // What preparePage found: the names it asked about and those among them defined; per path asked about,
    // the interfaces declared there. Names and paths outside them are read by their row.
    std::unordered_set<std::string> pageAskedNames_;
    std::unordered_set<std::string> pageDefinedNames_;
    std::unordered_map<std::string, std::unordered_set<std::string>> pageDeclared_;
    // What the pages answer from while the tables stay unchanged: the names the trees define, and per tree
    // path the interfaces its objects declare.
    bool keepDeclared();
    KeptValues definedNames_;
    KeptRead declaredRead_;
    std::unordered_map<std::string, std::unordered_set<std::string>> declared_;
};

}  // namespace base::task::consistency::strategy::mds
