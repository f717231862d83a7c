#include "base/util/domain/directed_graph.h"

#include <algorithm>
#include <set>

namespace base::util::domain {

bool DirectedGraph::addEdge(Node from, Node to) {
    if (!edges_.insert(edgeKey(from, to)).second) {
        return false;
    }
    if (successors_.size() <= from) {
        successors_.resize(static_cast<std::size_t>(from) + 1);
        listed_.resize(successors_.size(), false);
    }
    if (!listed_[from]) {
        listed_[from] = true;
        nodes_.push_back(from);
    }
    successors_[from].push_back(to);
    return true;
}

std::vector<std::vector<DirectedGraph::Node>> DirectedGraph::findNodeCycles(const std::function<bool(Node, Node)>& less,
                                                                            bool includeSelfCycle) const {
    std::vector<std::vector<Node>> result;
    std::set<std::vector<Node>> seen;
    std::vector<Node> path;
    // The state of a node in the search from the current start: (start round, VISITING or VISITED); a node
    // of an earlier round has none, so no clearing is needed between starts.
    constexpr int VISITING = 1;
    constexpr int VISITED = 2;
    std::vector<std::pair<std::size_t, int>> state(successors_.size(), {0, 0});
    std::size_t round = 0;

    // The path ends in N and the edge N -> s closes a cycle through s (which is on the path).
    auto recordCycle = [&](Node s) {
        const std::size_t last = includeSelfCycle ? path.size() : path.size() - 1;
        for (std::size_t i = 0; i < last; ++i) {
            if (path[i] != s) {
                continue;
            }
            const auto begin = path.begin() + static_cast<std::ptrdiff_t>(i);
            const auto smallest = std::min_element(begin, path.end(), less);
            std::vector<Node> cycle(smallest, path.end());
            cycle.insert(cycle.end(), begin, smallest);
            if (seen.insert(cycle).second) {
                result.push_back(std::move(cycle));
            }
        }
    };

    // Iterative depth-first search, so long dependency chains cannot exhaust the call stack.
    struct Frame {
        Node node;
        std::size_t next;
    };
    std::vector<Frame> stack;
    for (const Node start : nodes_) {
        ++round;
        path.clear();
        path.push_back(start);
        state[start] = {round, VISITING};
        stack.push_back({start, 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            const std::vector<Node>& successors = successors_[top.node];
            if (top.next == successors.size()) {
                path.pop_back();
                state[top.node].second = VISITED;
                stack.pop_back();
                continue;
            }
            const Node successor = successors[top.next++];
            if (successor >= successors_.size() || successors_[successor].empty()) {
                // No outgoing edge: finished at once and never on the path, so it closes no cycle.
                continue;
            }
            if (state[successor].first != round) {
                path.push_back(successor);
                state[successor] = {round, VISITING};
                stack.push_back({successor, 0});
            } else if (state[successor].second == VISITING) {
                recordCycle(successor);
            }
        }
    }
    return result;
}

DirectedGraph::Node DirectedGraph::intern(const std::string& name) {
    const auto [it, added] = ids_.try_emplace(name, static_cast<Node>(names_.size()));
    if (added) {
        names_.push_back(name);
    }
    return it->second;
}

const DirectedGraph::Node* DirectedGraph::find(const std::string& name) const {
    const auto it = ids_.find(name);
    return it == ids_.end() ? nullptr : &it->second;
}

bool DirectedGraph::addEdge(const std::string& nodeFrom, const std::string& nodeTo) {
    const Node from = intern(nodeFrom);
    return addEdge(from, intern(nodeTo));
}

void DirectedGraph::addEdge(const std::string& nodeFrom, const std::string& nodeTo, const std::string& label) {
    const Node from = intern(nodeFrom);
    const Node to = intern(nodeTo);
    addEdge(from, to);
    labels_[edgeKey(from, to)] = label;
}

std::string DirectedGraph::getEdgeLabel(const std::string& nodeFrom, const std::string& nodeTo) const {
    const Node* from = find(nodeFrom);
    const Node* to = find(nodeTo);
    if (from == nullptr || to == nullptr) {
        return "";
    }
    const auto it = labels_.find(edgeKey(*from, *to));
    return it == labels_.end() ? "" : it->second;
}

bool DirectedGraph::hasEdge(const std::string& nodeFrom, const std::string& nodeTo) const {
    const Node* from = find(nodeFrom);
    const Node* to = find(nodeTo);
    return from != nullptr && to != nullptr && edges_.count(edgeKey(*from, *to)) != 0;
}

void DirectedGraph::removeEdge(const std::string& nodeFrom, const std::string& nodeTo) {
    const Node* from = find(nodeFrom);
    const Node* to = find(nodeTo);
    if (from == nullptr || to == nullptr || edges_.erase(edgeKey(*from, *to)) == 0) {
        return;
    }
    std::vector<Node>& order = successors_[*from];
    order.erase(std::find(order.begin(), order.end(), *to));
}

std::vector<std::vector<std::string>> DirectedGraph::findCycles(bool includeSelfCycle) const {
    const auto byName = [this](Node a, Node b) { return names_[a] < names_[b]; };
    std::vector<std::vector<std::string>> cycles;
    for (const std::vector<Node>& ids : findNodeCycles(byName, includeSelfCycle)) {
        std::vector<std::string>& cycle = cycles.emplace_back();
        cycle.reserve(ids.size());
        for (const Node id : ids) {
            cycle.push_back(names_[id]);
        }
    }
    return cycles;
}

}  // namespace base::util::domain
