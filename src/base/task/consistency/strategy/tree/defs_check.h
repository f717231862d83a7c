#pragma once
// The bases of the rules on custom type definitions ("defs": definition name -> body, a body mapping
// member names to member definitions with optional "baseType" and "$ref").
//
//  - DefsCheck reads definitions and the references their members hold.
//  - DefsCycleCheck follows references from a set of start definitions and reports the chains that lead
//    back into themselves.
//  - UnReferDefsCheck narrows a set of definitions to those no definition in use references.
//
// The shared operations work on their arguments alone: they read no table, hold no finding and keep
// nothing between calls. Bad input (a body, method or "methods" that is not an object, an "Array" member
// without an "items" object, unparsable JSON text) throws; the engine then drops the row.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/common/user.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/consistency/strategy/tree/tree_rule_util.h"
#include "base/util/fast_json_object.h"
#include "base/util/sql_context.h"

namespace base::task::consistency::strategy::tree {

// Member name (or the caller's key) -> reference text, in member order.
using RefMap = base::util::OrderedMap<std::string>;
// Definition name -> an object holding that one definition as its only member.
using DefsMap = std::unordered_map<std::string, base::util::FastJsonObject>;
// Definition name -> edge record of the reference currently followed from it.
using EdgeMap = std::unordered_map<std::string, base::util::FastJsonObject>;
// Edge records {"type", "name", "number", "ref"} in chain order.
using DefsCycle = std::vector<base::util::FastJsonObject>;

// Definition name -> the reference texts of its members, in the order the definitions were put.
class DefsRefMap {
  public:
    // Sets the name's references, replacing an earlier entry in its place.
    void put(const std::string& name, OrderedNameSet references);
    const OrderedNameSet* find(const std::string& name) const;
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

  private:
    std::vector<std::pair<std::string, OrderedNameSet>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

class DefsCheck : public DefaultCheck {
  public:
    explicit DefsCheck(base::common::User& user);

    // For every object-valued member, its reference (see referenceOf) under objName, or under the member's
    // own name when objName is empty; a later put of the same key replaces the earlier one.
    void parseBaseType(const base::util::FastJsonObject& members, RefMap& references,
                       const std::string& objName = "") const;
    // The same walk; every reference text is added to the set.
    void parseBaseType(const base::util::FastJsonObject& members, OrderedNameSet& references) const;
    // The references of every argument or result list of the interface's "methods".
    void parseMethod(const base::util::FastJsonObject& intfDef, OrderedNameSet& references) const;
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

class DefsCycleCheck : public DefsCheck {
  public:
    explicit DefsCycleCheck(base::common::User& user);

    // Walks the references from each start name in turn and returns the cycles found, each the whole
    // chain from its start name with the edge every definition on it was following when the chain closed.
    //
    // The walk is iterative and keeps, per start name, the definitions already walked to their end: a
    // definition reached again along another chain is not walked twice, so the work stays linear in the
    // references and a loop is reported once per start name.
    std::vector<DefsCycle> checkIntfDefs(const DefsMap& definitions, const OrderedNameSet& startNames) const;
};

class UnReferDefsCheck : public DefsCheck {
  public:
    explicit UnReferDefsCheck(base::common::User& user);

    // Parses the row's required "DefsData": every definition name goes into names, and every definition
    // with at least one member reference into referencesByDef.
    void parseDefsData(const RowMap& row, DefsRefMap& referencesByDef, OrderedNameSet& names) const;
    // Adds the reference of one property definition ("items"."$ref" of an "Array" member, else its own "$ref").
    // A "baseType" or "$ref" that is not text throws.
    void parseIntfBaseType(const base::util::FastJsonObject& memberDef, OrderedNameSet& references) const;
    // Removes from candidates every name from which a chain of "#/defs/<name>" references leads up to a
    // definition outside the candidates (one in use), and returns candidates.
    OrderedNameSet& checkSelfRefer(const DefsRefMap& referencesByDef, OrderedNameSet& candidates) const;
};

}  // namespace base::task::consistency::strategy::tree
