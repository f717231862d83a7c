/*
 * Checks the processing flows of interface mappings against each other, the request and response
 * bodies and the model tables in the context's dataMap. Simple findings go out one at a time
 * through single; rules with several kinds of finding collect them in a RuleCheckResult and append
 * it under a heading unless ok() holds. Tables derived from model data, such as flow numbers per
 * script, go through modelContext.derived so that files can share them. A flow's pathWhiteListed
 * and regexPath are read only after requireWhiteList or requireRegexPath has been called on that
 * flow.
 */
#include "base/task/grammar/strategy/mapping/mapping_model_rules.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/task/grammar/grammar_model_context.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/task/shared_checks/mdb_check_common.h"
#include "base/task/shared_checks/mds_check_common.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::mapping {

using shared_checks::MappingCheckCommon;
using shared_checks::MdbCheckCommon;
using util::stringConcat;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

// check(flow, trie) for every flow of intf, with the request-body trie built once; nothing when no flow is
// wanted, as in most interfaces, so that the trie is built only where a flow reads it.
template <typename Wanted, typename Check>
void checkFlowsWithBodyTrie(const MappingInterface& intf, Wanted wanted, Check check) {
    if (std::none_of(intf.processingFlow.begin(), intf.processingFlow.end(), wanted)) {
        return;
    }
    const shared_checks::MappingBodyTrieNode trie = shared_checks::MappingBodyTrieNode::parse(intf.reqBody);
    // The check gets every flow, including those that wanted would refuse. It must therefore
    // repeat the test itself, as both checkFlow methods do.
    for (const ProcessingFlow& flow : intf.processingFlow) {
        check(flow, trie);
    }
}

// Builds the five leading arguments shared by most templates here; callers append their own values
// after them. The order is fixed by the placeholders, for example type, file, 2, GET, 3 for the
// third flow of the second resource. resourceIndex is passed in because some callers take it from
// the interface and others from the flow.
std::vector<std::string> flowArgs(const GrammarFileContext& context, const ProcessingFlow& flow,
                                  std::int64_t resourceIndex) {
    return {context.fileType, context.fileName, num(resourceIndex), flow.methodType, num(flow.index)};
}

// Looks at the raw JSON, so an absent member and one of another type both give false.
bool hasStringMember(const FastJsonObject& obj, const char* key) {
    const JsonValue* member = obj.getFields().find(key);
    return member != nullptr && member->isString();
}

// Makes one issue of one error and one suggestion and hands it over at once. Calling it in a loop
// therefore gives a separate issue for each finding.
void single(const ComplexCheckRule& rule, GrammarFileContext& context, const std::string& errTemplate,
            const std::vector<std::string>& errArgs, const std::string& sugTemplate,
            const std::vector<std::string>& sugArgs) {
    GrammarIssue issue;
    issue.err(errTemplate, errArgs);
    issue.suggest(sugTemplate, sugArgs);
    rule.appendIssue(context, std::move(issue));
}

}  // namespace

// ---- 063 ----

RuleIntfMapping063::RuleIntfMapping063(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

// Takes the flows whose result is not referenced inside the interface, then drops those that a
// script of its statements refers to. What is left goes into a single issue. With unused flows 2
// and 3 and a script that refers to flow 3, the issue names only 2.
void RuleIntfMapping063::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    if (intf.processingFlow.empty()) {
        return;
    }
    const std::map<std::int64_t, std::set<std::string>>& refs = intf.flowRefs;
    std::vector<std::int64_t> unused = getUnusedFlows(intf.processingFlow, refs);
    if (unused.empty()) {
        return;
    }
    // Scripts are looked up only once some flow is left unused, since this walks all statements
    // and their steps.
    const std::vector<std::int64_t> scriptNumbers = getScriptRefIndexes(intf.statements, context);
    std::vector<std::string> numbers;
    for (const std::int64_t n : unused) {
        if (std::find(scriptNumbers.begin(), scriptNumbers.end(), n) == scriptNumbers.end()) {
            numbers.push_back(num(n));
        }
    }
    if (numbers.empty()) {
        return;
    }
    const std::vector<std::string> args{context.fileType, context.fileName, num(intf.resourceIndex), intf.methodType,
                                        stringConcat(numbers)};
    // The error and the suggestion take the same arguments, so their templates must agree on the
    // placeholder order.
    single(*this, context, mainErrorTemplate, args, repairSugTemplate.at(0), args);
}

std::vector<std::int64_t> RuleIntfMapping063::getUnusedFlows(
    const std::vector<ProcessingFlow>& flows, const std::map<std::int64_t, std::set<std::string>>& refs) {
    // Flows go by their array position, the number references use. A flow without "Destination" only
    // writes (its "Source"): it has no result to use.
    std::vector<std::int64_t> unused;
    for (const ProcessingFlow& flow : flows) {
        // Only the key is looked up in refs: a flow counts as used whatever its set of references
        // holds. Which names of the destination are used is the concern of RuleIntfMapping072.
        if (flow.data.hasKey("Destination") && refs.count(flow.index) == 0) {
            unused.push_back(flow.index);
        }
    }
    return unused;
}

// Works in two stages: a table from script to flow numbers, then a walk over the statements that
// picks the scripts this interface runs. The result may hold a number more than once and is in no
// useful order; the caller only tests whether a number is in it.
std::vector<std::int64_t> RuleIntfMapping063::getScriptRefIndexes(const FastJsonObject& statements,
                                                                  const GrammarFileContext& context) {
    std::vector<std::int64_t> numbers;
    const FastJsonObject refsOfType =
        context.modelContext.dataMap.getChild("scriptRefs", false).getChild(context.fileType, false);
    // With no script references for this file type nothing can be excused, so the statements need
    // no walk.
    if (refsOfType.isEmpty()) {
        return numbers;
    }
    // Script -> the flow numbers of its "ProcessingFlow[" references, in order: the same for every file.
    using FlowNumbers = std::unordered_map<std::string_view, std::vector<std::int64_t>>;
    // The derived value is stored without its type, so the type in this cast must be the one the
    // lambda makes. The keys are views of the script names in refsOfType and hold only as long as
    // that JSON object lives.
    const auto numbersByScript = std::static_pointer_cast<const FlowNumbers>(
        context.modelContext.derived(refsOfType.asObject(), "scriptFlowNumbers", [&refsOfType] {
            auto made = std::make_shared<FlowNumbers>();
            for (const auto& [script, refs] : refsOfType.getFields()) {
                if (!refs.isArray()) {
                    continue;
                }
                // The entry is made before its references are read, so a script without flow
                // references gets an empty list rather than no entry.
                std::vector<std::int64_t>& list = (*made)[script];
                for (const JsonValue& ref : refs.arrayRef()) {
                    // rfind with position 0 is a prefix test: it matches only at the start of the
                    // text and does not search further.
                    if (ref.isString() && ref.asString().rfind("ProcessingFlow[", 0) == 0) {
                        list.push_back(MappingCheckCommon::getFlowIndex(ref.asString()));
                    }
                }
            }
            return std::shared_ptr<const void>(std::move(made));
        }));
    for (const auto& [name, value] : statements.getFields()) {
        // Statements and steps of an unexpected shape are passed over without a finding, as this
        // rule judges flows and not statements.
        if (!value.isObject()) {
            continue;
        }
        const JsonValue* steps = value.objectRef().find("Steps");
        if (steps == nullptr || !steps->isArray()) {
            continue;
        }
        for (const JsonValue& step : steps->arrayRef()) {
            if (!step.isObject()) {
                continue;
            }
            const JsonValue* type = step.objectRef().find("Type");
            const JsonValue* formula = step.objectRef().find("Formula");
            // Only a step of type "Script" whose formula names a file can have an entry in the
            // table, as that is keyed by script. An inline formula is skipped here.
            if (type == nullptr || !type->isString() || type->asString() != "Script" || formula == nullptr ||
                !formula->isString() || !MappingCheckCommon::formulaIsFile(formula->asString())) {
                continue;
            }
            // The formula text must equal the table's key exactly; a script without an entry adds
            // nothing.
            const auto scriptNumbers = numbersByScript->find(formula->asString());
            if (scriptNumbers != numbersByScript->end()) {
                numbers.insert(numbers.end(), scriptNumbers->second.begin(), scriptNumbers->second.end());
            }
        }
    }
    return numbers;
}

// ---- 072 ----

RuleIntfMapping072::RuleIntfMapping072(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

// Goes one level deeper than RuleIntfMapping063: it looks for single destination names that no
// reference uses, and makes one issue per flow. With a destination of A as X and B as Y, and one
// reference ending in "/Destination/X", the issue names Y.
void RuleIntfMapping072::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    if (intf.processingFlow.empty()) {
        return;
    }
    const std::map<std::int64_t, std::set<std::string>>& refs = intf.flowRefs;
    // A lasting empty set lets flowRefs below bind by reference in both cases, without copying a
    // set for each flow. A flow without references then has all its destination names listed.
    static const std::set<std::string> NONE;
    for (const ProcessingFlow& flow : intf.processingFlow) {
        const auto found = refs.find(flow.index);
        const std::set<std::string>& flowRefs = found == refs.end() ? NONE : found->second;
        std::vector<std::string> unreferenced;
        // The value of an entry is the name that references use; the key is the name on the
        // model's side. That is why the value is compared and reported.
        for (const auto& [key, name] : flow.destination) {
            if (!matchRef(name, flowRefs)) {
                unreferenced.push_back(name);
            }
        }
        if (unreferenced.empty()) {
            continue;
        }
        std::vector<std::string> args = flowArgs(context, flow, flow.resourceIndex);
        args.push_back(stringConcat(unreferenced));
        single(*this, context, mainErrorTemplate, args, repairSugTemplate.at(0), args);
    }
}

// A reference to the whole destination uses all its names, so it matches whatever name is. The
// separator before the name keeps partial names apart: "/Destination/BootMode" does not match
// Mode. Both "/" and "." are accepted as separators.
bool RuleIntfMapping072::matchRef(const std::string& name, const std::set<std::string>& refs) {
    return std::any_of(refs.begin(), refs.end(), [&](const std::string& ref) {
        return ref.ends_with("/Destination") || ref.ends_with(".Destination") ||
               ref.ends_with("/Destination/" + name) || ref.ends_with(".Destination." + name);
    });
}

// ---- 068 ----

RuleIntfMapping068::RuleIntfMapping068(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

// Judges a path in one of two ways. A literal path must match a node of the model's path tree; in
// any other path each reference must lead to an existing statement or to a flow that may supply a
// path. One flow can give several issues.
void RuleIntfMapping068::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const MappingModelContext& model = context.modelContext.asMapping();
    for (const ProcessingFlow& flow : intf.processingFlow) {
        // Made for a finding only.
        const auto args = [&] {
            std::vector<std::string> made = flowArgs(context, flow, intf.resourceIndex);
            made.push_back(flow.path);
            return made;
        };
        // This must come before literal is worked out, because it prepares pathWhiteListed. Both
        // use the same conditions on "Path" and the flow type, so the flag is not read for a flow
        // that was left out here.
        if (hasStringMember(flow.data, "Path") && flow.flowType != "List") {
            flow.requireWhiteList();
        }
        const bool literal =
            hasStringMember(flow.data, "Path") && !flow.pathIsRef && flow.flowType != "List" && !flow.pathWhiteListed;
        if (literal) {
            // The regex form of the path is prepared only now, so flows with references or
            // white-listed paths do not pay for it.
            flow.requireRegexPath();
            if (!model.mdbPathRoot.matchNodeFromPath(flow.regexPath)) {
                single(*this, context, errorListTemplate.at(0), args(), repairSugTemplate.at(0), {flow.path});
            }
            // A literal path holds no references, so the target checks below do not apply.
            continue;
        }
        // A path may hold several references and each is judged by itself. White-listed paths and
        // those of "List" flows come through here too, so their references are still checked.
        for (const std::string& target : MappingCheckCommon::getRefTargets(flow.path)) {
            if (target.rfind("Statements/", 0) == 0) {
                const std::string name = MappingCheckCommon::getStatementName(target);
                // The name is looked up among the statements of this same interface, so a
                // statement of another interface does not satisfy the reference.
                if (!intf.statements.hasKey(name)) {
                    single(*this, context, errorListTemplate.at(1), args(), repairSugTemplate.at(1),
                           {context.fileType, context.fileName, num(intf.resourceIndex), flow.methodType, name});
                }
            } else if (!checkFlowRef(target, flow.index, intf.processingFlow)) {
                single(*this, context, errorListTemplate.at(2), args(), repairSugTemplate.at(2), {});
            }
        }
    }
}

// Decides whether a path may refer to the given flow. The flow must come earlier, and its result
// must be usable as a path. Targets that do not begin with "ProcessingFlow[" are accepted, as they
// are not this method's concern.
bool RuleIntfMapping068::checkFlowRef(const std::string& target, std::int64_t currentIndex,
                                      const std::vector<ProcessingFlow>& flows) {
    if (target.rfind("ProcessingFlow[", 0) != 0) {
        return true;
    }
    const std::int64_t n = MappingCheckCommon::getFlowIndex(target);
    // Numbers begin at 1 and a flow may use only results that exist before it runs. In flow 3,
    // references to 1 and 2 go on to the next test, while 0, 3 and 4 are refused.
    if (n < 1 || n >= currentIndex) {
        return false;
    }
    // Flows are numbered by array position; an item that is no object has no view.
    const ProcessingFlow* referenced = nullptr;
    for (const ProcessingFlow& flow : flows) {
        if (flow.index == n) {
            referenced = &flow;
            break;
        }
    }
    // A number can lie in range and still have no entry in flows, so the missing case must be
    // handled before the pointer is used.
    if (referenced == nullptr) {
        return false;
    }
    if (referenced->flowType == "List") {
        return true;
    }
    // Apart from "List" flows, only a method call that looks up a path is accepted: GetPath of
    // bmc.vireo.Mdb, on one of these two object paths. All four parts must fit, so GetPath on
    // another interface is refused.
    return referenced->flowType == "Method" &&
           (referenced->path == "/bmc/vireo/Mdb" || referenced->path == "/bmc/vireo/MdbService") &&
           referenced->interfaceName == "bmc.vireo.Mdb" && referenced->name == "GetPath";
}

// ---- 069 ----

RuleIntfMapping069::RuleIntfMapping069(const FastJsonObject& config) : ProcessingFlowCheck(RULE_ID, config) {}

// Collects up to two findings on a flow's interface in one issue: the name is not in the model, or
// the object at the flow's path does not implement it. "List" flows, white-listed interfaces and
// flows without a string "Interface" are left out.
void RuleIntfMapping069::handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const {
    if (!hasStringMember(flow.data, "Interface") || flow.flowType == "List" ||
        MdbCheckCommon::isInterfaceWhiteListed(flow.interfaceName)) {
        return;
    }
    const MappingModelContext& model = context.modelContext.asMapping();
    base::RuleCheckResult result;
    bool known = false;
    // If "intfNames" is missing or no array, known stays false and the interface is reported as
    // unknown.
    if (const JsonValue* names = model.dataMap.getFields().find("intfNames"); names != nullptr && names->isArray()) {
        const util::json::JsonArray& items = names->arrayRef();
        known = std::any_of(items.begin(), items.end(), [&](const JsonValue& name) {
            return name.isString() && name.asString() == flow.interfaceName;
        });
    }
    if (!known) {
        result.error.add(errorListTemplate.at(1));
        result.sug.add(repairSugTemplate.at(1));
    }
    // A path made from references has no fixed value here, so only a literal one can be matched
    // with the model.
    if (!flow.pathIsRef) {
        flow.requireRegexPath();
        const auto [mdbPath, implemented] = model.matchMdbPathInf(flow.regexPath, flow.interfaceName);
        // An empty mdbPath means there is no object to hold against the interface, so nothing is
        // added; RuleIntfMapping068 looks at literal paths that match no node. The suggestion
        // names the matched model path, the error the path as written.
        if (!mdbPath.empty() && !implemented) {
            result.error.add(errorListTemplate.at(2), {flow.path});
            result.sug.add(repairSugTemplate.at(2), {mdbPath});
        }
    }
    if (result.ok()) {
        return;
    }
    std::vector<std::string> args = flowArgs(context, flow, flow.resourceIndex);
    // The order matters: the suggestion heading takes the five common arguments, and the error
    // heading takes the interface name as a sixth. Appending the name earlier would pass it to
    // both.
    result.sug.prompt(repairSugTemplate.at(0), args);
    args.push_back(flow.interfaceName);
    result.error.prompt(errorListTemplate.at(0), args);
    appendIssue(context, result.asIssue());
}

// ---- 070 ----

RuleIntfMapping070::RuleIntfMapping070(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

// Gathers all literal paths without a node in modelPathRoot into one issue for the interface. This
// is another tree than the mdbPathRoot used by RuleIntfMapping068, so a path can be found in one
// and not in the other.
void RuleIntfMapping070::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    const MappingModelContext& model = context.modelContext.asMapping();
    std::vector<std::string> indexes;
    std::vector<std::string> interfaces;
    std::vector<std::string> paths;
    for (const ProcessingFlow& flow : intf.processingFlow) {
        // Empty paths, references and "List" flows are dropped first, so the white list and regex
        // forms are prepared only for paths that get matched.
        if (flow.path.empty() || flow.pathIsRef || flow.flowType == "List") {
            continue;
        }
        flow.requireWhiteList();
        if (flow.pathWhiteListed) {
            continue;
        }
        flow.requireRegexPath();
        if (!model.modelPathRoot.matchNodeFromPath(flow.regexPath)) {
            // The three lists grow together, so the same position in each belongs to the same
            // flow. If flows 2 and 5 fail, the second interface and the second path are those of
            // flow 5.
            indexes.push_back(num(flow.index));
            interfaces.push_back(flow.interfaceName);
            paths.push_back(flow.path);
        }
    }
    if (indexes.empty()) {
        return;
    }
    single(*this, context, mainErrorTemplate,
           {context.fileType, context.fileName, num(intf.resourceIndex), intf.methodType, stringConcat(indexes),
            stringConcat(interfaces)},
           repairSugTemplate.at(0), {stringConcat(paths)});
}

// ---- 074 ----

RuleIntfMapping074::RuleIntfMapping074(const FastJsonObject& config) : ProcessingFlowCheck(RULE_ID, config) {}

// Reports a method name that its interface does not have. This applies to "Method" and "Task"
// flows, the two types accepted here as calling a method.
void RuleIntfMapping074::handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const {
    if ((flow.flowType != "Method" && flow.flowType != "Task") || !hasStringMember(flow.data, "Name")) {
        return;
    }
    const FastJsonObject methodsByIntf = context.modelContext.asMapping().dataMap.getChild("methodsByIntf", false);
    const JsonValue* methods = methodsByIntf.getFields().find(flow.interfaceName);
    // Without a method table for the interface there is nothing to compare with, so no finding is
    // made. A finding needs a known interface that lacks this name.
    if (methods == nullptr || !methods->isObject() || methods->objectRef().find(flow.name) != nullptr) {
        return;
    }
    std::vector<std::string> args = flowArgs(context, flow, flow.resourceIndex);
    args.push_back(flow.name);
    args.push_back(flow.interfaceName);
    // The suggestion takes the interface first and then the method, the reverse of the order in
    // the error arguments.
    single(*this, context, mainErrorTemplate, args, repairSugTemplate.at(0), {flow.interfaceName, flow.name});
}

// ---- 071 ----

RuleIntfMapping071::RuleIntfMapping071(const FastJsonObject& config) : ProcessingFlowCheck(RULE_ID, config) {}

// First requires "Destination" to be an object, then checks its keys by flow type, since each type
// returns something else. A flow of any other type gets the object check alone.
void RuleIntfMapping071::handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const {
    const JsonValue* destination = flow.data.getFields().find("Destination");
    if (destination == nullptr) {
        return;
    }
    base::RuleCheckResult result;
    // checkDataType is given the result and templates to record a wrong type, and its answer
    // guards the branches that read the keys.
    if (checkDataType(errorListTemplate.at(1), repairSugTemplate.at(1), result, *destination,
                      {util::json::JsonDataType::object})) {
        const std::vector<std::string> keys = FastJsonObject(*destination).getKeys();
        if (flow.flowType == "Property") {
            checkProperty(keys, flow.interfaceName, result, context);
        } else if (flow.flowType == "Method") {
            checkMethod(keys, flow, result, context);
        } else if (flow.flowType == "List") {
            // "List" and "Task" flows have one fixed result key each. The numbers 5 and 6 choose
            // the template for that key being absent; surplus keys share template 4.
            checkRedundantKeys(keys, "Members", 5, result);
        } else if (flow.flowType == "Task") {
            checkRedundantKeys(keys, "TaskId", 6, result);
        }
    }
    if (result.ok()) {
        return;
    }
    appendWithHeadings(*this, context, result, flowArgs(context, flow, flow.resourceIndex));
}

// Each destination key must be a property of the flow's interface. If the interface has no
// property table, no finding is made, because nothing can be said about its keys.
void RuleIntfMapping071::checkProperty(const std::vector<std::string>& keys, const std::string& interfaceName,
                                       base::RuleCheckResult& result, const GrammarFileContext& context) const {
    if (interfaceName.empty() || keys.empty()) {
        return;
    }
    const JsonValue* properties = context.modelContext.dataMap.getChild("propsByIntf").getFields().find(interfaceName);
    if (properties == nullptr || !properties->isObject()) {
        return;
    }
    std::vector<std::string> unknown;
    for (const std::string& key : keys) {
        if (properties->objectRef().find(key) == nullptr) {
            unknown.push_back(key);
        }
    }
    // All unknown keys go into one line of the result, joined, instead of one line for each key.
    if (!unknown.empty()) {
        result.error.add(errorListTemplate.at(2), {stringConcat(unknown), interfaceName});
        result.sug.add(repairSugTemplate.at(2), {stringConcat(unknown), interfaceName});
    }
}

// Destination keys must be among the method's response arguments. An unknown interface or method
// ends the check without a finding; RuleIntfMapping074 reports a missing method where the
// interface is known.
void RuleIntfMapping071::checkMethod(const std::vector<std::string>& keys, const ProcessingFlow& flow,
                                     base::RuleCheckResult& result, const GrammarFileContext& context) const {
    if (flow.interfaceName.empty() || keys.empty()) {
        return;
    }
    const JsonValue* methods =
        context.modelContext.dataMap.getChild("methodsByIntf").getFields().find(flow.interfaceName);
    if (methods == nullptr || !methods->isObject() || flow.name.empty()) {
        return;
    }
    const JsonValue* method = methods->objectRef().find(flow.name);
    if (method == nullptr || !method->isObject()) {
        return;
    }
    const FastJsonObject rsp = FastJsonObject(*method).getChild("rsp", false);
    std::vector<std::string> unknown;
    for (const std::string& key : keys) {
        // "Members" is accepted for any method, even when its response does not list it. With a
        // response of A and keys A, B and Members, only B is reported. An empty response makes
        // every key but "Members" unknown.
        if (key != "Members" && !rsp.hasKey(key)) {
            unknown.push_back(key);
        }
    }
    if (!unknown.empty()) {
        const std::vector<std::string> args{stringConcat(unknown), flow.interfaceName, flow.name};
        result.error.add(errorListTemplate.at(3), args);
        result.sug.add(repairSugTemplate.at(3), args);
    }
}

// Requires exactly the one expected key, with separate findings for its absence and for surplus
// keys. For "Members", the keys Members and Count give only the surplus finding, Count alone gives
// both, and an empty object gives only the absence.
void RuleIntfMapping071::checkRedundantKeys(const std::vector<std::string>& keys, const std::string& expectedKey,
                                            std::size_t index, base::RuleCheckResult& result) const {
    std::vector<std::string> extra;
    if (std::find(keys.begin(), keys.end(), expectedKey) == keys.end()) {
        result.error.add(errorListTemplate.at(index));
        result.sug.add(repairSugTemplate.at(index));
    }
    for (const std::string& key : keys) {
        if (key != expectedKey) {
            extra.push_back(key);
        }
    }
    if (!extra.empty()) {
        result.error.add(errorListTemplate.at(4), {stringConcat(extra)});
        result.sug.add(repairSugTemplate.at(4), {stringConcat(extra)});
    }
}

// ---- 073 ----

RuleIntfMapping073::RuleIntfMapping073(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

void RuleIntfMapping073::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    checkFlowsWithBodyTrie(
        intf,
        [](const ProcessingFlow& f) {
            // This condition must stay in step with the first test in checkFlow. If it were
            // narrower, an interface whose flows all fail it would be skipped without a check.
            return f.flowType == "Property" && f.data.getFields().find("Source") != nullptr;
        },
        [&](const ProcessingFlow& flow, const shared_checks::MappingBodyTrieNode& trie) {
            checkFlow(flow, trie, context);
        });
}

// Checks the "Source" of one property flow: its JSON type first, then its entries against the
// interface's properties. The trie is that of the interface's request body and serves to resolve
// references.
void RuleIntfMapping073::checkFlow(const ProcessingFlow& flow, const shared_checks::MappingBodyTrieNode& trie,
                                   GrammarFileContext& context) const {
    const JsonValue* source = flow.data.getFields().find("Source");
    if (flow.flowType != "Property" || source == nullptr) {
        return;
    }
    base::RuleCheckResult result;
    // The type is tested before the interface name, so a "Source" that is no object is reported
    // even for a flow without an interface.
    if (checkDataType(errorListTemplate.at(1), repairSugTemplate.at(1), result, *source,
                      {util::json::JsonDataType::object}) &&
        !flow.interfaceName.empty()) {
        const JsonValue* properties =
            context.modelContext.dataMap.getChild("propsByIntf").getFields().find(flow.interfaceName);
        // An interface without a property table leaves the entries unchecked.
        if (properties != nullptr && properties->isObject()) {
            checkSourceProps(FastJsonObject(*source), flow.interfaceName, FastJsonObject(*properties), trie, result);
        }
    }
    if (result.ok()) {
        return;
    }
    appendWithHeadings(*this, context, result, flowArgs(context, flow, flow.resourceIndex));
}

// Sorts the entries into three groups, each with its own template: names the interface lacks,
// literal values of a wrong type, and references to request fields of a wrong type. An unknown
// name is not type-checked as well.
void RuleIntfMapping073::checkSourceProps(const FastJsonObject& source, const std::string& interfaceName,
                                          const FastJsonObject& properties,
                                          const shared_checks::MappingBodyTrieNode& trie,
                                          base::RuleCheckResult& result) const {
    std::vector<std::string> unknown;
    Rows literals;
    Rows refs;
    for (const auto& [key, value] : source.getFields()) {
        const JsonValue* definition = properties.getFields().find(key);
        if (definition == nullptr) {
            unknown.push_back(key);
            continue;
        }
        const JsonValue* baseType = definition->isObject() ? definition->objectRef().find("baseType") : nullptr;
        // Without a base type there is nothing to compare the value with, so the property counts
        // as known and its value is not judged.
        if (baseType == nullptr || !baseType->isString() || baseType->asString().empty()) {
            continue;
        }
        if (value.isString() && MappingCheckCommon::isRef(value.asString())) {
            checkRef(key, value.asString(), baseType->asString(), trie, refs);
        } else {
            checkNonRef(key, value, baseType->asString(), literals);
        }
    }
    // Turns one column of the rows into joined text. It relies on checkRef and checkNonRef pushing
    // exactly three entries per row: the property, then the path or value, then the base type.
    const auto column = [](const Rows& rows, std::size_t i) {
        std::vector<std::string> texts;
        for (const auto& row : rows) {
            texts.push_back(row[i]);
        }
        return stringConcat(texts);
    };
    if (!unknown.empty()) {
        result.error.add(errorListTemplate.at(2), {stringConcat(unknown), interfaceName});
        result.sug.add(repairSugTemplate.at(2), {stringConcat(unknown), interfaceName});
    }
    if (!literals.empty()) {
        // The suggestion leaves out column 1, the written value, and keeps the property and the
        // type it needs.
        result.error.add(errorListTemplate.at(3), {column(literals, 0), column(literals, 1), column(literals, 2)});
        result.sug.add(repairSugTemplate.at(3), {column(literals, 0), column(literals, 2)});
    }
    if (!refs.empty()) {
        // The columns are passed as 0, 2, 1, so this error names the base type before the request
        // path, unlike the one for literals.
        result.error.add(errorListTemplate.at(4), {column(refs, 0), column(refs, 2), column(refs, 1)});
        result.sug.add(repairSugTemplate.at(4), {column(refs, 0)});
    }
}

// Compares the type declared for a referenced request field with the property's base type. One
// value can hold several references, so one property may add several rows.
void RuleIntfMapping073::checkRef(const std::string& key, const std::string& value, const std::string& baseType,
                                  const shared_checks::MappingBodyTrieNode& trie, Rows& rows) {
    // A target that is no request-body field, or names none, leaves the others of the value to check.
    for (const std::string& target : MappingCheckCommon::getRefTargets(value)) {
        if (!target.starts_with("ReqBody/")) {
            continue;
        }
        // 8 is the length of "ReqBody/", so "ReqBody/Boot/Mode" becomes "Boot/Mode", the path
        // below the root of the trie. Changing the prefix means changing this number too.
        const std::string path = target.substr(8);
        const std::optional<shared_checks::MappingBodyTrieNode> node = trie.findChildFromPath(path);
        if (!node) {
            continue;
        }
        const std::optional<util::json::JsonDataType> declared = util::json::JsonDataType::tryParse(node->dataType);
        // A declared type that cannot be parsed leaves declared empty, and the reference is then
        // passed over.
        if (declared && !shared_checks::MdsCheckCommon::checkWithBaseType(*declared, baseType)) {
            rows.push_back({key, path, baseType});
        }
    }
}

// A literal is judged by its own JSON value, whereas checkRef goes by the type declared for a
// field. The row has the same layout as there, so both can share the column helper.
void RuleIntfMapping073::checkNonRef(const std::string& key, const JsonValue& value, const std::string& baseType,
                                     Rows& rows) {
    if (!shared_checks::MdsCheckCommon::checkWithBaseType(value, baseType)) {
        rows.push_back({key, value.dump(), baseType});
    }
}

// ---- 075 ----

RuleIntfMapping075::RuleIntfMapping075(const FastJsonObject& config) : ProcessingFlowCheck(RULE_ID, config) {}

// Tests separately that the flow type may have "Params" and that the value is an array, so both
// findings can appear together. The items are read only when both hold.
void RuleIntfMapping075::handleValidate(const ProcessingFlow& flow, GrammarFileContext& context) const {
    const JsonValue* params = flow.data.getFields().find("Params");
    if (params == nullptr) {
        return;
    }
    base::RuleCheckResult result;
    const bool allowed = std::find(FLOW_TYPES.begin(), FLOW_TYPES.end(), flow.flowType) != FLOW_TYPES.end();
    if (!allowed) {
        result.error.add(errorListTemplate.at(1));
        result.sug.add(repairSugTemplate.at(1));
    }
    const bool isArray = checkDataType(errorListTemplate.at(2), repairSugTemplate.at(2), result, *params,
                                       {util::json::JsonDataType::array});
    if (allowed && isArray) {
        // The else branch serves all other types in FLOW_TYPES; a type added to that list would be
        // checked as a method call.
        if (flow.flowType == "List") {
            checkList(params->arrayRef(), result);
        } else {
            checkMethodParams(params->arrayRef(), flow, result, context);
        }
    }
    if (result.ok()) {
        return;
    }
    appendWithHeadings(*this, context, result, flowArgs(context, flow, flow.resourceIndex));
}

// A "List" flow takes at most one parameter, an integer from 1 to 10. For [0, 5, 11] the count 3
// is reported, and also 0 and 11 as bad values. An empty array gives no finding.
void RuleIntfMapping075::checkList(const util::json::JsonArray& params, base::RuleCheckResult& result) const {
    if (params.size() > 1) {
        result.error.add(errorListTemplate.at(3), {std::to_string(params.size())});
        result.sug.add(repairSugTemplate.at(3));
    }
    std::vector<std::string> bad;
    for (const JsonValue& item : params) {
        // The type tests stand first so that asInt is called only on an integer not marked as big
        // unsigned. Strings such as "5" fail at isInt.
        const bool inRange = item.isInt() && !item.isBigUnsigned() && item.asInt() >= 1 && item.asInt() <= 10;
        if (!inRange) {
            bad.push_back(item.dump());
        }
    }
    if (!bad.empty()) {
        result.error.add(errorListTemplate.at(4), {stringConcat(bad)});
        result.sug.add(repairSugTemplate.at(4));
    }
}

// Compares the parameters with the request arguments of the method, first by number and then by
// type at each position. Without a definition for the method it ends with no finding.
void RuleIntfMapping075::checkMethodParams(const util::json::JsonArray& params, const ProcessingFlow& flow,
                                           base::RuleCheckResult& result, const GrammarFileContext& context) const {
    if (flow.interfaceName.empty() || !hasStringMember(flow.data, "Name")) {
        return;
    }
    const FastJsonObject methodsByIntf = context.modelContext.dataMap.getChild("methodsByIntf", false);
    const JsonValue* methods = methodsByIntf.getFields().find(flow.interfaceName);
    const JsonValue* method =
        methods != nullptr && methods->isObject() ? methods->objectRef().find(flow.name) : nullptr;
    if (method == nullptr || !method->isObject()) {
        return;
    }
    const FastJsonObject req = FastJsonObject(*method).getChild("req", false);
    const std::size_t argCount = req.getFields().size();
    if (params.size() != argCount) {
        result.error.add(errorListTemplate.at(5),
                         {std::to_string(params.size()), flow.interfaceName, flow.name, std::to_string(argCount)});
        result.sug.add(repairSugTemplate.at(5), {std::to_string(argCount)});
        // Types are compared position by position, so with a wrong count the pairs could be
        // shifted. With two parameters for three arguments only the count is reported.
        return;
    }
    std::vector<std::string> types;
    // The order of the request fields is the order of the parameters, so types[0] belongs to the
    // first parameter.
    for (const auto& [argName, definition] : req.getFields()) {
        const JsonValue* baseType = definition.isObject() ? definition.objectRef().find("baseType") : nullptr;
        // An argument without a usable base type still takes a slot, as an empty string. Leaving
        // it out would move the types of all later arguments to the wrong parameter.
        types.push_back(baseType != nullptr && baseType->isString() ? baseType->asString() : std::string());
    }
    checkInvalidTypes(params, flow.interfaceName, types, flow.name, result);
}

// Compares params[i] with types[i] and reports all mismatches in one line, through three lists
// filled together. The caller makes sure that both inputs have the same length.
void RuleIntfMapping075::checkInvalidTypes(const util::json::JsonArray& params, const std::string& interfaceName,
                                           const std::vector<std::string>& types, const std::string& methodName,
                                           base::RuleCheckResult& result) const {
    std::vector<std::string> positions;
    std::vector<std::string> texts;
    std::vector<std::string> badTypes;
    for (std::size_t i = 0; i < params.size() && i < types.size(); ++i) {
        if (skipParamTypeCheck(types[i], params[i]) ||
            shared_checks::MdsCheckCommon::checkWithBaseType(params[i], types[i])) {
            continue;
        }
        // Positions are counted from 1 in the message, so a mismatch at index 2 is reported as 3.
        positions.push_back(std::to_string(i + 1));
        texts.push_back(params[i].dump());
        badTypes.push_back(types[i]);
    }
    if (!positions.empty()) {
        result.error.add(errorListTemplate.at(6), {stringConcat(positions), stringConcat(texts), interfaceName,
                                                   methodName, stringConcat(badTypes)});
        result.sug.add(repairSugTemplate.at(6), {stringConcat(badTypes)});
    }
}

// Names the values whose type is not to be compared, so that they do not reach checkWithBaseType.
// First among them are references, whose text says nothing about the type they will deliver.
bool RuleIntfMapping075::skipParamTypeCheck(const std::string& baseType, const JsonValue& value) {
    if (value.isString() && MappingCheckCommon::isRef(value.asString())) {
        return true;
    }
    // An object or array is let through where a String is expected. The comparison is exact, so
    // "String[]" is not covered here.
    if (baseType == "String" && (value.isObject() || value.isArray())) {
        return true;
    }
    // An empty object stands for an empty array, so {} passes for "String[]" or "Array". An object
    // with members does not and goes on to the type check.
    return (baseType.ends_with("[]") || baseType == "Array") && value.isObject() && value.objectRef().size() == 0;
}

// ---- 078 ----

RuleIntfMapping078::RuleIntfMapping078(const FastJsonObject& config) : MappingInterfaceCheck(RULE_ID, config) {}

void RuleIntfMapping078::handleValidate(const MappingInterface& intf, GrammarFileContext& context) const {
    checkFlowsWithBodyTrie(
        intf, [](const ProcessingFlow& f) { return f.data.getFields().find("RelatedProperties") != nullptr; },
        [&](const ProcessingFlow& flow, const shared_checks::MappingBodyTrieNode& trie) {
            checkFlow(flow, trie, context);
        });
}

// The request method and the JSON type are tested independently, so a GET flow with a wrong list
// gets both findings. The items are still checked when the method is wrong.
void RuleIntfMapping078::checkFlow(const ProcessingFlow& flow, const shared_checks::MappingBodyTrieNode& trie,
                                   GrammarFileContext& context) const {
    const JsonValue* related = flow.data.getFields().find("RelatedProperties");
    if (related == nullptr) {
        return;
    }
    base::RuleCheckResult result;
    if (!MappingCheckCommon::matchMethod(flow.methodType,
                                         {common::http::RequestMethod::PATCH, common::http::RequestMethod::POST})) {
        result.error.add(errorListTemplate.at(1));
        result.sug.add(repairSugTemplate.at(1));
    }
    if (checkDataType(errorListTemplate.at(2), repairSugTemplate.at(2), result, *related,
                      {util::json::JsonDataType::array})) {
        checkItems(related->arrayRef(), trie, result);
    }
    if (result.ok()) {
        return;
    }
    // These arguments are listed by hand because the headings of this rule take no file type,
    // which flowArgs would put first.
    appendWithHeadings(*this, context, result,
                       {context.fileName, num(flow.resourceIndex), flow.methodType, num(flow.index)});
}

void RuleIntfMapping078::checkItems(const util::json::JsonArray& items, const shared_checks::MappingBodyTrieNode& trie,
                                    base::RuleCheckResult& result) const {
    std::vector<std::string> offending;
    for (const JsonValue& item : items) {
        // isString must come first, as asString is meant for strings. An item of another type is
        // reported along with paths that the request body does not have.
        if (!item.isString() || !trie.matchChildFromPath(item.asString())) {
            offending.push_back(item.dump());
        }
    }
    if (!offending.empty()) {
        result.error.add(errorListTemplate.at(3), {stringConcat(offending)});
        result.sug.add(repairSugTemplate.at(3));
    }
}

// ---- 081 ----

RuleIntfMapping081::RuleIntfMapping081(const FastJsonObject& config) : MappingResourceCheck(RULE_ID, config) {}

// For each GET interface, finds response fields fed by properties that do not signal their changes
// and that "IgnoreEtags" does not cover. The flows are grouped by model interface, a cheap test
// rules out hopeless cases, and only then are the response references parsed.
void RuleIntfMapping081::handleValidate(const MappingResource& resource, GrammarFileContext& context) const {
    for (const MappingInterface& intf : resource.interfaces) {
        if (!MappingCheckCommon::matchMethod(intf.methodType, {common::http::RequestMethod::GET}) ||
            intf.rspBody.isEmpty() || intf.processingFlow.empty()) {
            continue;
        }
        // A vector of pairs keeps the groups in the order in which the interfaces first appear, so
        // the issues come out in file order. The pointers refer to intf.processingFlow, which must
        // not change while they are used.
        std::vector<std::pair<std::string, std::vector<const ProcessingFlow*>>> flowsByIntf;
        for (const ProcessingFlow& flow : intf.processingFlow) {
            if (flow.flowType != "Property" || flow.interfaceName.empty()) {
                continue;
            }
            auto group = std::find_if(flowsByIntf.begin(), flowsByIntf.end(),
                                      [&](const auto& entry) { return entry.first == flow.interfaceName; });
            if (group == flowsByIntf.end()) {
                flowsByIntf.emplace_back(flow.interfaceName, std::vector<const ProcessingFlow*>{});
                // emplace_back can move the storage and make the old iterator invalid, so group is
                // taken again from the new end.
                group = std::prev(flowsByIntf.end());
            }
            group->second.push_back(&flow);
        }
        if (flowsByIntf.empty()) {
            continue;
        }
        if (!someGroupCanTie(flowsByIntf, context)) {
            // No field can be tied: of the references' read only its possible failure is left.
            MappingCheckCommon::searchStatementRefs(intf.rspBody);
            continue;
        }
        const FlowRefs refs = MappingCheckCommon::parseRspBodyRefs(intf.rspBody, intf.statements);
        if (!refs.empty()) {
            checkFlowsByIntf(flowsByIntf, refs, resource, context);
        }
    }
}

// Makes at most one issue for each model interface, joining the uncovered fields of all its flows.
// Interfaces without destination names or without non-signalling properties are passed over before
// any field is compared.
void RuleIntfMapping081::checkFlowsByIntf(
    const std::vector<std::pair<std::string, std::vector<const ProcessingFlow*>>>& flowsByIntf, const FlowRefs& refs,
    const MappingResource& resource, GrammarFileContext& context) const {
    const FastJsonObject propsByIntf = context.modelContext.dataMap.getChild("propsByIntf");
    for (const auto& [intfName, flows] : flowsByIntf) {
        const bool hasTargets = std::any_of(flows.begin(), flows.end(),
                                            [](const ProcessingFlow* flow) { return !flow->destination.empty(); });
        const FastJsonObject properties = propsByIntf.getChild(intfName, false);
        if (properties.isEmpty() || !hasTargets) {
            continue;
        }
        const auto shared = nonEmitOf(properties, context);
        // The vector belongs to shared; keeping that pointer in a named variable holds the list
        // alive for as long as nonEmit is used.
        const std::vector<std::string>& nonEmit = *shared;
        if (nonEmit.empty()) {
            continue;
        }
        Uncovered uncovered;
        for (const ProcessingFlow* flow : flows) {
            // A flow that the response does not refer to has no entry and cannot feed a field.
            if (const auto found = refs.find(flow->index); found != refs.end()) {
                findNonIgnoredKey(found->second, *flow, uncovered, nonEmit, resource.ignoreEtags);
            }
        }
        if (uncovered.empty()) {
            continue;
        }
        std::vector<std::string> fields;
        std::vector<std::string> props;
        // The pairs are split into two lists in the same order, so the third field belongs to the
        // third property.
        for (const auto& [field, prop] : uncovered) {
            fields.push_back(field);
            props.push_back(prop);
        }
        single(*this, context, mainErrorTemplate,
               {context.fileName, num(resource.index), stringConcat(fields), intfName, stringConcat(props)},
               repairSugTemplate.at(0), {intfName, stringConcat(props)});
    }
}

// The list is worked out with hasTargets as true because both callers have already tested the
// destinations. It therefore depends on the properties alone and can be shared between flows. The
// cast must name the same type that the lambda makes.
std::shared_ptr<const std::vector<std::string>> RuleIntfMapping081::nonEmitOf(const FastJsonObject& properties,
                                                                              GrammarFileContext& context) {
    // The same interfaces come back in every file: their lists are worked out once per model.
    return std::static_pointer_cast<const std::vector<std::string>>(context.modelContext.derived(
        properties.asObject(), "nonEmitProps",
        [&properties] { return std::make_shared<const std::vector<std::string>>(getNonEmitProps(properties, true)); }));
}

// Tells whether reading the response references can lead to a finding at all. It applies the same
// conditions as checkFlowsByIntf, so a change to one must be made in the other, or findings would
// be lost.
bool RuleIntfMapping081::someGroupCanTie(
    const std::vector<std::pair<std::string, std::vector<const ProcessingFlow*>>>& flowsByIntf,
    GrammarFileContext& context) const {
    const FastJsonObject& dataMap = context.modelContext.dataMap;
    if (!dataMap.hasKey("propsByIntf", util::json::JsonKind::Object)) {
        // Without a proper "propsByIntf" object nothing can be ruled out, so the answer is true
        // and the full path decides what happens.
        return true;
    }
    const FastJsonObject propsByIntf = dataMap.getChild("propsByIntf");
    return std::any_of(flowsByIntf.begin(), flowsByIntf.end(), [&](const auto& group) {
        const auto& [intfName, flows] = group;
        const bool hasTargets = std::any_of(flows.begin(), flows.end(),
                                            [](const ProcessingFlow* flow) { return !flow->destination.empty(); });
        if (!hasTargets) {
            return false;
        }
        const FastJsonObject properties = propsByIntf.getChild(intfName, false);
        return !properties.isEmpty() && !nonEmitOf(properties, context)->empty();
    });
}

// Lists the properties whose options say that changes are not signalled. Properties without an
// options object are left out, as nothing is declared for them.
std::vector<std::string> RuleIntfMapping081::getNonEmitProps(const FastJsonObject& properties, bool hasTargets) {
    std::vector<std::string> names;
    if (properties.isEmpty() || !hasTargets) {
        return names;
    }
    for (const auto& [name, definition] : properties.getFields()) {
        if (!definition.isObject()) {
            continue;
        }
        const JsonValue* options = definition.objectRef().find("options");
        if (options == nullptr || !options->isObject()) {
            continue;
        }
        const JsonValue* isVolatile = options->objectRef().find("volatile");
        // A property marked volatile is exempt, even when it does not signal its changes.
        if (isVolatile != nullptr && isVolatile->isBool() && isVolatile->asBool()) {
            continue;
        }
        const JsonValue* emits = options->objectRef().find("emitsChangedSignal");
        // The option is compared as the text "false"; a JSON boolean false does not match and the
        // property is not listed.
        if (emits != nullptr && emits->isString() && emits->asString() == "false") {
            names.push_back(name);
        }
    }
    return names;
}

// Adds to uncovered each response field that is fed by a non-signalling property and not ignored.
// Field and property are tied through the destination: the reference ends in the new name, and the
// destination entry leads from that back to the property.
void RuleIntfMapping081::findNonIgnoredKey(const std::vector<std::pair<std::string, std::string>>& pairs,
                                           const ProcessingFlow& flow, Uncovered& uncovered,
                                           const std::vector<std::string>& nonEmit,
                                           const std::vector<std::string>& ignoreEtags) {
    for (const auto& [field, ref] : pairs) {
        // An entry covers the field itself and all fields below it. "Status" covers "Status" and
        // "Status/Health" but not "StatusText", because of the added slash.
        const bool covered = std::any_of(ignoreEtags.begin(), ignoreEtags.end(), [&](const std::string& entry) {
            return field == entry || field.starts_with(entry + "/");
        });
        if (covered) {
            continue;
        }
        // The last name of the reference is a destination value; the whole destination names none.
        const std::size_t cut = ref.find_last_of("/.");
        const std::string last = cut == std::string::npos ? std::string() : ref.substr(cut + 1);
        // For a reference ending in "/Destination/Health", last is "Health". A reference without a
        // separator, or one that ends in a separator, leaves it empty, and there is no name to
        // look up.
        if (last.empty() || last == "Destination") {
            continue;
        }
        for (const std::string& prop : nonEmit) {
            const bool tied = std::any_of(flow.destination.begin(), flow.destination.end(), [&](const auto& entry) {
                // Both sides must fit: the key is the model property and the value is the name
                // used in references. With an entry from Health to State, the reference must end
                // in State while nonEmit must hold Health.
                return entry.first == prop && entry.second == last;
            });
            if (!tied) {
                continue;
            }
            const auto at = std::find_if(uncovered.begin(), uncovered.end(),
                                         [&](const auto& entry) { return entry.first == field; });
            if (at == uncovered.end()) {
                uncovered.emplace_back(field, prop);
            } else {
                // A field is listed once. A later tie, perhaps from another flow of the group,
                // replaces the property but keeps the field's place in the list.
                at->second = prop;
            }
            // The first property in nonEmit order that ties is enough for this reference.
            break;
        }
    }
}

}  // namespace base::task::grammar::strategy::mapping
