#include "base/constant/mdb_type.h"

#include <gtest/gtest.h>

#include <string>

#include "base/constant/kestrel_constant.h"

using base::constant::MdbType;

TEST(MdbTypeTest, TreeKindTextsAgreeWithTheTreeConstants) {
    const MdbType device = MdbType::device_tree;
    const MdbType resource = MdbType::resource_tree;
    // The tree parse tables are written with the constants and read back with the enumeration.
    EXPECT_TRUE(device == std::string(base::constant::DEVICE_TREE_TYPE));
    EXPECT_TRUE(resource == std::string(base::constant::RESOURCE_TREE_TYPE));
    EXPECT_TRUE(device != std::string("Device_tree"));
    EXPECT_TRUE(device != resource);
}
