/*
 * Checks DirectedGraph's edges, labels and cycle search, with nodes given as names and as numbers.
 * The tables compare whole result lists, so the order in which cycles are found and the node each
 * one starts with count as much as the cycles themselves. A plain recursive search over names
 * serves as the reference, and random graphs are fed to it and to both forms of the graph. Edge
 * order is part of the input throughout, because it decides where a search starts and which
 * successor it tries first.
 */
#include "base/util/domain/directed_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using base::util::domain::DirectedGraph;
using Cycles = std::vector<std::vector<std::string>>;
using Edges = std::vector<std::pair<std::string, std::string>>;

// Adds the edges in list order and ignores addEdge's result, so a repeated pair in a table would
// go unnoticed.
DirectedGraph build(const Edges& edges) {
    DirectedGraph g;
    for (const auto& [from, to] : edges) {
        g.addEdge(from, to);
    }
    return g;
}

TEST(DirectedGraphTest, FindCyclesOncePerCycleFromSmallestNode) {
    struct Case {
        const char* name;
        Edges edges;
        Cycles expected;
    };
    // Trace of "same nodes other order": from a, the path a, b, c meets b, then a, giving {b,c}
    // and {a,b,c}; back at b, its edge to a gives {a,b}. Starting from b adds {a,c}, and starting
    // from c adds {a,c,b}. Cycles met again from a later start are not repeated.
    const Case cases[] = {
        {"empty", {}, {}},
        {"acyclic", {{"a", "b"}, {"b", "c"}, {"a", "c"}}, {}},
        {"diamond back to a",
         {{"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}, {"d", "a"}},
         {{"a", "b", "d"}, {"a", "c", "d"}}},
        {"two two-cycles", {{"a", "b"}, {"b", "a"}, {"b", "c"}, {"c", "b"}}, {{"a", "b"}, {"b", "c"}}},
        {"triangle with chord", {{"x", "y"}, {"y", "z"}, {"z", "x"}, {"z", "y"}}, {{"x", "y", "z"}, {"y", "z"}}},
        {"upper case sorts first", {{"a", "B"}, {"B", "a"}}, {{"B", "a"}}},
        {"entered at a later node", {{"m", "c"}, {"c", "b"}, {"b", "c"}}, {{"b", "c"}}},
        // Both directions around a triangle: a -> b -> c and a -> c -> b are different cycles.
        {"same nodes other order",
         {{"a", "b"}, {"a", "c"}, {"b", "c"}, {"b", "a"}, {"c", "b"}, {"c", "a"}},
         {{"b", "c"}, {"a", "b", "c"}, {"a", "b"}, {"a", "c"}, {"a", "c", "b"}}},
        // Finished nodes are not searched again from the same start node, so a -> c -> b -> a is
        // missed when c is reached only after b's search is over.
        {"pruned by finished nodes",
         {{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "c"}, {"c", "b"}, {"b", "a"}},
         {{"a", "b", "c"}, {"b", "c"}, {"a", "b"}, {"a", "c"}}},
        {"self-loop left out", {{"a", "a"}, {"a", "b"}}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build(c.edges).findCycles(), c.expected) << c.name;
    }
}

TEST(DirectedGraphTest, SelfLoopsOnRequest) {
    DirectedGraph g = build({{"a", "a"}, {"a", "b"}, {"b", "a"}});
    EXPECT_EQ(g.findCycles(), (Cycles{{"a", "b"}}));
    // {a} comes first because the edge from a to itself was added before the edge to b.
    EXPECT_EQ(g.findCycles(true), (Cycles{{"a"}, {"a", "b"}}));
}

TEST(DirectedGraphTest, EdgesAndLabels) {
    DirectedGraph g;
    EXPECT_TRUE(g.addEdge("a", "b"));
    EXPECT_FALSE(g.addEdge("a", "b"));
    EXPECT_TRUE(g.hasEdge("a", "b"));
    EXPECT_FALSE(g.hasEdge("b", "a"));
    // An edge without a label and an edge that does not exist both give "", so presence has to be
    // asked through hasEdge.
    EXPECT_EQ(g.getEdgeLabel("a", "b"), "");
    EXPECT_EQ(g.getEdgeLabel("x", "y"), "");

    g.addEdge("b", "c", "first");
    // Adding an existing edge again replaces its label.
    g.addEdge("b", "c", "second");
    EXPECT_TRUE(g.hasEdge("b", "c"));
    EXPECT_EQ(g.getEdgeLabel("b", "c"), "second");
    EXPECT_EQ(g.getEdgeLabel("b", "a"), "");

    g.addEdge("c", "a");
    EXPECT_EQ(g.findCycles(), (Cycles{{"a", "b", "c"}}));
    g.removeEdge("c", "a");
    // Removing an edge that does not exist, even from a node the graph has never seen, does
    // nothing.
    g.removeEdge("c", "zzz");
    g.removeEdge("nobody", "a");
    EXPECT_FALSE(g.hasEdge("c", "a"));
    EXPECT_TRUE(g.findCycles().empty());
    g.removeEdge("b", "c");
    EXPECT_EQ(g.getEdgeLabel("b", "c"), "second") << "labels outlive the edge";
}

// The cycle search as first written over names, kept as the reference for the search over numbers: a
// depth-first search from every node with outgoing edges in the order of their first edge, each cycle
// rotated to its byte-wise smallest name and kept the first time it is met.
std::vector<std::vector<std::string>> referenceCycles(const std::vector<std::pair<std::string, std::string>>& edges,
                                                      bool includeSelfCycle) {
    // Keeps the starting nodes in the order of their first edge, which the unordered map cannot
    // do.
    std::vector<std::string> starts;
    std::unordered_map<std::string, std::vector<std::string>> successors;
    for (const auto& [from, to] : edges) {
        auto [it, added] = successors.try_emplace(from);
        if (added) {
            starts.push_back(from);
        }
        // Drops a repeated edge but leaves the first one in its place, since successor order
        // decides which cycle is met first.
        if (std::find(it->second.begin(), it->second.end(), to) == it->second.end()) {
            it->second.push_back(to);
        }
    }
    std::vector<std::vector<std::string>> result;
    std::set<std::vector<std::string>> seen;
    for (const std::string& start : starts) {
        std::vector<std::string> path;
        // Path and state are fresh for each start, so a node finished under one start is searched
        // again under the next. That is how cycles pruned earlier can still be found.
        std::unordered_map<std::string, int> state;  // 1 on the path, 2 done
        // The lambda gets itself as an argument because it has no name to call inside its own
        // body. node refers into starts or successors, which stay fixed during the search; a
        // reference into path could dangle after a push_back.
        const auto visit = [&](const auto& self, const std::string& node) -> void {
            path.push_back(node);
            state[node] = 1;
            for (const std::string& next : successors.at(node)) {
                // A node without outgoing edges closes no cycle, and successors.at would throw for
                // it.
                if (successors.count(next) == 0) {
                    continue;
                }
                const auto st = state.find(next);
                if (st == state.end()) {
                    self(self, next);
                } else if (st->second == 1) {
                    // A self-loop closes at the last node of the path. Leaving that node out of
                    // the scan hides it: path {a} with next a gives last = 0. The path holds at
                    // least the current node, so the subtraction cannot wrap.
                    const std::size_t last = includeSelfCycle ? path.size() : path.size() - 1;
                    for (std::size_t i = 0; i < last; ++i) {
                        if (path[i] != next) {
                            continue;
                        }
                        const auto begin = path.begin() + static_cast<std::ptrdiff_t>(i);
                        // Rotation by example: path x, b, a, c meeting b gives the part b, a, c;
                        // the smallest name is a, so the cycle becomes a, c and then b.
                        const auto smallest = std::min_element(begin, path.end());
                        std::vector<std::string> cycle(smallest, path.end());
                        cycle.insert(cycle.end(), begin, smallest);
                        // The rotation gives the same cycle the same form wherever it was entered,
                        // so the set recognises it.
                        if (seen.insert(cycle).second) {
                            result.push_back(cycle);
                        }
                    }
                }
            }
            path.pop_back();
            // From here on this node is skipped for the rest of the current start.
            state[node] = 2;
        };
        visit(visit, start);
    }
    return result;
}

// Random graphs fed by name and by number, in the same order, give the reference's cycles in the same order
// and rotation.
TEST(DirectedGraphTest, CyclesByNameAndByNumberAsTheReferenceFindsThem) {
    // Names whose number order differs from their byte order, so the rotation is by name.
    const std::vector<std::string> names = {"m", "B", "a", "Z.x", "b", "A", "c.y", "C", "aa", "_"};
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(4242);
    std::uniform_int_distribution<std::size_t> node(0, names.size() - 1);
    std::uniform_int_distribution<int> edges(0, 24);
    // Compares numbers through their names, so the numbered graph rotates its cycles as the named
    // one does.
    const auto byName = [&names](DirectedGraph::Node a, DirectedGraph::Node b) { return names[a] < names[b]; };
    std::size_t withCycles = 0;
    for (int round = 0; round < 600; ++round) {
        DirectedGraph named;
        DirectedGraph numbered;
        std::vector<std::pair<std::string, std::string>> added;
        for (int n = edges(random); n > 0; --n) {
            const auto from = static_cast<DirectedGraph::Node>(node(random));
            const auto to = static_cast<DirectedGraph::Node>(node(random));
            // Both graphs must also agree on whether the edge is new. Repeats and self-loops do
            // occur, as both ends are drawn from the same ten nodes.
            EXPECT_EQ(numbered.addEdge(from, to), named.addEdge(names[from], names[to]));
            added.emplace_back(names[from], names[to]);
        }
        for (const bool selfCycles : {false, true}) {
            const auto expected = referenceCycles(added, selfCycles);
            std::vector<std::vector<std::string>> found;
            for (const auto& cycle : numbered.findNodeCycles(byName, selfCycles)) {
                // The reference is used up before the next emplace_back, which may move the
                // elements.
                std::vector<std::string>& asNames = found.emplace_back();
                for (const DirectedGraph::Node n : cycle) {
                    asNames.push_back(names[n]);
                }
            }
            EXPECT_EQ(found, expected) << "round " << round;
            EXPECT_EQ(named.findCycles(selfCycles), expected) << "round " << round;
            withCycles += found.empty() ? 0 : 1;
        }
    }
    // Guards against a test that compares empty lists: of the 1200 searches, 600 rounds with and
    // without self-loops, more than 300 must find something.
    EXPECT_GT(withCycles, 300U);
}

TEST(DirectedGraphTest, RepeatedEdgesAndLeavesByNumber) {
    DirectedGraph graph;
    EXPECT_TRUE(graph.addEdge(0, 1));
    EXPECT_FALSE(graph.addEdge(0, 1));
    EXPECT_TRUE(graph.addEdge(1, 0));
    // Node 7 has no outgoing edges, and the numbers between 2 and 7 are never used; neither may
    // disturb the search.
    EXPECT_TRUE(graph.addEdge(1, 7));
    EXPECT_TRUE(graph.addEdge(2, 2));
    const auto less = [](DirectedGraph::Node a, DirectedGraph::Node b) { return a < b; };
    EXPECT_EQ(graph.findNodeCycles(less), (std::vector<std::vector<DirectedGraph::Node>>{{0, 1}}));
    EXPECT_EQ(graph.findNodeCycles(less, true), (std::vector<std::vector<DirectedGraph::Node>>{{0, 1}, {2}}));
    EXPECT_TRUE(DirectedGraph().findNodeCycles(less).empty());
}

// A removed edge closes no cycle; added again it counts once, and its start keeps its first place.
TEST(DirectedGraphTest, RemovedEdgesAddedAgain) {
    DirectedGraph graph;
    graph.addEdge("b", "a");
    graph.addEdge("a", "b");
    graph.addEdge("c", "a");
    graph.addEdge("a", "c");
    graph.removeEdge("b", "a");
    EXPECT_FALSE(graph.hasEdge("b", "a"));
    // With b to a gone, the edge from a to b leads nowhere, and a to c and back is the one cycle
    // left.
    EXPECT_EQ(graph.findCycles(), (std::vector<std::vector<std::string>>{{"a", "c"}}));
    EXPECT_TRUE(graph.addEdge("b", "a"));
    EXPECT_FALSE(graph.addEdge("b", "a"));
    // Starting at b, the path b, a meets b again and gives {a,b}; going on from a to c, the edge
    // back to a gives {a,c}.
    EXPECT_EQ(graph.findCycles(), (std::vector<std::vector<std::string>>{{"a", "b"}, {"a", "c"}}));
}

}  // namespace
