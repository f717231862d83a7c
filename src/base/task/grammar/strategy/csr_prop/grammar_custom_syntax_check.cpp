/*
 * Finds the pipeline strings of a CSR object and passes each to handleCheck, and offers helpers
 * for taking such strings apart. validate covers a whole object through objectStrings,
 * checkCustomSyntax a single property, and both let only strings with the separator through.
 * checkExpr, getParams and splitStages work on text alone and report no issue themselves.
 */
#include "base/task/grammar/strategy/csr_prop/grammar_custom_syntax_check.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/task/shared_checks/ref_or_sync_targets.h"
#include "base/util/regex.h"

namespace base::task::grammar::strategy::csr_prop {

using task::shared_checks::CsrCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// Keeps each label once, in the order of first appearance.
void addKind(PipelineInputKinds& kinds, const char* label) {
    if (std::find(kinds.begin(), kinds.end(), label) == kinds.end()) {
        kinds.emplace_back(label);
    }
}

}  // namespace

GrammarCustomSyntaxCheck::GrammarCustomSyntaxCheck(const std::string& ruleId, const FastJsonObject& config)
    : ComplexCheckRule(ruleId, config) {}

void GrammarCustomSyntaxCheck::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject obj(value);
    // Read before the strings are gathered, so a missing object key fails the rule even for an
    // object without pipelines.
    const std::string& objName = requireObjectKey(context, ruleId);
    // The strings holding "|>" only: checkCustomSyntax passes every other member over.
    const ObjectStrings& strings = objectStrings(obj);
    // The list lives in per-thread storage that objectStrings refills. A handleCheck that asks for
    // another object's strings would replace it in the middle of this loop.
    for (const std::size_t at : strings.pipelines) {
        handleCheck(objName, *strings.members[at].first, *strings.members[at].second, context);
    }
}

void GrammarCustomSyntaxCheck::checkCustomSyntax(const std::string& objName, const std::string& propName,
                                                 const JsonValue& value, GrammarFileContext& context) const {
    if (!value.isString() || value.asString().find(PIPELINE_SEPARATOR) == std::string::npos) {
        return;
    }
    handleCheck(objName, propName, value.asString(), context);
}

// Does nothing by itself, so a rule that keeps this body reports no pipeline.
void GrammarCustomSyntaxCheck::handleCheck(const std::string& /*objName*/, const std::string& /*propName*/,
                                           const std::string& /*value*/, GrammarFileContext& /*context*/) const {}

bool GrammarCustomSyntaxCheck::checkExpr(const std::string& value) {
    // "." stops at a line break, so only the expression's own line is counted.
    static const util::Regex EXPR_PATTERN(R"(expr(\(.*))");
    const std::optional<util::RegexMatch> match = EXPR_PATTERN.find(value);
    if (!match) {
        return true;
    }
    const std::string text = match->group(1);
    // Only the totals are compared, over everything from the first "expr(" to the end of its line,
    // later stages included. "expr($1 + ($2)" has two opening and one closing bracket and gives
    // false; text without "expr(" gives true.
    return std::count(text.begin(), text.end(), '(') == std::count(text.begin(), text.end(), ')');
}

// Numbers the targets from 1 across all parts split at ";". Within a part, static names come
// first, then references, then syncs. If the first part yields the reference A.b and the second
// the static name Slot, they become 1 and 2. The scoped flag is not kept in the text.
std::pair<PipelineParams, PipelineInputKinds> GrammarCustomSyntaxCheck::getParams(const std::string& value) const {
    PipelineParams params;
    PipelineInputKinds kinds;
    std::int64_t number = 1;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = value.find(';', start);
        const std::string part = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const task::shared_checks::RefOrSyncTargets targets = CsrCheckCommon::getRefOrSyncTargets(part);
        if (targets.staticRefTarget) {
            addKind(kinds, STATIC_REF_LABEL);
            for (const std::string& name : *targets.staticRefTarget) {
                params[number++] = name;
            }
        }
        if (targets.refTarget) {
            addKind(kinds, DYNAMIC_REF_LABEL);
            for (const auto& [scoped, object, property] : *targets.refTarget) {
                params[number++] = object + "." + property;
            }
        }
        if (targets.syncTarget) {
            addKind(kinds, DATA_SYNC_LABEL);
            for (const auto& [scoped, object, property] : *targets.syncTarget) {
                params[number++] = object + "." + property;
            }
        }
        if (end == std::string::npos) {
            break;
        }
        // A ";" at the very end leaves start at the length of the value, which substr accepts; the
        // last part is then empty.
        start = end + 1;
    }
    return {std::move(params), std::move(kinds)};
}

// Stages keep their blanks: "a |> b" gives "a " and " b". The result has at least one entry, as
// text without a separator comes back whole, and a separator at the end adds an empty stage.
std::vector<std::string> GrammarCustomSyntaxCheck::splitStages(const std::string& value) {
    std::vector<std::string> stages;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = value.find(PIPELINE_SEPARATOR, start);
        if (end == std::string::npos) {
            stages.push_back(value.substr(start));
            return stages;
        }
        stages.push_back(value.substr(start, end - start));
        // The step is the length of "|>" and has to change along with PIPELINE_SEPARATOR.
        start = end + 2;
    }
}

}  // namespace base::task::grammar::strategy::csr_prop
