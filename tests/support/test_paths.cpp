/*
 * Turns three path macros set by the build into strings, each built on first call and returned by
 * reference.
 */
#include "support/test_paths.h"

namespace test {

const std::string& sourceDir() {
    static const std::string DIR = KESTREL_TREE_SOURCE_DIR;
    return DIR;
}

const std::string& binDir() {
    static const std::string DIR = KESTREL_TREE_BIN_DIR;
    return DIR;
}

const std::string& fixturesDir() {
    static const std::string DIR = KESTREL_TREE_FIXTURES_DIR;
    return DIR;
}

}  // namespace test
