/*
 * Checks a trie of slash-separated paths in which a "*" segment, stored or queried, stands for one
 * whole segment. The table test builds a new trie for each row, keeps the addresses that adding
 * returned, and compares lookups against them, so the same nodes must come back in the same order.
 * The other tests cover adding a path twice, adding from a list of keys with a start index, an
 * empty trie, and a path deep enough to exhaust the stack of a recursive walk.
 */
#include "base/util/domain/path_trie_node.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using base::util::domain::PathTrieNode;

struct TrieCase {
    const char* label;
    std::vector<std::string> stored;
    const char* query;
    std::vector<int> expected;  // indexes into `stored` of the end nodes returned, in order
};

const TrieCase CASES[] = {
    {"exact", {"a/b"}, "a/b", {0}},
    {"separators ignored", {"a/b"}, "/a/b/", {0}},
    {"repeated separators", {"a/b"}, "a//b", {0}},
    {"prefix is no match", {"a/b"}, "a", {}},
    {"longer is no match", {"a/b"}, "a/b/c", {}},
    {"case-sensitive", {"a/b"}, "A/b", {}},
    {"stored wildcard", {"a/*/c"}, "a/x/c", {0}},
    {"wildcard on both sides", {"a/*/c"}, "a/*/c", {0}},
    {"wildcard is one segment, not zero", {"a/*/c"}, "a/c", {}},
    {"wildcard is one segment, not two", {"a/*/c"}, "a/x/y/c", {}},
    {"query wildcard", {"a/b/c"}, "a/*/c", {0}},
    {"lone wildcard needs a one-segment path", {"a/b/c"}, "*", {}},
    {"lone wildcard", {"a/b/c", "q"}, "*", {1}},
    {"exact before wildcard", {"a/b", "a/*"}, "a/b", {0, 1}},
    {"wildcard alone", {"a/b", "a/*"}, "a/z", {1}},
    {"query wildcard in insertion order", {"x/3", "x/1", "x/2"}, "x/*", {0, 1, 2}},
    {"query wildcard meets stored wildcard once", {"x/*", "x/1"}, "x/*", {0, 1}},
    {"wildcard inside a segment is literal", {"a*/b"}, "ab/b", {}},
    {"literal star segment", {"a*/b"}, "a*/b", {0}},
    {"depth first", {"a/*/c", "*/b/c", "a/b/c"}, "a/b/c", {2, 0, 1}},
    {"passing through is no end", {"a/b/c"}, "a/b", {}},
    {"empty path", {""}, "", {0}},
    {"slash is the empty path", {"/"}, "//", {0}},
};

TEST(PathTrieNodeTest, LookupTable) {
    for (const TrieCase& c : CASES) {
        PathTrieNode root;
        std::vector<PathTrieNode*> ends;
        for (const std::string& path : c.stored) {
            // The address is kept while further paths are added, so a node must not move when the
            // trie grows.
            ends.push_back(&root.addNodeFromPath(path));
        }
        std::vector<PathTrieNode*> expected;
        for (int i : c.expected) {
            expected.push_back(ends[i]);
        }
        EXPECT_EQ(root.findNodesFromPath(c.query), expected) << c.label;
        EXPECT_EQ(root.matchNodeFromPath(c.query), !expected.empty()) << c.label;
    }
}

TEST(PathTrieNodeTest, AddingTwiceGivesTheSameNode) {
    PathTrieNode root;
    PathTrieNode& first = root.addNodeFromPath("a/b");
    first.dataMap = base::util::json::FastJsonObject();
    // The entry marks this node, and the last lookup reads it back to show that adding the path
    // again kept the data.
    first.dataMap->put("raw", "a/b");
    EXPECT_EQ(&root.addNodeFromPath("/a//b/"), &first);
    EXPECT_EQ(&root.addNode({"a", "b"}, 0), &first);
    EXPECT_EQ(root.findNodesFromPath("a/b").front()->dataMap->getString("raw"), "a/b");
    EXPECT_FALSE(root.endFlag);
}

TEST(PathTrieNodeTest, AddNodeKeysAndIndexes) {
    PathTrieNode root;
    // Keys are stored as given, the empty one included; the index skips leading segments.
    PathTrieNode& scanner = root.addNode({"", "0x10", "bus"}, 0);
    EXPECT_EQ(&root.addNode({"", "0x10", "bus"}, 0), &scanner);
    // Index 1 makes "x" a direct child of the root, which is why the lookup of "x" alone finds it.
    PathTrieNode& tail = root.addNode({"skipped", "x"}, 1);
    EXPECT_EQ(root.findNodesFromPath("x"), std::vector<PathTrieNode*>{&tail});
    // An index past the last key leaves nothing to add, so the root itself is returned and becomes
    // an end.
    EXPECT_EQ(&root.addNode({"a"}, 5), &root);
    EXPECT_TRUE(root.endFlag);

    try {
        root.addNode({"a"}, -1);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid index: -1");
    }
}

TEST(PathTrieNodeTest, EmptyTrieMatchesNothing) {
    const PathTrieNode root;
    // "" and "/" lead to the root, which is no match either until a path has ended there.
    for (const char* path : {"", "/", "*", "a", "a/*"}) {
        EXPECT_FALSE(root.matchNodeFromPath(path)) << path;
    }
}

TEST(PathTrieNodeTest, VeryDeepPath) {
    std::string path;
    for (int i = 0; i < 200000; ++i) {
        path += "/s";
    }
    {
        PathTrieNode root;
        PathTrieNode& end = root.addNodeFromPath(path);
        // Only the last "s" becomes "*", so the lookup takes 199999 exact steps and then one
        // wildcard step.
        std::string query = path;
        query.replace(query.size() - 1, 1, "*");
        EXPECT_EQ(root.findNodesFromPath(query), std::vector<PathTrieNode*>{&end});
    }  // destruction must not exhaust the stack either
}

}  // namespace
