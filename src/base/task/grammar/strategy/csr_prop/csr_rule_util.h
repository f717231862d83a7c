#pragma once
// Small helpers the CSR property rules share.
#include <cstddef>
#include <string>
#include <vector>

#include "base/task/grammar/grammar_file_context.h"
#include "base/util/fast_json_object.h"

namespace base::task::grammar::strategy::csr_prop {

// The current object key; a rule run without one fails.
std::string requireObjectKey(const GrammarFileContext& context, const std::string& ruleId);
// Template line `index` of `templates`; a missing line fails the rule.
const std::string& templateLine(const std::vector<std::string>& templates, std::size_t index,
                                const std::string& ruleId);
// The MDS class data ("path", "parent", "interfaces", ...) of a class, from the model data
// "mdsClassesByName" that the CSR model context reads once per model; an empty object for a class the
// parse tables do not hold.
util::FastJsonObject mdsClassOf(const GrammarFileContext& context, const std::string& className);
// The items joined by `separator`, empty items left out.
std::string joinNonEmpty(const std::vector<std::string>& items, const std::string& separator);

}  // namespace base::task::grammar::strategy::csr_prop
