#include "base/task/grammar/strategy/csr_prop/csr_cycle_rule.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/task/common/csr_check_common.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_prop/csr_rule_util.h"
#include "base/util/directed_graph.h"

namespace base::task::grammar::strategy::csr_prop {

using ::base::task::common::CsrCheckCommon;
using util::FastJsonObject;
using util::JsonValue;

namespace {

std::string join(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += items[i];
    }
    return out;
}

std::pair<std::string, std::string> splitNode(const std::string& node) {
    const std::size_t dot = node.find('.');
    if (dot == std::string::npos) {
        return {node, ""};
    }
    return {node.substr(0, dot), node.substr(dot + 1)};
}

// The state of one run over one file.
struct CycleWalk {
    util::DirectedGraph graph;
    // "source, target" of an object edge -> the source's properties that make it, in first-added order.
    std::unordered_map<std::string, std::vector<std::string>> edgeProps;
    std::unordered_set<std::string> reportedCycles;
    std::unordered_set<std::string> visitedNames;

    std::string buildEdge(const std::string& source, const std::string& target, const std::string& sourceKey = "") {
        graph.addEdge(source, target);
        if (!sourceKey.empty()) {
            std::vector<std::string>& props = edgeProps[source + ", " + target];
            if (std::find(props.begin(), props.end(), sourceKey) == props.end()) {
                props.push_back(sourceKey);
            }
        }
        return target;
    }
};

}  // namespace

GrammarRuleCsrCyclicDependency::GrammarRuleCsrCyclicDependency(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

std::pair<std::vector<std::pair<std::string, std::string>>, std::vector<std::pair<std::string, std::string>>>
GrammarRuleCsrCyclicDependency::getRefs(const FastJsonObject& objects, const std::string& name) {
    std::vector<std::pair<std::string, std::string>> refs;
    std::vector<std::pair<std::string, std::string>> syncs;
    const util::JsonObject& all = objects.getFields();
    const JsonValue* source = all.find(name);
    if (source == nullptr || !source->isObject()) {
        return {refs, syncs};
    }
    for (const auto& [property, propValue] : source->objectRef()) {
        // Only a reference or a data sync can name another object.
        if (!propValue.isString() ||
            !(CsrCheckCommon::isRef(propValue.asString()) || CsrCheckCommon::isSync(propValue.asString()))) {
            continue;
        }
        const ::base::task::common::RefOrSyncTargets targets =
            CsrCheckCommon::getRefOrSyncTargets(propValue.asString());
        if (targets.refTarget) {
            for (const auto& [scoped, object, part] : *targets.refTarget) {
                if (all.contains(object)) {
                    refs.emplace_back(property, object);
                }
            }
        }
        if (targets.syncTarget) {
            for (const auto& [scoped, object, part] : *targets.syncTarget) {
                if (all.contains(object)) {
                    syncs.emplace_back(name + "." + property, object + "." + part);
                }
            }
        }
    }
    return {std::move(refs), std::move(syncs)};
}

void GrammarRuleCsrCyclicDependency::validate(const JsonValue& value, GrammarFileContext& context) const {
    const FastJsonObject objects(value);
    std::vector<std::string> stack = objects.getKeys();
    if (stack.empty()) {
        return;
    }
    CycleWalk walk;
    while (!stack.empty()) {
        const std::string name = std::move(stack.back());
        stack.pop_back();
        if (!walk.visitedNames.insert(name).second) {
            continue;
        }
        const auto [refs, syncs] = getRefs(objects, name);
        for (const auto& [property, target] : refs) {
            stack.push_back(walk.buildEdge(name, target, property));
        }
        for (const auto& [sourceNode, targetNode] : syncs) {
            stack.push_back(walk.buildEdge(sourceNode, targetNode));
        }
    }
    for (const std::vector<std::string>& cycle : walk.graph.findCycles()) {
        std::string key;
        if (cycle.front().find('.') == std::string::npos) {
            key = join(cycle, ", ");
        } else {
            std::vector<std::string> objectParts;
            for (const std::string& node : cycle) {
                objectParts.push_back(splitNode(node).first);
            }
            key = join(objectParts, ", ");
        }
        if (!walk.reportedCycles.insert(key).second) {
            continue;
        }
        GrammarIssue issue;
        issue.err(mainErrorTemplate, {context.fileName, key})
            .suggest(templateLine(repairSugTemplate, 0, ruleId), {context.fileName, key});
        for (std::size_t i = 0; i < cycle.size(); ++i) {
            const std::string& node = cycle[i];
            const std::string& next = cycle[(i + 1) % cycle.size()];
            if (node.find('.') == std::string::npos) {
                auto props = walk.edgeProps.find(node + ", " + next);
                const std::string labels = props == walk.edgeProps.end() ? "" : join(props->second, ", ");
                issue.err(templateLine(errorListTemplate, 0, ruleId), {node, labels, next});
            } else {
                const auto [nodeObject, nodeProp] = splitNode(node);
                const auto [nextObject, nextProp] = splitNode(next);
                issue.err(templateLine(errorListTemplate, 1, ruleId), {nodeObject, nodeProp, nextObject, nextProp});
            }
        }
        if (issue.needAppend) {
            appendIssue(context, std::move(issue));
        }
    }
}

}  // namespace base::task::grammar::strategy::csr_prop
