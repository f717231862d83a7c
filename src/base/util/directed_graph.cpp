#include "base/util/directed_graph.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace base::util {

bool DirectedGraph::addEdge(const std::string& nodeFrom, const std::string& nodeTo) {
    auto it = adjacency_.find(nodeFrom);
    if (it == adjacency_.end()) {
        it = adjacency_.emplace(nodeFrom, Successors{}).first;
        nodes_.push_back(nodeFrom);
    }
    if (!it->second.members.insert(nodeTo).second) {
        return false;
    }
    it->second.order.push_back(nodeTo);
    return true;
}

void DirectedGraph::addEdge(const std::string& nodeFrom, const std::string& nodeTo, const std::string& label) {
    addEdge(nodeFrom, nodeTo);
    labels_[nodeFrom][nodeTo] = label;
}

std::string DirectedGraph::getEdgeLabel(const std::string& nodeFrom, const std::string& nodeTo) const {
    auto outer = labels_.find(nodeFrom);
    if (outer == labels_.end()) {
        return "";
    }
    auto inner = outer->second.find(nodeTo);
    return inner == outer->second.end() ? "" : inner->second;
}

bool DirectedGraph::hasEdge(const std::string& nodeFrom, const std::string& nodeTo) const {
    auto it = adjacency_.find(nodeFrom);
    return it != adjacency_.end() && it->second.members.count(nodeTo) != 0;
}

void DirectedGraph::removeEdge(const std::string& nodeFrom, const std::string& nodeTo) {
    auto it = adjacency_.find(nodeFrom);
    if (it == adjacency_.end() || it->second.members.erase(nodeTo) == 0) {
        return;
    }
    auto& order = it->second.order;
    order.erase(std::find(order.begin(), order.end(), nodeTo));
}

std::vector<std::vector<std::string>> DirectedGraph::findCycles(bool includeSelfCycle) const {
    std::vector<std::vector<std::string>> result;
    std::set<std::vector<std::string>> seen;
    std::vector<const std::string*> path;
    std::unordered_map<const std::string*, int> state;

    // The path ends in N and the edge N -> S closes a cycle through S (which is on the path).
    auto recordCycle = [&](const std::string& s) {
        const std::size_t last = includeSelfCycle ? path.size() : path.size() - 1;
        for (std::size_t i = 0; i < last; ++i) {
            if (*path[i] != s) {
                continue;
            }
            auto begin = path.begin() + static_cast<std::ptrdiff_t>(i);
            auto smallest =
                std::min_element(begin, path.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
            std::vector<std::string> cycle;
            cycle.reserve(static_cast<std::size_t>(path.end() - begin));
            for (auto p = smallest; p != path.end(); ++p) {
                cycle.push_back(**p);
            }
            for (auto p = begin; p != smallest; ++p) {
                cycle.push_back(**p);
            }
            if (seen.insert(cycle).second) {
                result.push_back(std::move(cycle));
            }
        }
    };

    // Iterative depth-first search, so long dependency chains cannot exhaust the call stack.
    struct Frame {
        const std::string* node;
        const std::vector<std::string>* successors;
        std::size_t next;
    };
    std::vector<Frame> stack;

    // Node names are interned through the adjacency keys and successor entries; state is keyed
    // by the key string of the node so equal names share one state.
    auto canonical = [&](const std::string& name) -> const std::string* {
        auto it = adjacency_.find(name);
        return it == adjacency_.end() ? nullptr : &it->first;
    };

    for (const auto& start : nodes_) {
        path.clear();
        state.clear();
        const std::string* startKey = canonical(start);
        path.push_back(startKey);
        state[startKey] = VISITING;
        stack.push_back({startKey, &adjacency_.at(start).order, 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.successors->size()) {
                path.pop_back();
                state[top.node] = VISITED;
                stack.pop_back();
                continue;
            }
            const std::string& successor = (*top.successors)[top.next++];
            const std::string* key = canonical(successor);
            if (key == nullptr) {
                // No outgoing edge: finished at once and never on the path, so it closes no cycle.
                continue;
            }
            auto st = state.find(key);
            if (st == state.end()) {
                path.push_back(key);
                state[key] = VISITING;
                stack.push_back({key, &adjacency_.at(*key).order, 0});
            } else if (st->second == VISITING) {
                recordCycle(*key);
            }
        }
    }
    return result;
}

}  // namespace base::util
