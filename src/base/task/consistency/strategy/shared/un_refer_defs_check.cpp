#include "base/task/consistency/strategy/shared/un_refer_defs_check.h"

#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "base/util/domain/ordered_name_set.h"

namespace base::task::consistency::strategy::shared {

using base::util::json::FastJsonObject;

namespace {

constexpr char DEFS_PREFIX[] = "#/defs/";

}  // namespace

UnReferDefsCheck::UnReferDefsCheck(base::common::users::User& user) : DefsCheck(user) {}

void UnReferDefsCheck::parseDefsData(const RowMap& row, DefsRefMap& referencesByDef, OrderedNameSet& names) const {
    auto it = row.find("DefsData");
    if (it == row.end()) {
        throw std::runtime_error("missing DefsData in row");
    }
    const FastJsonObject defs(it->second);
    for (const auto& [name, value] : defs.getFields()) {
        names.insert(name);
        const FastJsonObject body(value);  // a body that is not an object throws
        OrderedNameSet references;
        parseBaseType(body, references);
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
    if (holder.hasKey("$ref")) {
        references.insert(holder.getString("$ref"));
    }
}

OrderedNameSet& UnReferDefsCheck::checkSelfRefer(const DefsRefMap& referencesByDef, OrderedNameSet& candidates) const {
    // A candidate is in use when it is referenced, directly or along a chain of definitions, by a
    // definition outside the candidates. Walking the references down from every such definition marks
    // exactly those candidates, in time linear in the references.
    std::unordered_set<std::string> inUse;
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
            if (!reference.starts_with(DEFS_PREFIX)) {
                continue;  // only a plain "#/defs/<name>" links two definitions of one file
            }
            const std::string target = reference.substr(sizeof(DEFS_PREFIX) - 1);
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

}  // namespace base::task::consistency::strategy::shared
