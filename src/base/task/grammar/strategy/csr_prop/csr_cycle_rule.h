#pragma once
// The dependency-cycle rule over a CSR file's "Objects": references ("#/") make object edges labelled
// with the referring property, data syncs ("<=/") make edges between property nodes ("Obj.Prop");
// every cycle is reported once per file. The graph lives in one validate call only.
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_prop {

class GrammarRuleCsrCyclicDependency : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_031";
    explicit GrammarRuleCsrCyclicDependency(const util::json::FastJsonObject& config);
    using ComplexCheckRule::validate;
    // Value: the file's "Objects".
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // (property -> referenced object, source property node -> target property node) of one object,
    // targets limited to objects of the file.
    static std::pair<std::vector<std::pair<std::string, std::string>>, std::vector<std::pair<std::string, std::string>>>
    getRefs(const util::json::FastJsonObject& objects, const std::string& name);
};

}  // namespace base::task::grammar::strategy::csr_prop
