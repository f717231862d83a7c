/*
 * Marks issues as they leave a rule and gives the default validate forms, under which a rule that
 * overrides none reports nothing.
 */
#include "base/task/grammar/complex_check_rule.h"

#include <utility>

#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/schema/schema_check_payload.h"

namespace base::task::grammar {

ComplexCheckRule::ComplexCheckRule(const std::string& ruleId, const util::json::FastJsonObject& config)
    : CheckRule(ruleId, config),
      mainErrorTemplate(config.getString("mainErrorTemplate", false)),
      errorListTemplate(config.getStringArray("errorListTemplate", false)),
      repairSugTemplate(config.getStringArray("repairSugTemplate", false)) {}

void ComplexCheckRule::appendIssue(GrammarFileContext& context, GrammarIssue issue) const {
    issue.isComplexRule = true;
    // The issue points back at this rule object, so the rule has to outlive it.
    issue.rule = this;
    // Both fields must be set before the issue is moved away.
    context.addIssue(std::move(issue));
}

void ComplexCheckRule::validate(const schema::SchemaCheckPayLoad& payload, GrammarFileContext& context) const {
    // Virtual call: a subclass's value form runs here.
    validate(payload.value, context);
}

void ComplexCheckRule::validate(const util::json::JsonValue& /*value*/, GrammarFileContext& /*context*/) const {}

void ComplexCheckRule::validate(GrammarFileContext& /*context*/) const {}

}  // namespace base::task::grammar
