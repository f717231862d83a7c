#include "base/task/grammar/python_script.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_env.h"

namespace base::task::grammar {
namespace {

// A script that fails names its failure in the warning: the last line of its standard error, or, when it
// wrote none, how it ended.
TEST(PythonScriptTest, AFailureIsNamedInTheWarning) {
    PythonScript::resolvePython3();
    ASSERT_TRUE(PythonScript::python3().has_value()) << "the tests need python3 on PATH";
    struct Case {
        const char* name;
        std::string script;
        std::string warning;
    };
    const Case cases[] = {
        {"silent exit 3", "import sys\nsys.exit(3)\n", "Step failed: Process exited with status 3"},
        {"blank standard error", "import sys\nsys.stderr.write(' \\n')\nsys.exit(4)\n",
         "Step failed: Process exited with status 4"},
        {"standard error", "import sys\nsys.stderr.write('first\\nlast words\\n')\nsys.exit(1)\n",
         "Step failed: last words"},
        {"killed", "import os, signal\nos.kill(os.getpid(), signal.SIGKILL)\n",
         "Step failed: Process ended by signal 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const PythonScript::Outcome outcome =
            PythonScript::run("Step", dir.write("script.py", c.script).string(), {}, std::nullopt, false);
        EXPECT_FALSE(outcome.success);
        ASSERT_TRUE(outcome.warning.has_value());
        EXPECT_EQ(*outcome.warning, c.warning);
    }
}

}  // namespace
}  // namespace base::task::grammar
