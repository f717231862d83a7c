/*
 * Checks a directed graph of named nodes: adding, labelling and removing edges, and listing its
 * cycles. findCycles searches from one start node after another, rotates each cycle to begin at
 * its smallest name and reports it once. Results are compared as ordered lists, so the order in
 * which edges are added is part of what these tests fix.
 */
#include "base/util/directed_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using base::util::DirectedGraph;
using Cycles = std::vector<std::vector<std::string>>;
using Edges = std::vector<std::pair<std::string, std::string>>;

// Adds the edges in the order given, which decides the order in which findCycles follows them.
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
    // In the diamond, the search from a finishes d by way of b, so c leads nowhere new. The cycle
    // through c turns up later, from start b: b, d, a, c and back to d, which rotates to a, c, d.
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
    // The flag adds the one-node cycle; the others are reported as before. It comes first because
    // a's edge to itself was added first.
    EXPECT_EQ(g.findCycles(true), (Cycles{{"a"}, {"a", "b"}}));
}

TEST(DirectedGraphTest, EdgesAndLabels) {
    DirectedGraph g;
    EXPECT_TRUE(g.addEdge("a", "b"));
    // The result tells whether the edge is new; a repeat leaves the graph as it was.
    EXPECT_FALSE(g.addEdge("a", "b"));
    EXPECT_TRUE(g.hasEdge("a", "b"));
    EXPECT_FALSE(g.hasEdge("b", "a"));
    EXPECT_EQ(g.getEdgeLabel("a", "b"), "");
    // An unknown edge and an unlabelled one both give an empty label, so only hasEdge can tell
    // them apart.
    EXPECT_EQ(g.getEdgeLabel("x", "y"), "");

    g.addEdge("b", "c", "first");
    // Adding an existing edge again with a label replaces the old label.
    g.addEdge("b", "c", "second");
    EXPECT_TRUE(g.hasEdge("b", "c"));
    EXPECT_EQ(g.getEdgeLabel("b", "c"), "second");
    EXPECT_EQ(g.getEdgeLabel("b", "a"), "");

    g.addEdge("c", "a");
    EXPECT_EQ(g.findCycles(), (Cycles{{"a", "b", "c"}}));
    g.removeEdge("c", "a");
    // Removing an edge to an unknown node, or from one, does nothing and does not throw.
    g.removeEdge("c", "zzz");
    g.removeEdge("nobody", "a");
    EXPECT_FALSE(g.hasEdge("c", "a"));
    // The cycle a, b, c depended on the removed edge, so nothing is left to report.
    EXPECT_TRUE(g.findCycles().empty());
    g.removeEdge("b", "c");
    EXPECT_EQ(g.getEdgeLabel("b", "c"), "second") << "labels outlive the edge";
}

}  // namespace
