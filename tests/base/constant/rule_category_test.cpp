/*
 * Checks rule categories by their texts and by the models they cover. One table drives both
 * directions: a category gives its two texts and its model list, and either text parses back to
 * it. The model list is then the yardstick for matching against every model name, so matching too
 * much fails as well as matching too little.
 */
#include "base/constant/rule_category.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using base::constant::ModelName;
using base::constant::RuleCategory;

TEST(RuleCategoryTest, TextsAndModels) {
    struct Case {
        RuleCategory category;
        const char* wire;
        const char* display;
        std::vector<ModelName> models;
    };
    const Case cases[] = {
        {RuleCategory::csr, "csr", "CSR", {ModelName::csr}},
        {RuleCategory::custom_type, "custom_type", "自定义类型", {ModelName::mds, ModelName::resource_tree}},
        {RuleCategory::device_tree, "device_tree", "设备树", {ModelName::device_tree}},
        {RuleCategory::interface_mapping, "interface_mapping", "接口映射", {ModelName::interface_mapping}},
        {RuleCategory::ipmi, "ipmi", "IPMI", {ModelName::mds}},
        {RuleCategory::mds, "mds", "MDS", {ModelName::mds}},
        {RuleCategory::resource_tree, "resource_tree", "资源协作接口", {ModelName::resource_tree}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.category.toString(), c.wire);
        EXPECT_EQ(c.category.toStringCh(), c.display);
        // Compared as vectors, so order counts: custom_type has to give mds before resource_tree.
        EXPECT_EQ(c.category.getModels(), c.models) << c.wire;
        // Both spellings parse to the member.
        EXPECT_EQ(RuleCategory::fromStr(c.wire), c.category);
        EXPECT_EQ(RuleCategory::fromStr(c.display), c.category);
        for (auto m : ModelName::all(true)) {
            const bool expected = std::find(c.models.begin(), c.models.end(), m) != c.models.end();
            EXPECT_EQ(c.category.matchModel(m), expected) << c.wire << " / " << m.toString();
        }
    }
}

TEST(RuleCategoryTest, RejectsOtherTexts) {
    // Here factory and dds are valid model names without a category of that name, so parsing must
    // not fall back on the model names.
    for (const std::string text : {"", "Mds", "CUSTOM_TYPE", "factory", "dds", " csr"}) {
        EXPECT_FALSE(RuleCategory::tryParse(text).has_value()) << "'" << text << "'";
        try {
            RuleCategory::fromStr(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid category '" + text + "'");
        }
    }
}
