#pragma once
// Small helpers the CSR property rules share.
#include <cstddef>
#include <string>
#include <vector>

#include "base/task/grammar/grammar_file_context.h"

namespace base::task::grammar::strategy::csr_prop {

// The current object key; a rule run without one fails.
std::string requireObjectKey(const GrammarFileContext& context, const std::string& ruleId);
// Template line `index` of `templates`; a missing line fails the rule.
const std::string& templateLine(const std::vector<std::string>& templates, std::size_t index,
                                const std::string& ruleId);
// The items joined by `separator`, empty items left out.
std::string joinNonEmpty(const std::vector<std::string>& items, const std::string& separator);

}  // namespace base::task::grammar::strategy::csr_prop
