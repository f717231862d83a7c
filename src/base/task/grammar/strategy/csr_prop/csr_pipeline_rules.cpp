/*
 * Checks property values written as pipelines, in which a source stage supplies references or
 * syncs and later stages use them as $1, $2 and so on. The rules derive from
 * GrammarCustomSyntaxCheck and implement handleCheck, which receives the object name, the property
 * name and the raw value; stage splitting, parameter extraction and the expr check come from the
 * base. The small helpers at the top extract the $ numbers, drop empty stages and remove blanks,
 * so that the rules agree on how a value is read. The rules keep no state between calls, and each
 * one appends its own findings.
 */
#include "base/task/grammar/strategy/csr_prop/csr_pipeline_rules.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_base_check.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/util/regex.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::csr_prop {

using task::shared_checks::CsrCheckCommon;
using util::json::FastJsonObject;

namespace {

// The pattern is compiled on first use and then shared. \d+ takes as many digits as it can, so
// "$12+$3" yields 12 and 3, not 1 and 3.
const util::Regex& paramPattern() {
    static const util::Regex PATTERN(R"(\$(\d+))");
    return PATTERN;
}

// The "$" numbers of text that fit in 64 bits, in order.
std::vector<std::int64_t> paramNumbers(const std::string& text) {
    std::vector<std::int64_t> numbers;
    for (const util::RegexMatch& match : paramPattern().findAll(text)) {
        const std::string digits = match.group(1);
        std::int64_t number = 0;
        // from_chars reports an overflow through its error code instead of throwing, so a number
        // with, say, thirty digits is dropped and the scan goes on. digits has to be a named
        // variable, as the call reads through pointers into it.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size()) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

// Empty stages are removed before anything is counted, so stage positions in the messages refer to
// the non-empty stages only.
std::vector<std::string> nonEmptyStages(const std::string& value) {
    std::vector<std::string> stages = GrammarCustomSyntaxCheck::splitStages(value);
    std::erase(stages, std::string());
    return stages;
}

// Takes a copy, so the caller's text stays as it was. Only the space character is removed; tabs
// and line breaks remain.
std::string withoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

std::string subjectOf(const std::string& objName, const std::string& propName, const std::string& ending) {
    return "（" + objName + "）对象的（" + propName + "）属性配置的自定义语法" + ending;
}

}  // namespace

// ---- rule_csr_023 ----

GrammarRuleCsrCustomSyntaxCorrect::GrammarRuleCsrCustomSyntaxCorrect(const FastJsonObject& config)
    : GrammarCustomSyntaxCheck(RULE_ID, config) {}

// The number of references or syncs in the first stage sets the highest $ number that later stages
// may use. A value with a single stage never enters the loop.
void GrammarRuleCsrCustomSyntaxCorrect::handleCheck(const std::string& objName, const std::string& propName,
                                                    const std::string& value, GrammarFileContext& context) const {
    HeadedIssue issue(context, subjectOf(objName, propName, ""));
    const std::vector<std::string> stages = nonEmptyStages(value);
    // Has to come before stages.front(), which is undefined on an empty vector.
    if (stages.empty()) {
        return;
    }
    const std::int64_t count = CsrCheckCommon::getRefOrSyncTargets(stages.front()).count;
    for (std::size_t k = 0; k + 1 < stages.size(); ++k) {
        // Index 0 is the source, where references and ";" are allowed, so this test starts at
        // index 1. The number in the message counts from 1.
        if (k >= 1 &&
            (CsrCheckCommon::getRefOrSyncTargets(stages[k]).count > 0 || stages[k].find(';') != std::string::npos)) {
            issue.err(templateLine(errorListTemplate, 0, ruleId), {std::to_string(k + 1)})
                .suggest(templateLine(repairSugTemplate, 0, ruleId), {});
        }
        const std::vector<std::string> bad = checkParamCount(count, stages[k + 1]);
        if (!bad.empty()) {
            issue
                .err(templateLine(errorListTemplate, 1, ruleId),
                     {std::to_string(k + 1), util::stringConcat(bad, ", "), std::to_string(count)})
                .suggest(templateLine(repairSugTemplate, 1, ruleId), {std::to_string(count)});
        }
    }
    issue.appendTo(*this, context);
}

// With count 2 and the stage "expr($1+$3)" the result is {"3"}. A number used twice is returned
// twice.
std::vector<std::string> GrammarRuleCsrCustomSyntaxCorrect::checkParamCount(std::int64_t count,
                                                                            const std::string& stage) {
    std::vector<std::string> bad;
    for (std::int64_t number : paramNumbers(stage)) {
        if (number > count) {
            bad.push_back(std::to_string(number));
        }
    }
    return bad;
}

// ---- rule_csr_024 ----

GrammarRuleCsrCustomSyntaxConsistency::GrammarRuleCsrCustomSyntaxConsistency(const FastJsonObject& config)
    : GrammarCustomSyntaxCheck(RULE_ID, config) {}

// Splits at the first separator: what stands before it is the source, and everything after it,
// later stages included, is the expression. The value must contain the separator, since both
// substrings are cut at its position. Reports a source that mixes kinds, and parameters that the
// expression never uses.
void GrammarRuleCsrCustomSyntaxConsistency::handleCheck(const std::string& objName, const std::string& propName,
                                                        const std::string& value, GrammarFileContext& context) const {
    HeadedIssue issue(context, subjectOf(objName, propName, "一致性"));
    const std::size_t separator = value.find(PIPELINE_SEPARATOR);
    const std::string source = withoutBlanks(value.substr(0, separator));
    const std::string expression = withoutBlanks(value.substr(separator + 2));
    const auto [params, kinds] = getParams(source);
    if (kinds.size() > 1) {
        issue.err(templateLine(errorListTemplate, 0, ruleId), {util::stringConcat(kinds, "、")})
            .suggest(templateLine(repairSugTemplate, 0, ruleId), {});
    }
    const PipelineParams idle = checkParamUsage(expression, params);
    if (!idle.empty()) {
        std::vector<std::string> names;
        for (const auto& [number, name] : idle) {
            names.push_back(name);
        }
        issue.err(templateLine(errorListTemplate, 1, ruleId), {util::stringConcat(names, "、")})
            .suggest(templateLine(repairSugTemplate, 1, ruleId), {});
    }
    issue.appendTo(*this, context);
}

// Starts from a copy of all parameters and strikes out those the expression mentions. With
// parameters 1 and 2 and the expression "expr($1*$1)", parameter 2 remains. Erasing a number that
// is not there has no effect, so repeated or unknown numbers do no harm here.
PipelineParams GrammarRuleCsrCustomSyntaxConsistency::checkParamUsage(const std::string& expr,
                                                                      const PipelineParams& params) {
    PipelineParams idle = params;
    for (std::int64_t number : paramNumbers(expr)) {
        idle.erase(number);
    }
    return idle;
}

// ---- rule_csr_025 ----

GrammarRuleCsrExpr::GrammarRuleCsrExpr(const FastJsonObject& config) : GrammarCustomSyntaxCheck(RULE_ID, config) {}

// checkExpr judges the value as a whole, then each stage with "expr(" is examined for a
// well-formed ternary. Both errors can be reported for the same value.
void GrammarRuleCsrExpr::handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                                     GrammarFileContext& context) const {
    static const util::Regex EXPR_STAGE(R"(expr\((.*))");
    static const util::Regex TERNARY(R"((\S+)\?(\S+):(\S+))");
    HeadedIssue issue(context, subjectOf(objName, propName, "expr"));
    if (!checkExpr(value)) {
        issue.err(templateLine(errorListTemplate, 0, ruleId), {value})
            .suggest(templateLine(repairSugTemplate, 0, ruleId), {});
    }
    for (const std::string& stage : nonEmptyStages(value)) {
        std::optional<util::RegexMatch> match = EXPR_STAGE.find(stage);
        if (!match) {
            continue;
        }
        const std::string captured = match->group(1);
        // Either character alone is enough to go on, so a "?" without its ":" is still examined
        // and then fails the full match.
        if (captured.find('?') == std::string::npos && captured.find(':') == std::string::npos) {
            continue;
        }
        // Blanks must go first, because \S does not match them. The captured text still ends with
        // the closing bracket, which the last group absorbs: "$1==0 ? 1 : 0)" becomes "$1==0?1:0)"
        // and matches with the parts "$1==0", "1" and "0)".
        if (!TERNARY.fullMatch(withoutBlanks(captured))) {
            issue.err(templateLine(errorListTemplate, 1, ruleId), {value})
                .suggest(templateLine(repairSugTemplate, 1, ruleId), {});
        }
    }
    issue.appendTo(*this, context);
}

// ---- rule_csr_026 ----

GrammarRuleCsrTernary::GrammarRuleCsrTernary(const FastJsonObject& config)
    : GrammarCustomSyntaxCheck(RULE_ID, config) {}

void GrammarRuleCsrTernary::handleCheck(const std::string& objName, const std::string& propName,
                                        const std::string& value, GrammarFileContext& context) const {
    // Removing the blanks first lets one search find both "?false:true" and "? false : true".
    if (withoutBlanks(value).find("?false:true") == std::string::npos) {
        return;
    }
    // The same values fill both the error and the suggestion, so their order has to suit both
    // templates.
    const std::vector<std::string> values = {context.fileName, objName, propName};
    GrammarIssue issue;
    issue.err(mainErrorTemplate, values).suggest(templateLine(repairSugTemplate, 0, ruleId), values);
    appendIssue(context, std::move(issue));
}

// ---- rule_csr_027 ----

GrammarRuleCsrString::GrammarRuleCsrString(const FastJsonObject& config) : GrammarCustomSyntaxCheck(RULE_ID, config) {}

// checkStringFormat returns the offending function name, and an empty result means there is
// nothing to report.
void GrammarRuleCsrString::handleCheck(const std::string& objName, const std::string& propName,
                                       const std::string& value, GrammarFileContext& context) const {
    const std::string name = checkStringFormat(value);
    if (name.empty()) {
        return;
    }
    const std::vector<std::string> values = {context.fileName, objName, propName, name};
    GrammarIssue issue;
    issue.err(mainErrorTemplate, values).suggest(templateLine(repairSugTemplate, 0, ruleId), values);
    appendIssue(context, std::move(issue));
}

// Looks at the first string.name(...) call with at least one character between its brackets and
// returns the name if the list lacks it. "string.rep($1, 2)" gives "rep", while "string.upper($1)"
// gives an empty string, as does a value with no such call.
std::string GrammarRuleCsrString::checkStringFormat(const std::string& value) {
    static const std::vector<std::string> STRING_FUNC = {"upper", "lower", "gsub", "sub", "format", "cmp"};
    static const util::Regex STRING_STAGE(R"(string\.(\w+)\(.+\))");
    std::optional<util::RegexMatch> match = STRING_STAGE.find(value);
    if (!match) {
        return "";
    }
    const std::string name = match->group(1);
    return std::find(STRING_FUNC.begin(), STRING_FUNC.end(), name) == STRING_FUNC.end() ? name : "";
}

}  // namespace base::task::grammar::strategy::csr_prop
