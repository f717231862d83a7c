// The program's entry: help, option and set-up failures, broken installations and the exit status.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "cli/check_runner.h"
#include "support/skipping_helper_script.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace test::cli;

namespace {

// Drives the built kestrel-check as a child process and judges it from outside: exit status,
// standard output and error, the debug log and the files left below a temporary home. A test
// assembles arguments around a copy of the fixture product, runs the installed program or a
// private copy of the installation that it has damaged first, and reads the results back through
// path helpers such as issuesFile and debugLog. Successive runs in one test often share a home, so
// what one run leaves is the next one's starting state; some tests rely on that, while others
// clear it or plant stale files. The texts below are the help output, compared byte for byte.
constexpr char USAGE[] =
    "Usage: check -r <repo> -d <dependencies> [-m true|false] [-t both|consistency|grammar] [-e all|<model>]";
// Ends with its own line break, so DESCRIPTION can follow directly when the expected help is put
// together. A change to the program's help has to be made here too, spaces and line breaks
// included.
constexpr char OPTIONS[] =
    "  --repo/-r <repo>                      the repository to check (required)\n"
    "  --dependencies/-d <dependencies>      the folder holding the repositories it depends on (required)\n"
    "  --manifest/-m true|false              the repository is the manifest checkout (default: false)\n"
    "  --target/-t both|consistency|grammar  the checks to run (default: both)\n"
    "  --model/-e all|<model>                the repository's models, or one of factory, mds, device_tree, "
    "resource_tree, dds, csr, interface_mapping (default: all)\n"
    "  Options it does not know and arguments left over are ignored, each named on standard error; every\n"
    "  option value is checked before the check starts.\n"
    "  The south-rebuild rules run when the repository's git branch, or the tag at a detached HEAD,\n"
    "  contains \"south_rebuild\"; standard error names the rule set and why.\n"
    "  The issues go, sorted, to ~/bmc_kestrel/var/data/cli_data/issues.json ([] when none was found).\n"
    "  Exit status: 0 the check ran completely, whatever it found; 1 the command failed (its message on\n"
    "  standard error); 2 part of the check did not complete (issues.json is still written, each reason\n"
    "  on standard error). A run ended by a signal it can catch leaves no issues.json, unless the signal\n"
    "  is one of its own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXFSZ).\n";
// Carries no line break at its end; the help test appends the two that close the output.
constexpr char DESCRIPTION[] =
    "语法正确性和模型一致性检查。参数：--repo/-r 待检查仓库路径; --dependencies/-d 依赖仓库路径; "
    "--manifest/-m 是否manifest仓库(true/false, 默认为false); --model/-e 指定模型检查";

// GoogleTest builds a new fixture object for each test, so a test may edit product_ or leave files
// in home_ without affecting another test. Runs inside one test do share both unless it makes its
// own.
class KestrelCheckEntryTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so a program that was not built
    // gives this one hint instead of a string of failed runs.
    void SetUp() override { ASSERT_TRUE(fs::exists(installedProgram())) << "build the kestrel-check target first"; }

    // Leaves output of an "earlier run" behind, which no later run may pass off as its own.
    void plantStaleOutput() const {
        // An ofstream creates no folders, so the folder has to exist first. Both streams are
        // temporaries that are flushed and closed at the end of their statement, hence the files
        // are complete before a program starts.
        fs::create_directories(cliData(home_.path()));
        std::ofstream(issuesFile(home_.path())) << "[{\"stale\": true}]";
        std::ofstream(taskFile(home_.path())) << "{\"issues\": [{\"stale\": true}]}";
    }

    // Checks the whole contract of a failed command: status 1, the message on standard error and
    // also in the debug log, and neither output file present. The last two checks show a clean-up
    // when plantStaleOutput ran before the program; otherwise they show that nothing was written.
    void expectFailed(const RunResult& r, const std::string& message) const {
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << "stderr: " << r.err;
        EXPECT_NE(test::readFile(debugLog(home_.path())).find(message), std::string::npos);
        EXPECT_FALSE(fs::exists(issuesFile(home_.path())));
        EXPECT_FALSE(fs::exists(taskFile(home_.path())));
    }

    // Handed to runProgram as the home folder, so output that the help places below ~ lands here
    // and not in the home of whoever runs the tests.
    test::TempDir home_;
    // The test's own copy of the fixture product. repo(name) gives one repository in it and root()
    // the folder holding them all, which the tests pass as the dependencies folder.
    ProductCopy product_;
};

TEST_F(KestrelCheckEntryTest, EveryWayOfAskingPrintsTheHelpAndCreatesNothing) {
    // The empty list is the bare program name. The others ask with and without the command word,
    // so both the top level and the check command must answer alike.
    const std::vector<std::vector<std::string>> asks{
        {}, {"--help"}, {"-h"}, {"check", "--help"}, {"check", "-h"},
    };
    for (const std::vector<std::string>& args : asks) {
        // back() on an empty vector is undefined, so the case without arguments gets a label of
        // its own.
        SCOPED_TRACE(args.empty() ? "no arguments" : args.back());
        const RunResult r = runProgram(installedProgram(), args, home_.path());
        EXPECT_EQ(r.exitCode, 0);
        // The comparison is exact, so a stray log line on standard output fails here, as one on
        // standard error does below.
        EXPECT_EQ(r.out, std::string(USAGE) + "\n" + OPTIONS + DESCRIPTION + "\n\n");
        EXPECT_EQ(r.err, "");
        // All asks share one home. Testing it inside the loop pins a created file or folder on the
        // ask that made it.
        EXPECT_TRUE(fs::is_empty(home_.path()));
    }
}

// What a CI author needs is in the help: where the issues go (the file a run writes) and what each exit
// status means, each shown by a run that ends with it.
TEST_F(KestrelCheckEntryTest, TheHelpNamesTheIssuesFileAndTheExitStatuses) {
    const RunResult help = runProgram(installedProgram(), {"--help"}, home_.path());
    const std::string named = "~/bmc_kestrel/var/data/cli_data/issues.json";
    ASSERT_NE(help.out.find(named), std::string::npos) << help.out;
    // substr(2) cuts off "~/", leaving the relative "bmc_kestrel/var/...". With the slash kept,
    // the right side would be an absolute path and operator/ would discard the temporary home.
    const fs::path written = home_.path() / named.substr(2);
    EXPECT_EQ(written, issuesFile(home_.path()));
    // One exit status together with the words the help uses for it and the extra arguments that
    // bring it about.
    struct Status {
        int code;
        std::string meaning;
        std::vector<std::string> args;  // after "check -r <sensor_app> -d <product>"
    };
    // The order matters because the three runs share home_: the run with status 0 leaves an
    // issues.json, so the following run with status 1 has to remove it to pass.
    const std::vector<Status> statuses{
        {0, "0 the check ran completely, whatever it found", {}},
        {1, "1 the command failed", {"-e", "nomodel"}},
        {2, "2 part of the check did not complete", {"-e", "csr", "-t", "grammar"}},
    };
    for (const Status& s : statuses) {
        SCOPED_TRACE(s.code);
        EXPECT_NE(help.out.find(s.meaning), std::string::npos) << help.out;
        std::vector<std::string> args{"check", "-r", product_.repo("sensor_app").string(), "-d",
                                      product_.root().string()};
        args.insert(args.end(), s.args.begin(), s.args.end());
        const RunResult r = runProgram(installedProgram(), args, home_.path());
        EXPECT_EQ(r.exitCode, s.code) << r.err;
        // Statuses 0 and 2 must leave the file and 1 must not. For s.code 2, for example, the
        // right side is true, so an incomplete run without issues.json fails.
        EXPECT_EQ(fs::exists(written), s.code != 1);
    }
}

// The usage line, run as printed with real folders for its placeholders, checks; so does every value
// an option line offers.
TEST_F(KestrelCheckEntryTest, TheHelpsUsageRunsAsPrinted) {
    const RunResult help = runProgram(installedProgram(), {"--help"}, home_.path());
    // rfind with start position 0 can match at the very beginning and nowhere else, so a result of
    // 0 means the help starts with this word. The 7 characters of "Usage: " are what the substr
    // below skips.
    ASSERT_EQ(help.out.rfind("Usage: ", 0), 0u) << help.out;
    std::vector<std::string> required;
    {
        // Takes the first line without its prefix: it starts at 7 and runs for the position of the
        // first line break minus 7, which leaves the command as a user would type it.
        std::istringstream usage(help.out.substr(7, help.out.find('\n') - 7));
        std::string word;
        // Stops at the first word with an opening bracket, here "[-m", so the optional part is
        // dropped and the required words remain.
        while (usage >> word && !word.starts_with("[")) {
            required.push_back(word);
        }
    }
    // Fatal because the next two lines overwrite positions 2 and 4. If the usage line changed
    // shape, they would replace the wrong words or write past the end.
    ASSERT_EQ(required, (std::vector<std::string>{"check", "-r", "<repo>", "-d", "<dependencies>"}));
    required[2] = product_.repo("sensor_app").string();
    required[4] = product_.root().string();
    // Each entry is tried on its own after the required words. "mds" fills the <model>
    // placeholder, and the empty entry runs the usage line with nothing optional.
    const std::vector<std::vector<std::string>> optional{
        {}, {"-m", "false"}, {"-t", "both"}, {"-t", "consistency"}, {"-t", "grammar"}, {"-e", "all"}, {"-e", "mds"},
    };
    for (const std::vector<std::string>& more : optional) {
        SCOPED_TRACE(more.empty() ? "required only" : more[0] + " " + more[1]);
        // Ties the tried option back to the help: "-t " with its trailing space has to appear
        // there. The empty entry has no element 0 to look up.
        if (!more.empty()) {
            EXPECT_NE(help.out.find(more[0] + " "), std::string::npos);
        }
        std::vector<std::string> args = required;
        args.insert(args.end(), more.begin(), more.end());
        const RunResult r = runProgram(installedProgram(), args, home_.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
    }
}

// Arguments and preparation are functions because each case gets its own product copy inside the
// loop, and its path is not known when the table is written.
struct FailureCase {
    const char* name;
    std::function<std::vector<std::string>(const ProductCopy&)> args;
    // Has to hold something callable, since the loop calls it for each case and an empty
    // std::function would throw. Cases with nothing to prepare pass `none`.
    std::function<void(const ProductCopy&)> prepare;
    // Searched for as a part of standard error and of the debug log, so a prefix on the line does
    // no harm.
    std::string message;
};

TEST_F(KestrelCheckEntryTest, CommandFailuresReportTheirMessageAndExitWithOne) {
    // Builds the argument function for cases that differ only in repository and trailing options.
    // The inner lambda captures both by value, since it is stored in the table and called long
    // after the references it was made from are gone.
    const auto repoArgs = [](const std::string& repo, const std::vector<std::string>& more) {
        return [repo, more](const ProductCopy& p) {
            std::vector<std::string> args{"check", "-r", p.repo(repo).string(), "-d", p.root().string()};
            args.insert(args.end(), more.begin(), more.end());
            return args;
        };
    };
    const auto none = [](const ProductCopy&) {};
    // The messages are matched exactly as the program prints them, spelling included. "-t all" is
    // a telling wrong value: "all" belongs to --model, while --target knows both, consistency and
    // grammar.
    const std::vector<FailureCase> cases{
        {"missing --repo",
         [](const ProductCopy& p) {
             return std::vector<std::string>{"check", "-d", p.root().string()};
         },
         none, "--repo value is required."},
        {"target outside its choices", repoArgs("sensor_app", {"-t", "all"}), none,
         "--target vlaue must in [both, consistency, grammar]"},
        {"unknown command", [](const ProductCopy&) { return std::vector<std::string>{"verify"}; }, none,
         "can not find parse space."},
        {"repository folder missing",
         [](const ProductCopy& p) {
             // A path below the copy's root that was never created, so the folder is certain to be
             // missing while the dependencies folder is valid.
             return std::vector<std::string>{"check", "-r", (p.root() / "missing").string(), "-d", p.root().string()};
         },
         none, "--repo/-r 参数指定的目录不存在"},
        {"dependencies folder missing",
         [](const ProductCopy& p) {
             return std::vector<std::string>{"check", "-r", p.repo("vpd").string(), "-d",
                                             (p.root() / "missing").string()};
         },
         none, "--dependencies/-d 参数指定的目录不存在"},
        {"both folders missing: the repository is named",
         [](const ProductCopy& p) {
             // With two bad folders the message about the repository is required, which fixes the
             // order in which the folders are looked at.
             return std::vector<std::string>{"check", "-r", (p.root() / "a").string(), "-d", (p.root() / "b").string()};
         },
         none, "--repo/-r 参数指定的目录不存在"},
        {"service.json without a string name", repoArgs("sensor_app", {}),
         [](const ProductCopy& p) {
             // The file stays valid JSON and has a name, but the name is the number 7. This
             // reaches the test for a string name and not the JSON parser. Opening the stream
             // replaces the old content.
             std::ofstream(p.repo("sensor_app") / "mds" / "service.json") << "{\"name\": 7, \"type\": \"application\"}";
         },
         "service.json中没有配置name字段"},
        {"model option not a model", repoArgs("sensor_app", {"-t", "grammar", "-e", "mdss"}), none,
         "Invalid model name 'mdss'"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy per case keeps the damaged service.json of one case away from those after it.
        const ProductCopy product;
        c.prepare(product);
        // Planted anew before each run, since the run before should have removed both files.
        // Without this, their absence would say nothing about this run.
        plantStaleOutput();
        expectFailed(runProgram(installedProgram(), c.args(product), home_.path()), c.message);
    }
}

// The lines of standard error that name an ignored argument.
std::vector<std::string> ignoredLines(const std::string& err) {
    // Keeps the order of standard error and drops lines that do not start with the word, so
    // callers can compare whole vectors without caring what else the program reports.
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("ignored ")) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A misspelled option runs the check without it, as ever, but never in silence.
TEST_F(KestrelCheckEntryTest, EachIgnoredOptionOrArgumentIsNamed) {
    struct Case {
        std::vector<std::string> more;
        std::vector<std::string> lines;
    };
    // An unknown option does not take the word after it: "--targt grammar" yields two lines, one
    // for the option and one for "grammar" as a surplus argument. "--" does not end the options
    // either, as "--model" after it is still recognised as an option that lacks its value.
    const std::vector<Case> cases{
        {{"--targt", "grammar"}, {"ignored unknown option: --targt", "ignored surplus argument: grammar"}},
        {{"-x", "1"}, {"ignored unknown option: -x", "ignored surplus argument: 1"}},
        {{"extra"}, {"ignored surplus argument: extra"}},
        {{"-t", "grammar", "-m"}, {"ignored option without a value: -m"}},
        {{"--", "-", "--model"},
         {"ignored surplus argument: --", "ignored surplus argument: -", "ignored option without a value: --model"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more[0]);
        std::vector<std::string> args{"check", "-r", product_.repo("sensor_app").string(), "-d",
                                      product_.root().string()};
        args.insert(args.end(), c.more.begin(), c.more.end());
        // Clears the output of the case before. Otherwise its "[]" could stand in for an
        // issues.json that this run failed to write.
        fs::remove_all(cliData(home_.path()));
        const RunResult r = runProgram(installedProgram(), args, home_.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Comparing whole vectors checks number and order as well as text, so a line printed twice
        // or an argument named out of turn fails.
        EXPECT_EQ(ignoredLines(r.err), c.lines) << r.err;
        const std::string log = test::readFile(debugLog(home_.path()));
        // The same lines must be in the debug log, where a user who did not keep standard error
        // can still find them.
        for (const std::string& line : c.lines) {
            EXPECT_NE(log.find(line), std::string::npos) << line;
        }
        EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
    }
}

// A value no option takes is refused before any check starts: not after the consistency part, nor left
// unseen when there is no grammar part.
TEST_F(KestrelCheckEntryTest, AnInvalidModelIsRefusedBeforeAnyCheckStarts) {
    // The three cases run both parts, only the consistency part and only the grammar part. The
    // last also uses the joined form "--model=bogus" in place of two words.
    const std::vector<std::vector<std::string>> cases{
        {"-e", "bogus"},
        {"-t", "consistency", "-e", "bogus"},
        {"-t", "grammar", "--model=bogus"},
    };
    for (const std::vector<std::string>& more : cases) {
        SCOPED_TRACE(more[0] + " " + more[1]);
        // A new home per case means that a missing issues.json was never written, and that the
        // debug log read below holds this run alone.
        const test::TempDir home;
        std::vector<std::string> args{"check", "-r", product_.repo("vpd").string(), "-d", product_.root().string()};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult r = runProgram(installedProgram(), args, home.path());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("Invalid model name 'bogus'"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(issuesFile(home.path())));
        // No consistency engine was started.
        EXPECT_EQ(test::readFile(debugLog(home.path())).find("current task status"), std::string::npos);
    }
}

// The 1-based number of the one line of `file` that holds `needle`; 0 when none or several do.
int sourceLineOf(const fs::path& file, const std::string& needle) {
    // A file that cannot be opened gives no lines and so returns 0 like a missing needle, which
    // callers have to treat as a failure.
    std::ifstream in(file);
    std::string line;
    int number = 0;
    int found = 0;
    int count = 0;
    while (std::getline(in, line)) {
        ++number;
        // Counts lines, not occurrences: a needle standing twice on one line still counts once.
        if (line.find(needle) != std::string::npos) {
            found = number;
            ++count;
        }
    }
    // An ambiguous needle is refused, because the last of several matches could be a different
    // call site from the one meant.
    return count == 1 ? found : 0;
}

// The expected number is looked up in the source at run time, so edits that move the call do not
// break the test. The program must have been built from that same source, or the two numbers
// differ.
TEST_F(KestrelCheckEntryTest, TheFailureLineNamesItsCallSite) {
    const RunResult r = runProgram(
        installedProgram(), {"check", "-r", (product_.root() / "missing").string(), "-d", product_.root().string()},
        home_.path());
    ASSERT_EQ(r.exitCode, 1) << r.err;
    // The needle has to stay on a single line of main.cpp. If the call is wrapped, or repeated on
    // another line, the lookup gives 0 and the assertion below stops the test.
    const int line =
        sourceLineOf(fs::path(KESTREL_SOURCE_DIR) / "src/cli/main.cpp", "reportToUser(result.msg, LogLevel::ERROR);");
    ASSERT_GT(line, 0);
    const std::string expected = "[main] [" + std::to_string(line) + "] --repo/-r 参数指定的目录不存在";
    EXPECT_NE(test::readFile(debugLog(home_.path())).find(expected), std::string::npos)
        << test::readFile(debugLog(home_.path()));
}

TEST_F(KestrelCheckEntryTest, OptionErrorsLeaveTheDataFolderEmpty) {
    const RunResult r = runProgram(installedProgram(), {"check", "-d", product_.root().string()}, home_.path());
    EXPECT_EQ(r.exitCode, 1);
    // Fatal because fs::is_empty throws for a path that does not exist. The folder itself is
    // expected even though the options were refused.
    ASSERT_TRUE(fs::is_directory(cliData(home_.path())));
    EXPECT_TRUE(fs::is_empty(cliData(home_.path())));
}

// One thing taken out of a private installation and what the run must then do.
struct InstallCase {
    const char* name;
    const char* removed;  // below the installation
    // Empty means the run must succeed without the removed file; otherwise it is the text the
    // failure has to show.
    std::string message;
    std::vector<std::string> extraArgs;
};

TEST_F(KestrelCheckEntryTest, MissingShippedFilesFailTheCommand) {
    // The six failing cases come first and the two successes last. All share home_, and only the
    // successes leave an issues.json, so expectFailed finds no file from an earlier case.
    const std::vector<InstallCase> cases{
        {"schema folder", "data/model_schema", "mds_service_schema.json file does not exist.", {}},
        {"one schema file",
         "data/model_schema/mds_types_schema.json",
         "mds_types_schema.json file does not exist.",
         {}},
        {"consistency rules", "data/cons_check.json", "cons_check.json file does not exist.", {}},
        {"coded rules", "data/complex_rules.json", "complex_rules.json file does not exist.", {}},
        {"base rules", "data/base_rules.json", "base_rules.json file does not exist.", {}},
        {"workspace schema script", "resources/initWorkspaceDB.sql", "initWorkspaceDB.sql file does not exist.", {}},
        // Each part needs only its own files.
        {"schema folder, consistency only", "data/model_schema", "", {"-t", "consistency"}},
        {"consistency rules, grammar only", "data/cons_check.json", "", {"-t", "grammar"}},
    };
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removal happens in a private installation, so neither the next case nor a test using
        // installedProgram() sees it.
        const PrivateInstall install;
        // remove_all takes a file and a folder alike. It also reports no error when nothing is
        // there, so the path in the table must be spelled as it is installed.
        fs::remove_all(install.path(c.removed));
        std::vector<std::string> args{"check", "-r", product_.repo("sensor_app").string(), "-d",
                                      product_.root().string()};
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        const RunResult r = runProgram(install.program(), args, home_.path());
        // The cases without a message restrict the run to one part with -t and prove that the
        // other part's files are not asked for.
        if (c.message.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
        } else {
            expectFailed(r, c.message);
        }
    }
}

// A grammar rule added half-way in the data folder (configured without a class, or bound in a schema
// without a configuration entry) is left out with one error on the debug log; the run goes on and the
// clean product stays clean.
TEST_F(KestrelCheckEntryTest, AHalfAddedGrammarRuleIsLeftOutAndTheRunGoesOn) {
    using base::util::json::FastJsonObject;
    // A null in `configured` or `unconfigured` skips that edit, so each case makes exactly one
    // kind of half-finished rule.
    struct Case {
        const char* name;
        const char* configured;    // added to data/complex_rules.json
        const char* unconfigured;  // taken out of it
        const char* message;
    };
    const Case cases[] = {
        {"configured and bound, no class", "grammar_rule_mds_unimplemented", nullptr,
         "Rule grammar_rule_mds_unimplemented not implemented: it is left out"},
        {"class and binding, not configured", nullptr, "grammar_rule_mds_12",
         "Rule grammar_rule_mds_12 not defined in complex_rules.json: it is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrivateInstall install;
        const fs::path rulesFile = install.path("data/complex_rules.json");
        FastJsonObject rules(rulesFile, true);
        if (c.configured != nullptr) {
            // The new entry carries just a name and a category. The case also binds the rule in a
            // schema, so nothing but its class is lacking.
            rules.put(c.configured, FastJsonObject(R"({"name": "n", "category": "mds"})"));
            const fs::path schemaFile = install.path("data/model_schema/mds_ipmi_schema.json");
            std::string schema = test::readFile(schemaFile);
            // The new id goes directly behind the opening bracket of the first such list: ["a"]
            // becomes ["grammar_rule_mds_unimplemented", "a"]. The inserted text ends in a comma,
            // so the list must not be empty or the schema would no longer be valid JSON.
            const std::string bound = "\"complexRules\": [";
            ASSERT_NE(schema.find(bound), std::string::npos);
            schema.insert(schema.find(bound) + bound.size(), "\"" + std::string(c.configured) + "\", ");
            std::ofstream(schemaFile, std::ios::trunc) << schema;
        }
        if (c.unconfigured != nullptr) {
            // Makes sure the entry was there to take out. Had the rule been renamed, the case
            // would run on an unchanged installation.
            ASSERT_TRUE(rules.remove(c.unconfigured).has_value());
        }
        std::ofstream(rulesFile, std::ios::trunc) << rules.toString();
        // Starts the log afresh, because the check below counts how often the message occurs.
        // Removing a log that does not exist is no error.
        fs::remove(debugLog(home_.path()));

        const RunResult r = runProgram(
            install.program(), {"check", "-r", product_.repo("sensor_app").string(), "-d", product_.root().string()},
            home_.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
        const std::string log = test::readFile(debugLog(home_.path()));
        const std::size_t at = log.find(c.message);
        ASSERT_NE(at, std::string::npos) << log;
        // Searches again from one character past the first hit, so a second copy anywhere later in
        // the log fails the test.
        EXPECT_EQ(log.find(c.message, at + 1), std::string::npos) << "logged twice: " << log;
        // Finds the start of the line that holds the message, or the start of the log if it is on
        // the first line. The level tag is then looked for only between there and the message, so
        // an [ERROR] on another line does not count.
        const std::size_t lineStart = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at);
        EXPECT_NE(log.substr(lineStart, at - lineStart).find("[ERROR]"), std::string::npos) << log;
    }
}

// Status 2 differs from a failed command in that issues.json still has to be there. The script is
// replaced by one that ends with status 3 whatever it is given.
TEST_F(KestrelCheckEntryTest, AFailingHelperScriptEndsIncompleteWithTheIssuesWritten) {
    const PrivateInstall install;
    std::ofstream(install.path("tools/duplicate_key_check.py")) << "import sys\nsys.exit(3)\n";
    const RunResult r = runProgram(
        install.program(),
        {"check", "-r", product_.repo("sensor_app").string(), "-d", product_.root().string(), "-t", "grammar"},
        home_.path());
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // The model whose check broke off must be named, so that the reader knows which part of the
    // result is missing.
    EXPECT_NE(r.err.find("mds"), std::string::npos) << r.err;
    EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
}

// The duplicate-key script opens a path that is no ASCII (a product below 产品/) whatever the locale: under
// LC_ALL=C without python's UTF-8 mode it used to skip every such file, and its repeated keys went unseen.
TEST_F(KestrelCheckEntryTest, TheDuplicateKeyScriptReadsPathsOfAnyNameInAnyLocale) {
    const test::TempDir parent;
    const fs::path product = parent.path() / "产品" / "product";
    // Only the parent is created here; the recursive copy makes the last folder itself.
    fs::create_directories(product.parent_path());
    fs::copy(product_.root(), product, fs::copy_options::recursive);
    // The copied product already has this file, and without overwrite_existing copy_file would
    // report an error.
    fs::copy_file(fs::path(KESTREL_FIXTURES_DIR) / "broken/mds_service_duplicate_key/sensor_app/mds/service.json",
                  product / "sensor_app/mds/service.json", fs::copy_options::overwrite_existing);
    // Under the C locale python can switch to UTF-8 mode on its own, which would hide the problem,
    // so PYTHONUTF8=0 turns that off. The second entry is the ordinary UTF-8 case and must give
    // the same record.
    const std::vector<std::vector<std::string>> locales{{"LC_ALL=C", "PYTHONUTF8=0"}, {"LC_ALL=C.UTF-8"}};
    for (const std::vector<std::string>& locale : locales) {
        SCOPED_TRACE(locale.front());
        const test::TempDir home;
        const RunResult r =
            runProgram(installedProgram(), {"check", "-r", (product / "sensor_app").string(), "-d", product.string()},
                       home.path(), locale);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto [ok, found] = base::util::json::FastJsonArray::tryParse(test::readFile(issuesFile(home.path())));
        // Exactly one record, checked fatally, because front() on an empty list is undefined.
        ASSERT_TRUE(ok && found.size() == 1) << test::readFile(issuesFile(home.path()));
        const base::util::json::FastJsonObject record = found.toObjectArrayList().front();
        // The path starts at the repository's name, so the product's non-ASCII parent folder must
        // not show up in it.
        EXPECT_EQ(record.getString("filepath"), "sensor_app/mds/service.json");
        EXPECT_EQ(record.getString("errorMessage"), "对象中存在重复的键: description");
    }
}

// A file the duplicate-key script could not read has keys nobody looked at: it is named and the run is
// incomplete, where the script's line used to be dropped and the run passed.
TEST_F(KestrelCheckEntryTest, AFileTheDuplicateKeyScriptCouldNotReadIsNamed) {
    const PrivateInstall install;
    std::ofstream(install.path("tools/duplicate_key_check.py"), std::ios::trunc) << test::SKIPPING_DUPLICATE_KEY_SCRIPT;
    const RunResult r = runProgram(
        install.program(),
        {"check", "-r", product_.repo("sensor_app").string(), "-d", product_.root().string(), "-t", "grammar"},
        home_.path());
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // Each of the three files needs its own line, both on standard error and in the debug log. One
    // summary line for all of them would not pass.
    for (const char* file : {"mds/service.json", "mds/model.json", "mds/types.json"}) {
        const std::string line =
            std::string("无法读取: ") + file + " (the duplicate-key check could not read it: Permission denied)";
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        EXPECT_NE(test::readFile(debugLog(home_.path())).find(line), std::string::npos) << line;
    }
    // Unread files are reported as incomplete work, not as findings, so the list of issues stays
    // empty while the status is 2.
    EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
}

// The duplicate-key script is started once per run, not once per model: a manifest run over several models
// gives the findings and the failure lines that one start per model gave.
TEST_F(KestrelCheckEntryTest, OneStartOfTheDuplicateKeyScriptServesEveryModel) {
    // Puts a second "name" key in front of the file's own, which gives the run something for the
    // duplicate-key script to find.
    edit(product_.repo("sensor_app") / "mds" / "service.json", "{", R"({"name": "sensor_app",)");
    const test::TempDir plainHome;
    const std::vector<std::string> args{"check", "-r",  product_.root().string(), "-d", product_.root().string(),
                                        "-m",    "true"};
    // The run with the untouched script supplies the reference. It has its own home, so its
    // issues.json cannot be mistaken for that of the instrumented run.
    const RunResult plain = runProgram(installedProgram(), args, plainHome.path());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::string expected = test::readFile(issuesFile(plainHome.path()));
    // Without a finding the comparison further down would merely set one empty list against
    // another.
    ASSERT_NE(expected.find("name"), std::string::npos) << expected;

    // The installed script behind one that notes each start of it.
    const PrivateInstall install;
    const test::TempDir starts;
    // The real script stays in the same folder under another name, where the wrapper written below
    // finds it through its own __file__.
    fs::rename(install.path("tools/duplicate_key_check.py"), install.path("tools/real_duplicate_key_check.py"));
    // Each start creates an empty file named after its process id, so the number of files in the
    // folder is the number of starts.
    const std::string noteStart =
        "import os, runpy, sys\nopen(os.path.join('" + starts.path().string() + "', str(os.getpid())), 'w').close()\n";
    // The wrapper changes argv[0] alone and leaves the remaining arguments as they came. Running
    // the real script as __main__ makes its main block execute as if it had been started directly.
    std::ofstream(install.path("tools/duplicate_key_check.py"))
        << noteStart << "sys.argv[0] = os.path.join(os.path.dirname(__file__), 'real_duplicate_key_check.py')\n"
        << "runpy.run_path(sys.argv[0], run_name='__main__')\n";
    const RunResult noted = runProgram(install.program(), args, home_.path());
    ASSERT_EQ(noted.exitCode, 0) << noted.err;
    EXPECT_EQ(test::readFile(issuesFile(home_.path())), expected);
    // The distance from the first entry to the end iterator is the number of noted starts, here 1
    // although several models are checked.
    EXPECT_EQ(std::distance(fs::directory_iterator(starts.path()), fs::directory_iterator()), 1);

    // A start that fails leaves every model it served incomplete, each with the script's last line.
    std::ofstream(install.path("tools/duplicate_key_check.py"), std::ios::trunc)
        << noteStart << "sys.exit('no annotations today')\n";
    // sys.exit with a text prints it on standard error and ends with status 1, so the program sees
    // both a failed start and a last line to quote.
    const RunResult failed = runProgram(install.program(), args, home_.path());
    EXPECT_EQ(failed.exitCode, 2) << failed.err;
    std::vector<std::string> incomplete;
    std::istringstream lines(failed.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("incomplete: Duplicate key check failed: no annotations today") != std::string::npos) {
            // Cuts off whatever the log puts before the sentence so the lines can be compared
            // whole. A line with the failure but without these words would make substr throw,
            // which also fails the test.
            incomplete.push_back(line.substr(line.find("grammar check of ")));
        }
    }
    const std::string failure = " incomplete: Duplicate key check failed: no annotations today";
    // Four models depend on the script, and each must be reported once and in this order.
    EXPECT_EQ(incomplete, (std::vector<std::string>{
                              "grammar check of mds" + failure, "grammar check of resource_tree" + failure,
                              "grammar check of csr" + failure, "grammar check of interface_mapping" + failure}))
        << failed.err;
    // The folder was not emptied in between: one start from the noted run and one from the failed
    // run make 2. A retry per model would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(starts.path()), fs::directory_iterator()), 2);
}

// A fault is either a change to one shipped file or an environment setting. `file` is null in the
// second kind.
struct StartUpCase {
    const char* name;
    const char* file;     // below the installation
    const char* content;  // written into file; null removes it
    // Settings in the form NAME=value, passed to runProgram for that one run.
    std::vector<std::string> env;
    std::string message;
};

TEST_F(KestrelCheckEntryTest, StartUpFailuresLeaveNoOutputAndNoRunFile) {
    // The first case cuts the JSON off after a key, so the file exists but cannot be parsed. The
    // last two leave the installation whole and give the logger a level it does not know.
    const std::vector<StartUpCase> cases{
        {"consistency rules not JSON",
         "data/cons_check.json",
         "{\"rule_mds_01\": ",
         {},
         "Invalid json object in file 'cons_check.json'"},
        {"workspace schema script missing",
         "resources/initWorkspaceDB.sql",
         nullptr,
         {},
         "initWorkspaceDB.sql file does not exist."},
        {"debug log level unknown", nullptr, nullptr, {"DEBUG_LOG_LEVEL=LOUD"}, "init logger failed"},
        {"operation log level unknown", nullptr, nullptr, {"OPERATION_LOG_LEVEL=LOUD"}, "init logger failed"},
    };
    for (const StartUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PrivateInstall install;
        // Three outcomes: a file with content is overwritten, a file without content is removed,
        // and no file leaves the installation alone.
        if (c.file != nullptr && c.content != nullptr) {
            std::ofstream(install.path(c.file)) << c.content;
        } else if (c.file != nullptr) {
            fs::remove(install.path(c.file));
        }
        plantStaleOutput();
        const RunResult r = runProgram(install.program(),
                                       {"check", "-r", product_.repo("vpd").string(), "-d", product_.root().string()},
                                       home_.path(), c.env);
        // These checks resemble expectFailed but leave out the debug log, since two of the cases
        // fail while the logger itself is being set up.
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr: " << r.err;
        EXPECT_FALSE(fs::exists(issuesFile(home_.path())));
        EXPECT_FALSE(fs::exists(taskFile(home_.path())));
        EXPECT_EQ(runFiles(home_.path()), std::vector<std::string>{});
    }
}

TEST_F(KestrelCheckEntryTest, AKilledRunChangesNothingForTheNextRun) {
    // Findings of both parts in the checked repository.
    product_.overlay("dds_chip_unused");
    product_.overlay("dds_schema_version_invalid");
    const std::vector<std::string> args{"check", "-r", product_.repo("vpd").string(), "-d", product_.root().string()};
    // The reference result comes from an undisturbed run in a separate home. The runs after a kill
    // are compared with its full text.
    const test::TempDir cleanHome;
    const RunResult clean = runProgram(installedProgram(), args, cleanHome.path());
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const std::string expected = test::readFile(issuesFile(cleanHome.path()));
    // Guards the reference: it must contain a finding, or equality with a later run would prove
    // little.
    ASSERT_NE(expected.find("Tmp75.dds"), std::string::npos) << expected;

    // SIGKILL cannot be caught, so the program gets no chance to clean up, while SIGTERM can be
    // handled. The two therefore expect different leftovers.
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        // The killed run stops in its helper script, with its files in place. Each call of the script
        // notes its process id in `started` and ends once its parent is gone.
        const PrivateInstall stuck;
        const test::TempDir started;
        // The note in `started` is written before the loop, so its presence means the script is
        // running. When the parent dies the system gives the script another parent, getppid
        // changes and the loop ends, so no stuck process outlives the test.
        std::ofstream(stuck.path("tools/duplicate_key_check.py"))
            << "import os, time\nparent = os.getppid()\nopen(os.path.join(" << '"' << started.path().string() << '"'
            << ", str(os.getpid())), 'w').close()\nwhile os.getppid() == parent:\n    time.sleep(0.05)\n";
        const test::TempDir home;
        {
            StartedProgram killed(stuck.program(), args, home.path());
            // The signal must not be sent earlier: the run would then perhaps have none of its
            // files in place, and the test would not cover what it is for.
            ASSERT_TRUE(test::waitFor([&started] { return !fs::is_empty(started.path()); }));
            ASSERT_EQ(::kill(killed.pid(), signal), 0);
            // Uses the shell's convention for a death by signal: 128 + 9 = 137 for SIGKILL and 128
            // + 15 = 143 for SIGTERM.
            EXPECT_EQ(killed.wait().exitCode, 128 + signal);
        }
        // A run that could still clean up leaves nothing, its helper-script folder included.
        const std::vector<std::string> left = runFiles(home.path());
        if (signal == SIGTERM) {
            EXPECT_EQ(left, std::vector<std::string>{});
        } else {
            // Fatal, because the next run has something to cope with only if files were really
            // left behind.
            ASSERT_FALSE(left.empty());
        }

        // Uses the ordinary installation but the same home as the killed run, so leftovers are in
        // its way. It must give the reference result and also clear them away, as the last check
        // of the loop shows.
        const RunResult next = runProgram(installedProgram(), args, home.path());
        ASSERT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(test::readFile(issuesFile(home.path())), expected);
        EXPECT_EQ(runFiles(home.path()), std::vector<std::string>{});
    }
}

}  // namespace
