#pragma once
// Where the tests and benchmarks find the source tree, the built programs with their run-time data (bin/)
// and the fixtures. Only test_paths.cpp is compiled with this tree's paths, so no other test object
// carries them and a clone at another path is served the compiler cache's objects.
#include <string>

namespace test {

const std::string& sourceDir();
const std::string& binDir();
const std::string& fixturesDir();

}  // namespace test

#define KESTREL_SOURCE_DIR (::test::sourceDir())
#define KESTREL_BIN_DIR (::test::binDir())
#define KESTREL_FIXTURES_DIR (::test::fixturesDir())
