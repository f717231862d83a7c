#include "base/task/shared_checks/resource_tree_common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/task/parser/model_tree_parser.h"
#include "base/task/parser/parser_context.h"
#include "support/test_workspace.h"

namespace {

using base::constant::MdbType;
using base::task::shared_checks::ResourceTreeCommon;
using Strings = std::vector<std::string>;

const char REPO[] = "mdb_interface";

class ResourceTreeCommonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ws_.copyFixtureProduct()) {
            GTEST_SKIP() << "fixture product missing";
        }
        ws_.setRepos({{REPO, REPO}});
    }

    template <typename Parser>
    void parse(const std::string& model) {
        base::task::parser::ParserContext context(ws_.user());
        context.modelName = model;
        context.currentBatchId = "20240102030405";
        Parser parser(ws_.user());
        parser.cleanData(context);
        ASSERT_TRUE(parser.writeData(context).errorCode);
    }

    Strings intfList(MdbType type) {
        Strings names = ResourceTreeCommon(ws_.user()).getIntfList(type).toStringArray();
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TestWorkspace ws_;
};

TEST_F(ResourceTreeCommonTest, ListsTheInterfacesOfOneTreeWithRepeats) {
    EXPECT_TRUE(intfList(MdbType::resource_tree).empty());

    // A second file declaring an interface again.
    ws_.write(test::cat(REPO, "/json/intf/mdb/bmc/vireo/Extra.json"),
              R"({"bmc.vireo.Scanner": {"properties": {}}, "defs": {"X": {"A": 0}}})");
    parse<base::task::parser::ResourceTreeParser>("resource_tree");
    parse<base::task::parser::DeviceTreeParser>("device_tree");

    EXPECT_EQ(intfList(MdbType::resource_tree), (Strings{"bmc.vireo.Fru", "bmc.vireo.Scanner", "bmc.vireo.Scanner",
                                                         "bmc.vireo.Sensor", "bmc.vireo.ThermalSubsystem"}));
    EXPECT_EQ(intfList(MdbType::device_tree), (Strings{"bmc.dev.Chip", "bmc.dev.Sensor.Temperature"}));
}

TEST_F(ResourceTreeCommonTest, UnreadableTableGivesEmptyList) {
    parse<base::task::parser::ResourceTreeParser>("resource_tree");
    test::HiddenTable hidden(ws_, "tree_intf_name_parser");
    EXPECT_TRUE(intfList(MdbType::resource_tree).empty());
}

}  // namespace
