/*
 * Tests how commands are run, which environment they get, which texts are refused, how the build
 * tool is detected, and how partner settings and YAML files are read. It uses real shell
 * processes, small scripts and temporary folders. Some state outlives a call: the log file grows,
 * so tests compare line counts before and after, and the detected tool name is stored, so its
 * fixture resets it around each test. Environment changes are held by scoped objects and must
 * still be alive when the code under test runs.
 */
#include "base/util/process/cmd_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/process_runner.h"
#include "base/util/util_error.h"
#include "support/test_env.h"

// The C library's array of "KEY=value" strings, ended by a null pointer. It is declared outside
// the namespaces because inside one it would name a different variable.
extern char** environ;

namespace base::util::process {
namespace {

using namespace std::chrono_literals;

// The interpreter is given by absolute path, so a script still starts when PATH holds nothing but
// a temporary folder. The owner's execute permission is needed to run it directly.
std::filesystem::path writeScript(const test::TempDir& dir, const std::string& rel, const std::string& body) {
    auto p = dir.write(rel, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
}

std::size_t countLines(const std::filesystem::path& p) {
    // The log may not exist before the first message, and that counts as zero lines.
    if (!std::filesystem::exists(p)) {
        return 0;
    }
    std::string text = test::readFile(p);
    // Counts line ends, so an unfinished last line is not included.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// runCmd folds every kind of failure in the table into false: a non-zero exit, a program or folder
// that does not exist, and a time-out. None of them may throw.
TEST(CmdUtilTest, RunCmdReportsOnlyExitCodeZero) {
    struct Case {
        const char* name;
        std::string command;
        std::vector<std::string> args;
        std::optional<std::filesystem::path> workingDirectory;
        // An empty value means the command runs without a bound.
        std::optional<std::chrono::milliseconds> timeout;
        bool expected;
    };
    const Case cases[] = {
        {"exit 0", "sh", {"-c", "echo quiet; exit 0"}, {}, base::constant::CMD_DEFAULT_TIMEOUT, true},
        {"exit 1", "sh", {"-c", "exit 1"}, {}, base::constant::CMD_DEFAULT_TIMEOUT, false},
        {"missing program", "no-such-program-kestrel", {}, {}, base::constant::CMD_DEFAULT_TIMEOUT, false},
        {"missing folder", "true", {}, "/no/such/folder/kestrel", base::constant::CMD_DEFAULT_TIMEOUT, false},
        {"time-out", "sleep", {"30"}, {}, 300ms, false},
        {"no time-out", "true", {}, {}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runCmd(c.command, c.args, c.workingDirectory, c.timeout), c.expected);
    }
}

// Output is returned byte for byte, without trimming, and whatever was written before a failure is
// kept.
TEST(CmdUtilTest, RunCmdWithOutputKeepsBothStreamsAsWritten) {
    struct Case {
        const char* name;
        std::string script;
        bool success;
        std::string out;
        std::string err;
    };
    // In the last case the shell kills itself with signal 9 after writing "before". It writes
    // nothing to its error stream, so err holds a text describing the signal instead.
    const Case cases[] = {
        {"success", "printf ' out \\n\\n'; printf '\\terr' >&2", true, " out \n\n", "\terr"},
        {"failure keeps both", "echo partial; echo broken >&2; exit 1", false, "partial\n", "broken\n"},
        {"silent", "true", true, "", ""},
        {"killed", "echo before; kill -KILL $$", false, "before\n", "Process ended by signal 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CmdResult r = runCmdWithOutput("sh", {"-c", c.script});
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// pwd -P prints the folder with symbolic links resolved, hence canonical on the expected side.
// printf adds no line end, so the output stops right after "this".
TEST(CmdUtilTest, RunCmdWithOutputPassesDirectoryAndEnvironment) {
    test::TempDir dir;
    CmdResult r = runCmdWithOutput("sh", {"-c", "pwd -P; printf %s \"$ONLY\""}, dir.path(), std::nullopt,
                                   CmdEnv{{"ONLY", "this"}, {"PATH", "/usr/bin:/bin"}});
    ASSERT_TRUE(r.success) << r.err;
    EXPECT_EQ(r.out, std::filesystem::canonical(dir.path()).string() + "\nthis");
}

TEST(CmdUtilTest, RunCmdWithOutputStartFailureIsLogged) {
    const auto log = logging::debugLogger().getLogPath();
    // Earlier tests may have written to the same log, so the check is on growth and not on a fixed
    // number.
    const std::size_t before = countLines(log);
    // The program cannot be started, so there is no output, and err has to name the program.
    CmdResult r = runCmdWithOutput("no-such-program-kestrel", {"x"});
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no-such-program-kestrel"), std::string::npos) << r.err;
    const std::string text = test::readFile(log);
    // One failure gives exactly one new line; a second would mean it is logged at two levels.
    EXPECT_EQ(countLines(log), before + 1);
    EXPECT_NE(text.find("[ERROR]"), std::string::npos);
    EXPECT_NE(text.find("runCmdWithOutput call failed: "), std::string::npos);
}

TEST(CmdUtilTest, RunCmdWithOutputTimeOutGivesOutputSoFarAndCatalogueText) {
    const auto log = logging::debugLogger().getLogPath();
    const std::size_t before = countLines(log);
    // One second leaves the shell time to write "started", while the sleep runs well past the
    // bound.
    CmdResult r = runCmdWithOutput("sh", {"-c", "echo started; sleep 30"}, std::nullopt, 1s);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.out, "started\n");
    // The name of the command comes first, followed by the time-out text.
    EXPECT_EQ(r.err, "sh命令执行超时");
    EXPECT_EQ(countLines(log), before + 1);
    const std::string text = test::readFile(log);
    // The log ends with a line end, so the search starts one character before it and finds the end
    // of the previous line. For "a\nb\n" it starts at index 2, finds index 1 and takes "b\n". With
    // a single line nothing is found, and npos + 1 wraps to 0, which takes the whole text.
    const std::string lastLine = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_NE(lastLine.find("runCmdWithOutput call failed: "), std::string::npos) << lastLine;
    EXPECT_NE(lastLine.find("[ERROR]"), std::string::npos) << lastLine;
}

// Six variables are forced to fixed values and the rest of the process environment must come
// through untouched.
TEST(CmdUtilTest, CmdEnvSwitchesOffPromptsAndProxiesOnly) {
    test::ScopedEnv keep("KESTREL_KEEP_ME", "kept");
    test::ScopedEnv noProxy("no_proxy", "localhost");
    // This and the prompt variable are set to the opposite of what is expected, to show that
    // existing values are overwritten and not just filled in when absent.
    test::ScopedEnv proxy("https_proxy", "http://proxy.invalid:3128");
    test::ScopedEnv prompt("GIT_TERMINAL_PROMPT", "1");

    CmdEnv env = getCmdEnv();
    // Both spellings of the proxy variables are listed, as programs differ in which one they read.
    const CmdEnv fixed = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_ASKPASS", "/bin/false"}, {"http_proxy", ""},
                          {"HTTP_PROXY", ""},           {"https_proxy", ""},           {"HTTPS_PROXY", ""}};
    for (const auto& [k, v] : fixed) {
        // Stops before at, which would throw for a missing key.
        ASSERT_TRUE(env.count(k)) << k;
        EXPECT_EQ(env.at(k), v) << k;
    }
    // Everything else is the process environment unchanged.
    std::size_t others = 0;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        // Cuts at the first equals sign, since a value may contain more of them.
        std::string key = entry.substr(0, entry.find('='));
        // The fixed names were checked above and would differ from the process environment here.
        if (fixed.count(key) || key.empty()) {
            continue;
        }
        ++others;
        ASSERT_TRUE(env.count(key)) << key;
        EXPECT_EQ(env.at(key), entry.substr(key.size() + 1)) << key;
    }
    // The loop shows that nothing was lost; the equal size shows that nothing else was added.
    EXPECT_EQ(env.size(), others + fixed.size());
    EXPECT_EQ(env.at("no_proxy"), "localhost");
    EXPECT_EQ(env.at("KESTREL_KEEP_ME"), "kept");
}

// Git can ask for input itself or through ssh, so both ways have to be switched off for a run
// without a terminal.
TEST(CmdUtilTest, GitCmdEnvNeverPrompts) {
    {
        // Unsets the variable, so that the default ssh command is tested whatever the host has
        // set.
        test::ScopedEnv unset("GIT_SSH_COMMAND", nullptr);
        test::ScopedEnv keep("KESTREL_KEEP_ME", "kept");
        CmdEnv env = getGitCmdEnv();
        EXPECT_EQ(env.at("GIT_TERMINAL_PROMPT"), "0");
        // BatchMode makes ssh fail instead of asking for a password or passphrase.
        EXPECT_EQ(env.at("GIT_SSH_COMMAND"), "ssh -o BatchMode=yes");
        // Git refuses transports outside this colon-separated list.
        EXPECT_EQ(env.at("GIT_ALLOW_PROTOCOL"), "file:git:http:https:ssh");
        EXPECT_EQ(env.at("KESTREL_KEEP_ME"), "kept");
    }
    {
        test::ScopedEnv own("GIT_SSH_COMMAND", "ssh -i /keys/id");
        // A command set by the user keeps its own options, here the key file, and gets the batch
        // option appended.
        EXPECT_EQ(getGitCmdEnv().at("GIT_SSH_COMMAND"), "ssh -i /keys/id -o BatchMode=yes");
    }
}

// The characters are tried in a fixed order and the first one present is reported. In "x|y;z" the
// bar comes first in the text, yet the semicolon is named because it is earlier in the table.
TEST(CmdUtilTest, ShellSpecialCharactersAreRefusedInTableOrder) {
    struct Case {
        std::string input;
        std::string message;  // "" when the text passes
    };
    // Quotes, parentheses, the asterisk, backslash, hash and tab pass, so ordinary commit messages
    // are accepted. A line end does not.
    const Case cases[] = {
        {"a;b", "String contains special character ';'"},
        {"$HOME", "String contains special character '$'"},
        {"a|b", "String contains special character '|'"},
        {"a&&b", "String contains special character '&'"},
        {"a>b", "String contains special character '>'"},
        {"a<b", "String contains special character '<'"},
        {"`id`", "String contains special character '`'"},
        {"hi!", "String contains special character '!'"},
        {"line\nnext", "String contains special character '\n'"},
        // The first in table order wins, not the first in the text.
        {"x|y;z", "String contains special character ';'"},
        {"!<&", "String contains special character '&'"},
        {"feature/ABC-12_fix.v2", ""},
        {"commit message with 'quotes' \"double\" (parens) * \\ # tab\t", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        if (c.message.empty()) {
            EXPECT_NO_THROW(checkShellSpecialCharacters(c.input));
            continue;
        }
        // Caught by hand because both the message and the kind are checked.
        try {
            checkShellSpecialCharacters(c.input);
            ADD_FAILURE() << "not refused";
        } catch (const base::util::UtilError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.kind(), base::util::UtilError::Kind::refused);
        }
    }
}

TEST(CmdUtilTest, OptionLikeValuesAreRefused) {
    struct Case {
        std::string value;
        bool refused;
    };
    // The first character decides: "-" alone is refused, while a dash after a slash, a letter or a
    // blank passes, and so does empty text.
    const Case cases[] = {
        {"--upload-pack=touch /tmp/x", true},
        {"-b", true},
        {"-", true},
        {"main", false},
        {"feature/-x", false},
        {"", false},
        {" -x", false},
        {"a-b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        if (!c.refused) {
            EXPECT_NO_THROW(checkNotOption(c.value, "branch"));
            continue;
        }
        try {
            checkNotOption(c.value, "branch");
            ADD_FAILURE() << "not refused";
        } catch (const base::util::UtilError& e) {
            EXPECT_EQ(e.kind(), base::util::UtilError::Kind::refused);
            // The second argument is a label for the value and has to appear in the message, so
            // the caller can tell which input was refused.
            EXPECT_NE(std::string(e.what()).find("branch"), std::string::npos) << e.what();
        }
    }
}

// The tool name is shared by the whole process. Resetting before a test removes what others
// stored, and resetting after it keeps a name found on a temporary PATH from leaking out.
class ToolConfigTest : public ::testing::Test {
  protected:
    void SetUp() override { ToolConfig::resetToolName(); }
    void TearDown() override { ToolConfig::resetToolName(); }

    test::TempDir dir_;
};

TEST_F(ToolConfigTest, DetectsTheBuildToolOnPath) {
    struct Case {
        const char* name;
        std::optional<std::string> gantry;  // body of a fake gantry, if any
        bool plinth;
        std::string expected;
    };
    // gantry wins whenever its probe succeeds, with or without plinth beside it. plinth is the
    // fallback and is not checked itself, which is why the empty folder gives it too.
    const Case cases[] = {
        {"gantry answers", "exit 0", true, "gantry"}, {"gantry alone", "exit 0", false, "gantry"},
        {"gantry fails", "exit 2", true, "plinth"},   {"only plinth", std::nullopt, true, "plinth"},
        {"neither", std::nullopt, false, "plinth"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir bin;
        if (c.gantry) {
            writeScript(bin, "gantry", *c.gantry);
        }
        if (c.plinth) {
            writeScript(bin, "plinth", "exit 0");
        }
        // PATH holds just this folder, so tools installed on the host cannot affect the result.
        test::ScopedEnv path("PATH", bin.str().c_str());
        // Drops the name stored by the previous case; otherwise the first answer, gantry, would be
        // returned throughout.
        ToolConfig::resetToolName();
        EXPECT_EQ(ToolConfig::toolName(), c.expected);
        EXPECT_EQ(isCommunityMode(), c.expected == "gantry");
    }
}

// Callers arriving together have to share one probe, and they must all get its answer.
TEST_F(ToolConfigTest, ProbesOnceEvenFromManyThreads) {
    const auto calls = dir_.path() / "calls";
    // The script appends a line when its first argument is -v, so the number of lines in the file
    // is the number of probes.
    writeScript(dir_, "bin/gantry", "[ \"$1\" = -v ] && echo probe >> '" + calls.string() + "'; exit 0");
    test::ScopedEnv path("PATH", (dir_.path() / "bin").c_str());

    std::vector<std::thread> threads;
    // Sized before the threads start, so the elements do not move and each thread writes to its
    // own one without a lock.
    std::vector<std::string> names(8);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The index is copied because the loop changes it while threads are running.
        threads.emplace_back([&names, i] { names[i] = ToolConfig::toolName(); });
    }
    for (auto& t : threads) {
        // Joining makes the names written by the threads visible to the checks below.
        t.join();
    }
    for (const auto& n : names) {
        EXPECT_EQ(n, "gantry");
    }
    EXPECT_EQ(test::readFile(calls), "probe\n");

    // A stored name is not probed again, even when the tool has gone.
    std::filesystem::remove(dir_.path() / "bin" / "gantry");
    EXPECT_EQ(ToolConfig::toolName(), "gantry");
    // Unlike toolName, this probes again and replaces the stored name, so the removed gantry now
    // gives plinth.
    ToolConfig::checkToolName();
    EXPECT_EQ(ToolConfig::toolName(), "plinth");
}

// A probe stopped with the work that asked (a workspace being deleted) gave no answer: the build tool stays
// unknown, and the next caller that is not stopped probes again and finds gantry.
TEST_F(ToolConfigTest, AStoppedProbeDecidesNothing) {
    writeScript(dir_, "bin/gantry", "exit 0");
    test::ScopedEnv path("PATH", (dir_.path() / "bin").c_str());
    {
        // The flag is true from the start, so the probe is stopped at once. The inner block ends
        // this scope before toolName is called again below.
        const ProcessStopScope stopped(std::make_shared<const std::atomic<bool>>(true));
        try {
            ToolConfig::toolName();
            ADD_FAILURE() << "a stopped probe gave a name";
        } catch (const base::util::UtilError& e) {
            // An error and not the plinth fallback: storing plinth here would keep the wrong tool
            // for later callers.
            EXPECT_EQ(std::string(e.what()), "The build tool is not known yet: 'gantry -v' was stopped");
        }
    }
    EXPECT_EQ(ToolConfig::toolName(), "gantry");
}

// The setting counts when it stands in the partner section itself, so the reader has to follow
// which section it is in.
TEST(PartnerModeTest, OnlyAnEnabledPartnerSectionCounts) {
    struct Case {
        const char* name;
        std::string text;
        bool expected;
    };
    // A header switches the current section and returning to [partner] switches it back. Blanks,
    // tabs and carriage returns around a line are ignored, as is the spacing around the equals
    // sign. Key and value must then match in full, so "trueish" and "disable" do not count.
    const Case cases[] = {
        {"line above any section", "enable = true\n[partner]\n", false},
        {"under [partner]", "[partner]\nenable = true\n", true},
        {"without blanks, padded", "[partner]\n\n   enable=true \t\n", true},
        {"CRLF line ends", "[general]\r\nx = 1\r\n[partner]\r\nenable = true\r\n", true},
        {"padded header", "  [partner]  \nenable = true\n", true},
        {"other section in between", "[partner]\n[other]\nenable = true\n", false},
        {"back in partner", "[other]\nenable = true\n[partner]\nname = x\nenable = true\n", true},
        {"disable is not enable", "[partner]\ndisable = true\n", false},
        {"commented with #", "[partner]\n# enable = true\n", false},
        {"commented with ;", "[partner]\n;enable = true\n", false},
        {"false", "[partner]\nenable = false\n", false},
        {"trailing text", "[partner]\nenable = trueish\n", false},
        {"other section name", "[partners]\nenable = true\n", false},
        {"empty file", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto conf = dir.write("plinth.conf", c.text);
        EXPECT_EQ(isPartnerMode(conf), c.expected);
    }
}

// A host without the configuration file is an ordinary case and must not raise an error.
TEST(PartnerModeTest, MissingFileMeansNoPartnerMode) {
    test::TempDir dir;
    EXPECT_FALSE(isPartnerMode(dir.path() / "plinth.conf"));
}

class YamlToJsonTest : public ::testing::Test {
  protected:
    // The work path is a setting of the whole process, so it is set once, before the first
    // conversion.
    static void SetUpTestSuite() { base::constant::setWorkPath(KESTREL_BIN_DIR); }

    test::TempDir dir_;
};

// JSON has no date type, so dates become ISO text, with a T between day and time. Other scalars
// keep their type: 3 stays a number, true a boolean, and ~ becomes null.
TEST_F(YamlToJsonTest, ConvertsNestedDocumentWithDatesAsText) {
    auto yaml = dir_.write("manifest.yml",
                           "base:\n"
                           "  name: product\n"
                           "  released: 2024-01-02\n"
                           "  built: 2024-01-02 03:04:05\n"
                           "  count: 3\n"
                           "  flag: true\n"
                           "  none: ~\n"
                           "dependencies:\n"
                           "  - conan: a/1.0\n"
                           "  - conan: b/2.0\n"
                           "    options: {x: 1}\n"
                           "名称: 中文\n");
    json::FastJsonObject obj = yamlToJsonObject(yaml);
    // Comparing the whole text also fixes the order of the keys and shows that Chinese characters
    // are written as they are, without escapes.
    EXPECT_EQ(obj.toString(),
              "{\"base\":{\"name\":\"product\",\"released\":\"2024-01-02\",\"built\":\"2024-01-02T03:04:05\","
              "\"count\":3,\"flag\":true,\"none\":null},"
              "\"dependencies\":[{\"conan\":\"a/1.0\"},{\"conan\":\"b/2.0\",\"options\":{\"x\":1}}],"
              "\"名称\":\"中文\"}");
}

// The name starts with a dash and has no folder in front, so it must be taken as a file and not as
// an option.
TEST_F(YamlToJsonTest, RelativeInputPathIsFine) {
    dir_.write("-odd.yml", "a: 1\n");
    // The current folder belongs to the whole process. It is saved here and put back before the
    // temporary folder is deleted and before later tests use relative paths.
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    json::FastJsonObject obj = yamlToJsonObject("-odd.yml");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(obj.getInt("a"), 1);
}

// Unreadable input, a wrong top-level type and a missing file reach the caller as one exception
// type with a common prefix, and the cause follows in the message.
TEST_F(YamlToJsonTest, FailuresBecomeInternalErrors) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: the file does not exist
        std::string errorPart;
    };
    const Case cases[] = {
        {"bad YAML", "a: [1, 2\n", "Invalid YAML"},
        {"top level is a list", "- a\n- b\n", "not a mapping"},
        {"missing file", std::nullopt, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir_.path() / "in.yml";
        // Clears the file of the previous case, so the last case really finds none. Removing a
        // file that is not there is no error.
        std::filesystem::remove(path);
        if (c.content) {
            dir_.write("in.yml", *c.content);
        }
        try {
            yamlToJsonObject(path);
            ADD_FAILURE() << "no failure";
        } catch (const base::util::UtilError& e) {
            const std::string msg = e.what();
            EXPECT_EQ(e.kind(), base::util::UtilError::Kind::failed);
            // Searching backwards from position 0 can match only at the start, so this checks the
            // prefix.
            EXPECT_EQ(msg.rfind("Failed to convert yaml file: ", 0), 0U) << msg;
            EXPECT_NE(msg.find(c.errorPart), std::string::npos) << msg;
        }
    }
}

}  // namespace
}  // namespace base::util::process
