// The cycle search over node numbers against the one over names: random graphs, fed the same edges in the
// same order, give the same cycles in the same order and rotation.
#include "base/util/index_graph.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/util/directed_graph.h"

namespace {

using base::util::DirectedGraph;
using base::util::IndexGraph;

TEST(IndexGraphTest, FindsTheCyclesTheNamedGraphFinds) {
    // Names whose number order differs from their byte order, so the rotation is by name.
    const std::vector<std::string> names = {"m", "B", "a", "Z.x", "b", "A", "c.y", "C", "aa", "_"};
    std::mt19937 random(4242);
    std::uniform_int_distribution<std::size_t> node(0, names.size() - 1);
    std::uniform_int_distribution<int> edges(0, 24);
    const auto byName = [&names](IndexGraph::Node a, IndexGraph::Node b) { return names[a] < names[b]; };
    std::size_t withCycles = 0;
    for (int round = 0; round < 600; ++round) {
        DirectedGraph named;
        IndexGraph numbered;
        for (int n = edges(random); n > 0; --n) {
            const auto from = static_cast<IndexGraph::Node>(node(random));
            const auto to = static_cast<IndexGraph::Node>(node(random));
            EXPECT_EQ(numbered.addEdge(from, to), named.addEdge(names[from], names[to]));
        }
        for (const bool selfCycles : {false, true}) {
            std::vector<std::vector<std::string>> found;
            for (const auto& cycle : numbered.findCycles(byName, selfCycles)) {
                std::vector<std::string> named;
                for (const IndexGraph::Node n : cycle) {
                    named.push_back(names[n]);
                }
                found.push_back(named);
            }
            EXPECT_EQ(found, named.findCycles(selfCycles)) << "round " << round;
            withCycles += found.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(withCycles, 300U);
}

TEST(IndexGraphTest, RepeatedEdgesAndLeaves) {
    IndexGraph graph;
    EXPECT_TRUE(graph.addEdge(0, 1));
    EXPECT_FALSE(graph.addEdge(0, 1));
    EXPECT_TRUE(graph.addEdge(1, 0));
    EXPECT_TRUE(graph.addEdge(1, 7));
    EXPECT_TRUE(graph.addEdge(2, 2));
    const auto less = [](IndexGraph::Node a, IndexGraph::Node b) { return a < b; };
    EXPECT_EQ(graph.findCycles(less), (std::vector<std::vector<IndexGraph::Node>>{{0, 1}}));
    EXPECT_EQ(graph.findCycles(less, true), (std::vector<std::vector<IndexGraph::Node>>{{0, 1}, {2}}));
    EXPECT_TRUE(IndexGraph().findCycles(less).empty());
}

}  // namespace
