/*
 * Pins the exact spelling of three rule constants and, for the list, its length and order too,
 * since vectors compare element by element.
 */
#include "base/task/consistency/constant/rule_constants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RuleConstantsTest, ConstantLists) {
    EXPECT_EQ(base::task::consistency::constant::TREE_LIST(), (std::vector<std::string>{"DeviceTree", "ResourceTree"}));
    EXPECT_STREQ(base::task::consistency::constant::DICT, "Dictionary");
    EXPECT_STREQ(base::task::consistency::constant::STRUCT, "Struct");
}

}  // namespace
