#include "base/util/index_graph.h"

#include <algorithm>
#include <set>

namespace base::util {

bool IndexGraph::addEdge(Node from, Node to) {
    if (!edges_.insert((static_cast<std::uint64_t>(from) << 32) | to).second) {
        return false;
    }
    if (successors_.size() <= from) {
        successors_.resize(static_cast<std::size_t>(from) + 1);
    }
    if (successors_[from].empty()) {
        nodes_.push_back(from);
    }
    successors_[from].push_back(to);
    return true;
}

std::vector<std::vector<IndexGraph::Node>> IndexGraph::findCycles(const std::function<bool(Node, Node)>& less,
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

}  // namespace base::util
