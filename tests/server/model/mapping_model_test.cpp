// The resource tree's two writers: the JSON tree of toJson and the text of appendJson agree, whichever
// way an interface node got its leaves, and the entry that reaches a node last gives its leaves.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/util/json/json_value.h"
#include "base/util/json/json_writer.h"
#include "server/model/mapping_model.h"

namespace {

using base::util::json::JsonValue;
using server::model::IntfMember;
using server::model::ResourceTree;
using server::model::ResourceTreeNodeType;

// Text by way of the JSON tree; it serves as the reference for the text that appendJson writes
// directly.
std::string treeText(const ResourceTree& tree) {
    return base::util::json::toCompactJson(JsonValue(tree.toJson().asArray()));
}

// nesting is the number of levels assumed around the tree. It adds nothing to the text and matters
// for the depth limit.
std::string writtenText(const ResourceTree& tree, std::size_t nesting = 0) {
    std::string out;
    tree.appendJson(out, nesting);
    return out;
}

// The quote in the property name makes both writers escape a label. The method carries nested
// data, which its leaf repeats, while a property leaf has no data.
const JsonValue ALPHA = JsonValue::parse(R"({"properties": {"N\"ame": {"baseType": "String"}},
    "methods": {"Reset": {"req": {"Force": {"baseType": "Boolean"}}, "rsp": {}}}})");

// The entries are chosen for their odd shapes. The empty folder name between deep and er makes no
// node. A source that is no object, or whose methods are a number, gives an interface without
// leaves. The first and fourth entry meet at the same Fan and Alpha node, so the fourth empties
// what the first had filled.
TEST(ResourceTreeText, BothWritersAgree) {
    ResourceTree tree;
    tree.addPathNodeOf({}, "Fan", "/bmc/vireo/Fan/1", "bmc.vireo.Alpha", ALPHA);
    tree.addPathNodeOf({"deep", "", "er"}, "Leaf", "/bmc/vireo/L\u00e9af", "bmc.vireo.Alpha", ALPHA);
    tree.addPathNodeOf({}, "Fan", "/bmc/vireo/Fan/2", "bmc.vireo.Beta", JsonValue("no object"));
    tree.addPathNodeOf({}, "Fan", "/bmc/vireo/Fan/3", "bmc.vireo.Alpha", JsonValue::parse(R"({"methods": 5})"));
    tree.addPathNode({}, "Pump", "/bmc/vireo/Pump", "bmc.vireo.Gamma",
                     {IntfMember{"Speed", ResourceTreeNodeType::Property, JsonValue::parse("{}")}});
    EXPECT_EQ(writtenText(tree), treeText(tree));
    // Agreement alone would also hold if both writers made the same mistake, so the exact text is
    // fixed here too, including the order of the nodes and the é written as it is and not as an
    // escape.
    EXPECT_EQ(
        writtenText(tree),
        R"([{"label":"Fan","isLeaf":false,"type":"Path","children":[)"
        R"({"label":"bmc.vireo.Alpha","isLeaf":false,"type":"Interface","children":[]},)"
        R"({"label":"bmc.vireo.Beta","isLeaf":false,"type":"Interface","children":[]}]},)"
        R"({"label":"deep","isLeaf":false,"type":"Directory","children":[)"
        R"({"label":"er","isLeaf":false,"type":"Directory","children":[)"
        R"({"label":"Leaf","isLeaf":false,"type":"Path","children":[)"
        R"({"label":"bmc.vireo.Alpha","isLeaf":false,"type":"Interface","children":[)"
        R"({"label":"N\"ame","isLeaf":true,"type":"Property","path":"/bmc/vireo/Léaf","interface":"bmc.vireo.Alpha"},)"
        R"({"label":"Reset","isLeaf":true,"type":"Method","path":"/bmc/vireo/Léaf","interface":"bmc.vireo.Alpha",)"
        R"("data":{"req":{"Force":{"baseType":"Boolean"}},"rsp":{}}}]}]}]}]},)"
        R"({"label":"Pump","isLeaf":false,"type":"Path","children":[)"
        R"({"label":"bmc.vireo.Gamma","isLeaf":false,"type":"Interface","children":[)"
        R"({"label":"Speed","isLeaf":true,"type":"Property","path":"/bmc/vireo/Pump","interface":"bmc.vireo.Gamma"}]}]}])");
}

TEST(ResourceTreeText, TheLastEntryGivesTheLeavesWhicheverWayItCame) {
    const std::vector<IntfMember> built{{"Built", ResourceTreeNodeType::Property, JsonValue::parse("{}")}};
    ResourceTree builtLast;
    builtLast.addPathNodeOf({}, "Fan", "/a", "I", ALPHA);
    builtLast.addPathNode({}, "Fan", "/b", "I", built);
    ResourceTree sourceLast;
    sourceLast.addPathNode({}, "Fan", "/b", "I", built);
    sourceLast.addPathNodeOf({}, "Fan", "/a", "I", ALPHA);
    for (const ResourceTree* tree : {&builtLast, &sourceLast}) {
        EXPECT_EQ(writtenText(*tree), treeText(*tree));
    }
    EXPECT_NE(writtenText(builtLast).find(R"("label":"Built")"), std::string::npos);
    // The leaves are replaced, not merged: no leaf with the path of the earlier entry may remain.
    EXPECT_EQ(writtenText(builtLast).find(R"("path":"/a")"), std::string::npos);
    EXPECT_EQ(writtenText(sourceLast).find(R"("label":"Built")"), std::string::npos);
    EXPECT_NE(writtenText(sourceLast).find(R"("path":"/a")"), std::string::npos);
}

// Written inside an answer, the tree counts the answer's levels as the JSON tree would: the innermost
// object of the method data here sits eight levels below the tree's array.
TEST(ResourceTreeText, DepthLimitCountsTheLevelsAround) {
    ResourceTree tree;
    tree.addPathNodeOf({}, "Fan", "/a", "I", ALPHA);
    const JsonValue asTree(tree.toJson().asArray());
    // Counted from the array at 0, the levels are Fan 1, children 2, I 3, children 4, Reset 5,
    // data 6, req 7, Force 8. With nesting at the maximum less 9, Force sits one below the maximum
    // and is written; with one more it reaches the maximum and the writer throws.
    for (const std::size_t nesting : {base::util::json::JSON_MAX_DEPTH - 9, base::util::json::JSON_MAX_DEPTH - 8}) {
        std::string viaTree;
        const bool treeFails = [&] {
            try {
                base::util::json::appendCompactJson(viaTree, asTree, nesting);
                return false;
            } catch (const std::runtime_error&) {
                return true;
            }
        }();
        // Fixes the place of the limit itself. Without this check, both writers could move it
        // together and the comparison below would still pass.
        EXPECT_EQ(treeFails, nesting == base::util::json::JSON_MAX_DEPTH - 8);
        if (treeFails) {
            EXPECT_THROW(writtenText(tree, nesting), std::runtime_error);
        } else {
            EXPECT_EQ(writtenText(tree, nesting), viaTree);
        }
    }
}

}  // namespace
