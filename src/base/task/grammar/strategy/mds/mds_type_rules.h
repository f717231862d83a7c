#pragma once
// MDS rules on types: property types and references of a class (08) and of a structure's members (11),
// and the shape of one type definition (10).
#include <optional>
#include <string>
#include <utility>

#include "base/task/grammar/strategy/mds/grammar_class_props_check.h"

namespace base::task::grammar::strategy::mds {

// (type, ref) of a definition; for "Array" those of its "items" (("", "") without an "items" object).
std::pair<std::string, std::string> getPropRefType(const util::json::FastJsonObject& propDef);

// (definition name, definition) a "$ref" resolves to: "types.json#/defs/N" in the component's
// types.json, "mdb://F#/defs/N" in resource-tree file F, another "#/defs/N" in the interface's
// resource-tree file or, for a private property, in the checked file's "defs". No "#/defs/": (none,
// none). Reads the model data "typesByApp" and "mdbDefsByFile"; a missing one throws.
std::pair<std::optional<std::string>, std::optional<util::json::FastJsonObject>> checkPropRef(
    const std::string& ref, const std::string& interfaceName, const GrammarFileContext& context);

// An enumeration matches only "Enum", a dictionary only "Dictionary", a structure only "Struct"; any
// other definition matches every type.
bool matchDefBaseType(const util::json::FastJsonObject& definition, const std::string& baseType);

// 0: unknown "baseType"; 1: "$ref" that resolves to nothing; 2: "baseType" that does not suit the
// referenced definition.
class GrammarRuleMds08 : public GrammarClassPropsCheck {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_08";
    explicit GrammarRuleMds08(const util::json::FastJsonObject& config);
    void handleCheck(const util::json::FastJsonObject& classJson, const std::string& className,
                     const ClassPropList& props, GrammarFileContext& context) const override;
};

// Value: one type definition (its name is the current object key). 0: neither enumeration nor
// structure; 1: enumerators that repeat an earlier value.
class GrammarRuleMds10 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_10";
    explicit GrammarRuleMds10(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

// Value: one type definition; the members of a structure get the checks of rule 08.
class GrammarRuleMds11 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_11";
    explicit GrammarRuleMds11(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::mds
