#pragma once
// The bases of the rules on custom type definitions ("defs": definition name -> body, a body mapping
// member names to member definitions with optional "baseType" and "$ref").
//
// DefsCheck reads definitions and the references their members hold; DefsCycleCheck (cycles) and
// UnReferDefsCheck (unused definitions) build on it.
//
// The shared operations work on their arguments alone: they read no table, hold no finding and keep
// nothing between calls. Bad input (a body, method or "methods" that is not an object, an "Array" member
// without an "items" object, unparsable JSON text) throws; the engine then drops the row.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/shared/tree_rule_util.h"
#include "base/util/domain/sql_context.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::consistency::strategy::shared {

// Member name (or the caller's key) -> reference text, in member order.
using RefMap = base::util::domain::OrderedMap<std::string>;
// Definition name -> an object holding that one definition as its only member.
using DefsMap = std::unordered_map<std::string, base::util::json::FastJsonObject>;
// Definition name -> edge record of the reference currently followed from it.
using EdgeMap = std::unordered_map<std::string, base::util::json::FastJsonObject>;
// Edge records {"type", "name", "number", "ref"} in chain order.
using DefsCycle = std::vector<base::util::json::FastJsonObject>;

class DefsCheck : public DefaultCheck {
  public:
    explicit DefsCheck(base::common::users::User& user);

    // For every object-valued member, its reference (see referenceOf) under objName, or under the member's
    // own name when objName is empty; a later put of the same key replaces the earlier one.
    void parseBaseType(const base::util::json::FastJsonObject& members, RefMap& references,
                       const std::string& objName = "") const;
    // The same walk; every reference text is added to the set.
    void parseBaseType(const base::util::json::FastJsonObject& members, OrderedNameSet& references) const;
    // The references of every argument or result list of the interface's "methods".
    void parseMethod(const base::util::json::FastJsonObject& intfDef, OrderedNameSet& references) const;
    // DICT for exactly the two members "key" and "value", STRUCT for anything else.
    static std::string checkObjType(const std::vector<std::string>& memberNames);
    // The text after the last "/" (the whole text without one).
    static std::string splitRef(const std::string& reference);
    // Looks the definition up and fills references with member -> reference text: (some reference found,
    // the body's kind); (false, "") for an unknown name or a body that is not an object.
    std::pair<bool, std::string> getChildDef(const DefsMap& definitions, const std::string& name,
                                             RefMap& references) const;
    // The edge records of the path's names that have one, in path order.
    static DefsCycle formatDefsCycle(const std::vector<std::string>& path, const EdgeMap& edges);
};

}  // namespace base::task::consistency::strategy::shared
