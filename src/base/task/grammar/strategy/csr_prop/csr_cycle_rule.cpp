#include "base/task/grammar/strategy/csr_prop/csr_cycle_rule.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/strategy/csr_rule_util.h"
#include "base/task/shared_checks/csr_check_common.h"
#include "base/util/domain/directed_graph.h"
#include "base/util/string_util.h"

namespace base::task::grammar::strategy::csr_prop {

using task::shared_checks::CsrCheckCommon;
using util::json::FastJsonObject;
using util::json::JsonValue;

namespace {

std::pair<std::string, std::string> splitNode(const std::string& node) {
    const std::size_t dot = node.find('.');
    if (dot == std::string::npos) {
        return {node, ""};
    }
    return {node.substr(0, dot), node.substr(dot + 1)};
}

// The state of one run over one file. Node names ("Obj" and "Obj.Prop") are interned as they are met, so the
// graph, the edge labels and the visits work on numbers; names are read back for the messages only.
struct CycleWalk {
    using Node = util::domain::DirectedGraph::Node;

    util::domain::DirectedGraph graph;
    // Node -> its name; stable while names are added, so ids_ may view them.
    std::deque<std::string> names;
    std::unordered_map<std::string_view, Node> ids;
    // (source, target) of an object edge -> the source's properties that make it, in first-added order.
    std::unordered_map<std::uint64_t, std::vector<std::string_view>> edgeProps;
    std::vector<bool> visited;

    Node idOf(std::string_view name) {
        if (const auto found = ids.find(name); found != ids.end()) {
            return found->second;
        }
        const auto id = static_cast<Node>(names.size());
        names.emplace_back(name);
        ids.emplace(names.back(), id);
        visited.push_back(false);
        return id;
    }

    static std::uint64_t edgeKey(Node source, Node target) {
        return (static_cast<std::uint64_t>(source) << 32) | target;
    }

    Node buildEdge(Node source, Node target, std::string_view sourceKey = {}) {
        graph.addEdge(source, target);
        if (!sourceKey.empty()) {
            std::vector<std::string_view>& props = edgeProps[edgeKey(source, target)];
            if (std::find(props.begin(), props.end(), sourceKey) == props.end()) {
                props.push_back(sourceKey);
            }
        }
        return target;
    }
};

// The references and data syncs of one property value naming objects of the file: onRef(object) per
// reference target, onSync(object, property) per sync target, in the order getRefs gives them. isObject
// tells whether a name is an object of the file.
template <typename IsObject, typename OnRef, typename OnSync>
void forEachTarget(const std::string& value, IsObject&& isObject, OnRef&& onRef, OnSync&& onSync) {
    // Only a reference or a data sync can name another object; the static references getRefOrSyncTargets
    // also reads play no part here.
    if (!CsrCheckCommon::isRef(value) && !CsrCheckCommon::isSync(value)) {
        return;
    }
    CsrCheckCommon::visitRefAndSyncTargets(
        value,
        [&](std::string_view object, std::string_view) {
            if (isObject(object)) {
                onRef(object);
            }
        },
        [&](std::string_view object, std::string_view part) {
            if (isObject(object)) {
                onSync(object, part);
            }
        });
}

}  // namespace

GrammarRuleCsrCyclicDependency::GrammarRuleCsrCyclicDependency(const FastJsonObject& config)
    : ComplexCheckRule(RULE_ID, config) {}

std::pair<std::vector<std::pair<std::string, std::string>>, std::vector<std::pair<std::string, std::string>>>
GrammarRuleCsrCyclicDependency::getRefs(const FastJsonObject& objects, const std::string& name) {
    std::vector<std::pair<std::string, std::string>> refs;
    std::vector<std::pair<std::string, std::string>> syncs;
    const util::json::JsonObject& all = objects.getFields();
    const JsonValue* source = all.find(name);
    if (source == nullptr || !source->isObject()) {
        return {refs, syncs};
    }
    const auto isObject = [&all](std::string_view object) { return all.contains(object); };
    for (const auto& [property, propValue] : source->objectRef()) {
        if (!propValue.isString()) {
            continue;
        }
        forEachTarget(
            propValue.asString(), isObject,
            [&](std::string_view object) { refs.emplace_back(property, std::string(object)); },
            [&](std::string_view object, std::string_view part) {
                syncs.emplace_back(name + "." + property, std::string(object).append(".").append(part));
            });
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
    std::vector<CycleWalk::Node> pending;
    pending.reserve(stack.size());
    for (const std::string& name : stack) {
        pending.push_back(walk.idOf(name));
    }
    // The objects are interned first: a name is an object of the file when its number is one of theirs.
    const auto objectCount = static_cast<CycleWalk::Node>(walk.names.size());
    const util::json::JsonObject& all = objects.getFields();
    std::string syncNode;
    while (!pending.empty()) {
        const CycleWalk::Node node = pending.back();
        pending.pop_back();
        if (walk.visited[node]) {
            continue;
        }
        walk.visited[node] = true;
        // A property node "Obj.Prop" names no object (unless an object is called so) and has no edges of its own.
        const JsonValue* source = all.find(walk.names[node]);
        if (source == nullptr || !source->isObject()) {
            continue;
        }
        // getRefs: the references of all properties first, then the syncs.
        std::vector<std::pair<std::string_view, CycleWalk::Node>> syncs;
        for (const auto& [property, propValue] : source->objectRef()) {
            if (!propValue.isString()) {
                continue;
            }
            // The number of the last object name looked at, for the edge its match makes.
            CycleWalk::Node target = 0;
            const auto isObject = [&](std::string_view object) {
                const auto found = walk.ids.find(object);
                if (found == walk.ids.end() || found->second >= objectCount) {
                    return false;
                }
                target = found->second;
                return true;
            };
            forEachTarget(
                propValue.asString(), isObject,
                [&](std::string_view) { pending.push_back(walk.buildEdge(node, target, property)); },
                [&](std::string_view object, std::string_view part) {
                    syncNode.assign(object).append(".").append(part);
                    syncs.emplace_back(property, walk.idOf(syncNode));
                });
        }
        for (const auto& [property, target] : syncs) {
            syncNode.assign(walk.names[node]).append(".").append(property);
            pending.push_back(walk.buildEdge(walk.idOf(syncNode), target));
        }
    }
    const auto byName = [&walk](CycleWalk::Node a, CycleWalk::Node b) { return walk.names[a] < walk.names[b]; };
    std::unordered_set<std::string> reportedCycles;
    for (const std::vector<CycleWalk::Node>& ids : walk.graph.findNodeCycles(byName)) {
        std::vector<std::string> cycle;
        cycle.reserve(ids.size());
        for (const CycleWalk::Node id : ids) {
            cycle.push_back(walk.names[id]);
        }
        std::string key;
        if (cycle.front().find('.') == std::string::npos) {
            key = util::stringConcat(cycle, ", ");
        } else {
            std::vector<std::string> objectParts;
            for (const std::string& node : cycle) {
                objectParts.push_back(splitNode(node).first);
            }
            key = util::stringConcat(objectParts, ", ");
        }
        if (!reportedCycles.insert(key).second) {
            continue;
        }
        GrammarIssue issue;
        issue.err(mainErrorTemplate, {context.fileName, key})
            .suggest(templateLine(repairSugTemplate, 0, ruleId), {context.fileName, key});
        for (std::size_t i = 0; i < cycle.size(); ++i) {
            const std::string& node = cycle[i];
            const std::string& next = cycle[(i + 1) % cycle.size()];
            if (node.find('.') == std::string::npos) {
                auto props = walk.edgeProps.find(CycleWalk::edgeKey(ids[i], ids[(i + 1) % ids.size()]));
                const std::string labels = props == walk.edgeProps.end() ? "" : util::stringConcat(props->second, ", ");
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
