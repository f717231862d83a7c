#pragma once
// CSR rules that hold property values against their MDS definitions: the type of a value (012) and
// the values it may take (013). A reference or data sync is followed one step to the upstream
// property in the same file, whose literal value must convert to the property's type.
#include <cstddef>
#include <string>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_prop {

// What a reference or data sync leads to in the file.
struct CsrUpstream {
    bool found = false;
    // The upstream's literal value ("direct"), or the value given to getRef ("dynamic").
    util::json::JsonValue value;
    // "direct", "dynamic" or "" when nothing was found.
    std::string kind;
    std::string objectName;
    std::string propertyName;
};

// The upstream of a dynamic value among objs (the file's "Objects"): the first reference, else the
// first data sync, naming an object and property of objs. Pipelines ("|>") are not followed.
CsrUpstream getRef(const util::json::JsonValue& value, const util::json::FastJsonObject& objs);

// The cast test of an upstream value into a property: a base type outside the basic types (enums,
// structures, arrays, named types) takes any value.
std::pair<std::string, bool> checkUpstreamCast(const util::json::JsonValue& upValue,
                                               const util::json::FastJsonObject& propDef);

// What the two rules read of one property that a class defines exactly once, worked out once per class and
// model: its group ("" for the class's own), its definition, its "baseType" and its "enum" list.
struct UniqueClassProp {
    const std::string* group;
    const util::json::FastJsonObject* definition;
    std::string baseType;
    // "enum" when it is an array, else null.
    const util::json::JsonValue* enumValues;
};

// The walk both rules share: every property of an object that the object's MDS class defines exactly once
// ("@" keys left out) is handed to checkPropType, or, when its value is dynamic and leads to a literal in the
// file's "Objects", to checkRefPropType with that upstream.
class CsrClassPropCheck : public ComplexCheckRule {
  public:
    using ComplexCheckRule::ComplexCheckRule;

  protected:
    void checkClassProps(const util::json::FastJsonObject& object, const std::string& objectKey,
                         GrammarFileContext& context) const;
    // Appends a one-line issue: error and suggestion template line `line` with their arguments.
    void appendLine(GrammarFileContext& context, std::size_t line, const std::vector<std::string>& errorArgs,
                    const std::vector<std::string>& suggestionArgs) const;

  private:
    virtual void checkPropType(const std::string& objectKey, const std::string& propName,
                               const util::json::JsonValue& value, const std::string& appName,
                               const UniqueClassProp& prop, GrammarFileContext& context) const = 0;
    virtual void checkRefPropType(const std::string& objectKey, const std::string& propName,
                                  const CsrUpstream& upstream, const UniqueClassProp& prop,
                                  const util::json::FastJsonObject& classProps, GrammarFileContext& context) const = 0;
};

class GrammarRuleCsrPropType : public CsrClassPropCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_012";
    explicit GrammarRuleCsrPropType(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // The walk of a south-rebuild branch: device-interface members and direct properties against the
    // device-interface definitions; nothing is followed.
    void southRebuildValidate(GrammarFileContext& context, const util::json::FastJsonObject& object,
                              const std::string& objectKey) const;

  private:
    void checkPropType(const std::string& objectKey, const std::string& propName, const util::json::JsonValue& value,
                       const std::string& appName, const UniqueClassProp& prop,
                       GrammarFileContext& context) const override;
    void checkRefPropType(const std::string& objectKey, const std::string& propName, const CsrUpstream& upstream,
                          const UniqueClassProp& prop, const util::json::FastJsonObject& classProps,
                          GrammarFileContext& context) const override;
};

class GrammarRuleCsrPropRange : public CsrClassPropCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_013";
    explicit GrammarRuleCsrPropRange(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

  private:
    void checkPropType(const std::string& objectKey, const std::string& propName, const util::json::JsonValue& value,
                       const std::string& appName, const UniqueClassProp& prop,
                       GrammarFileContext& context) const override;
    void checkRefPropType(const std::string& objectKey, const std::string& propName, const CsrUpstream& upstream,
                          const UniqueClassProp& prop, const util::json::FastJsonObject& classProps,
                          GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::csr_prop
