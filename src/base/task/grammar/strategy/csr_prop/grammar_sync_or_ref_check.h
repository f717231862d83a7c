#pragma once
// The base of the CSR rules that judge the references, data syncs and static references of a CSR
// object's string properties one property at a time. validate walks the object (one level into
// device-interface objects), parses every string value once and hands it with its targets to
// handleCheck, which the derived rules override. Keys starting with "@" are passed over.
#include <string>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/shared_checks/ref_or_sync_targets.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_prop {

class GrammarSyncOrRefCheck : public ComplexCheckRule {
  public:
    GrammarSyncOrRefCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    // Value: one CSR object; the context's object key names it (unset: throws).
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // Hands a string member whose key does not start with "@" to handleCheck.
    void checkSyncOrRef(const std::string& objName, const std::string& propName, const util::json::JsonValue& value,
                        GrammarFileContext& context) const;
    // Whether handleCheck can find anything in the value; a cheap test that spares the parse. All
    // values by default.
    virtual bool mayConcern(const std::string& value) const;
    // The rule body for one string property; nothing here.
    virtual void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                             GrammarFileContext& context, const task::shared_checks::RefOrSyncTargets& targets) const;
};

}  // namespace base::task::grammar::strategy::csr_prop
