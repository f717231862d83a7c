/*
 * Runs the wrappers around gantry, plinth and conan against fake programs, then compares the
 * recorded program, arguments, folder and environment with the expected ones. The fixture installs
 * the fakes, a test shapes their replies through tools_.answer, and the record is read back with
 * tools_.calls. Records pile up over a test, so loops clear them before each case. The detected
 * tool name is stored between calls and has to be reset after the fakes change. The last two
 * suites need no fakes: they check plain text and folders.
 */
#include "base/util/process/build_tool_cmd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/fake_build_tool.h"
#include "base/util/util_error.h"
#include "support/test_env.h"

namespace base::util::process {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Resolves symbolic links, because a child process may report its folder by the resolved path.
// canonical throws for a path that does not exist, so the folder has to be created first.
std::string realPath(const std::filesystem::path& p) {
    return std::filesystem::canonical(p).string();
}

// Puts the three keys even when a flag is false. That differs from an empty object: plinthCsrBuild
// accepts no keys or the full set, but refuses a partial one.
json::FastJsonObject packOptions(bool json, bool bin, bool zpk) {
    json::FastJsonObject o;
    o.put("json", json);
    o.put("bin", bin);
    o.put("zpk", zpk);
    return o;
}

class BuildToolCmdTest : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite, so the loggers are ready before a wrapper
    // runs.
    static void SetUpTestSuite() { logging::initLoggers(); }

    // Conan is installed for the tests outside partner mode too, so an unwanted lookup gets
    // recorded and breaks their call count.
    void SetUp() override {
        tools_.install("gantry");
        tools_.install("plinth");
        tools_.install("conan");
        repo_ = tools_.dir() / "ws" / "manifest";
        // The wrappers run in this folder and realPath needs it on disk.
        std::filesystem::create_directories(repo_);
    }

    test::FakeBuildTools tools_;
    std::filesystem::path repo_;
};

TEST_F(BuildToolCmdTest, CommandLinesOutsidePartnerMode) {
    // One wrapper call and the exact command line it must produce. Arguments are compared in
    // order, so a new option has to be added here at its real position.
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> run;  // repo path -> success
        Args args;
        bool inRepo;  // else "/usr"
    };
    // For the pack, an options object with keys adds -s even if the flags are all false, and each
    // true flag adds its own option in the order -j, -b, --zpk. So (true, false, true) with oem
    // "o" ends in -s -j --zpk --oem o, while an empty object adds nothing.
    const Case cases[] = {
        {"fetch, default strategy",
         [](const std::string& r) {
             return plinthFetch(r, {"-b", "p1", "-p", "/ws", "--stage", "dev"}).success;
         },
         {"fetch", "-b", "p1", "-p", "/ws", "--stage", "dev", "--conflict_strategy", "overwrite"},
         true},
        {"fetch, abort strategy",
         [](const std::string& r) {
             return plinthFetch(r, {"-b", "p1"}, "abort").success;
         },
         {"fetch", "-b", "p1", "--conflict_strategy", "abort"},
         true},
        {"csr pack, no options",
         [](const std::string&) { return plinthCsrBuild("a", "b", "c", json::FastJsonObject()).success; },
         {"build", "-p", "a", "-o", "b", "-m", "c"},
         false},
        {"csr pack, json and zpk with oem",
         [](const std::string&) { return plinthCsrBuild("a", "b", "c", packOptions(true, false, true), "o").success; },
         {"build", "-p", "a", "-o", "b", "-m", "c", "-s", "-j", "--zpk", "--oem", "o"},
         false},
        {"csr pack, all options false",
         [](const std::string&) { return plinthCsrBuild("a", "b", "c", packOptions(false, false, false)).success; },
         {"build", "-p", "a", "-o", "b", "-m", "c", "-s"},
         false},
        {"csr pack, all options true",
         [](const std::string&) { return plinthCsrBuild("a", "b", "c", packOptions(true, true, true)).success; },
         {"build", "-p", "a", "-o", "b", "-m", "c", "-s", "-j", "-b", "--zpk"},
         false},
        {"conan build",
         [](const std::string& r) { return buildConan(r, "prod").first; },
         {"build", "-b", "prod", "-t", "app"},
         true},
        {"plain build",
         [](const std::string& r) { return plinthBuild(r, "prod").first; },
         {"build", "-b", "prod"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the second case would see two calls and fail on the count.
        tools_.clearCalls();
        EXPECT_TRUE(c.run(repo_.string()));
        auto calls = tools_.calls();
        ASSERT_EQ(calls.size(), 1U);  // no conan lookup outside partner mode
        EXPECT_EQ(calls[0].program, "gantry");
        EXPECT_EQ(calls[0].args, c.args);
        // The pack gets no repository path and is expected to run in /usr; the other wrappers run
        // in the folder they are given.
        EXPECT_EQ(calls[0].cwd, c.inRepo ? realPath(repo_) : realPath("/usr"));
    }
}

// A gantry that fails its version probe and one that is absent must both lead to plinth, with the
// same arguments gantry would have got.
TEST_F(BuildToolCmdTest, FallsBackToPlinthWhenGantryIsMissingOrBroken) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // The cases share one set of fakes and build on each other: the failing reply set by the first
    // is still there when the second deletes the program.
    const Case cases[] = {
        {"gantry -v fails", [this] { tools_.answer("gantry.vrc", "1"); }},
        {"no gantry", [this] { std::filesystem::remove(tools_.dir() / "bin" / "gantry"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The name is stored after the first probe. Without the reset the second case would pass
        // on the plinth stored by the first, without looking at the missing gantry.
        ToolConfig::resetToolName();
        tools_.clearCalls();
        EXPECT_TRUE(buildConan(repo_.string(), "prod").first);
        auto calls = tools_.calls();
        // The failed probe is not part of the count; the build itself is the single call.
        ASSERT_EQ(calls.size(), 1U);
        EXPECT_EQ(calls[0].program, "plinth");
        EXPECT_EQ(calls[0].args, (Args{"build", "-b", "prod", "-t", "app"}));
    }
}

// Fetch and pack run with prompts and proxies switched off, while builds and the conan lookup
// inherit the process environment as it is.
TEST_F(BuildToolCmdTest, FetchAndPackGetTheBuildEnvironmentBuildsAndConanTheirOwn) {
    test::ScopedEnv proxy("http_proxy", "http://proxy:3128");
    test::ScopedEnv httpsProxy("HTTPS_PROXY", "http://proxy:3129");
    // A null value unsets the variable, so a value set on the host cannot end up in the
    // environment expected for builds.
    test::ScopedEnv askpass("GIT_ASKPASS", nullptr);
    test::ScopedEnv prompt("GIT_TERMINAL_PROMPT", nullptr);
    // A variable no wrapper cares about, which shows that unrelated settings reach the children in
    // both kinds of environment.
    test::ScopedEnv mark("KESTREL_MARK", "kept");
    tools_.enablePartnerMode();
    tools_.answer("conan.out", "origin: https://a [Verify SSL: True]\n");

    ASSERT_TRUE(plinthFetch(repo_.string(), {"-b", "p1"}).success);
    ASSERT_TRUE(plinthCsrBuild("a", "b", "c", json::FastJsonObject()).success);
    ASSERT_TRUE(buildConan(repo_.string(), "prod").first);
    ASSERT_TRUE(plinthBuild(repo_.string(), "prod").first);

    // Switched-off proxies are present but empty. In ownEnv the spellings that were not set, such
    // as HTTP_PROXY, are absent instead, and the map comparison tells the two apart.
    const std::map<std::string, std::string> buildEnv = {
        {"GIT_TERMINAL_PROMPT", "0"}, {"GIT_ASKPASS", "/bin/false"}, {"http_proxy", ""},      {"HTTP_PROXY", ""},
        {"https_proxy", ""},          {"HTTPS_PROXY", ""},           {"KESTREL_MARK", "kept"}};
    const std::map<std::string, std::string> ownEnv = {
        {"http_proxy", "http://proxy:3128"}, {"HTTPS_PROXY", "http://proxy:3129"}, {"KESTREL_MARK", "kept"}};
    // Seven calls are expected: entries 0 and 1 come from the fetch, 2 from the pack, 3 and 4 from
    // the conan build, 5 and 6 from the plain build.
    auto calls = tools_.calls();
    // Each of fetch, conan build and plain build looks up the remote first; the pack does not.
    std::vector<std::pair<std::string, const std::map<std::string, std::string>*>> expected = {
        {"conan", &ownEnv},  {"gantry", &buildEnv}, {"gantry", &buildEnv}, {"conan", &ownEnv},
        {"gantry", &ownEnv}, {"conan", &ownEnv},    {"gantry", &ownEnv}};
    // Stops the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].program, expected[i].first);
        EXPECT_EQ(calls[i].env, *expected[i].second);
    }
    EXPECT_EQ(calls[0].args, (Args{"remote", "list"}));
}

// The remote named on conan's last line is passed on with -r. If conan lists none, the option is
// left out altogether rather than given an empty value.
TEST_F(BuildToolCmdTest, PartnerModeAppendsTheLastConanRemote) {
    tools_.enablePartnerMode();
    struct Case {
        const char* name;
        std::string conanOut;
        Args fetchTail;  // after the conflict strategy
    };
    // In the first case the last line starts with "partner:", so the text before the colon gives
    // -r partner and origin is ignored.
    const Case cases[] = {
        {"two remotes",
         "origin: https://a [Verify SSL: True]\npartner: https://b [Verify SSL: True]\n",
         {"-r", "partner"}},
        {"no remotes", "", {}},
        {"blank lines only", "\n\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tools_.answer("conan.out", c.conanOut);
        tools_.clearCalls();
        ASSERT_TRUE(plinthFetch(repo_.string(), {"-b", "p1"}).success);
        ASSERT_TRUE(buildConan(repo_.string(), "prod").first);
        ASSERT_TRUE(plinthBuild(repo_.string(), "prod").first);
        auto calls = tools_.calls();
        // Three wrappers make two calls each. The lookups sit at 0, 2 and 4, so the build tool
        // runs checked below are at 1, 3 and 5.
        ASSERT_EQ(calls.size(), 6U);
        Args fetch{"fetch", "-b", "p1", "--conflict_strategy", "overwrite"};
        Args conanBuild{"build", "-b", "prod", "-t", "app"};
        Args plainBuild{"build", "-b", "prod"};
        // Goes through pointers so that the three vectors themselves grow; the tail is the same
        // for fetch and both builds.
        for (Args* a : {&fetch, &conanBuild, &plainBuild}) {
            a->insert(a->end(), c.fetchTail.begin(), c.fetchTail.end());
        }
        EXPECT_EQ(calls[1].args, fetch);
        EXPECT_EQ(calls[3].args, conanBuild);
        EXPECT_EQ(calls[5].args, plainBuild);
    }
}

// A failed lookup is thrown, unlike a failed build tool run, which comes back as a result.
TEST_F(BuildToolCmdTest, FailingConanInPartnerModeStopsBeforeTheBuildTool) {
    tools_.enablePartnerMode();
    tools_.answer("conan.err", "ERROR: no remotes file");
    tools_.answer("conan.rc", "1");
    // The last entry calls the lookup directly, to show that the wrappers pass its error on
    // unchanged.
    const std::function<void()> runs[] = {
        [this] {
            plinthFetch(repo_.string(), {"-b", "p1"});
        },
        [this] { buildConan(repo_.string(), "prod"); },
        [this] { plinthBuild(repo_.string(), "prod"); },
        [] { getLastRemoteConan(); },
    };
    for (const auto& run : runs) {
        tools_.clearCalls();
        try {
            run();
            ADD_FAILURE() << "no exception";
        } catch (const base::util::UtilError& e) {
            // The message is what conan wrote to its error stream, with nothing added around it.
            EXPECT_STREQ(e.what(), "ERROR: no remotes file");
            EXPECT_EQ(e.kind(), base::util::UtilError::Kind::failed);
        }
        auto calls = tools_.calls();
        // A second entry would mean the build tool was started without a known remote.
        ASSERT_EQ(calls.size(), 1U);
        EXPECT_EQ(calls[0].program, "conan");
    }
}

// The fixture leaves partner mode off here: the lookup itself does not depend on it.
TEST_F(BuildToolCmdTest, LastConanRemoteIsTheFirstPartOfTheLastLine) {
    struct Case {
        std::string out;
        std::string expected;
    };
    const Case cases[] = {
        {"a: https://a [Verify SSL: True]\nb: https://b [Verify SSL: True]\n", "b"},
        {"a: https://a\n\n\n", "a"},
        {"", ""},
        {":::\n", ""},
        {"  spaced : https://s\n", "  spaced "},
        {"::lead: x", "lead"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        tools_.answer("conan.out", c.out);
        EXPECT_EQ(getLastRemoteConan(), c.expected);
    }
}

// A non-zero exit code must reach the caller as success = false with both streams intact, so that
// the error text can be shown.
TEST_F(BuildToolCmdTest, FailuresComeBackAsResultsNotExceptions) {
    tools_.answer("gantry.out", "partial\n");
    tools_.answer("gantry.err", "line1\nline2\nERROR: fetch failed\nhint\nend\n");
    tools_.answer("gantry.rc", "3");

    CmdResult fetch = plinthFetch(repo_.string(), {"-b", "p1"});
    EXPECT_FALSE(fetch.success);
    EXPECT_EQ(fetch.out, "partial\n");
    EXPECT_EQ(fetch.err, "line1\nline2\nERROR: fetch failed\nhint\nend\n");
    // Counting non-empty lines from the end gives "end", "hint", then the ERROR line, which is the
    // third.
    EXPECT_EQ(getPlinthError(fetch.err), "ERROR: fetch failed");

    CmdResult pack = plinthCsrBuild("a", "b", "c", json::FastJsonObject());
    EXPECT_FALSE(pack.success);

    // A build outcome carries the whole error stream, not the single line picked by
    // getPlinthError.
    EXPECT_EQ(buildConan(repo_.string(), "prod"),
              (BuildOutcome{false, "line1\nline2\nERROR: fetch failed\nhint\nend\n"}));
    EXPECT_FALSE(plinthBuild(repo_.string(), "prod").first);
}

TEST_F(BuildToolCmdTest, HangingRunsEndAtTheirBound) {
    // Starts from the current settings so that just the two bounds change and the partner
    // configuration path stays as it was.
    BuildToolSettings settings = getBuildToolSettings();
    settings.cmdTimeout = 300ms;
    settings.buildTimeout = 300ms;
    setBuildToolSettings(settings);
    // The fake sleeps far longer than the 300 ms bound, so returning in time depends on the
    // time-out.
    tools_.answer("gantry.sleep", "30");

    // The text begins with the name of the tool that was run, then the time-out message.
    EXPECT_EQ(plinthFetch(repo_.string(), {"-b", "p1"}).err, "gantry命令执行超时");
    EXPECT_EQ(plinthCsrBuild("a", "b", "c", json::FastJsonObject()).err, "gantry命令执行超时");
    EXPECT_EQ(buildConan(repo_.string(), "prod"), (BuildOutcome{false, "gantry命令执行超时"}));
    EXPECT_EQ(plinthBuild(repo_.string(), "prod"), (BuildOutcome{false, "gantry命令执行超时"}));
}

TEST_F(BuildToolCmdTest, DefaultBoundsAreTenAndSixtyMinutes) {
    // Settings stay in force between calls, so the defaults are visible only after a reset.
    resetBuildToolSettings();
    BuildToolSettings settings = getBuildToolSettings();
    EXPECT_EQ(settings.cmdTimeout, std::chrono::minutes(10));
    EXPECT_EQ(settings.buildTimeout, std::chrono::minutes(60));
    EXPECT_EQ(settings.partnerConfPath, std::filesystem::path("/etc/plinth.conf"));
}

// A value starting with a dash would be read by the tool as an option, so it is refused before a
// process starts.
TEST_F(BuildToolCmdTest, RefusesRequestValuesThatLookLikeOptions) {
    // With partner mode on, the empty call list also proves that the check comes before the conan
    // lookup.
    tools_.enablePartnerMode();
    const std::function<void()> runs[] = {
        [this] {
            plinthFetch(repo_.string(), {"-b", "--upload"});
        },
        [this] {
            // Names and values alternate in this list. The names -b, -p and --stage are accepted,
            // but the final -r stands where the value of --stage belongs.
            plinthFetch(repo_.string(), {"-b", "p1", "-p", "/ws", "--stage", "-r"});
        },
        [this] { buildConan(repo_.string(), "-h"); },
        [this] { plinthBuild(repo_.string(), "--version"); },
        [] { plinthCsrBuild("-p", "b", "c", json::FastJsonObject()); },
        [] { plinthCsrBuild("a", "-o", "c", json::FastJsonObject()); },
        [] { plinthCsrBuild("a", "b", "-m", json::FastJsonObject()); },
        [] { plinthCsrBuild("a", "b", "c", json::FastJsonObject(), "--evil"); },
    };
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE(i);
        tools_.clearCalls();
        try {
            runs[i]();
            ADD_FAILURE() << "not refused";
        } catch (const base::util::UtilError& e) {
            EXPECT_EQ(e.kind(), base::util::UtilError::Kind::refused);
        }
        EXPECT_TRUE(tools_.calls().empty());
    }
}

// Two of the three keys are present, so the missing one has to be reported instead of being taken
// as false.
TEST_F(BuildToolCmdTest, PackOptionsNeedAllThreeKeysBeforeAnythingRuns) {
    json::FastJsonObject options;
    options.put("json", true);
    options.put("bin", false);
    try {
        plinthCsrBuild("a", "b", "c", options);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing key 'zpk' in json object");
    }
    EXPECT_TRUE(tools_.calls().empty());
}

// With at least three non-empty lines the third from the end is returned: "a, blank, b, c, d"
// gives "b". With fewer, the text comes back whole, blank lines included.
TEST(BuildToolErrorLineTest, ThirdNonEmptyLineFromTheEnd) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"a\n\nb\nc\nd", "b"}, {"a\nb\nc\n", "a"}, {"x\ny", "x\ny"}, {"\n\nx\n\ny\n", "\n\nx\n\ny\n"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(getPlinthError(c.text), c.expected);
    }
}

// The marker is matched with its closing bracket, which is why "[manifests]" does not count.
TEST(ManifestCheckoutTest, ConfigMustContainTheManifestMarker) {
    struct Case {
        const char* name;
        const char* config;  // nullptr: no config file
        bool expected;
    };
    const Case cases[] = {
        {"marker alone", "[manifest]", true},
        {"marker among other lines", "[build]\nx = 1\n[manifest]\nname = p\n", true},
        {"only a longer section", "[manifests]\n", false},
        {"no marker", "[component]\n", false},
        {"no config file", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, so the case without a config file cannot find one left by an
        // earlier case.
        test::TempDir dir;
        if (c.config != nullptr) {
            dir.write(".plinth/config", c.config);
        }
        EXPECT_EQ(checkManifestPath(dir.str()), c.expected);
    }
    // A missing folder is answered with false, not with a file system exception.
    EXPECT_FALSE(checkManifestPath("/no/such/kestrel/folder"));
    test::TempDir dir;
    // Here the config path exists but is a directory, which must also give false.
    std::filesystem::create_directories(dir.path() / ".plinth" / "config");
    EXPECT_FALSE(checkManifestPath(dir.str()));
}

}  // namespace
}  // namespace base::util::process
