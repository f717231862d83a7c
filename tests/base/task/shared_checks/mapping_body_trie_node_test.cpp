/*
 * Pins down how a JSON schema becomes a tree of MappingBodyTrieNode objects and how two path
 * syntaxes are looked up in it. The fixture tests run tables of paths against the root of one
 * schema: slash-separated paths by default, script-style accessors when the second argument is
 * false. Each table path goes through both findChildFromPath and matchChildFromPath, which must
 * agree on whether a node exists. The remaining tests call the static parse functions directly and
 * need no fixture tree.
 */
#include "base/task/shared_checks/mapping_body_trie_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util/json/fast_json_object.h"

namespace {

using base::task::shared_checks::MappingBodyTrieNode;
using base::util::json::FastJsonObject;
using Strings = std::vector<std::string>;

// Root object with Name (string) and Members (array of objects with Id).
const char SCHEMA[] = R"({
  "Type": "object",
  "Properties": {
    "Name": {"Type": "string"},
    "Members": {"Type": "array", "Items": {"Type": "object", "Properties": {"Id": {"Type": "integer"}}}},
    "7": {"Type": "object", "Properties": {"Seven": {"Type": "string"}}},
    "Text": "not a schema",
    "Multi": {"Type": ["string", "null"], "Properties": {"x": {"Type": "string"}}},
    "Either": {"Type": "array", "Items": [{"Type": "object", "Properties": {"A": {"Type": "string"}}}, 5,
                                          {"Type": "object", "Properties": {"B": {"Type": "boolean"}}}]},
    "Bare": {"Type": "array"},
    "Matrix": {"Type": "array", "Items": {"Type": "array", "Items": {"Type": "number"}}}
  }
})";

// GoogleTest builds a new fixture object for each test, so each one parses SCHEMA again and gets
// its own tree.
class MappingBodyTrieNodeTest : public ::testing::Test {
  protected:
    MappingBodyTrieNode root_ = MappingBodyTrieNode::parse(FastJsonObject(SCHEMA));
};

TEST_F(MappingBodyTrieNodeTest, TreeShape) {
    EXPECT_EQ(root_.dataType, "object");
    EXPECT_FALSE(root_.arrayItems.has_value());
    EXPECT_EQ(root_.objectProps.count("Text"), 0U);  // a string value is no child
    const MappingBodyTrieNode& multi = root_.objectProps.at("Multi");
    EXPECT_EQ(multi.dataType, "");  // a list of types is not read
    // Multi does list a property x, but with an empty dataType the node does not count as an
    // object, so its Properties stay unread.
    EXPECT_TRUE(multi.objectProps.empty());
    EXPECT_FALSE(root_.objectProps.at("Bare").arrayItems.has_value());
    // ASSERT rather than EXPECT, because the next check dereferences the optional and must not run
    // when it is empty.
    ASSERT_TRUE(root_.objectProps.at("Either").arrayItems.has_value());
    EXPECT_EQ(root_.objectProps.at("Either").arrayItems->size(), 2U);  // the number is skipped
}

TEST_F(MappingBodyTrieNodeTest, FlowFormPaths) {
    struct Case {
        const char* path;
        bool found;
        const char* dataType;
    };
    // Traced for Members[#INDEX]/Id: Members is a property, the marker steps into the item schema,
    // and Id is a property of that item. Matrix needs two markers for its two array levels.
    // Members/Id fails because the index step into the array is left out.
    const Case cases[] = {
        {"Members[#INDEX]/Id", true, "integer"},
        {"Members/3/Id", true, "integer"},
        {"Members/-1/Id", true, "integer"},  // the index value selects nothing
        {"Members/99999999999999999999999/Id", true, "integer"},
        {"/Members/#INDEX/Id", false, ""},
        {"Members/Id", false, ""},
        {"Members[0]/Id", false, ""},  // only [#INDEX] is an index marker
        {"Name", true, "string"},
        {"Name/x", false, ""},
        {"", true, "object"},
        {"/", true, "object"},
        {"7/Seven", true, "string"},  // an integer-named property is tried first
        {"Either/0/A", true, "string"},
        {"Either[#INDEX]/B", true, "boolean"},  // the second alternative
        {"Either/0/C", false, ""},
        {"Bare/0", false, ""},
        {"Matrix[#INDEX][#INDEX]", true, "number"},
        {"Text", false, ""},
        {"Missing", false, ""},
    };
    for (const Case& c : cases) {
        const auto node = root_.findChildFromPath(c.path);
        EXPECT_EQ(node.has_value(), c.found) << c.path;
        EXPECT_EQ(root_.matchChildFromPath(c.path), c.found) << c.path;
        if (node) {
            EXPECT_EQ(node->dataType, c.dataType) << c.path;
        }
    }
}

TEST_F(MappingBodyTrieNodeTest, ScriptFormPaths) {
    struct Case {
        const char* path;
        bool found;
        const char* dataType;
    };
    // The text between brackets need not be a number: [i], [0] and [n + 1] each act as one index
    // step. A quoted text is a property name instead, so ['Name'] finds the same node as .Name.
    const Case cases[] = {
        {".Members[i].Id", true, "integer"},
        {".Members[0].Id", true, "integer"},
        {".Members[#INDEX].Id", true, "integer"},
        {"['Name']", true, "string"},
        {"[\"Name\"]", true, "string"},
        {".Name.x", false, ""},
        {".Members.Id", false, ""},
        {".Either[n + 1].B", true, "boolean"},
        {"", true, "object"},
        {"Name", true, "object"},  // no accessor: the starting node
        {".Name", true, "string"},
    };
    for (const Case& c : cases) {
        const auto node = root_.findChildFromPath(c.path, false);
        EXPECT_EQ(node.has_value(), c.found) << c.path;
        EXPECT_EQ(root_.matchChildFromPath(c.path, false), c.found) << c.path;
        if (node) {
            EXPECT_EQ(node->dataType, c.dataType) << c.path;
        }
    }
}

TEST(MappingBodyTrieNodeParseTest, ScriptRefSegments) {
    struct Case {
        const char* path;
        Strings segments;
    };
    // An unquoted bracket yields the segment 0 whatever index it holds: ['x'][2] gives x and 0,
    // not x and 2. Nested brackets count as one, so [a[1]].b gives 0 and b. Parsing stops at an
    // empty name and keeps what it has: .a..b gives only a.
    const Case cases[] = {
        {".Members[0].Id", {"Members", "0", "Id"}},
        {"['Id']", {"Id"}},
        {"[\"Id\"]", {"Id"}},
        {"['a-b'].c", {"a-b", "c"}},
        {"[a[1]].b", {"0", "b"}},
        {"['x'][2]", {"x", "0"}},
        {"abc", {}},
        {".a..b", {"a"}},
        {".[0]", {}},
        {"[", {"0"}},
        {"[]", {"0"}},
        {"[].a", {"0", "a"}},
        {"['unclosed", {"0"}},
        {".", {}},
        {".a.", {"a"}},
        {"['']", {"0"}},  // an empty quoted name is no name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingBodyTrieNode::parseScriptRef(c.path), c.segments) << c.path;
    }
}

TEST(MappingBodyTrieNodeParseTest, LeafAndEmptySchemas) {
    // With no schema the tree is a lone node: the empty path still matches, because it names the
    // starting node itself, while a named child does not.
    const MappingBodyTrieNode empty = MappingBodyTrieNode::parse(FastJsonObject());
    EXPECT_EQ(empty.dataType, "");
    EXPECT_TRUE(empty.matchChildFromPath(""));
    EXPECT_FALSE(empty.matchChildFromPath("a"));

    const MappingBodyTrieNode noProps = MappingBodyTrieNode::parse(FastJsonObject(R"({"Type": "object"})"));
    EXPECT_TRUE(noProps.objectProps.empty());
    const MappingBodyTrieNode badProps =
        MappingBodyTrieNode::parse(FastJsonObject(R"({"Type": "object", "Properties": [{"Type": "string"}]})"));
    // Properties is an array here, so it has no member names to make children from, and the map
    // stays empty.
    EXPECT_TRUE(badProps.objectProps.empty());
    // Properties of a non-object schema are not read.
    const MappingBodyTrieNode leaf =
        MappingBodyTrieNode::parse(FastJsonObject(R"({"Type": "string", "Properties": {"a": {"Type": "string"}}})"));
    EXPECT_FALSE(leaf.matchChildFromPath("a"));
}

}  // namespace
