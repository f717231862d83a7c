#pragma once
// A directed graph over dense node numbers (0, 1, ...) for callers that intern their node names: the cycle
// search of DirectedGraph without a name hashed or compared at every step.
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace base::util {

class IndexGraph {
  public:
    using Node = std::uint32_t;

    // True when the edge is new; false (and no change) when it was already there.
    bool addEdge(Node from, Node to);

    // Every distinct cycle once, rotated to start at its smallest node by `less`, in the order first found:
    // by start node in the order its first edge was added, then in search order. Self-loops only with
    // includeSelfCycle. The same cycles, in the same order, as DirectedGraph::findCycles over the names.
    std::vector<std::vector<Node>> findCycles(const std::function<bool(Node, Node)>& less,
                                              bool includeSelfCycle = false) const;

  private:
    // Successors in insertion order, by node; empty for a node without outgoing edges.
    std::vector<std::vector<Node>> successors_;
    // Nodes with outgoing edges, in the order their first edge was added.
    std::vector<Node> nodes_;
    // (from << 32) | to of every edge.
    std::unordered_set<std::uint64_t> edges_;
};

}  // namespace base::util
