/*
 * Judges the "Formula" of statement steps, choosing the rule by the step's "Type". Rules 052, 054
 * and 055 are handed one step and take its resource, method and statement from the context's
 * parameters, while 056, 057 and 059 are handed a whole interface and walk its statements
 * themselves. Apart from 055, which fills a main template, the rules collect numbered lines per
 * step in a result and then have it appended under headings, which is why their line templates
 * start at 1. Rule 057 also compares what a script reads with the interface's Uri, request body
 * and flows, using an index shared through the model context.
 */
#include "base/task/grammar/strategy/mapping/mapping_step_rules.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/task/grammar/base/context_params.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/task/shared_checks/mapping_uri_check.h"
#include "base/util/json/json_data_type.h"
#include "base/util/json/json_value.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using shared_checks::MappingCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonDataType;
using util::json::JsonValue;

namespace {

// A missing member and one that is no string both come back as an empty string, so callers that
// must tell them apart have to look at the member themselves.
std::string stringMember(const FastJsonObject& obj, const char* key) {
    const JsonValue* member = obj.getFields().find(key);
    return member != nullptr && member->isString() ? member->asString() : std::string();
}

// (type, name, resource, method, statement) as the schema walk published them.
std::vector<std::string> stepArgs(const GrammarFileContext& context) {
    // A parameter that is not set becomes an empty string, so the list has five values in every
    // case and each keeps its position.
    return {context.fileType, context.fileName, num(getIndexParam("ResourceIndex", context)),
            context.params.get("MethodType").value_or(""), context.params.get("StatementName").value_or("")};
}

// A step of that "Type" whose "Formula" must be an array: line 1 when it has none, line 2 (its kind) when
// it is no array, else checkItems on the items; reported with the statement's values.
void checkArrayFormulaStep(
    const ComplexCheckRule& rule, const JsonValue& value, GrammarFileContext& context, const char* type,
    const std::function<void(const util::json::JsonArray&, base::RuleCheckResult&)>& checkItems) {
    const FastJsonObject step(value);
    // A step whose "Type" is missing or no string compares as empty and is passed over as well.
    if (stringMember(step, "Type") != type) {
        return;
    }
    base::RuleCheckResult result;
    const JsonValue* formula = step.getFields().find("Formula");
    // The order matters: the null test comes before the dereference, and the kind test comes
    // before arrayRef, so checkItems sees nothing but real arrays.
    if (formula == nullptr) {
        result.error.add(rule.errorListTemplate.at(1));
        result.sug.add(rule.repairSugTemplate.at(1));
    } else if (checkDataType(rule.errorListTemplate.at(2), rule.repairSugTemplate.at(2), result, *formula,
                             {JsonDataType::array})) {
        checkItems(formula->arrayRef(), result);
    }
    if (!result.ok()) {
        appendWithHeadings(rule, context, result, stepArgs(context));
    }
}

// Every object step of that "Type" in the object statements of the interface, in order, with the values
// its issue opens with: (type, name, resource, method, statement).
void forEachStep(const MappingInterface& intf, const GrammarFileContext& context, const char* type,
                 const std::function<void(const FastJsonObject&, const std::vector<std::string>&)>& visit) {
    for (const auto& [name, value] : intf.statements.getFields()) {
        // Statements that are no objects have no steps to visit; they are skipped here without a
        // line.
        if (!value.isObject()) {
            continue;
        }
        // These values are the same for all steps of one statement, so they are built once,
        // outside the step loop. The visitor gets a reference that ends with this statement.
        const std::vector<std::string> args{context.fileType, context.fileName, num(intf.resourceIndex),
                                            intf.methodType, name};
        for (const FastJsonObject& step : FastJsonObject(value).getObjectArray("Steps", false)) {
            if (stringMember(step, "Type") == type) {
                visit(step, args);
            }
        }
    }
}

}  // namespace

// ---- 052 ----

RuleIntfMapping052::RuleIntfMapping052(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void RuleIntfMapping052::validate(const JsonValue& value, GrammarFileContext& context) const {
    checkArrayFormulaStep(
        *this, value, context, "DateFormat",
        [&](const util::json::JsonArray& items, base::RuleCheckResult& result) { checkItems(items, result); });
}

void RuleIntfMapping052::checkItems(const util::json::JsonArray& items, base::RuleCheckResult& result) const {
    if (items.size() != 2) {
        result.error.add(errorListTemplate.at(3), {std::to_string(items.size())});
        result.sug.add(repairSugTemplate.at(3));
    }
    if (items.size() >= 1 && items[0].isString()) {
        // Bytes of UTF-8, not characters.
        const std::size_t bytes = items[0].asString().size();
        // The limit is inclusive: 64 bytes pass and 65 do not. A text of 22 characters at three
        // bytes each has 66 bytes and is reported, though it looks short.
        if (bytes == 0 || bytes > MAX_FORMAT_BYTES) {
            result.error.add(errorListTemplate.at(4), {std::to_string(bytes)});
            result.sug.add(repairSugTemplate.at(4));
        }
    }
    if (items.size() >= 2 && !items[1].isBool()) {
        result.error.add(errorListTemplate.at(5), {items[1].dump()});
        result.sug.add(repairSugTemplate.at(5));
    }
}

// ---- 054 ----

RuleIntfMapping054::RuleIntfMapping054(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void RuleIntfMapping054::validate(const JsonValue& value, GrammarFileContext& context) const {
    checkArrayFormulaStep(*this, value, context, "Switch",
                          [&](const util::json::JsonArray& items, base::RuleCheckResult& result) {
                              // One line stands for every way the items can fail; it does not say
                              // which item was at fault.
                              if (!checkFormulaItems(items)) {
                                  result.error.add(errorListTemplate.at(3));
                                  result.sug.add(repairSugTemplate.at(3));
                              }
                          });
}

// Stops at the first bad item. One item without "Case" is allowed anywhere in the list, and an
// empty array passes.
bool RuleIntfMapping054::checkFormulaItems(const util::json::JsonArray& formula) {
    int withoutCase = 0;
    for (const JsonValue& item : formula) {
        if (!item.isObject() || !item.objectRef().contains("To")) {
            return false;
        }
        // The increment is the second operand on purpose: it runs only for items that lack "Case".
        // With two such items the counter goes to 1, which passes, then to 2, which fails.
        if (!item.objectRef().contains("Case") && ++withoutCase > 1) {
            return false;
        }
    }
    return true;
}

// ---- 055 ----

RuleIntfMapping055::RuleIntfMapping055(const FastJsonObject& config) : ComplexCheckRule(RULE_ID, config) {}

void RuleIntfMapping055::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject step(value);
    const JsonValue* formula = step.getFields().find("Formula");
    // A step without "Formula" is not reported by this rule, and the null test has to come before
    // checkFormula dereferences the pointer.
    if (stringMember(step, "Type") != "Expand" || formula == nullptr || checkFormula(*formula)) {
        return;
    }
    std::vector<std::string> args = stepArgs(context);
    GrammarIssue issue;
    // The suggestion must be filled before the push below, since it takes the five location values
    // and the error takes those five plus the formula's JSON text.
    issue.suggest(repairSugTemplate.at(0), args);
    args.push_back(formula->dump());
    issue.err(mainErrorTemplate, args);
    appendIssue(context, std::move(issue));
}

bool RuleIntfMapping055::checkFormula(const JsonValue& formula) {
    // The string is compared exactly, so "01" or " 1" fails. Integers flagged as big unsigned are
    // turned down before asInt is read.
    return (formula.isString() && formula.asString() == "1") ||
           (formula.isInt() && !formula.isBigUnsigned() && formula.asInt() == 1);
}

// ---- 056 ----

RuleIntfMapping056::RuleIntfMapping056(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

void RuleIntfMapping056::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    // Each step gets a fresh result, so the lines of one step never end up under the heading of
    // another.
    forEachStep(intf, context, "Script", [&](const FastJsonObject& step, const std::vector<std::string>& args) {
        base::RuleCheckResult result;
        checkStep(step, result, context);
        appendWithHeadings(*this, context, result, args);
    });
}

void RuleIntfMapping056::checkStep(const FastJsonObject& step, base::RuleCheckResult& result,
                                   const GrammarFileContext& context) const {
    if (!step.hasKey("Formula")) {
        result.error.add(errorListTemplate.at(1));
        result.sug.add(repairSugTemplate.at(1));
        return;
    }
    const std::string formula = stringMember(step, "Formula");
    // A "Formula" that is present but no string arrives here as empty and ends the check without a
    // line, as does a text that formulaIsFile does not take for a file.
    if (formula.empty() || !MappingCheckCommon::formulaIsFile(formula)) {
        return;
    }
    // The lookup takes the file type as well as the name, so the same script name can exist for
    // one type and be missing for another.
    if (!context.modelContext.asMapping().scriptFileExists(formula, context.fileType)) {
        result.error.add(errorListTemplate.at(2), {formula});
        result.sug.add(repairSugTemplate.at(2), {formula});
    }
}

// ---- 057 ----

RuleIntfMapping057::RuleIntfMapping057(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

void RuleIntfMapping057::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    // Maps each script name to the references it reads, for the file type at hand. Without
    // references or without statements there is nothing to compare, so the rule leaves early.
    const FastJsonObject refsOfType =
        context.modelContext.dataMap.getChild("scriptRefs", false).getChild(context.fileType, false);
    if (refsOfType.isEmpty() || intf.statements.isEmpty()) {
        return;
    }
    // The scripts' references are the same for every file of the model: indexed once.
    using Indexes = std::unordered_map<std::string_view, RefIndex>;
    // Empty until a script with an array of references turns up; afterwards it serves the
    // remaining steps of this interface. The index holds string views, so the JSON data behind
    // them must outlive it.
    std::shared_ptr<const Indexes> indexes;
    // Built for the first step that names a script with references.
    std::optional<std::vector<std::string>> uriParams;
    // Set together with uriParams, so testing this one tells whether both are ready.
    std::optional<shared_checks::MappingBodyTrieNode> bodyTrie;
    for (const auto& [name, value] : intf.statements.getFields()) {
        if (!value.isObject()) {
            continue;
        }
        for (const FastJsonObject& step : FastJsonObject(value).getObjectArray("Steps", false)) {
            const std::string formula = stringMember(step, "Formula");
            // The hasKey test at the end of this condition is what makes the pointer found for the
            // same key below safe to dereference.
            if (stringMember(step, "Type") != "Script" || formula.empty() ||
                !MappingCheckCommon::formulaIsFile(formula) || !refsOfType.hasKey(formula)) {
                continue;
            }
            if (!bodyTrie) {
                uriParams = shared_checks::MappingUriCheck::getDynamicParamsFromUri(intf.uri);
                bodyTrie = shared_checks::MappingBodyTrieNode::parse(intf.reqBody);
            }
            base::RuleCheckResult result;
            const JsonValue* refs = refsOfType.getFields().find(formula);
            if (refs->isArray()) {
                if (!indexes) {
                    // The builder hands its map over as a pointer to const void, and this cast
                    // restores the type. It holds only as long as the "scriptRefIndexes" entry is
                    // used for this map type and no other.
                    indexes = std::static_pointer_cast<const Indexes>(
                        context.modelContext.derived(refsOfType.asObject(), "scriptRefIndexes", [&refsOfType] {
                            auto made = std::make_shared<Indexes>();
                            for (const auto& [script, list] : refsOfType.getFields()) {
                                if (list.isArray()) {
                                    made->emplace(script, indexRefs(list.arrayRef()));
                                }
                            }
                            return std::shared_ptr<const void>(std::move(made));
                        }));
                }
                // The at call finds its key: the builder adds an entry for each script whose value
                // is an array, and this branch has just seen that this one is.
                checkRefs(indexes->at(formula), intf, *uriParams, *bodyTrie, result);
            }
            if (!result.ok()) {
                appendWithHeadings(
                    *this, context, result,
                    {context.fileType, context.fileName, num(intf.resourceIndex), intf.methodType, formula});
            }
        }
    }
}

// Turns ["Uri.a", "Uri.b", "Uri.a"] into distinct {Uri.a, Uri.b} and items {0, 1, 0}. Items that
// are no strings leave no trace in either list.
RuleIntfMapping057::RefIndex RuleIntfMapping057::indexRefs(const util::json::JsonArray& refs) {
    RefIndex index;
    std::unordered_map<std::string_view, std::uint32_t> positions;
    for (const JsonValue& item : refs) {
        if (!item.isString()) {
            continue;
        }
        // The size before insertion is the position a new reference will take. For a known one
        // try_emplace leaves the stored position alone, so position->second is right in both
        // cases.
        const auto [position, fresh] =
            positions.try_emplace(item.asString(), static_cast<std::uint32_t>(index.distinct.size()));
        if (fresh) {
            index.distinct.emplace_back(item.asString());
        }
        index.items.push_back(position->second);
    }
    return index;
}

void RuleIntfMapping057::checkRefs(const util::json::JsonArray& refs, const MappingInterface& intf,
                                   const std::vector<std::string>& uriParams,
                                   const shared_checks::MappingBodyTrieNode& bodyTrie,
                                   base::RuleCheckResult& result) const {
    // The temporary index lives until the call ends, and the other overload keeps none of its
    // views afterwards.
    checkRefs(indexRefs(refs), intf, uriParams, bodyTrie, result);
}

void RuleIntfMapping057::checkRefs(const RefIndex& refs, const MappingInterface& intf,
                                   const std::vector<std::string>& uriParams,
                                   const shared_checks::MappingBodyTrieNode& bodyTrie,
                                   base::RuleCheckResult& result) const {
    std::vector<std::string_view> uriNames;
    std::vector<std::string_view> bodyRefs;
    std::vector<std::string_view> flowRefs;
    // Says whether the interface fails to provide a reference. "Uri.id" is looked up as id, after
    // 4 characters; for "ReqBody" the rest after 7 characters goes to the trie as a path. A
    // reference with none of the three prefixes is never rejected.
    const auto rejects = [&](std::string_view ref) {
        if (ref.starts_with("Uri.")) {
            return std::find(uriParams.begin(), uriParams.end(), ref.substr(4)) == uriParams.end();
        }
        if (ref.starts_with("ReqBody")) {
            return !bodyTrie.matchChildFromPath(std::string(ref.substr(7)), false);
        }
        return ref.starts_with("ProcessingFlow[") && !checkFlowRef(std::string(ref), intf.processingFlow);
    };
    // A script reads the same values again and again: each distinct reference is judged once.
    enum : signed char { UNKNOWN = -1, KEPT = 0, REJECTED = 1 };
    // One slot per distinct reference, while the loop runs over all items. A rejected reference
    // that is read twice is therefore judged once but listed twice, in reading order.
    std::vector<signed char> verdicts(refs.distinct.size(), UNKNOWN);
    for (const std::uint32_t item : refs.items) {
        // Has to be a reference, so that the verdict reached below is stored for later repeats.
        signed char& verdict = verdicts[item];
        const std::string_view ref = refs.distinct[item];
        if (verdict == UNKNOWN) {
            verdict = rejects(ref) ? REJECTED : KEPT;
        }
        if (verdict == KEPT) {
            continue;
        }
        // Uri parameters are listed without their prefix, the other two groups in full. The last
        // branch can only hold "ProcessingFlow[" references, since rejects lets other prefixes
        // through.
        if (ref.starts_with("Uri.")) {
            uriNames.push_back(ref.substr(4));
        } else if (ref.starts_with("ReqBody")) {
            bodyRefs.push_back(ref);
        } else {
            flowRefs.push_back(ref);
        }
    }
    // Each group makes at most one line, with all its references joined.
    if (!uriNames.empty()) {
        result.error.add(errorListTemplate.at(1), {util::stringConcat(uriNames), intf.uri});
        result.sug.add(repairSugTemplate.at(1));
    }
    if (!bodyRefs.empty()) {
        const std::string joined = util::stringConcat(bodyRefs);
        result.error.add(errorListTemplate.at(2), {joined});
        result.sug.add(repairSugTemplate.at(2), {joined});
    }
    if (!flowRefs.empty()) {
        const std::string joined = util::stringConcat(flowRefs);
        result.error.add(errorListTemplate.at(3), {joined});
        result.sug.add(repairSugTemplate.at(3), {joined});
    }
}

// For "ProcessingFlow[2].Destination.Name" the index is 2 and the text after the last dot is Name,
// so the flow whose index is 2 must have the destination value Name. An index below 1 or a
// reference without a dot fails at once.
bool RuleIntfMapping057::checkFlowRef(const std::string& ref, const std::vector<ProcessingFlow>& flows) {
    const std::int64_t n = MappingCheckCommon::getFlowIndex(ref);
    const std::size_t dot = ref.rfind('.');
    if (n < 1 || dot == std::string::npos) {
        return false;
    }
    // Flow k is array item k, as the script names it.
    const auto flow =
        std::find_if(flows.begin(), flows.end(), [&](const ProcessingFlow& candidate) { return candidate.index == n; });
    // The end test guards the dereference: a number that no flow carries counts as not published.
    return flow != flows.end() && flow->hasDestinationValue(ref.substr(dot + 1));
}

// ---- 059 ----

RuleIntfMapping059::RuleIntfMapping059(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

void RuleIntfMapping059::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    forEachStep(intf, context, "Plugin", [&](const FastJsonObject& step, const std::vector<std::string>& args) {
        base::RuleCheckResult result;
        checkStep(step, result, context);
        appendWithHeadings(*this, context, result, args);
    });
}

// The checks build on one another, from formula to call, file, function and argument count, so the
// first failure returns and a step gets at most one line.
void RuleIntfMapping059::checkStep(const FastJsonObject& step, base::RuleCheckResult& result,
                                   const GrammarFileContext& context) const {
    const JsonValue* formula = step.getFields().find("Formula");
    if (formula == nullptr) {
        result.error.add(errorListTemplate.at(1));
        result.sug.add(repairSugTemplate.at(1));
        return;
    }
    const std::optional<MappingCheckCommon::PluginFormula> call =
        formula->isString() ? MappingCheckCommon::parsePluginFormula(formula->asString()) : std::nullopt;
    if (!call) {
        result.error.add(errorListTemplate.at(2), {formula->dump()});
        result.sug.add(repairSugTemplate.at(2));
        return;
    }
    // The names bind to the contents of call, which lives to the end of the method.
    const auto& [path, function, count] = *call;
    if (!context.modelContext.asMapping().pluginFileExists(path, context.fileType)) {
        result.error.add(errorListTemplate.at(3), {path});
        result.sug.add(repairSugTemplate.at(3), {path});
        return;
    }
    // Descends from plug-in functions to file type to plug-in path; the path is used whole, as a
    // single key.
    const FastJsonObject functions = context.modelContext.dataMap.getChild("pluginFunctions", false)
                                         .getChild(context.fileType, false)
                                         .getChild(path, false);
    const JsonValue* declared = functions.getFields().find(function);
    if (declared == nullptr) {
        result.error.add(errorListTemplate.at(4), {function, path});
        result.sug.add(repairSugTemplate.at(4), {function, path});
        return;
    }
    if (declared->isInt() && !declared->isBigUnsigned() && count > declared->asInt()) {
        result.error.add(errorListTemplate.at(5), {function});
        result.sug.add(repairSugTemplate.at(5), {function});
    }
}

}  // namespace base::task::grammar::strategy::mapping
