/*
 * Checks that declared types are known, that references resolve and that the two agree.
 * checkPropDef is the common path: getPropRefType extracts the type and reference, checkPropRef
 * finds the definition, and matchDefBaseType compares it with the type. Rule 08 sends the
 * properties of a class through it and rule 11 the members of a structure, while rule 10 looks at
 * the form of a definition itself. Lookups depend on the context's model data, app name and
 * checked file.
 */
#include "base/task/grammar/strategy/mds/mds_type_rules.h"

#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/strategy/mds/mds_rule_util.h"
#include "base/task/shared_checks/mds_check_common.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mds {

using task::shared_checks::MdsCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonKind;
using util::json::JsonValue;

namespace {

constexpr std::string_view TYPES_REF_PREFIX = "types.json#/defs/";
constexpr std::string_view MDB_REF_PREFIX = "mdb://";
constexpr std::string_view DEFS_MARKER = "#/defs/";

// The member `name` of `defs` when it holds an object.
std::optional<FastJsonObject> objectMember(const FastJsonObject& defs, const std::string& name) {
    // A missing name and a member that is not an object both give no definition, which
    // checkPropDef then reports as an unresolved reference.
    if (!defs.hasKey(name, JsonKind::Object)) {
        return std::nullopt;
    }
    return defs.getChild(name);
}

// The text is taken by value, so the caller's interface name keeps its dots.
std::string replaceDots(std::string text) {
    for (char& c : text) {
        if (c == '.') {
            c = '/';
        }
    }
    return text;
}

// The type and reference checks of one property (or structure member) of `owner`.
void checkPropDef(const ComplexCheckRule& rule, GrammarFileContext& context, const std::string& owner,
                  const std::string& propName, const std::string& interfaceName, const FastJsonObject& propDef) {
    const auto [type, ref] = getPropRefType(propDef);
    // An unknown type does not end the check, so one property can get issue 0 and also issue 1 or
    // 2 for its reference.
    if (!type.empty() && !MdsCheckCommon::baseTypeIsValid(type)) {
        reportIssue(rule, context, 0, {context.appName, owner, propName, type}, {context.appName, owner, propName});
    }
    if (ref.empty()) {
        return;
    }
    // No name means that the reference lacks "#/defs/", and it is passed over without an issue. A
    // name without a definition is the case that gets reported.
    const auto [name, found] = checkPropRef(ref, interfaceName, context);
    if (!name) {
        return;
    }
    if (!found) {
        reportIssue(rule, context, 1, {context.appName, owner, propName, *name}, {*name});
        return;
    }
    // A reference without a "baseType" has nothing to be compared with and passes.
    if (!type.empty() && !matchDefBaseType(*found, type)) {
        reportIssue(rule, context, 2, {context.appName, owner, propName, type, *name},
                    {context.appName, owner, propName});
    }
}

}  // namespace

std::pair<std::string, std::string> getPropRefType(const FastJsonObject& propDef) {
    std::string type = propDef.getString("baseType", false);
    // An array is judged by its element: "Array" with items of "baseType" "U8" gives ("U8", "").
    // Only one level is opened, so items that are themselves an "Array" come back as "Array". A
    // "$ref" next to the outer "Array" is not read.
    if (type != "Array") {
        return {type, propDef.getString("$ref", false)};
    }
    if (!propDef.hasKey("items", JsonKind::Object)) {
        return {"", ""};
    }
    const FastJsonObject items = propDef.getChild("items");
    return {items.getString("baseType", false), items.getString("$ref", false)};
}

std::pair<std::optional<std::string>, std::optional<FastJsonObject>> checkPropRef(const std::string& ref,
                                                                                  const std::string& interfaceName,
                                                                                  const GrammarFileContext& context) {
    // Both maps are fetched before the form of the reference is known, so both must be present
    // even for a reference that uses neither.
    const FastJsonObject typesByApp = context.modelContext.dataMap.getChild("typesByApp");
    const FastJsonObject mdbDefsByFile = context.modelContext.dataMap.getChild("mdbDefsByFile");
    // This prefix itself contains "#/defs/", so it has to be tested before the general marker
    // search, which would otherwise look the name up in another file.
    if (ref.starts_with(TYPES_REF_PREFIX)) {
        std::string name = ref.substr(TYPES_REF_PREFIX.size());
        std::optional<FastJsonObject> def = objectMember(typesByApp.getChild(context.appName, false), name);
        return {std::move(name), std::move(def)};
    }
    const std::size_t marker = ref.find(DEFS_MARKER);
    if (marker == std::string::npos) {
        return {std::nullopt, std::nullopt};
    }
    std::string name = ref.substr(marker + DEFS_MARKER.size());
    const bool mdbForm = ref.starts_with(MDB_REF_PREFIX);
    if (interfaceName.empty() && !mdbForm) {
        std::optional<FastJsonObject> def = objectMember(context.fileContent.getChild("defs", false), name);
        return {std::move(name), std::move(def)};
    }
    // The prefix holds no "#", so the marker never starts inside it.
    const std::string fileKey = mdbForm ? ref.substr(MDB_REF_PREFIX.size(), marker - MDB_REF_PREFIX.size())
                                        : replaceDots(interfaceName) + ".json";
    std::optional<FastJsonObject> def = objectMember(mdbDefsByFile.getChild(fileKey, false), name);
    return {std::move(name), std::move(def)};
}

bool matchDefBaseType(const FastJsonObject& definition, const std::string& baseType) {
    // The first test that holds decides, so the order matters for a definition that satisfies more
    // than one of them.
    if (MdsCheckCommon::defIsEnum(definition)) {
        return baseType == "Enum";
    }
    if (MdsCheckCommon::defIsDict(definition)) {
        return baseType == "Dictionary";
    }
    if (MdsCheckCommon::defIsStruct(definition)) {
        return baseType == "Struct";
    }
    return true;
}

GrammarRuleMds08::GrammarRuleMds08(const FastJsonObject& config) : GrammarClassPropsCheck(RULE_ID, config) {}

void GrammarRuleMds08::handleCheck(const FastJsonObject&, const std::string& className, const ClassPropList& props,
                                   GrammarFileContext& context) const {
    // The interface name goes along because it decides in which file a short "#/defs/" reference
    // is looked up.
    for (const auto& [intf, name, def] : props) {
        checkPropDef(*this, context, className, name, intf, def);
    }
}

GrammarRuleMds10::GrammarRuleMds10(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleMds10::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject def(value);
    const std::string defName = requireObjectKey(context);
    // An enumeration is checked only for repeated values and returns, so the structure test below
    // never applies to it. There is no dictionary test here: a definition that is neither
    // enumeration nor structure gets issue 0.
    if (MdsCheckCommon::defIsEnum(def)) {
        const std::vector<std::string> duplicates = MdsCheckCommon::getDuplicateEnumValues(def);
        if (!duplicates.empty()) {
            const std::string names = util::stringConcat(duplicates);
            reportIssue(*this, context, 1, {context.appName, defName, names}, {context.appName, defName, names});
        }
        return;
    }
    if (!MdsCheckCommon::defIsStruct(def)) {
        reportIssue(*this, context, 0, {context.appName, defName}, {context.appName, defName});
    }
}

GrammarRuleMds11::GrammarRuleMds11(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleMds11::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject def(value);
    if (!MdsCheckCommon::defIsStruct(def)) {
        return;
    }
    const std::string structName = requireObjectKey(context);
    // Members are checked one level deep. A member that refers to another structure, or to this
    // one, is resolved but not entered, so circular references cannot cause endless recursion.
    for (const auto& [memberName, memberDef] : def) {
        checkPropDef(*this, context, structName, memberName, "", memberDef);
    }
}

}  // namespace base::task::grammar::strategy::mds
