// The request-free parts of the package build: package options, duration estimate and its record
// rule, progress, log tail and the package file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "server/model/manifest_build.h"
#include "support/test_env.h"

namespace {

using base::util::json::FastJsonObject;
using server::model::validatePackageOptions;

// Maps a package code to whether it is built as a release. C is true and gets "-bt release" added
// to its arguments; D is false and gets just its code.
const std::map<std::string, bool> MANUFACTURE{{"C", true}, {"D", false}};
// The codes differ from those of MANUFACTURE so that a code given under the wrong type can be told
// apart: C under fernlea must be refused.
const std::map<std::string, bool> FERNLEA{{"F", true}, {"G", false}};
const std::string BAD_CHOICE = "出包类型必须选择manufacture/fernlea/qemu其中一个";

TEST(ManifestBuildOptions, ChoicesTable) {
    struct Case {
        std::string options;
        std::string type, code;
        std::vector<std::string> list;
    };
    // A key counts as a choice by its value: qemu has to be the boolean true, the other two a
    // string. In the last row qemu is false and manufacture is a number, so fernlea is the one
    // choice left and the options are accepted.
    const std::vector<Case> cases = {
        {R"({"qemu": true})", "qemu", "qemu", {"-q"}},
        {R"({"manufacture": "C"})", "manufacture", "C", {"-z", "C", "-bt", "release"}},
        {R"({"manufacture": "D"})", "manufacture", "D", {"-z", "D"}},
        {R"({"fernlea": "F"})", "fernlea", "F", {"-sc", "F", "-bt", "release"}},
        {R"({"fernlea": "G", "qemu": false, "manufacture": 3})", "fernlea", "G", {"-sc", "G"}},
    };
    for (const Case& c : cases) {
        const auto [type, code, list] = validatePackageOptions(FastJsonObject(c.options), MANUFACTURE, FERNLEA);
        EXPECT_EQ(type, c.type) << c.options;
        EXPECT_EQ(code, c.code) << c.options;
        EXPECT_EQ(list, c.list) << c.options;
    }
}

TEST(ManifestBuildOptions, RefusalsTable) {
    struct Case {
        std::string options;
        std::string message;
    };
    // The string "true" does not choose qemu, and two choices are refused even when each would be
    // valid alone. An unknown code has its own message, which ends with that code.
    const std::vector<Case> cases = {
        {"{}", BAD_CHOICE},
        {R"({"qemu": "true"})", BAD_CHOICE},
        {R"({"qemu": true, "manufacture": "C"})", BAD_CHOICE},
        {R"({"manufacture": "C", "fernlea": "F"})", BAD_CHOICE},
        {R"({"manufacture": "X"})", "当前产品不支持出包类型X"},
        {R"({"fernlea": "C"})", "当前产品不支持出包类型C"},
    };
    for (const Case& c : cases) {
        try {
            validatePackageOptions(FastJsonObject(c.options), MANUFACTURE, FERNLEA);
            // Reached when the call did not throw. An exception of another type passes the handler
            // below and fails the test through gtest.
            ADD_FAILURE() << c.options << " accepted";
        } catch (const base::common::http::BadRequestException& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.options;
        }
    }
}

TEST(ManifestBuildEstimate, TrimmedMeanTable) {
    struct Case {
        std::vector<std::int64_t> seconds;
        std::int64_t estimate;
    };
    std::vector<std::int64_t> tens;
    for (int i = 1; i <= 10; ++i) {
        tens.push_back(i * 100);
    }
    // The same ten values as tens in another order. Their order matters for a trimmed mean:
    // dropping the first and last entry, 1000 and 600, would leave 3900 / 8 = 487, while dropping
    // the smallest and largest gives 4400 / 8 = 550.
    std::vector<std::int64_t> shuffled = {1000, 100, 500, 300, 900, 200, 700, 400, 800, 600};
    // Parentheses give 25 elements of value 10; braces would give the two elements 25 and 10. The
    // plain mean of the finished list is 3213 / 25 = 128, so an estimate of 10 needs the two
    // smallest and two largest values removed.
    std::vector<std::int64_t> many(25, 10);
    many[0] = 1;
    many[1] = 2;
    many[23] = 1000;
    many[24] = 2000;
    // Values of zero or below are ignored: {600, 0, -1} gives 600, and {0, -5} counts as no record
    // at all and gives the same 420 as the empty list.
    const std::vector<Case> cases = {
        {{}, 420},   {{0, -5}, 420},      {{600}, 600},
        {tens, 550}, {shuffled, 550},     {{100, 200, 300, 400, 500, 600, 700, 800, 900}, 500},
        {many, 10},  {{600, 0, -1}, 600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server::model::averageBuildDuration(c.seconds), c.estimate);
    }
}

TEST(ManifestBuildEstimate, RecordRuleAndProgressTables) {
    // With 600 as the first argument the limit for the second is 840, and 840 itself still passes.
    // A second argument of 0 passes as well.
    EXPECT_TRUE(server::model::keepsBuildDuration(600, 840));
    EXPECT_FALSE(server::model::keepsBuildDuration(600, 841));
    EXPECT_TRUE(server::model::keepsBuildDuration(600, 0));
    struct Case {
        std::int64_t elapsed, estimate, progress;
    };
    // Progress is a whole percentage rounded down and held between 0 and 99: 599 * 100 / 600 is
    // 99, and 5000 seconds stay at 99. A negative elapsed time gives 0. With an estimate of 0, 210
    // gives 50, which matches the 420 used when there are no records.
    for (const Case& c : std::vector<Case>{{0, 600, 0},
                                           {300, 600, 50},
                                           {599, 600, 99},
                                           {600, 600, 99},
                                           {5000, 600, 99},
                                           {-30, 600, 0},
                                           {210, 0, 50}}) {
        EXPECT_EQ(server::model::buildProgress(c.elapsed, c.estimate), c.progress) << c.elapsed << "/" << c.estimate;
    }
}

TEST(ManifestBuildLog, TailKeepsThirtyParts) {
    std::ostringstream forty;
    for (int i = 1; i <= 40; ++i) {
        forty << 'l' << i << '\n';
    }
    std::ostringstream expected;
    // The text ends in a newline, so splitting forty lines gives 41 parts, the last one empty. The
    // thirty kept parts are l12 to l40, which are 29, and that empty one; hence the start at 12
    // and not 11.
    for (int i = 12; i <= 40; ++i) {
        expected << 'l' << i << '\n';
    }
    EXPECT_EQ(server::model::logTail(forty.str()), expected.str());
    // An empty line in the middle is a part of its own and must not be dropped.
    EXPECT_EQ(server::model::logTail("a\n\nb"), "a\n\nb");
    EXPECT_EQ(server::model::logTail(""), "");
}

TEST(ManifestBuildPackage, FileNameEndsWithTheProduct) {
    const test::TempDir dir;
    // Three near misses come first: a product p10 that merely begins with p1, a file of another
    // type, and a directory with a fully matching name. None may be returned.
    dir.write("x_p10.zpk", "z");
    dir.write("notes.txt", "z");
    std::filesystem::create_directories(dir.path() / "d_p1.zpk");
    EXPECT_EQ(server::model::getZpkFileName(dir.path(), "p1"), "");
    dir.write("a_p1.zpk", "z");
    EXPECT_EQ(server::model::getZpkFileName(dir.path(), "p1"), "a_p1.zpk");
    // A folder that does not exist gives an empty name, the same as a folder without a match, and
    // does not throw.
    EXPECT_EQ(server::model::getZpkFileName(dir.path() / "missing", "p1"), "");
}

}  // namespace
