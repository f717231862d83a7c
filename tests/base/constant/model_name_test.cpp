/*
 * Pins the model names as a closed set of seven members, each with a wire text, display text,
 * number and file suffix held in one table. Parsing has to lead from the wire text back to the
 * same member, and its two forms must agree: one throws on a bad text, the other returns an empty
 * optional. The list and hash tests then build on the same members.
 */
#include "base/constant/model_name.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

using base::constant::ModelName;

TEST(ModelNameTest, EveryMemberRoundTripsWithItsAttributes) {
    struct Case {
        ModelName model;
        const char* wire;
        const char* display;
        std::int64_t number;
        const char* suffix;
    };
    // The numbers do not follow the declaration order (factory comes first but has 3), so a number
    // derived from a member's position would fail here.
    const Case cases[] = {
        {ModelName::factory, "factory", "Factory", 3, ".json"},
        {ModelName::mds, "mds", "MDS", 5, ".json"},
        {ModelName::device_tree, "device_tree", "设备树", 2, ".json"},
        {ModelName::resource_tree, "resource_tree", "资源协作接口", 6, ".json"},
        {ModelName::dds, "dds", "DDS", 1, ".dds"},
        {ModelName::csr, "csr", "CSR", 0, ".sr"},
        {ModelName::interface_mapping, "interface_mapping", "接口映射", 4, ".json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.model.toString(), c.wire);
        EXPECT_EQ(c.model.toStringCh(), c.display);
        EXPECT_EQ(c.model.toInt(), c.number) << c.wire;
        EXPECT_EQ(c.model.fileSuffix(), c.suffix) << c.wire;
        EXPECT_EQ(ModelName::fromStr(c.wire), c.model);
        EXPECT_EQ(ModelName::tryParse(c.wire), c.model) << c.wire;
    }
}

TEST(ModelNameTest, FromStrIsExactAndNamesTheText) {
    // The last text is a display text: toStringCh gives it, but only the wire text
    // interface_mapping parses.
    for (const std::string text : {"MDS", "Mds", "", " mds", "mds ", "CSR", "接口映射"}) {
        EXPECT_FALSE(ModelName::tryParse(text).has_value()) << "'" << text << "'";
        try {
            ModelName::fromStr(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid model name '" + text + "'");
        }
    }
}

TEST(ModelNameTest, AllListsInDeclarationOrder) {
    const std::vector<ModelName> everything{ModelName::factory,          ModelName::mds, ModelName::device_tree,
                                            ModelName::resource_tree,    ModelName::dds, ModelName::csr,
                                            ModelName::interface_mapping};
    const std::vector<ModelName> reduced{ModelName::mds, ModelName::resource_tree, ModelName::csr,
                                         ModelName::interface_mapping};
    EXPECT_EQ(ModelName::all(true), everything);
    EXPECT_EQ(ModelName::all(false), reduced);
}

TEST(ModelNameTest, ServesAsHashKey) {
    std::unordered_set<ModelName> seen;
    for (auto m : ModelName::all(true)) {
        seen.insert(m);
        // The parsed copy has to hash and compare like the listed member; otherwise these 14
        // inserts would leave more than 7 entries.
        seen.insert(ModelName::fromStr(m.toString()));
    }
    EXPECT_EQ(seen.size(), 7U);
    EXPECT_EQ(ModelName(ModelName::csr).hashCode(), std::hash<std::string>{}("csr"));
    EXPECT_NE(ModelName(ModelName::csr), ModelName(ModelName::dds));
}
