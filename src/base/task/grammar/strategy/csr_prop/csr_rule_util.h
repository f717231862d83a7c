#pragma once
// Small helpers the CSR property rules share.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/util/fast_json_object.h"

namespace base::task::grammar::strategy::csr_prop {

// The current object key ("ObjectKey" in force, not copied: valid while the rule runs); a rule run without
// one fails.
const std::string& requireObjectKey(const GrammarFileContext& context, const std::string& ruleId);
// Template line `index` of `templates`; a missing line fails the rule.
const std::string& templateLine(const std::vector<std::string>& templates, std::size_t index,
                                const std::string& ruleId);
// The MDS class data ("path", "parent", "interfaces", ...) of a class, from the model data
// "mdsClassesByName" that the CSR model context reads once per model; an empty object for a class the
// parse tables do not hold.
util::FastJsonObject mdsClassOf(const GrammarFileContext& context, const std::string& className);
// An issue that opens with the CSR headings (file name, subject); the headings are written when the
// first line comes, so a value without findings costs no text.
class HeadedIssue {
  public:
    HeadedIssue(const GrammarFileContext& context, std::string subject);
    HeadedIssue& err(const std::string& tpl, const std::vector<std::string>& args);
    HeadedIssue& suggest(const std::string& tpl, const std::vector<std::string>& args);
    // Hands the issue to the rule's appendIssue when it holds a numbered line.
    void appendTo(const ComplexCheckRule& rule, GrammarFileContext& context);

  private:
    GrammarIssue& issue();

    const GrammarFileContext& context_;
    std::string subject_;
    std::optional<GrammarIssue> issue_;
};

// getPropDefinitions of one class entry of the model data, made once per model where the model
// context is a CSR one.
std::shared_ptr<const PropDefinitionMap> classPropDefinitions(const GrammarFileContext& context,
                                                              const util::FastJsonObject& classProps);

// The string members of one CSR object as the per-object rules walk it: its own members, and one level into
// its device-interface objects (a device-interface member of another kind is passed over), in that order.
// Found once per object for all the rules at it: kept per thread with the object held, valid until the
// next object.
struct ObjectStrings {
    // (member name, value) of every string member.
    std::vector<std::pair<const std::string*, const std::string*>> members;
    // The positions in members of the values holding "|>".
    std::vector<std::size_t> pipelines;
};
const ObjectStrings& objectStrings(const util::FastJsonObject& object);

}  // namespace base::task::grammar::strategy::csr_prop
