#pragma once
// rule_mds_08: a model class with a path must be created by a factory rule of its app.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::mds {

class RuleMds08 : public DefaultCheck {
  public:
    static constexpr char RULE_ID[] = "rule_mds_08";

    explicit RuleMds08(base::common::users::User& user);

    // Reads at once the factory rules of the page's classes.
    void preparePage(CheckContext& context, const std::vector<base::util::domain::SqlRow>& rows) override;
    // Needs a non-empty "InterfacePath", "AppName" and "ClassName".
    StringResult preExecute(CheckContext& context) override;
    // Holds a finding when no factory rule of the app's class creates an object at the class's path.
    StringResult doExecute(CheckContext& context) override;

    // Whether the create object's "Path" matches the normalised model path ("*" there matches a segment).
    static bool checkCreate(const base::util::json::FastJsonObject& create, const std::string& modelPath);
    // Whether some object of the "creates" list matches.
    static bool checkCreates(const base::util::json::FastJsonObject& creates, const std::string& modelPath);
    bool formatMsg(const CheckContext& context, const std::string& interfacePath);

  protected:
    // One code per class (app, class, path): the class's interface rows share it.
    std::int64_t formatUniqueCode(CheckContext& context) override;

  private:
    // The factory rules preparePage read, per (app, class) it asked about: (CreateJson, CreatesJson) of each.
    // A class outside them is read by its row.
    std::map<std::pair<std::string, std::string>, std::vector<std::pair<std::string, std::string>>> pageRules_;
};

}  // namespace base::task::consistency::strategy::mds
