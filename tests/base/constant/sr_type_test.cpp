/*
 * The two members named here give their upper-case names and compare unequal.
 */
#include "base/constant/sr_type.h"

#include <gtest/gtest.h>

using base::constant::SrType;

TEST(SrTypeTest, WireTexts) {
    EXPECT_EQ(SrType(SrType::CSR).toString(), "CSR");
    EXPECT_EQ(SrType(SrType::PSR).toString(), "PSR");
    EXPECT_NE(SrType(SrType::CSR), SrType(SrType::PSR));
}
