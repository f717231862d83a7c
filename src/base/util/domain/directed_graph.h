#pragma once
// A small directed graph with optional edge labels, and the cycle search used by the dependency-cycle checks.
// Nodes are dense numbers (0, 1, ...): callers that intern their node names themselves add edges by number;
// the others add them by name and the graph interns the names.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace base::util::domain {

class DirectedGraph {
  public:
    using Node = std::uint32_t;

    DirectedGraph() = default;

    // By number. True when the edge is new; false (and no change) when it was already there.
    bool addEdge(Node from, Node to);
    // Every distinct cycle once, rotated to start at its smallest node by `less`, in the order first found:
    // by start node in the order its first edge was added, then in search order. Self-loops only with
    // includeSelfCycle.
    std::vector<std::vector<Node>> findNodeCycles(const std::function<bool(Node, Node)>& less,
                                                  bool includeSelfCycle = false) const;

    // By name; a graph is used either by name or by number. True when the edge is new; false (and no change)
    // when it was already there.
    bool addEdge(const std::string& nodeFrom, const std::string& nodeTo);
    // Adds the edge and records (or replaces) its label.
    void addEdge(const std::string& nodeFrom, const std::string& nodeTo, const std::string& label);
    // The recorded label, or "" when none was recorded.
    std::string getEdgeLabel(const std::string& nodeFrom, const std::string& nodeTo) const;
    bool hasEdge(const std::string& nodeFrom, const std::string& nodeTo) const;
    // Takes nodeTo out of nodeFrom's successors; the nodes themselves and any label stay.
    void removeEdge(const std::string& nodeFrom, const std::string& nodeTo);
    // The cycles of findNodeCycles as names, rotated by byte-wise order.
    std::vector<std::vector<std::string>> findCycles(bool includeSelfCycle = false) const;

  private:
    static std::uint64_t edgeKey(Node from, Node to) { return (static_cast<std::uint64_t>(from) << 32) | to; }
    Node intern(const std::string& name);
    // The number of a name, or nothing when it was never added.
    const Node* find(const std::string& name) const;

    // Successors in insertion order, by node; empty for a node without outgoing edges.
    std::vector<std::vector<Node>> successors_;
    // Nodes that had outgoing edges, in the order their first edge was added.
    std::vector<Node> nodes_;
    std::vector<bool> listed_;
    std::unordered_set<std::uint64_t> edges_;

    // Node -> name and back, for the graphs used by name.
    std::vector<std::string> names_;
    std::unordered_map<std::string, Node> ids_;
    std::unordered_map<std::uint64_t, std::string> labels_;
};

}  // namespace base::util::domain
