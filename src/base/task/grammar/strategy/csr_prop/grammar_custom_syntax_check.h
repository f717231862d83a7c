#pragma once
// The base of the CSR rules that check custom-syntax pipelines: property values made of stages joined
// by "|>", a source stage naming the inputs (static references, dynamic references, data syncs, ";"
// between them) and processing stages ("expr(...)", "string.<function>(...)") that use them as "$1",
// "$2", ...
//
// validate walks one CSR object (one level into device-interface objects) and hands every string value
// holding "|>" to handleCheck, which the derived rules override.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_prop {

// Input number (from 1) -> input text ("Slot", "Cpu_1.Temp").
using PipelineParams = std::map<std::int64_t, std::string>;
// The labels of the input kinds found, each once, in the order first met.
using PipelineInputKinds = std::vector<std::string>;

inline constexpr char PIPELINE_SEPARATOR[] = "|>";
inline constexpr char STATIC_REF_LABEL[] = "静态引用";
inline constexpr char DYNAMIC_REF_LABEL[] = "动态引用";
inline constexpr char DATA_SYNC_LABEL[] = "数据同步";

class GrammarCustomSyntaxCheck : public ComplexCheckRule {
  public:
    GrammarCustomSyntaxCheck(const std::string& ruleId, const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    // Value: one CSR object; the context's object key names it (unset: throws).
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;

    // Hands value to handleCheck when it is a string holding "|>".
    void checkCustomSyntax(const std::string& objName, const std::string& propName, const util::json::JsonValue& value,
                           GrammarFileContext& context) const;
    // The rule body for one pipeline value; nothing here.
    virtual void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                             GrammarFileContext& context) const;

    // Whether the text from the first "expr(" to the end of its line holds as many "(" as ")"; a value
    // without "expr(" passes.
    static bool checkExpr(const std::string& value);
    // The inputs of a source stage, numbered per ";"-separated part from the left: in each part the
    // static references, then the dynamic references, then the data syncs.
    std::pair<PipelineParams, PipelineInputKinds> getParams(const std::string& value) const;
    // Splits a value at every "|>" (empty stages kept).
    static std::vector<std::string> splitStages(const std::string& value);
};

}  // namespace base::task::grammar::strategy::csr_prop
