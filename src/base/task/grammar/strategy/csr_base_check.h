#pragma once
// The base of the CSR rules that check the keys of CSR objects one by one, the checks they share over a
// whole CSR file, the lookups of MDS property definitions by property name, and the class tables of the
// management topology with the two headings CSR issues open with.
//
// A CSR file holds "Objects" (object name -> object; the name is the class, optionally "_" + suffix) and
// "ManagementTopology" (node name -> node with string arrays such as "Buses", "Chips", "Connectors").
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::grammar {
class GrammarFileContext;
}

namespace base::task::grammar::strategy {

// Heading of a CSR issue's error text: 1% the file name, 2% the object or part of the file concerned.
inline constexpr char BASE_ERROR_TEMPLATE[] = "CSR文件（1%）中的2%存在如下问题：";
// Heading of its repair suggestion, same placeholders.
inline constexpr char BASE_SUGGESTION_TEMPLATE[] = "对CSR文件（1%）中的2%进行如下修改：";

// The message parameter holding the key of the object member being walked.
const std::string& objectKeyParam();

// The bus classes (class part of a topology node or bus name, the text before its first "_").
const std::set<std::string>& BUS_TYPE();
// The chip classes whose topology nodes may carry "Buses" of their own.
const std::set<std::string>& CHIP_TYPE4BUS();
// The multiplexer and switch classes an accessor or scanner must not name as its "Chip", in order.
const std::vector<std::string>& CHIP_REF();

// Property key ("alias" when the definition has a string alias, else the property name) -> interface
// name ("" for the class's own properties) -> the MDS property definition. The groups of one property
// keep the order of the class's groups, so the first is the one the class lists first.
using PropDefinitionMap = std::unordered_map<std::string, util::domain::OrderedMap<util::json::FastJsonObject>>;

class CsrBaseCheck : public ComplexCheckRule {
  public:
    CsrBaseCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    // Whether obj has key (any value counts). A missing required key is reported with template 0:
    // given an issue, as a numbered line filled with [key]; without one, as a new issue filled with
    // [objName, key], handed over at once.
    bool checkKeyExists(const std::string& objName, const util::json::FastJsonObject& obj, const std::string& key,
                        GrammarFileContext& context, bool required = true, GrammarIssue* issue = nullptr) const;
    // Checks that the value of key evaluates to 0 or 1: the integers 0 and 1, any reference ("#/") or data
    // sync ("<=/"), or a static reference whose "expr" step holds "?0:1" or "?1:0". Other values add a
    // line of template `index` to issue.
    void checkStaticOrSyncExpr(const std::string& objName, const util::json::FastJsonObject& obj,
                               GrammarFileContext& context, GrammarIssue& issue, std::int64_t index,
                               const std::string& key, bool required = true) const;
    // checkStaticOrSyncExpr of "Presence" with template 2, required.
    void checkPresence(const std::string& objName, const util::json::FastJsonObject& obj, GrammarFileContext& context,
                       GrammarIssue& issue) const;

    // The names of objsToCheck that no other object of the file references ("ref": "#/" values; "sync":
    // "<=/" values). With userClass (a CSR_TYPE_MODEL_MAP category) only objects of that category's
    // classes count as referrers; an unknown category throws once the file has an object.
    static std::set<std::string> checkUsage(const std::set<std::string>& objsToCheck, const GrammarFileContext& context,
                                            const std::string& usage = "ref", const std::string& userClass = "");
    // The names of objsToCheck that no topology node lists under key ("Chips", "Buses").
    static std::set<std::string> checkSourceExists(const std::set<std::string>& objsToCheck, const std::string& key,
                                                   const GrammarFileContext& context);
    // (whether the first reference in the value of propName names an object of the file, that object's
    // name); (false, "") when the value holds no reference.
    static std::pair<bool, std::string> checkRefValidate(const util::json::FastJsonObject& obj,
                                                         const std::string& propName,
                                                         const GrammarFileContext& context);
};

// The property definitions of one class entry of "propsByClass" / "renamedFullPropsByClass"; with
// ignorePrivate the class's own properties (key "") are left out.
PropDefinitionMap getPropDefinitions(const util::json::FastJsonObject& props, bool ignorePrivate = false);
// The property definitions of the named device-tree interfaces (model data "propsByDevIntf").
PropDefinitionMap getDevPropDefinitions(const GrammarFileContext& context, const std::vector<std::string>& interfaces);
// The device-tree interfaces of a CSR object's class: from the model data "ddsChipInterfaces", else
// from the file's first DDS component record ("ddsComponentData").
std::vector<std::string> getObjectDevInterfaces(const GrammarFileContext& context, const std::string& objName);

}  // namespace base::task::grammar::strategy
