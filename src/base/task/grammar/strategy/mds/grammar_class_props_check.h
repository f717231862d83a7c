#pragma once
// The base of the MDS rules that check the properties of one model.json class (the family's helpers are
// in mds_rule_util.h).
#include <string>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/strategy/mds/mds_rule_util.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::mds {

// Takes one class object (its key is the current object key) and hands its properties to handleCheck.
class GrammarClassPropsCheck : public ComplexCheckRule {
  public:
    GrammarClassPropsCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    // A value that is not an object, or no current object key, throws.
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // Nothing in the base.
    virtual void handleCheck(const util::json::FastJsonObject& classJson, const std::string& className,
                             const ClassPropList& props, GrammarFileContext& context) const;
};

}  // namespace base::task::grammar::strategy::mds
