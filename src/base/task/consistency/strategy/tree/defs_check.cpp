/*
 * Collects the "$ref" texts of type definitions and answers two questions with them: which chains
 * of references close into a loop, and which candidate definitions are not reached from a
 * definition in use. Both walks use an explicit stack instead of recursion, so long chains do not
 * deepen the call stack. The cycle walk asks getChildDef for references as it goes and compares
 * bare names. The usage walk needs the map that parseDefsData fills beforehand and follows full
 * "#/defs/" texts only.
 */
#include "base/task/consistency/strategy/tree/defs_check.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "base/task/consistency/constant/check_strategy.h"
#include "base/util/json_value.h"

namespace base::task::consistency::strategy::tree {

using base::util::FastJsonObject;
using base::util::JsonKind;
using base::util::JsonValue;

namespace {

constexpr char kDefsPrefix[] = "#/defs/";

// The reference of one member definition: "items"."$ref" of an "Array" member, else its own "$ref"; a
// "$ref" that is not text counts as none.
std::optional<std::string> referenceOf(const FastJsonObject& memberDef) {
    // For an "Array" member only the element definition under "items" is looked at, so a "$ref"
    // beside "baseType" on the array itself is not picked up.
    const FastJsonObject holder =
        memberDef.getString("baseType", false) == "Array" ? memberDef.getChild("items") : memberDef;
    if (holder.hasKey("$ref", JsonKind::String)) {
        return holder.getString("$ref");
    }
    return std::nullopt;
}

}  // namespace

// ---- DefsRefMap ------------------------------------------------------------------------------------

void DefsRefMap::put(const std::string& name, OrderedNameSet references) {
    auto it = index_.find(name);
    if (it != index_.end()) {
        entries_[it->second].second = std::move(references);
        return;
    }
    // The size is read before the entry is appended, which makes it the position the new entry is
    // about to take. Swapping the two steps would index each name one too far.
    index_.emplace(name, entries_.size());
    entries_.emplace_back(name, std::move(references));
}

const OrderedNameSet* DefsRefMap::find(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// ---- DefsCheck -------------------------------------------------------------------------------------

DefsCheck::DefsCheck(base::common::User& user) : DefaultCheck(user) {}

void DefsCheck::parseBaseType(const FastJsonObject& members, RefMap& references, const std::string& objName) const {
    for (const auto& [member, memberDef] : members) {
        if (std::optional<std::string> ref = referenceOf(memberDef)) {
            // With an empty objName each reference is filed under its own member. Otherwise all
            // members of this call share the one key objName.
            references.put(objName.empty() ? member : objName, std::move(*ref));
        }
    }
}

void DefsCheck::parseBaseType(const FastJsonObject& members, OrderedNameSet& references) const {
    for (const auto& [member, memberDef] : members) {
        if (std::optional<std::string> ref = referenceOf(memberDef)) {
            // The member name is dropped here, so two members that refer to the same definition
            // leave a single entry.
            references.insert(*ref);
        }
    }
}

// Goes three levels down: each method, each list of members in it, then the members. For
// {"methods": {"get": {"in": {"a": {"$ref": "#/defs/A"}}}}} it adds "#/defs/A".
void DefsCheck::parseMethod(const FastJsonObject& intfDef, OrderedNameSet& references) const {
    if (!intfDef.hasKey("methods")) {
        return;
    }
    const FastJsonObject methods(intfDef.getJsonVal("methods"));
    for (const auto& [name, value] : methods.getFields()) {
        const FastJsonObject method(value);  // a method that is not an object throws
        for (const auto& [listName, list] : method) {
            parseBaseType(list, references);
        }
    }
}

// Exactly two members named "key" and "value", in either order, make a dictionary. A third member
// beside them, or no members at all, gives a struct.
std::string DefsCheck::checkObjType(const std::vector<std::string>& memberNames) {
    const bool isDict = memberNames.size() == 2 &&
                        std::find(memberNames.begin(), memberNames.end(), "key") != memberNames.end() &&
                        std::find(memberNames.begin(), memberNames.end(), "value") != memberNames.end();
    return isDict ? constant::DICT : constant::STRUCT;
}

// Keeps what follows the last slash: "#/defs/Point" gives "Point", and a text without a slash is
// returned whole. Anything before that slash is lost, so references that differ only there lead to
// the same name.
std::string DefsCheck::splitRef(const std::string& reference) {
    const std::size_t slash = reference.rfind('/');
    return slash == std::string::npos ? reference : reference.substr(slash + 1);
}

std::pair<bool, std::string> DefsCheck::getChildDef(const DefsMap& definitions, const std::string& name,
                                                    RefMap& references) const {
    auto it = definitions.find(name);
    if (it == definitions.end()) {
        return {false, ""};
    }
    // Each value of the map is itself an object that holds the body under the definition's name,
    // hence the second lookup with the same name.
    const std::optional<JsonValue> body = it->second.get(name);
    if (!body || !body->isObject()) {
        return {false, ""};
    }
    const FastJsonObject bodyObj(*body);
    const std::string kind = checkObjType(bodyObj.getKeys());
    parseBaseType(bodyObj, references);
    // A definition without references counts as not found, which ends a chain there. The test
    // covers the whole map, so the caller must pass an empty one, or earlier entries would make
    // the answer true.
    return {!references.empty(), kind};
}

DefsCycle DefsCheck::formatDefsCycle(const std::vector<std::string>& path, const EdgeMap& edges) {
    DefsCycle cycle;
    for (const std::string& name : path) {
        // The result follows the order of the path, and a name without a recorded edge is skipped.
        // During the cycle walk every name on the path has one, since its edge is written before
        // its target is entered.
        if (auto it = edges.find(name); it != edges.end()) {
            cycle.push_back(it->second);
        }
    }
    return cycle;
}

// ---- DefsCycleCheck --------------------------------------------------------------------------------

DefsCycleCheck::DefsCycleCheck(base::common::User& user) : DefsCheck(user) {}

std::vector<DefsCycle> DefsCycleCheck::checkIntfDefs(const DefsMap& definitions,
                                                     const OrderedNameSet& startNames) const {
    // One definition on the chain being followed, with the next of its references to follow.
    struct Frame {
        std::string name;
        std::string kind;
        RefMap references;
        std::size_t next = 0;
    };

    std::vector<DefsCycle> cycles;
    for (const std::string& start : startNames) {
        std::vector<std::string> path;
        std::unordered_set<std::string> onPath;
        std::unordered_set<std::string> walked;  // definitions whose every chain was followed to its end
        EdgeMap edges;
        std::vector<Frame> stack;

        auto enter = [&](const std::string& name) {
            // A definition that refers to itself is caught here too: for A -> A the path is just
            // A, and the cycle is the one edge from A to A.
            if (onPath.count(name) != 0) {
                DefsCycle cycle = formatDefsCycle(path, edges);
                if (!cycle.empty()) {
                    cycles.push_back(std::move(cycle));
                }
                return;
            }
            if (walked.count(name) != 0) {
                return;
            }
            RefMap references;
            auto [found, kind] = getChildDef(definitions, name, references);
            if (!found) {
                // Such a name gets no frame and is not marked as walked, so another reference to
                // it simply looks it up again.
                return;
            }
            // path, onPath and stack describe the same chain and must grow and shrink together.
            // path gives the order for the report, onPath the quick membership test.
            path.push_back(name);
            onPath.insert(name);
            stack.push_back(Frame{name, std::move(kind), std::move(references)});
        };

        enter(start);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.references.size()) {
                const auto& [member, reference] = *(top.references.begin() + static_cast<std::ptrdiff_t>(top.next));
                // Advanced before enter is called, because the frame may have moved afterwards.
                // Without this step the same reference would be followed again on return.
                ++top.next;
                const std::string target = splitRef(reference);
                // Each further reference of a definition overwrites its previous edge, so a
                // reported chain shows the member that was being followed when it closed.
                edges[top.name] = FastJsonObject{{"type", JsonValue(top.kind)},
                                                 {"name", JsonValue(top.name)},
                                                 {"number", JsonValue(member)},
                                                 {"ref", JsonValue(target)}};
                enter(target);  // may grow the stack: top is not used after this
                continue;
            }
            const std::string name = top.name;
            stack.pop_back();
            path.pop_back();
            onPath.erase(name);
            edges.erase(name);
            // Marked only once all references are done. Until then the name is on the path, where
            // meeting it again means a cycle and not a finished branch.
            walked.insert(name);
        }
    }
    return cycles;
}

// ---- UnReferDefsCheck ------------------------------------------------------------------------------

UnReferDefsCheck::UnReferDefsCheck(base::common::User& user) : DefsCheck(user) {}

void UnReferDefsCheck::parseDefsData(const RowMap& row, DefsRefMap& referencesByDef, OrderedNameSet& names) const {
    auto it = row.find("DefsData");
    if (it == row.end()) {
        throw std::runtime_error("missing DefsData in row");
    }
    const FastJsonObject defs(it->second);
    for (const auto& [name, value] : defs.getFields()) {
        // The name is recorded before its body is read, so if a body throws, names already
        // contains that definition and those before it.
        names.insert(name);
        const FastJsonObject body(value);  // a body that is not an object throws
        OrderedNameSet references;
        parseBaseType(body, references);
        // A definition without references cannot put another one in use, so leaving it out of the
        // map does not change what checkSelfRefer finds.
        if (!references.empty()) {
            referencesByDef.put(name, std::move(references));
        }
    }
}

void UnReferDefsCheck::parseIntfBaseType(const FastJsonObject& memberDef, OrderedNameSet& references) const {
    if (memberDef.isEmpty()) {
        return;
    }
    const bool isArray = memberDef.hasKey("baseType") && memberDef.getString("baseType") == "Array";
    const FastJsonObject holder = isArray ? memberDef.getChild("items") : memberDef;
    // Any kind of value passes this test, so a "$ref" that is not text goes on to getString,
    // whereas referenceOf passes over it.
    if (holder.hasKey("$ref")) {
        references.insert(holder.getString("$ref"));
    }
}

// With candidates A, B and C and the references Main -> A, A -> B and C -> C, the walk starts at
// Main and marks A and B. Only C remains, since a reference from itself does not count as use.
OrderedNameSet& UnReferDefsCheck::checkSelfRefer(const DefsRefMap& referencesByDef, OrderedNameSet& candidates) const {
    // A candidate is in use when it is referenced, directly or along a chain of definitions, by a
    // definition outside the candidates. Walking the references down from every such definition marks
    // exactly those candidates, in time linear in the references.
    std::unordered_set<std::string> inUse;
    // The pointers lead into referencesByDef, which is not changed during the walk, so they stay
    // valid.
    std::vector<const OrderedNameSet*> pending;
    for (const auto& [name, references] : referencesByDef) {
        if (!candidates.contains(name)) {
            pending.push_back(&references);
        }
    }
    while (!pending.empty()) {
        const OrderedNameSet* references = pending.back();
        pending.pop_back();
        for (const std::string& reference : *references) {
            if (!reference.starts_with(kDefsPrefix)) {
                continue;  // only a plain "#/defs/<name>" links two definitions of one file
            }
            // sizeof counts the terminating zero of the prefix, hence the 1 taken off: 8 - 1 skips
            // the seven characters of "#/defs/".
            const std::string target = reference.substr(sizeof(kDefsPrefix) - 1);
            // A name already marked has had its references queued, if it has any. Stopping here is
            // what ends the walk when definitions refer to each other in a loop.
            if (!inUse.insert(target).second) {
                continue;
            }
            if (const OrderedNameSet* next = referencesByDef.find(target)) {
                pending.push_back(next);
            }
        }
    }
    for (const std::string& name : inUse) {
        candidates.erase(name);
    }
    return candidates;
}

}  // namespace base::task::consistency::strategy::tree
