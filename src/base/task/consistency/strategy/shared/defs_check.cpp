/*
 * Collects the reference texts held by definition bodies and interface methods, and looks
 * definitions up by name. Both forms of parseBaseType find a member's reference through
 * referenceOf; parseMethod passes its lists to the set form, getChildDef passes a found body to
 * the map form. Callers own the containers, and results are added to what these already hold.
 */
#include "base/task/consistency/strategy/shared/defs_check.h"

#include <algorithm>
#include <optional>

#include "base/task/consistency/constant/rule_constants.h"
#include "base/util/domain/ordered_name_set.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::shared {

using base::util::json::FastJsonObject;
using base::util::json::JsonKind;
using base::util::json::JsonValue;

namespace {

// The reference of one member definition: "items"."$ref" of an "Array" member, else its own "$ref"; a
// "$ref" that is not text counts as none.
std::optional<std::string> referenceOf(const FastJsonObject& memberDef) {
    // For an "Array" member only "items" counts: a "$ref" written beside "items" is ignored.
    const FastJsonObject holder =
        memberDef.getString("baseType", false) == "Array" ? memberDef.getChild("items") : memberDef;
    if (holder.hasKey("$ref", JsonKind::String)) {
        return holder.getString("$ref");
    }
    return std::nullopt;
}

}  // namespace

DefsCheck::DefsCheck(base::common::users::User& user) : DefaultCheck(user) {}

void DefsCheck::parseBaseType(const FastJsonObject& members, RefMap& references, const std::string& objName) const {
    for (const auto& [member, memberDef] : members) {
        if (std::optional<std::string> ref = referenceOf(memberDef)) {
            // With objName given, all members share one key, so the last reference wins: a to X
            // and b to Y under "T" leave T to Y.
            references.put(objName.empty() ? member : objName, std::move(*ref));
        }
    }
}

void DefsCheck::parseBaseType(const FastJsonObject& members, OrderedNameSet& references) const {
    for (const auto& [member, memberDef] : members) {
        if (std::optional<std::string> ref = referenceOf(memberDef)) {
            references.insert(*ref);
        }
    }
}

void DefsCheck::parseMethod(const FastJsonObject& intfDef, OrderedNameSet& references) const {
    if (!intfDef.hasKey("methods")) {
        return;
    }
    const FastJsonObject methods(intfDef.getJsonVal("methods"));
    // getFields also yields values that are not objects, which walking the object itself would
    // pass over, so a malformed method is reached and throws.
    for (const auto& [name, value] : methods.getFields()) {
        const FastJsonObject method(value);  // a method that is not an object throws
        for (const auto& [listName, list] : method) {
            parseBaseType(list, references);
        }
    }
}

std::string DefsCheck::checkObjType(const std::vector<std::string>& memberNames) {
    const bool isDict = memberNames.size() == 2 &&
                        std::find(memberNames.begin(), memberNames.end(), "key") != memberNames.end() &&
                        std::find(memberNames.begin(), memberNames.end(), "value") != memberNames.end();
    return isDict ? constant::DICT : constant::STRUCT;
}

std::string DefsCheck::splitRef(const std::string& reference) {
    // "types.json#/defs/Port" gives "Port"; a text that ends in "/" gives an empty name.
    const std::size_t slash = reference.rfind('/');
    return slash == std::string::npos ? reference : reference.substr(slash + 1);
}

std::pair<bool, std::string> DefsCheck::getChildDef(const DefsMap& definitions, const std::string& name,
                                                    RefMap& references) const {
    auto it = definitions.find(name);
    if (it == definitions.end()) {
        return {false, ""};
    }
    // Each map entry wraps its definition under its own name, so the name is needed a second time
    // to reach the body.
    const std::optional<JsonValue> body = it->second.get(name);
    if (!body || !body->isObject()) {
        return {false, ""};
    }
    const FastJsonObject bodyObj(*body);
    const std::string kind = checkObjType(bodyObj.getKeys());
    parseBaseType(bodyObj, references);
    // The flag speaks for the whole map, so pass an empty one. A body without references answers
    // false but still names its kind, unlike the two refusals above.
    return {!references.empty(), kind};
}

DefsCycle DefsCheck::formatDefsCycle(const std::vector<std::string>& path, const EdgeMap& edges) {
    DefsCycle cycle;
    for (const std::string& name : path) {
        // Names without an edge are skipped: the path A, B, C with edges for A and B gives two
        // records.
        if (auto it = edges.find(name); it != edges.end()) {
            cycle.push_back(it->second);
        }
    }
    return cycle;
}

}  // namespace base::task::consistency::strategy::shared
