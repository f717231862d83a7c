/*
 * Pins how class paths are resolved from a component's model and how CSR class names map to
 * categories and show types. The path tests feed small models as JSON text to getPathsFromModel
 * and compare the whole resulting map, so an extra entry fails as much as a missing one. The
 * category tests go from class name to category to show type, then check the tables behind them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/common/csr_object_category.h"
#include "base/common/http/request_exception.h"
#include "base/common/model_class_path.h"

using namespace base::common;
using namespace base::common::http;
using base::util::json::FastJsonObject;

namespace {

using PathMap = std::map<std::string, std::string>;

// ":parent" stands for the resolved path of the class named in "parent". In the third case C needs
// B and B needs A: "/a" gives "/a/y", which gives "/a/y/x". The classes are declared in the
// reverse order there, so the order in the model must not matter.
TEST(ModelClassPathTest, ResolvesParentChains) {
    struct Case {
        std::string model;
        bool useRegex;
        PathMap expected;
    } cases[] = {
        {R"({"A":{"path":"/bmc/vireo/Board"}})", true, {{"A", "/bmc/vireo/Board"}}},
        {R"({"A":{"path":"/bmc/vireo/Board"},"B":{"path":":parent/Fan","parent":"A"}})",
         false,
         {{"A", "/bmc/vireo/Board"}, {"B", "/bmc/vireo/Board/Fan"}}},
        {R"({"C":{"path":":parent/x","parent":"B"},"B":{"path":":parent/y","parent":"A"},"A":{"path":"/a"}})",
         false,
         {{"A", "/a"}, {"B", "/a/y"}, {"C", "/a/y/x"}}},
        {R"({"A":{"path":"/bmc/Fan/${Id}"},"B":{"path":":parent/${Sub}","parent":"A"}})",
         false,
         {{"A", "/bmc/Fan/:Id"}, {"B", "/bmc/Fan/:Id/:Sub"}}},
        {R"({"A":{"path":"/bmc/Fan/${Id}"},"B":{"path":":parent/1/","parent":"A"}})",
         true,
         {{"A", "/bmc/Fan/*"}, {"B", "/bmc/Fan/*/*/"}}},
        // Unresolvable chains and classes without a string path have no entry.
        {R"({"N":{"path":":parent/x"},"P":{"path":":parent/x","parent":"Q"},"Q":{"name":"q"},)"
         R"("R":{"path":":parent/x","parent":"Gone"},"S":{"path":3},"T":"text"})",
         false,
         {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getPathsFromModel(FastJsonObject(c.model), "comp", c.useRegex), c.expected) << c.model;
    }
}

// A loop throws, unlike a parent that is absent, which just leaves its class out of the map. Both
// the class that is its own parent and the pair pointing at each other must end instead of
// recursing forever.
TEST(ModelClassPathTest, ParentLoopsFail) {
    const std::string loops[] = {
        R"({"A":{"path":":parent/x","parent":"A"}})",
        R"({"A":{"path":":parent/x","parent":"B"},"B":{"path":":parent/y","parent":"A"}})",
    };
    for (const auto& model : loops) {
        try {
            getPathsFromModel(FastJsonObject(model), "comp");
            FAIL() << model;
        } catch (const RequestException& e) {
            EXPECT_EQ(e.code, 500);
            // The component name passed to the call shows up in the path of the message.
            EXPECT_STREQ(e.what(), "Path parent loop in comp/mds/model.json");
        }
    }
}

TEST(CsrObjectCategoryTest, CategoriesAndShowTypes) {
    // Class names are matched whole, not by their ending: "ThresholdSensor" is a category of its
    // own while "Sensor" is "Other", and "JtagMux" is in "Mux" while "Mux" itself is "Other".
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"Pca9545", "Chip", "dir"},    {"ThresholdSensor", "ThresholdSensor", "file"},
        {"Sensor", "Other", "dir"},    {"Bus", "Other", "dir"},
        {"Mux", "Other", "dir"},       {"I2c", "Bus", "dir"},
        {"MidAvg", "Debounce", "dir"}, {"PsuConnector", "Connector", "file"},
        {"JtagMux", "Mux", "dir"},
    };
    for (const auto& [className, category, show] : cases) {
        EXPECT_EQ(getCsrCategory(className), category) << className;
        EXPECT_EQ(getCsrShowType(getCsrCategory(className)).toString(), show) << className;
    }
    // Both sizes are pinned, so adding or removing an entry has to be followed here.
    EXPECT_EQ(CSR_TYPE_MODEL_MAP().size(), 10U);
    EXPECT_EQ(CSR_FILE_NAME_MAP().size(), 11U);
    // A category that is not known shows as file, whereas the catch-all "Other" shows as dir.
    EXPECT_EQ(getCsrShowType("Unknown"), CSR_SHOW_TYPE::file);
    EXPECT_EQ(CSR_SHOW_TYPE::fromString("dir"), CSR_SHOW_TYPE::dir);
    EXPECT_FALSE(CSR_SHOW_TYPE::fromString("folder").has_value());

    // The lists are disjoint: every class belongs to one category only.
    std::map<std::string, int> seen;
    for (const auto& [category, classes] : CSR_TYPE_MODEL_MAP()) {
        for (const auto& name : classes) {
            // The count is 1 at the first sight of a name; a second listing, in the same category
            // or another, makes it 2 and names the class.
            EXPECT_EQ(++seen[name], 1) << name;
        }
    }
}

}  // namespace
