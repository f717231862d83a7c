// Test entry: every test process gets a home directory of its own, so parallel tests never share
// data roots or log files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_env.h"

int main(int argc, char** argv) {
    test::TempDir home;
    setenv("HOME", home.str().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
