/*
 * Checks SmcDfxInfo objects with three rules, each of which returns early when the current object
 * key is of another class. Rules 041 and 042 first gather their findings in local results, then
 * turn them into numbered lines of one issue, which is handed over only if it got a line. Rule 043
 * compares a single number and hands over a main issue at once. No rule sees what another one
 * found, so each must cope by itself with missing or malformed members.
 */
#include "base/task/grammar/strategy/csr_topology/csr_smc_dfx_rules.h"

#include <algorithm>
#include <exception>

#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_prop/grammar_custom_syntax_check.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/util/json/json_value.h"
#include "base/util/regex.h"

namespace base::task::grammar::strategy::csr_topology {

using task::shared_checks::CsrCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// Compared with the text before the first "_" of the object key, so SmcDfxInfo_1 matches and
// SmcDfxInfoX_1 does not.
constexpr char SMC_DFX_INFO[] = "SmcDfxInfo";

std::string dfxPhrase(const std::string& objName) {
    return "（" + objName + "）对象";
}

// The integer that a member name of "Config" writes as JSON text, or none.
std::optional<ExactInt> offsetOf(const std::string& name) {
    // Parsing throws on text that is no JSON; turning that into none keeps one odd member name
    // from ending the whole rule. The name "12" gives 12, while "abc" gives none.
    try {
        return exactInt(JsonValue::parse(name));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// ---- 041 ----

GrammarRuleCsrSmcDfxInfoCorrect::GrammarRuleCsrSmcDfxInfoCorrect(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config), requiredKeys{"Chip",       "Offset", "Size",   "Period",
                                                      "SmcVersion", "Config", "Mapping"} {}

std::vector<std::string> GrammarRuleCsrSmcDfxInfoCorrect::checkKeysExist(const FastJsonObject& obj) const {
    std::vector<std::string> missing;
    for (const std::string& key : requiredKeys) {
        if (!obj.hasKey(key)) {
            missing.push_back(key);
        }
    }
    return missing;
}

std::string GrammarRuleCsrSmcDfxInfoCorrect::checkChip(const FastJsonObject& obj, const GrammarFileContext& context) {
    auto targets = CsrCheckCommon::getRefTarget(obj.getString("Chip", false));
    // A "Chip" text that yields no reference targets gets no finding from this check.
    if (!targets) {
        return "";
    }
    const FastJsonObject objects = fileObjects(context);
    for (const auto& target : *targets) {
        if (!objects.hasKey(std::get<1>(target))) {
            return std::get<1>(target);
        }
    }
    return "";
}

GrammarRuleCsrSmcDfxInfoCorrect::ConfigResult GrammarRuleCsrSmcDfxInfoCorrect::checkConfig(const FastJsonObject& obj) {
    ConfigResult result;
    const FastJsonObject config = obj.getChild("Config", false);
    if (config.isEmpty()) {
        return result;
    }
    result.empty = false;
    for (const auto& [offset, table] : config) {
        const std::optional<ExactInt> n = offsetOf(offset);
        if (!n || *n < 1 || *n > 255) {
            result.invalidOffsets.push_back(offset);
        }
        for (const auto& [param, value] : table.getFields()) {
            // A value that is no integer counts as 0 here and passes the range test; only integers
            // outside 0 to 255 and empty parameter names mark an entry.
            const ExactInt v = exactInt(value).value_or(0);
            result.paramNames.push_back(param);
            if (param.empty() || v < 0 || v > 255) {
                // Records the offset, not the parameter, once for each bad parameter: offset "3"
                // with the values 256 and -1 puts "3" in the list twice.
                result.invalidEntries.push_back(offset);
            }
        }
    }
    return result;
}

// With the parameters a and b, the expression "$a + $c" gives c. An undefined name that is used
// twice is listed twice.
std::vector<std::string> GrammarRuleCsrSmcDfxInfoCorrect::checkParamExist(const std::string& expression,
                                                                          const std::vector<std::string>& params) {
    static const util::Regex PARAM_PATTERN(R"(\$(\w+))");
    std::vector<std::string> undefined;
    for (const util::RegexMatch& match : PARAM_PATTERN.findAll(expression)) {
        // Group 0 is the whole match with its "$", so the walk starts at 1, where the bare name
        // can be compared with the names from Config.
        for (std::size_t group = 1; group <= match.groupCount(); ++group) {
            if (!contains(params, match.group(group))) {
                undefined.push_back(match.group(group));
            }
        }
    }
    return undefined;
}

// Expects params to be the paramNames of the same object's Config. They come from all offset
// tables together, so an expression may use a parameter of any offset.
GrammarRuleCsrSmcDfxInfoCorrect::MappingResult GrammarRuleCsrSmcDfxInfoCorrect::checkMapping(
    const FastJsonObject& obj, const std::vector<std::string>& params, const GrammarFileContext& context) {
    MappingResult result;
    const FastJsonObject mapping = obj.getChild("Mapping", false);
    if (mapping.isEmpty()) {
        return result;
    }
    result.empty = false;
    const FastJsonObject objects = fileObjects(context);
    for (const auto& [name, entry] : mapping) {
        if (!objects.hasKey(name)) {
            result.missingObjects.push_back(name);
        }
        // The expression is checked even when the named object is missing, so one entry can land
        // in all three lists.
        const std::string expression = entry.getString("Value", false);
        if (!csr_prop::GrammarCustomSyntaxCheck::checkExpr(expression)) {
            result.badExpressions.push_back(name);
        }
        std::vector<std::string> undefined = checkParamExist(expression, params);
        if (!undefined.empty()) {
            result.undefinedParams.emplace_back(name, std::move(undefined));
        }
    }
    return result;
}

void GrammarRuleCsrSmcDfxInfoCorrect::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!hasClass(objName, SMC_DFX_INFO)) {
        return;
    }
    const FastJsonObject obj(value);
    const std::vector<std::string> missing = checkKeysExist(obj);
    const std::string missingChip = checkChip(obj, context);
    // Must run before checkMapping, which needs the parameter names collected here.
    const ConfigResult config = checkConfig(obj);
    const MappingResult mapping = checkMapping(obj, config.paramNames, context);

    GrammarIssue issue;
    openHeader(issue, context, dfxPhrase(objName));
    if (!missing.empty()) {
        addLine(*this, issue, 0, {joined(missing)}, {joined(missing)});
    }
    if (!missingChip.empty()) {
        addLine(*this, issue, 1, {missingChip}, {missingChip});
    }
    if (config.empty) {
        addLine(*this, issue, 2);
    } else {
        if (!config.invalidOffsets.empty()) {
            addLine(*this, issue, 3, {joined(config.invalidOffsets)}, {joined(config.invalidOffsets)});
        }
        if (!config.invalidEntries.empty()) {
            addLine(*this, issue, 4, {joined(config.invalidEntries)}, {joined(config.invalidEntries)});
        }
    }
    if (mapping.empty) {
        addLine(*this, issue, 5);
    } else {
        if (!mapping.missingObjects.empty()) {
            addLine(*this, issue, 6, {joined(mapping.missingObjects)}, {joined(mapping.missingObjects)});
        }
        // Gives one line for each Mapping entry, since the entry is named beside its own
        // parameters; the other lines join all names into one.
        for (const auto& [name, params] : mapping.undefinedParams) {
            addLine(*this, issue, 7, {name, joined(params)}, {joined(params)});
        }
        if (!mapping.badExpressions.empty()) {
            addLine(*this, issue, 8, {joined(mapping.badExpressions)}, {joined(mapping.badExpressions)});
        }
    }
    appendIfLines(*this, context, issue);
}

// ---- 042 ----

GrammarRuleCsrSmcDfxInfo::GrammarRuleCsrSmcDfxInfo(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

// A missing or non-integer "Size" counts as 0, so each positive offset is then oversized.
GrammarRuleCsrSmcDfxInfo::SizeResult GrammarRuleCsrSmcDfxInfo::checkSize(const FastJsonObject& obj) {
    SizeResult result;
    result.size = exactInt(obj, "Size").value_or(0);
    for (const std::string& name : obj.getChild("Config", false).getKeys()) {
        const std::optional<ExactInt> offset = offsetOf(name);
        if (!offset) {
            // Names that are no integers cannot be compared; rule 041 reports them as bad offsets.
            continue;
        }
        // An offset equal to the size is accepted: with "Size" 16 the offset "16" passes and "17"
        // is listed.
        if (result.size < *offset) {
            result.oversizedOffsets.push_back(name);
        }
        result.maxOffset = std::max(result.maxOffset, *offset);
    }
    return result;
}

GrammarRuleCsrSmcDfxInfo::PeriodResult GrammarRuleCsrSmcDfxInfo::checkPeriodAndChip(const FastJsonObject& obj,
                                                                                    const FastJsonObject& objects,
                                                                                    const GrammarFileContext& context) {
    const FastJsonObject mapping = obj.getChild("Mapping", false);
    const JsonValue names = scannerNames(context);
    PeriodResult result;
    result.period = exactInt(obj, "Period").value_or(0);
    result.chip = obj.getString("Chip", false);
    for (const std::string& name : mapping.getKeys()) {
        // A scanner member that is no object is the schema's finding, not this rule's.
        if (!CsrCheckCommon::isScanner(names, name) || !objects.hasKey(name, util::json::JsonKind::Object)) {
            continue;
        }
        const FastJsonObject scanner = objects.getChild(name);
        // A scanner without an integer "Period" yields -1, which undercuts the non-negative
        // periods; validate then sees minPeriod at -1 and leaves out the period comparison for the
        // whole object.
        const ExactInt period = exactInt(scanner, "Period").value_or(-1);
        // The strict comparison keeps the first scanner among equal periods. A period of 65536 or
        // more never beats the start value, so such scanners alone leave minPeriodScanner empty.
        if (period < result.minPeriod) {
            result.minPeriod = period;
            result.minPeriodScanner = name;
        }
        if (scanner.getString("Chip", false) != result.chip) {
            result.chipMismatchScanners.push_back(name);
        }
    }
    return result;
}

void GrammarRuleCsrSmcDfxInfo::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!hasClass(objName, SMC_DFX_INFO)) {
        return;
    }
    const FastJsonObject obj(value);
    const SizeResult size = checkSize(obj);
    const PeriodResult period = checkPeriodAndChip(obj, fileObjects(context), context);
    GrammarIssue issue;
    openHeader(issue, context, dfxPhrase(objName));
    // Without a scanner that set the smallest period there is nothing to compare with.
    if (!period.minPeriodScanner.empty() && period.minPeriod != -1 && period.period != period.minPeriod) {
        // With "Period" 100 and mapped scanners at 100 and 50, the smallest is 50, so the line
        // reports 100 against 50 and names the second scanner. A "Period" smaller than the minimum
        // is reported as well, since only equality passes.
        addLine(*this, issue, 0, {decimal(period.period), decimal(period.minPeriod), period.minPeriodScanner},
                {period.minPeriodScanner, decimal(period.minPeriod)});
    }
    if (!period.chipMismatchScanners.empty()) {
        addLine(*this, issue, 1, {period.chip, joined(period.chipMismatchScanners)},
                {joined(period.chipMismatchScanners)});
    }
    if (!size.oversizedOffsets.empty()) {
        addLine(*this, issue, 2, {decimal(size.size), joined(size.oversizedOffsets)},
                {decimal(size.maxOffset), joined(size.oversizedOffsets)});
    }
    appendIfLines(*this, context, issue);
}

// ---- 043 ----

GrammarRuleCsrSmcDfxInfoPeriod::GrammarRuleCsrSmcDfxInfoPeriod(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

void GrammarRuleCsrSmcDfxInfoPeriod::validate(const JsonValue& value, GrammarFileContext& context) const {
    const std::string& objName = requireObjectKey(context);
    if (!hasClass(objName, SMC_DFX_INFO)) {
        return;
    }
    // A missing or non-integer "Period" takes the limit itself and so raises no issue here; 199 is
    // reported and 200 is not.
    const ExactInt period = exactInt(FastJsonObject(value), "Period").value_or(200);
    if (period >= 200) {
        return;
    }
    appendMainIssue(*this, context, {context.fileName, objName, decimal(period)}, {context.fileName, objName});
}

}  // namespace base::task::grammar::strategy::csr_topology
