#pragma once
// The base of every coded grammar rule. A rule class passes its own fixed id and the entry that its
// registry factory received; it reports by building a GrammarIssue (err/suggest with the templates
// below and their "1%", "2%", ... placeholders) and calling appendIssue.
//
// The schema walk calls validate(payload, context) for each schema node that names the rule and whose
// value has the node's kind; by default that forwards to validate(value, context). Files without JSON
// content (interface-mapping scripts) get validate(context). A class overrides the form it needs; an
// override of one form hides the others, so add `using ComplexCheckRule::validate;` when calling them.
// A rule that throws is logged by the walk and recorded as failed; the walk goes on.
#include <string>
#include <vector>

#include "base/task/grammar/check_rule.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::schema {
class SchemaCheckPayLoad;
}  // namespace base::task::grammar::schema

namespace base::task::grammar {

class ComplexCheckRule : public CheckRule {
  public:
    // The CheckRule keys, then "mainErrorTemplate", "errorListTemplate" and "repairSugTemplate"
    // (absent or of another kind: empty; non-string array items left out).
    ComplexCheckRule(const std::string& ruleId, const util::json::FastJsonObject& config);

    std::string mainErrorTemplate;
    std::vector<std::string> errorListTemplate;
    std::vector<std::string> repairSugTemplate;

    using CheckRule::appendIssue;
    // Marks the issue as a coded rule's, sets its rule and hands it to the context.
    void appendIssue(GrammarFileContext& context, GrammarIssue issue) const override;

    // Forwards the payload's value to validate(value, context).
    virtual void validate(const schema::SchemaCheckPayLoad& payload, GrammarFileContext& context) const;
    // Nothing by default.
    virtual void validate(const util::json::JsonValue& value, GrammarFileContext& context) const;
    // File-level form for files without JSON content; nothing by default.
    virtual void validate(GrammarFileContext& context) const;
};

}  // namespace base::task::grammar
