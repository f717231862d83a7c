#pragma once
// The base of the CSR rules that compare the property names of a CSR file with the MDS class
// definitions of the model data ("renamedFullPropsByClass": group "" for the class's own properties,
// one group per interface).
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/util/json/fast_json_object.h"

namespace base::task::grammar::strategy::csr_prop {

using NameSet = std::unordered_set<std::string>;

class GrammarBaseMds : public ComplexCheckRule {
  public:
    GrammarBaseMds(const std::string& ruleId, const util::json::FastJsonObject& config);

    // (CSR names of the class's own properties, CSR names of its interface properties); a CSR name is
    // the definition's string "alias", else the property key.
    std::pair<NameSet, NameSet> getProps(const util::json::FastJsonObject& classProps) const;
    // getProps of a class entry of the model data, made once per model where the model context is a
    // CSR one.
    std::shared_ptr<const std::pair<NameSet, NameSet>> propsOf(const GrammarFileContext& context,
                                                               const util::json::FastJsonObject& classProps) const;
    // Property key -> definition over all groups; of two groups with one key the later wins.
    static util::json::FastJsonObject getPropsDefine(const util::json::FastJsonObject& classProps);
};

// The CSR names of one group's properties added to names.
void putProps(const util::json::FastJsonObject& props, NameSet& names);

}  // namespace base::task::grammar::strategy::csr_prop
