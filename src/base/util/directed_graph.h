#pragma once
// A small directed graph over node names with optional edge labels, and the cycle search used by
// the dependency-cycle checks.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace base::util {

class DirectedGraph {
  public:
    // Node states of one depth-first search; a node not met yet has no state.
    static constexpr int VISITING = 1;
    static constexpr int VISITED = 2;

    DirectedGraph() = default;

    // True when the edge is new; false (and no change) when it was already there.
    bool addEdge(const std::string& nodeFrom, const std::string& nodeTo);
    // Adds the edge and records (or replaces) its label.
    void addEdge(const std::string& nodeFrom, const std::string& nodeTo, const std::string& label);
    // The recorded label, or "" when none was recorded.
    std::string getEdgeLabel(const std::string& nodeFrom, const std::string& nodeTo) const;
    bool hasEdge(const std::string& nodeFrom, const std::string& nodeTo) const;
    // Takes nodeTo out of nodeFrom's successors; the node itself and any label stay.
    void removeEdge(const std::string& nodeFrom, const std::string& nodeTo);

    // Every distinct cycle once, rotated to start at its smallest node (byte-wise order), in the
    // order first found: by start node in insertion order, then in search order. Self-loops only
    // with includeSelfCycle.
    std::vector<std::vector<std::string>> findCycles(bool includeSelfCycle = false) const;

  private:
    // Successors in insertion order, with a set for the membership tests.
    struct Successors {
        std::vector<std::string> order;
        std::unordered_set<std::string> members;
    };

    // Nodes with outgoing edges, in the order their first edge was added.
    std::vector<std::string> nodes_;
    std::unordered_map<std::string, Successors> adjacency_;
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> labels_;
};

}  // namespace base::util
