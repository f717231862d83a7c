#pragma once
// Small helpers the interface-file rules share.
#include <cstddef>
#include <string>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"

namespace base::task::grammar::strategy::tree {

// The context's current object key; a context without one throws std::runtime_error.
std::string requireObjectKey(const GrammarFileContext& context);

// One issue of templates errIndex / sugIndex filled with the arguments; a missing template throws
// std::out_of_range before anything is reported.
void reportTreeIssue(const ComplexCheckRule& rule, GrammarFileContext& context, std::size_t errIndex,
                     const std::vector<std::string>& errArgs, std::size_t sugIndex,
                     const std::vector<std::string>& sugArgs);

}  // namespace base::task::grammar::strategy::tree
