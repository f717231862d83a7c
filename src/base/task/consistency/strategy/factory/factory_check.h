#pragma once
// The frame of the consistency rules on factory rules (one source row per factory rule of an app's
// mds/factory.json). preExecute keeps rows that import a tree and have a create or select section;
// doExecute reads the select and create expressions into the names they use, splits the declarations by
// tree, hands both to the hooks checkTree and checkProperties and their check objects to formatMsg.
//
// Expressions: parts separated by ";", segments by "|>"; a segment is a sync reference "<=/text", a
// static reference "#/text" or text with parameters "${name}" (letters, digits, "." and ":"). A dotted
// name "obj.member" reads a member of a declared object.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/base_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/page_lookup.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::factory {

using NameSet = base::util::domain::OrderedNameSet;
// Object name -> the members used of it (or property name -> the names its value references).
using UseMap = base::util::domain::OrderedMap<NameSet>;
// Declared name -> interface name.
using DeclareMap = base::util::domain::OrderedMap<std::string>;
// A declared interface's definition in one tree: the defining file and its member names.
struct IntfData {
    std::string filePath;
    std::vector<std::string> members;
};
using IntfDataMap = base::util::domain::OrderedMap<IntfData>;
using CheckList = std::vector<base::util::json::FastJsonObject>;

class FactoryCheckInferface {
  public:
    virtual ~FactoryCheckInferface() = default;
    // The check objects of one tree ("device_tree" or "resource_tree").
    virtual CheckList checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                                CheckContext& context) = 0;
    // The check objects of the created properties.
    virtual CheckList checkProperties(const UseMap& parseResult, CheckContext& context) = 0;
    // Turns the row's check objects into its findings.
    virtual bool formatMsg(const CheckList& result, CheckContext& context) = 0;
};

class FactoryCheck : public DefaultCheck, public FactoryCheckInferface {
  public:
    explicit FactoryCheck(base::common::users::User& user);

    StringResult preExecute(CheckContext& context) override;
    // (true, "success") when the create section is usable, else (false, "fail"); also (false, "fail")
    // without a "DeclareMap" column, before any hook.
    StringResult doExecute(CheckContext& context) override;

    // Hook defaults: one empty object; formatMsg does nothing.
    CheckList checkTree(const DeclareMap& declareMap, const UseMap& parseResult, const std::string& dataType,
                        CheckContext& context) override;
    CheckList checkProperties(const UseMap& parseResult, CheckContext& context) override;
    bool formatMsg(const CheckList& result, CheckContext& context) override;

    // The rule and the row's application and class names that one check object's lines are made of;
    // nullopt when the object is empty or the rule lacks an error or a suggestion template.
    struct MessageSource {
        const RuleContext& rule;
        const std::string& appName;
        const std::string& className;
    };
    static std::optional<MessageSource> messageSource(const base::util::json::FastJsonObject& check,
                                                      const CheckContext& context);

    // ---- expressions ----
    // The names of an expression.
    static NameSet parserString(const std::string& text);
    // The interface of a declaration "<prefix>name]" or "<prefix>'name']".
    static std::string getDeclareSubStr(const std::string& value, const std::string& prefix);
    // The row's "DeclareMap" split by tree; false when the row has no such column.
    static bool splitDeclareMap(const RowMap& dataMap, DeclareMap& deviceMap, DeclareMap& resourceMap);
    // Dotted names of the texts' expressions: object -> members.
    static UseMap formatInterfaceProperty(const NameSet& texts);
    // Object names and members used in "Path" and "ObjectName" (their names parsed once more).
    static void parsePath(const base::util::json::FastJsonObject& create, UseMap& map);
    // The names of "Path" and "ObjectName".
    static void parsePath(const base::util::json::FastJsonObject& create, NameSet& names);
    static bool getParamValue(const std::vector<base::util::json::JsonValue>& items, NameSet& names);
    // The string operands of a condition ("and": of its conditions, one level deep).
    static bool formatParameters(const base::util::json::FastJsonObject& condition, NameSet& names);
    static void formatJoin(const std::vector<base::util::json::FastJsonObject>& joins, NameSet& names);
    static void parseInterfaces(const std::vector<base::util::json::JsonValue>& items, UseMap& map);
    static bool parseProperties(const base::util::json::FastJsonObject& properties, UseMap& map);
    static void mergeHashMap(UseMap& target, const UseMap& source);
    // The declared interfaces' definitions in one tree.
    IntfDataMap searchIntfData(const DeclareMap& declareMap, const std::string& tableType) const;

    // ---- sections ----
    static UseMap checkSelect(const std::string& select);
    static bool checkCreates(const base::util::json::FastJsonObject& creates, UseMap& intfUseMap, UseMap& propRefMap);
    static bool checkCreate(const base::util::json::FastJsonObject& create, UseMap& intfUseMap, UseMap& propRefMap);

  protected:
    std::shared_ptr<base::dao::BaseDao> treeIntfDao;

  private:
    // Reads (or keeps) every row of the tree interface table; false when it could not be read whole.
    bool keepTreeInterfaces() const;
    struct TreeInterfaceRow {
        std::string dataKey;
        std::string filePath;
    };
    mutable KeptRead treeInterfacesRead_;
    // (TableType, IntfName) -> its rows in Id order.
    mutable std::map<std::pair<std::string, std::string>, std::vector<TreeInterfaceRow>> treeInterfaces_;
};

// The row's "FacRuleId", "" without one.
std::string facRuleId(const CheckContext& context);
// The factory page link of the row's rule: key, label, then model, ruleId, id and className.
base::util::json::FastJsonObject factoryLink(const std::string& key, const std::string& label,
                                             const CheckContext& context);
// A suggestion link: the members in the order given.
base::util::json::FastJsonObject linkObject(const std::vector<std::pair<std::string, std::string>>& members);
// One suggestion: {"msg": msg, "data": data}.
base::util::json::FastJsonObject sugEntry(const std::string& msg, const base::util::json::FastJsonArray& data);
// The identity of the row's factory rule in a unique code: AppName, ClassName, FacRuleId.
std::vector<std::string> ruleIdentity(const CheckContext& context);

}  // namespace base::task::consistency::strategy::factory
