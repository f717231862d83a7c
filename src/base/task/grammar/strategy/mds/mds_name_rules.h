#pragma once
// MDS rules that check names against their surroundings: a class and the resource-tree file of its
// path (01), a class's parent (02), the service name of a component (09).
#include <string>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::mds {

// Value: a class name of model.json. The class's normalised "path" found in the model data
// "mdbFileByPath" must be declared in a resource-tree file named after the class.
class GrammarRuleMds01 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_01";
    explicit GrammarRuleMds01(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

// Value: a class object. Its "parent" must name a class of the same file that has a "path".
class GrammarRuleMds02 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_02";
    explicit GrammarRuleMds02(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

// Value: a string that must be the app name followed by ".service".
class GrammarRuleMds09 : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "grammar_rule_mds_09";
    explicit GrammarRuleMds09(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
};

}  // namespace base::task::grammar::strategy::mds
