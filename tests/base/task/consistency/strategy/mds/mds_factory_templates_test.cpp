// The shipped definitions of the MDS and factory rules: every entry has its catalogue keys, and each
// template holds exactly the placeholders its rule fills (link placeholders included), so no value is
// lost and no placeholder stays unfilled.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "support/test_paths.h"

namespace {

using base::util::json::FastJsonObject;
using Numbers = std::set<int>;

// The placeholder numbers of a template ("1%", "12%").
Numbers placeholders(const std::string& text) {
    // Collects numbers into a set, so a template that uses 1% twice yields {1}, and the order of
    // placeholders in the text plays no part in the comparison.
    Numbers found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign counts only with a digit right before it. The i == 0 test must come
        // before text[i - 1] is read, and the cast keeps std::isdigit defined for the negative
        // char values that UTF-8 bytes can have.
        if (text[i] != '%' || i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1]))) {
            continue;
        }
        // Walks back over the digits to the start of the number. For "12%" the sign is at i = 2,
        // begin moves from 2 to 0, and substr(0, 2) gives 12 rather than 2.
        std::size_t begin = i;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) {
            --begin;
        }
        found.insert(std::stoi(text.substr(begin, i - begin)));
    }
    return found;
}

// What one rule's definition must look like. Position matters in the two vectors (template i
// against set i), while inside a set only the numbers count.
struct Shape {
    const char* ruleId;
    const char* model;
    Numbers main;  // empty: the rule reads no main template
    std::vector<Numbers> errorList;
    std::vector<Numbers> repairSug;
};

// An outer {} means the rule has no template of that kind, while {{1}} means one template with the
// single placeholder 1%. Numbers may have gaps: the repair text of rule_mds_05 uses 2% and 4%
// only.
const Shape SHAPES[] = {
    {"rule_mds_01", "mds", {}, {{1, 2}, {1, 2, 3}, {1, 2}, {1, 2}}, {{1}}},
    {"rule_mds_02", "mds", {1, 2}, {}, {{1, 2}}},
    {"rule_mds_03", "mds", {1}, {{1, 2, 3, 4, 5}}, {{1}}},
    {"rule_mds_04", "mds", {1, 2}, {}, {{1, 2, 3}}},
    {"rule_mds_05", "mds", {}, {{1, 2, 3}, {1, 2, 3}}, {{2, 4}}},
    {"rule_mds_06", "mds", {1, 2, 3}, {}, {{1, 2, 3, 4, 5}}},
    {"rule_mds_07", "mds", {1, 2}, {}, {{1, 2, 3, 4, 5}}},
    {"rule_mds_08", "mds", {1, 2}, {}, {{1, 2, 3}}},
    {"rule_mds_09", "mds", {1, 2}, {{1, 2, 3, 4}}, {{1, 2, 3}}},
    {"rule_mds_10", "mds", {1, 2}, {}, {{1, 2, 3}}},
    {"rule_factory_01", "factory", {1, 2, 3}, {}, {{1, 2, 3, 4, 5, 6}}},
    {"rule_factory_02", "factory", {}, {{1, 2, 3, 4}, {1, 2, 3}}, {{1, 2, 3, 4, 5}, {1, 2, 3, 5}}},
    {"rule_factory_03", "factory", {}, {{1, 2, 3}, {1, 2, 3, 4}}, {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}}},
    {"rule_factory_04", "factory", {1, 2, 3}, {}, {{1, 2, 3, 4, 5}}},
    {"rule_factory_05", "factory", {}, {{1, 2, 3, 4}, {1, 2, 3}}, {{1, 2, 3, 5}}},
};

class TemplateShapeTest : public ::testing::TestWithParam<Shape> {};

TEST_P(TemplateShapeTest, EntryHoldsItsKeysAndPlaceholders) {
    // Static, so the definitions are read once, by the first case that runs, and shared by the
    // later ones.
    static const FastJsonObject DEFINITIONS(std::filesystem::path(KESTREL_SOURCE_DIR) / "data" / "cons_check.json",
                                            true);
    const Shape& s = GetParam();
    ASSERT_TRUE(DEFINITIONS.hasKey(s.ruleId));
    const FastJsonObject entry = DEFINITIONS.getChild(s.ruleId);
    for (const char* key : {"name", "modelCn", "alarmEn", "alarmCn", "desc", "errorInfluence"}) {
        EXPECT_FALSE(entry.getString(key).empty()) << key;
    }
    EXPECT_FALSE(entry.getBool("disable"));
    EXPECT_EQ(entry.getString("modelEn"), s.model);
    const std::string main = entry.getString("mainErrorTemplate");
    EXPECT_EQ(placeholders(main), s.main) << main;
    // Needed beside the set comparison: a main text without placeholders also gives an empty set,
    // and only this line catches it for a rule that should have no main template.
    EXPECT_EQ(main.empty(), s.main.empty());
    const std::vector<std::string> errorList = entry.getStringArray("errorListTemplate");
    // ASSERT rather than EXPECT, because the loop indexes s.errorList with the positions of
    // errorList.
    ASSERT_EQ(errorList.size(), s.errorList.size());
    for (std::size_t i = 0; i < errorList.size(); ++i) {
        EXPECT_EQ(placeholders(errorList[i]), s.errorList[i]) << errorList[i];
    }
    const std::vector<std::string> repairSug = entry.getStringArray("repairSugTemplate");
    ASSERT_EQ(repairSug.size(), s.repairSug.size());
    for (std::size_t i = 0; i < repairSug.size(); ++i) {
        EXPECT_EQ(placeholders(repairSug[i]), s.repairSug[i]) << repairSug[i];
    }
}

// The rule id becomes the test name, so ids must be unique in SHAPES and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, TemplateShapeTest, ::testing::ValuesIn(SHAPES),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.ruleId); });

}  // namespace
