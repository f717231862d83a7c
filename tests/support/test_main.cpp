// Test entry: every test process gets a home directory of its own, so parallel tests never share
// data roots or log files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/common/users/session_controller.h"
#include "support/test_env.h"

int main(int argc, char** argv) {
    test::TempDir home;
    setenv("HOME", home.str().c_str(), 1);
    // As at start-up: the data-access classes find the built-in user as their databases' owner.
    base::common::users::SessionController::installDbOwners();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
