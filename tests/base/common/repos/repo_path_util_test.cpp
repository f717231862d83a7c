#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/repos/repo_path_util.h"
#include "base/common/users/user.h"
#include "base/constant/mds_constant.h"
#include "base/util/regex.h"
#include "support/test_env.h"

using namespace base::common;
using namespace base::common::http;
using namespace base::common::repos;
using namespace base::common::users;

namespace {

TEST(RepoPathUtilTest, ReplaceOnlyAtMatchPositions) {
    struct Case {
        std::string pattern;
        std::string target;
        std::string prefix;
        std::string replaceStr;
        std::string expected;
    } cases[] = {
        {R"(/\d+)", "/1/12", "", "/*", "/*/*"},
        {R"(/\d+)", "/a/b", "", "/*", "/a/b"},
        {R"(\d+)", "a1b22", "", "", "ab"},
        // With a prefix only matches right after it change, and the prefix goes with them.
        {R"(\d+)", "x1/y2/x3", "x", "#", "#/y2/#"},
        {R"(\d+)", "1x2", "x", "#", "1#"},
        // Lone ":" and empty variables are non-empty matches of the table patterns.
        {R"(:[A-Za-z0-9\._-]*)", "/a/:/b", "", "*", "/a/*/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replacePathByRegex(c.pattern, c.target, c.prefix, c.replaceStr), c.expected)
            << c.pattern << " on " << c.target;
    }
    EXPECT_THROW(replacePathByRegex("(", "abc"), base::util::RegexError);
}

TEST(RepoPathUtilTest, PatternMapUsesEntryReplacementsUnlessOneIsGiven) {
    const std::vector<std::pair<std::string, std::string>> table{{R"(\d+)", "N"}, {"[a-z]+", "W"}};
    EXPECT_EQ(replacePathByRegex(table, "ab/12/c"), "W/N/W");
    EXPECT_EQ(replacePathByRegex(table, "ab/12/c", "", "?"), "?/?/?");
    EXPECT_EQ(replacePathByRegex(base::constant::PATH_PATTERN_MAP(), "/x/${Id}/1/"), "/x/*/*/");
}

TEST(RepoPathUtilTest, TranslatePathBothModes) {
    struct Case {
        std::string path;
        bool useRegex;
        std::string expected;
    } cases[] = {
        {"/bmc/vireo/Systems/${SystemId}/Fans", false, "/bmc/vireo/Systems/:SystemId/Fans"},
        {"/a/b}c", false, "/a/bc"},
        {"/bmc/vireo/Board", false, "/bmc/vireo/Board"},
        {"/bmc/vireo/Board", true, "/bmc/vireo/Board"},
        {"/bmc/vireo/Systems/${SystemId}/Fans/:FanId", true, "/bmc/vireo/Systems/*/Fans/*"},
        {"/bmc/vireo/Chassis/1/Fans", true, "/bmc/vireo/Chassis/*/Fans"},
        {"/a/1/2/b", true, "/a/*/2/b"},  // matches do not overlap
        {"/a/${}/b", true, "/a/*/b"},
        {"/a//b", true, "/a/*/b"},
        {"/a/:/b", true, "/a/*/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translatePath(c.path, c.useRegex), c.expected) << c.path << " regex=" << c.useRegex;
    }
}

TEST(RepoPathUtilTest, ParamsSegmentsAndComparisons) {
    EXPECT_EQ(getPathWithoutParam("/bmc/vireo/Systems/:SystemId/Fans/${FanId}"), "/bmc/vireo/Systems//Fans/");
    EXPECT_EQ(getPathWithoutParam("/a/b/"), "/a/b/");
    EXPECT_EQ(getPathSegments("/bmc/:Id/Fans/${F}"), (std::vector<std::string>{"bmc", "Fans"}));
    EXPECT_TRUE(getPathSegments("/").empty());

    const std::tuple<std::string, std::string, bool> pairs[] = {
        {"/a/*/c", "/a/b/c", true}, {"/a/b", "/a/b", true},  {"/a/b", "/a/b/c", false},
        {"/a/b/", "/a/b", false},   {"/a/b", "/a/c", false},
    };
    for (const auto& [a, b, expected] : pairs) {
        EXPECT_EQ(compareRegexPaths(a, b), expected) << a << " vs " << b;
    }
    EXPECT_TRUE(isDevInterface("bmc.dev.Board"));
    EXPECT_FALSE(isDevInterface("x.bmc.dev"));
}

TEST(RepoPathUtilTest, PathOwnersByRepositoryFolder) {
    test::TempDir ws;
    ws.write("alpha_dir/mds/model.json", R"({"Fan":{"path":"/bmc/Fans/${Id}"},"Board":{"path":"/bmc/Board"}})");
    ws.write("beta/mds/model.json", R"({"Board2":{"path":"/bmc/Board"}})");
    ws.write("broken/mds/model.json", "{ nope");
    ws.write("none/readme", "");
    User user("0");
    user.setNeedRefresh(false);
    // The map key is the discovered repository name; the owner is the folder name.
    user.setRepoPaths({{"alpha", ws.str() + "/alpha_dir"},
                       {"beta", ws.str() + "/beta"},
                       {"broken", ws.str() + "/broken"},
                       {"none", ws.str() + "/none"}});
    PathOwnerMap owners = getPathOwner(user);
    EXPECT_EQ(owners, (PathOwnerMap{{"/bmc/Fans/:Id", {"alpha_dir", "Fan"}}, {"/bmc/Board", {"beta", "Board2"}}}));

    ws.write("beta/mds/model.json", R"({"A":{"path":":parent/x","parent":"A"}})");
    try {
        getPathOwner(user);
        FAIL() << "expected the loop failure";
    } catch (const RequestException& e) {
        EXPECT_EQ(e.code, 500);
        EXPECT_STREQ(e.what(), "Path parent loop in beta/mds/model.json");
    }
}

}  // namespace
