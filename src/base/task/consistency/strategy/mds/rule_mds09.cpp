/*
 * Finds rings of references among the type definitions of one app and reports each ring as its own
 * finding. doExecute turns the definitions into a directed graph and notes the kind of each, then
 * formatRefCycleCheckResult walks every ring edge by edge and words it through getDefLabels. Since
 * a row can yield several findings, they are appended to the context's result list, which
 * postExecute then tests for emptiness.
 */
#include "base/task/consistency/strategy/mds/rule_mds09.h"

#include "base/task/consistency/check_context.h"
#include "base/task/consistency/check_result_context.h"
#include "base/task/consistency/constant/rule_constants.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/rule_helpers/consistency_util.h"
#include "base/task/consistency/strategy/mds/mds_rule_util.h"
#include "base/task/consistency/strategy/shared/defs_check.h"
#include "base/task/consistency/strategy/shared/rule_names.h"
#include "base/util/domain/message_builder.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/string_util.h"

namespace base::task::consistency::strategy::mds {

namespace {

const char MDS_LABEL[] = "MDS管理";

}  // namespace

RuleMds09::RuleMds09(base::common::users::User& user) : DefsCycleCheck(user) {}

StringResult RuleMds09::preExecute(CheckContext& context) {
    return ConsistencyUtil::validateDataMap(context.dataMap, {"FilePath", "AppName", "DefsData"});
}

StringResult RuleMds09::doExecute(CheckContext& context) {
    const FastJsonObject defs = FastJsonObject::tryParse(context.dataMap.at("DefsData")).second;
    base::util::domain::DirectedGraph graph;
    std::unordered_map<std::string, std::string> defTypes;
    for (const auto& [name, value] : defs.getFields()) {
        // A value that is not an object gets neither a kind nor outgoing edges. It may still be
        // the target of a reference, but without an edge of its own it cannot lie on a ring.
        if (!value.isObject()) {
            continue;
        }
        const FastJsonObject body(value);
        defTypes[name] = checkObjType(body.getKeys());
        shared::RefMap references;
        parseBaseType(body, references);
        for (const auto& [member, reference] : references) {
            // The member name is kept as the edge's label so that the message can later say
            // through which member one definition reaches the next.
            graph.addEdge(name, splitRef(reference), member);
        }
    }
    for (const std::vector<std::string>& cycle : graph.findCycles(false)) {
        formatRefCycleCheckResult(context, cycle, defTypes, graph);
    }
    return {true, SUCCESS};
}

StringResult RuleMds09::postExecute(CheckContext& context) {
    return {!context.resultContext.empty(), SUCCESS};
}

std::string RuleMds09::toString() const {
    return "RuleMds09";
}

std::tuple<std::string, std::string, std::string> RuleMds09::getDefLabels(
    const std::unordered_map<std::string, std::string>& defTypes, const std::string& fromDef,
    const std::string& memberName, const std::string& toDef) {
    // A definition on a ring has an outgoing edge, so doExecute has recorded its kind; the empty
    // text covers names absent from the map, which translateDefType words as a structure.
    const auto kindOf = [&](const std::string& name) {
        const auto it = defTypes.find(name);
        return it == defTypes.end() ? std::string() : it->second;
    };
    const std::string fromType = kindOf(fromDef);
    std::string memberLabel;
    if (fromType == base::task::consistency::constant::STRUCT) {
        memberLabel = "成员" + memberName;
    } else {
        // Outside a structure the label tells the two sides of a dictionary apart: member "key"
        // gives "键", any other name gives "值".
        memberLabel = memberName == "key" ? "键" : "值";
    }
    return {translateDefType(fromType) + fromDef, memberLabel, translateDefType(kindOf(toDef)) + toDef};
}

std::string RuleMds09::translateDefType(const std::string& defType) {
    return defType == base::task::consistency::constant::DICT ? "字典" : "结构体";
}

void RuleMds09::formatRefCycleCheckResult(CheckContext& context, const std::vector<std::string>& cycle,
                                          const std::unordered_map<std::string, std::string>& defTypes,
                                          const base::util::domain::DirectedGraph& graph) const {
    const RuleContext& rule = context.ruleContext;
    const std::string cycleText = base::util::stringConcat(cycle);
    const std::string& appName = context.dataMap.at("AppName");
    MessageBuilder lines;
    lines.add(MessageBuilder::formatMessage(rule.mainErrorTemplate, {appName, cycleText}));
    for (std::size_t i = 0; i < cycle.size(); ++i) {
        const std::string& fromDef = cycle[i];
        // The modulo closes the ring: for A, B, C the pairs are A-B, B-C and, at i = 2, C-A.
        const std::string& toDef = cycle[(i + 1) % cycle.size()];
        const auto [fromLabel, memberLabel, toLabel] =
            getDefLabels(defTypes, fromDef, graph.getEdgeLabel(fromDef, toDef), toDef);
        // at(0) throws on an empty list, so the rule needs at least one list template, and one
        // suggestion template further down.
        lines.add(MessageBuilder::formatMessage(rule.errorListTemplate.at(0),
                                                {std::to_string(i + 1), fromLabel, memberLabel, toLabel}));
    }
    CheckResultContext finding;
    finding.errorMsg = lines.toString("\n");
    // Only arguments 2 and 3 are filled here. Argument 1 stays open for the link object keyed "1%"
    // in the JSON, and a second pass puts the label there for the plain text.
    const std::string msg =
        MessageBuilder::formatMessage(rule.repairSugTemplate.at(0), MessageArgMap{{2, appName}, {3, cycleText}});
    finding.repairSugJson = suggestionJson(
        msg, FastJsonArray().add(linkObject(
                 {{"key", "1%"}, {"label", MDS_LABEL}, {"model", "mds"}, {"id", appName}, {"type", "types"}})));
    finding.repairSugString = MessageBuilder::formatMessage(msg, {MDS_LABEL});
    finding.filePath = context.dataMap.at("FilePath");
    finding.ruleId = rule.ruleId;
    finding.modelName = rule.modelName;
    // The ring's text goes into the code, so different rings in the same row can be told apart.
    finding.uniqueCode = std::to_string(keyedUniqueCode(context, {cycleText}));
    context.resultContext.push_back(std::move(finding));
}

}  // namespace base::task::consistency::strategy::mds
