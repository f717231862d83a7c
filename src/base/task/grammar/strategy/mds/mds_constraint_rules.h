#pragma once
// MDS class-property rules on default values (06) and value constraints (07).
#include <string>
#include <vector>

#include "base/task/grammar/strategy/mds/grammar_class_props_check.h"

namespace base::task::grammar::strategy::mds {

// 0: a "default" that does not fit the type; 1: a default that breaks the property's constraints.
class GrammarRuleMds06 : public GrammarClassPropsCheck {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_06";
    explicit GrammarRuleMds06(const util::json::FastJsonObject& config);
    void handleCheck(const util::json::FastJsonObject& classJson, const std::string& className,
                     const ClassPropList& props, GrammarFileContext& context) const override;

    // Violations ("minimum: 10.000000", "maxLength: 4", "pattern: ...", "enum: [1,2]") of a value that
    // fits baseType; none for types other than the numeric ones and "String".
    static std::vector<std::string> checkConstraint(const std::string& baseType, const util::json::JsonValue& value,
                                                    const util::json::FastJsonObject& propDef);
    static std::vector<std::string> checkNumericConstraint(const util::json::JsonValue& value,
                                                           const util::json::FastJsonObject& propDef);
    // Lengths in UTF-8 bytes; "pattern" is searched anywhere in the value under the regex limits, and a
    // pattern that does not compile (or exhausts the limits) counts as not matched.
    static std::vector<std::string> checkStringConstraint(const util::json::JsonValue& value,
                                                          const util::json::FastJsonObject& propDef);
};

// 0 numeric keywords on a non-numeric type; 1 string keywords on a type other than "String"; 2 "enum"
// on a type that takes none; 3 minimum > maximum; 4 minLength > maxLength; 5 enum items that do not fit.
class GrammarRuleMds07 : public GrammarClassPropsCheck {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_07";
    explicit GrammarRuleMds07(const util::json::FastJsonObject& config);
    void handleCheck(const util::json::FastJsonObject& classJson, const std::string& className,
                     const ClassPropList& props, GrammarFileContext& context) const override;

    // False only when both keys hold numbers and min > max.
    static bool checkMinMax(const util::json::FastJsonObject& propDef, const std::string& minKey,
                            const std::string& maxKey);
    // Reports issue `index` listing keys, when there are any.
    void reportInvalidKeys(const std::vector<std::string>& keys, const std::string& className,
                           const std::string& propName, GrammarFileContext& context, std::size_t index) const;

    const std::vector<std::string> numericConstraintKeys;
    const std::vector<std::string> stringConstraintKeys;
};

}  // namespace base::task::grammar::strategy::mds
