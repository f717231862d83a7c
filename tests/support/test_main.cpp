// Test entry: every test process gets a home directory of its own, so parallel tests never share
// data roots or log files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "base/common/users/session_controller.h"
#include "support/test_env.h"

namespace {

// The home of the test process that started this one, for its death-test children.
constexpr char PARENT_HOME[] = "KESTREL_TEST_PARENT_HOME";

// A death test of the "threadsafe" style runs this program again for the test alone.
bool isDeathTestChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test")) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A death test's child ends without unwinding, so its temp folders (its home among them) would stay:
    // they go below the parent's home, which the parent removes.
    const bool child = isDeathTestChild(argc, argv);
    if (const char* parent = std::getenv(PARENT_HOME); child && parent != nullptr && *parent != '\0') {
        setenv("TMPDIR", parent, 1);
    }
    test::TempDir home;
    setenv("HOME", home.str().c_str(), 1);
    if (!child) {
        setenv(PARENT_HOME, home.str().c_str(), 1);
    }
    // As at start-up: the data-access classes find the built-in user as their databases' owner.
    base::common::users::SessionController::installDbOwners();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
