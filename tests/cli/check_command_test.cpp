// What the check command finds and writes: the clean product, broken twins of it, the target and
// manifest options, the order of the records and where the run keeps its tables.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "cli/check_runner.h"
#include "support/dds_twins.h"
#include "support/test_env.h"
#include "support/tree_twins.h"

namespace fs = std::filesystem;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using namespace test::cli;

namespace {

// The broken twins: one fault each in a copy of the product.
void breakDdsSchemaVersion(const ProductCopy& p) {
    edit(p.repo("vpd") / "vendor/Norvane/Component/SensorBoard.dds", "\"dds-v1\"", "\"dds-v9\"");
}
void breakServiceType(const ProductCopy& p) {
    edit(p.repo("sensor_app") / "mds/service.json", "\"type\": \"application\"", "\"type\": 5");
}
void breakDdsCategory(const ProductCopy& p) {
    edit(p.repo("vpd") / "vendor/Norvane/Component/SensorBoard.dds", "\"DeviceCategory\": \"Board\"",
         "\"DeviceCategory\": 5");
}

std::string ruleName(const std::string& ruleId) {
    const FastJsonObject rules(fs::path(KESTREL_BIN_DIR) / "data" / "cons_check.json", true);
    return rules.getChild(ruleId).getString("name");
}

// Rows of a table in a database file, 0 when the table or the file is missing.
long long rowCount(const fs::path& db, const std::string& table) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return 0;
    }
    sqlite3_stmt* stmt = nullptr;
    long long n = 0;
    if (sqlite3_prepare_v2(handle, ("SELECT count(*) FROM " + table).c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        n = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return n;
}

struct Expected {
    std::string filepath;
    std::string messagePart;  // in "errorMessage"
    std::string rule;         // exact when not empty
};

class CheckCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(installedProgram())) << "build the kestrel-check target first"; }

    RunResult check(const std::string& repo, std::vector<std::string> more = {}) const {
        const fs::path repoPath = repo.empty() ? product_.root() : product_.repo(repo);
        std::vector<std::string> args{"check", "-r", repoPath.string(), "-d", product_.root().string()};
        args.insert(args.end(), more.begin(), more.end());
        return runProgram(installedProgram(), args, home_.path());
    }

    // issues.json as records, after checking that the file is in the indented form of the system's files,
    // that every record has exactly the five keys and that the records are in ascending byte order of their
    // compact text.
    std::vector<FastJsonObject> issues() const {
        const std::string text = test::readFile(issuesFile(home_.path()));
        const auto [ok, array] = FastJsonArray::tryParse(text);
        EXPECT_TRUE(ok);
        EXPECT_EQ(text, array.toJsonString());
        std::vector<FastJsonObject> records = array.toObjectArrayList();
        EXPECT_EQ(static_cast<std::int64_t>(records.size()), array.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const FastJsonObject& r = records[i];
            EXPECT_EQ(r.getKeys(),
                      (std::vector<std::string>{"rule", "filepath", "errorMessage", "repairSuggestion", "ciEnabled"}));
            EXPECT_TRUE(r.hasKey("ciEnabled", base::util::json::JsonKind::Boolean));
            EXPECT_FALSE(r.getString("rule").empty());
            if (i > 0) {
                EXPECT_LT(records[i - 1].toString(), r.toString()) << "records out of order";
            }
        }
        return records;
    }

    void expectIssues(const std::vector<Expected>& expected) const {
        const std::vector<FastJsonObject> found = issues();
        ASSERT_EQ(found.size(), expected.size()) << test::readFile(issuesFile(home_.path()));
        for (const Expected& e : expected) {
            const auto it = std::find_if(found.begin(), found.end(), [&e](const FastJsonObject& r) {
                return r.getString("filepath") == e.filepath &&
                       r.getString("errorMessage").find(e.messagePart) != std::string::npos &&
                       (e.rule.empty() || r.getString("rule") == e.rule);
            });
            EXPECT_NE(it, found.end()) << "no record for " << e.filepath << " / " << e.messagePart << " in "
                                       << test::readFile(issuesFile(home_.path()));
        }
    }

    test::TempDir home_;
    ProductCopy product_;
};

TEST_F(CheckCommandTest, TheCleanProductGivesAnEmptyList) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs{
        {"", {"-m", "true"}},  // the whole product as the manifest repository
        {"sensor_app", {}},   {"vpd", {}}, {"mdb_interface", {}}, {"rackmount", {}},
    };
    for (const auto& [repo, more] : runs) {
        SCOPED_TRACE(repo.empty() ? "manifest" : repo);
        const RunResult r = check(repo, more);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
    }
}

TEST_F(CheckCommandTest, TheRunKeepsItsTablesOutOfTheUserDatabase) {
    breakDdsSchemaVersion(product_);
    const RunResult r = check("", {"-m", "true"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(issues().size(), 1u);
    const fs::path userDb = home_.path() / "bmc_kestrel/var/data/user_data/0.db";
    ASSERT_TRUE(fs::exists(userDb));
    for (const char* table : {"consistency_check_result_v4", "dds_parser", "csr_parser", "mds_model_class_parser"}) {
        EXPECT_EQ(rowCount(userDb, table), 0) << table;
    }
    // The run's own database is gone with the run.
    for (const auto& entry : fs::directory_iterator(cliData(home_.path()))) {
        EXPECT_NE(entry.path().extension(), ".db") << entry.path();
    }
}

struct TwinCase {
    const char* name;
    std::vector<std::function<void(const ProductCopy&)>> faults;
    std::string repo;  // "" = the whole product as the manifest repository
    std::vector<std::string> options;
    std::vector<Expected> expected;
    bool writesTaskFile;
};

TEST_F(CheckCommandTest, BrokenTwinsGiveTheirOwnRecords) {
    const std::string schemaRule = ruleName("rule_dds_01");
    const Expected ddsVersion{"vendor/Norvane/Component/SensorBoard.dds", "dds-v9", schemaRule};
    const Expected ddsVersionInManifest{"vpd/vendor/Norvane/Component/SensorBoard.dds", "dds-v9", schemaRule};
    const Expected serviceType{"sensor_app/mds/service.json", "type", ""};
    const std::vector<TwinCase> cases{
        {"consistency finding of the checked repository", {breakDdsSchemaVersion}, "vpd", {}, {ddsVersion}, true},
        {"consistency finding named by repository in a manifest check",
         {breakDdsSchemaVersion},
         "",
         {"-m", "true"},
         {ddsVersionInManifest},
         true},
        // The app's own MDS and factory rules run on it (and find nothing).
        {"findings of another repository are not the checked one's",
         {breakDdsSchemaVersion},
         "sensor_app",
         {},
         {},
         true},
        {"grammar finding", {breakServiceType}, "sensor_app", {}, {serviceType}, true},
        {"both parts, merged",
         {breakDdsSchemaVersion, breakServiceType},
         "",
         {"-m", "true"},
         {ddsVersionInManifest, serviceType},
         true},
        {"consistency only",
         {breakDdsSchemaVersion, breakServiceType},
         "",
         {"-m", "true", "-t", "consistency"},
         {ddsVersionInManifest},
         true},
        {"grammar only",
         {breakDdsSchemaVersion, breakServiceType},
         "",
         {"-m", "true", "-t", "grammar"},
         {serviceType},
         false},
        {"a named model outside the repository's list is still checked",
         {breakServiceType},
         "",
         {"-m", "true", "-t", "grammar", "-e", "mds"},
         {serviceType},
         false},
        {"a named model leaves the others out",
         {breakServiceType},
         "",
         {"-m", "true", "-t", "grammar", "-e", "csr"},
         {},
         false},
    };
    for (const TwinCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProductCopy twin;
        for (const auto& fault : c.faults) {
            fault(twin);
        }
        const fs::path repoPath = c.repo.empty() ? twin.root() : twin.repo(c.repo);
        std::vector<std::string> args{"check", "-r", repoPath.string(), "-d", twin.root().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = runProgram(installedProgram(), args, home_.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        expectIssues(c.expected);
        EXPECT_EQ(fs::exists(taskFile(home_.path())), c.writesTaskFile);
    }
}

// Lays the files of a broken twin (tests/fixtures/broken/<fault>) over the copy.
void overlayTwin(const ProductCopy& p, const std::string& fault) {
    const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
    ASSERT_TRUE(fs::is_directory(twin)) << twin;
    for (const auto& entry : fs::recursive_directory_iterator(twin)) {
        if (entry.is_regular_file()) {
            const fs::path to = p.root() / fs::relative(entry.path(), twin);
            fs::create_directories(to.parent_path());
            fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
        }
    }
}

TEST_F(CheckCommandTest, MdsAndFactoryTwinsGiveExactlyTheirRecords) {
    struct Case {
        const char* fault;
        const char* ruleId;
        const char* filepath;
        const char* messagePart;
    };
    const Case cases[] = {
        {"mds_required_path_unimplemented", "rule_mds_01", "mds/service.json", "/bmc/vireo/Fans/*"},
        {"mds_required_own_path", "rule_mds_02", "mds/service.json", "自身模型类路径"},
        {"mds_class_path_not_in_tree", "rule_mds_04", "mds/model.json", "/bmc/vireo/Pumps/:PumpId"},
        {"mds_class_interface_undeclared", "rule_mds_05", "mds/model.json", "bmc.vireo.Sensor"},
        {"mds_interface_property_undefined", "rule_mds_06", "mds/model.json", "Gain"},
        {"mds_interface_unused", "rule_mds_07", "mds/model.json", "bmc.vireo.Cooling"},
        {"mds_class_not_created", "rule_mds_08", "mds/model.json", "/bmc/vireo/Scanners/:ScannerId"},
        {"mds_types_cycle", "rule_mds_09", "mds/types.json", "ThresholdLink, ThresholdSet"},
        {"mds_types_unreferenced", "rule_mds_10", "mds/types.json", "FanMode"},
        {"factory_interface_missing_from_tree", "rule_factory_01", "mds/factory.json", "bmc.dev.Fan"},
        {"factory_property_undefined", "rule_factory_02", "mds/factory.json", "Mode"},
        {"factory_declared_object_unmanaged", "rule_factory_03", "mds/factory.json",
         "/bmc/vireo/Debug/Scanners/:ScannerId"},
        {"factory_device_interface_not_in_dds", "rule_factory_04", "mds/factory.json", "bmc.dev.Pump"},
        {"factory_left_join_used_by_create", "rule_factory_05", "mds/factory.json", "limit"},
    };
    // Findings of the MDS models name their file relative to the checked repository.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const ProductCopy twin;
        overlayTwin(twin, c.fault);
        const RunResult r =
            runProgram(installedProgram(),
                       {"check", "-r", twin.repo("sensor_app").string(), "-d", twin.root().string()}, home_.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        expectIssues({{c.filepath, c.messagePart, ruleName(c.ruleId)}});
    }
}

// The DDS family's twins, from the family's twin table: each gives exactly its rule's record on its file,
// whose message shows what the rule tests hold it to show.
TEST_F(CheckCommandTest, DdsTwinsGiveExactlyTheirRecords) {
    for (const test::DdsTwin& twin : test::DDS_TWINS()) {
        SCOPED_TRACE(twin.fault);
        const ProductCopy copy;
        overlayTwin(copy, twin.fault);
        const RunResult r = runProgram(
            installedProgram(), {"check", "-r", copy.repo("vpd").string(), "-d", copy.root().string()}, home_.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<FastJsonObject> found = issues();
        ASSERT_EQ(found.size(), 1u) << test::readFile(issuesFile(home_.path()));
        EXPECT_EQ(found[0].getString("rule"), ruleName(twin.ruleId));
        EXPECT_EQ(found[0].getString("filepath"), twin.file);
        for (const std::string& text : twin.inMessage) {
            EXPECT_NE(found[0].getString("errorMessage").find(text), std::string::npos) << text;
        }
    }
}

// The tree family's twins, from the family's twin table, through the built program on the tree repository:
// each gives exactly its rule's record (the consistency part; a twin's fault may be the grammar rules' too).
TEST_F(CheckCommandTest, TreeTwinsGiveExactlyTheirRecords) {
    for (const test::TreeTwin& twin : test::TREE_TWINS()) {
        SCOPED_TRACE(twin.fault);
        const ProductCopy copy;
        overlayTwin(copy, twin.fault);
        const RunResult r = runProgram(
            installedProgram(),
            {"check", "-r", copy.repo("mdb_interface").string(), "-d", copy.root().string(), "-t", "consistency"},
            home_.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<FastJsonObject> found = issues();
        ASSERT_EQ(found.size(), 1u) << test::readFile(issuesFile(home_.path()));
        EXPECT_EQ(found[0].getString("rule"), ruleName(twin.ruleId));
        EXPECT_EQ(found[0].getString("filepath"), twin.filePath);
        EXPECT_EQ(found[0].getString("errorMessage"), twin.errorMsg);
        EXPECT_EQ(found[0].getString("repairSuggestion"), twin.repairSugString);
    }
}

// A cycle finding names the service.json of every app on it: the check of either app gets the record,
// and a manifest check gets only records of the cycle, one for each app's file, named by the app.
TEST_F(CheckCommandTest, AppCycleTwinGivesTheCycleToEveryAppOnIt) {
    const ProductCopy twin;
    overlayTwin(twin, "mds_app_dependency_cycle");
    const std::string rule = ruleName("rule_mds_03");
    for (const char* repo : {"sensor_app", "fan_app"}) {
        SCOPED_TRACE(repo);
        const RunResult r = runProgram(
            installedProgram(), {"check", "-r", twin.repo(repo).string(), "-d", twin.root().string()}, home_.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        expectIssues({{"mds/service.json", "fan_app, sensor_app", rule}});
    }
    const RunResult r =
        runProgram(installedProgram(), {"check", "-r", twin.root().string(), "-d", twin.root().string(), "-m", "true"},
                   home_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::multiset<std::string> files;
    for (const FastJsonObject& record : issues()) {
        EXPECT_EQ(record.getString("rule"), rule);
        files.insert(record.getString("filepath"));
    }
    EXPECT_EQ(files, (std::multiset<std::string>{"fan_app/mds/service.json", "sensor_app/mds/service.json"}));
}

TEST_F(CheckCommandTest, OneFactoryAndOneMdsFaultGiveTheirTwoRecords) {
    overlayTwin(product_, "factory_property_undefined");
    overlayTwin(product_, "mds_types_unreferenced");
    const RunResult r = check("sensor_app");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectIssues({{"mds/factory.json", "bmc.dev.Sensor.Temperature的属性Mode", ruleName("rule_factory_02")},
                  {"mds/types.json", "FanMode", ruleName("rule_mds_10")}});
}

// Records are ordered by their compact text although the file holds them indented: file names with the
// bytes the two forms write differently (DEL is escaped only when indented) or escape alike.
TEST_F(CheckCommandTest, RecordsFollowTheBytesOfTheirCompactTextWhateverTheNamesHold) {
    const fs::path folder = product_.repo("vpd") / "vendor/Norvane/Component";
    const std::string text = test::readFile(folder / "SensorBoard.dds");
    struct Name {
        std::string name;
        std::string compact;  // as the compact text writes it
    };
    const std::vector<Name> names{
        {"SensorBoard", "SensorBoard"},
        {"SensorBoard~", "SensorBoard~"},
        {"SensorBoard\x7f", "SensorBoard\x7f"},
        {"SensorBoard\x7f~", "SensorBoard\x7f~"},
        {"SensorBoard~\x7f", "SensorBoard~\x7f"},
        {"SensorBoard\\", "SensorBoard\\\\"},
        {"SensorBoard\x01", "SensorBoard\\u0001"},
        {"SensorBoard\"", "SensorBoard\\\""},
        {"SensorBoard\xc3\xa9", "SensorBoard\xc3\xa9"},
    };
    // Each copy holds one fault, its schema version: its Path ends in its own name.
    for (const Name& n : names) {
        FastJsonObject broken(text);
        broken.put("Schema", "dds-v9");
        broken.put("Path", "/bmc/dev/Board/" + n.name);
        std::ofstream(folder / (n.name + ".dds")) << broken.toJsonString();
    }
    const RunResult r = check("vpd", {"-t", "consistency"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // issues() also holds every record to be below the next by its compact text.
    std::vector<std::string> paths;
    for (const FastJsonObject& record : issues()) {
        paths.push_back(record.getString("filepath"));
    }
    std::vector<Name> sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const Name& a, const Name& b) { return a.compact < b.compact; });
    std::vector<std::string> expected;
    for (const Name& n : sorted) {
        expected.push_back("vendor/Norvane/Component/" + n.name + ".dds");
    }
    EXPECT_EQ(paths, expected);
}

TEST_F(CheckCommandTest, DdsFilesAreGrammarCheckedOnlyOnASouthRebuildBranch) {
    breakDdsCategory(product_);
    const std::vector<std::pair<std::string, std::size_t>> branches{{"feature_south_rebuild_1", 1u}, {"main", 0u}};
    for (const auto& [branch, count] : branches) {
        SCOPED_TRACE(branch);
        const fs::path vpd = product_.repo("vpd");
        fs::remove_all(vpd / ".git");
        ASSERT_EQ(std::system(("git -C '" + vpd.string() + "' init -q -b " + branch).c_str()), 0);
        const RunResult r = check("vpd", {"-t", "grammar"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<FastJsonObject> found = issues();
        ASSERT_EQ(found.size(), count);
        if (count > 0) {
            EXPECT_EQ(found[0].getString("filepath"), "vendor/Norvane/Component/SensorBoard.dds");
        }
    }
}

// The lines of standard error that name the run's rule set.
std::vector<std::string> ruleSetLines(const std::string& err) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < err.size()) {
        const std::size_t end = std::min(err.find('\n', pos), err.size());
        if (err.compare(pos, 10, "rule set: ") == 0) {
            lines.push_back(err.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return lines;
}

void git(const fs::path& repo, const std::string& args) {
    ASSERT_EQ(std::system(("git -C '" + repo.string() + "' " + args + " >/dev/null 2>&1").c_str()), 0) << args;
}

// A CI checkout (a detached HEAD, a copy without .git, a repository git refuses) must say that it runs the
// smaller rule set, and why.
TEST_F(CheckCommandTest, TheRuleSetIsNamedWithWhatChoseIt) {
    const std::string commit = "-c user.name=t -c user.email=t@example.com commit -q --allow-empty -m base";
    const auto onBranch = [](const std::string& branch) {
        return [branch](const fs::path& repo) { git(repo, "init -q -b " + branch); };
    };
    const auto detached = [&commit](const std::string& tag) {
        return [&commit, tag](const fs::path& repo) {
            git(repo, "init -q -b main");
            git(repo, commit);
            if (!tag.empty()) {
                git(repo, "tag " + tag);
            }
            git(repo, "checkout -q --detach");
        };
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> setup;
        bool southRebuild;
        std::string why;  // the start of the line's reason
        bool asRootOnly;
        // A .git that git cannot read leaves the rule set unknown: named, and the run is incomplete.
        bool gitUnread = false;
    };
    const std::vector<Case> cases{
        {"a copy without git", [](const fs::path&) {}, false, "no branch or tag read: <repo> has no .git folder)",
         false},
        {"a south-rebuild branch", onBranch("feature_south_rebuild_1"), true,
         "branch \"feature_south_rebuild_1\" contains \"south_rebuild\")", false},
        {"another branch", onBranch("main"), false, "branch \"main\" does not contain \"south_rebuild\")", false},
        {"a detached HEAD at a south-rebuild tag", detached("v2_south_rebuild"), true,
         "tag \"v2_south_rebuild\" contains \"south_rebuild\")", false},
        {"a detached HEAD without a tag", detached(""), false,
         "no branch or tag read: HEAD is detached and no tag points at it: fatal: ", false},
        {"a repository git cannot read",
         [](const fs::path& repo) {
             git(repo, "init -q -b feature_south_rebuild_1");
             std::ofstream(repo / ".git" / "HEAD", std::ios::trunc) << "garbage\n";
         },
         false, "no branch or tag read: fatal: not a git repository", false, true},
        {"a repository of another user",
         [](const fs::path& repo) {
             git(repo, "init -q -b feature_south_rebuild_1");
             ASSERT_EQ(std::system(("chown -R 65534:65534 '" + repo.string() + "'").c_str()), 0);
         },
         false, "no branch or tag read: fatal: detected dubious ownership in repository at '<repo>')", true, true},
        // Never the branch of a repository around it.
        {"an empty .git inside a repository on a south-rebuild branch",
         [](const fs::path& repo) {
             git(repo.parent_path(), "init -q -b south_rebuild_outer");
             fs::create_directory(repo / ".git");
         },
         false, "no branch or tag read: fatal: not a git repository", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRootOnly && ::geteuid() != 0) {
            continue;  // only root can give a repository to another user
        }
        const ProductCopy p;
        breakDdsCategory(p);
        const fs::path vpd = p.repo("vpd");
        c.setup(vpd);
        const RunResult r = runProgram(
            installedProgram(), {"check", "-r", vpd.string(), "-d", p.root().string(), "-t", "grammar"}, home_.path());
        ASSERT_EQ(r.exitCode, c.gitUnread ? 2 : 0) << r.err;
        EXPECT_EQ(r.err.find("无法读取: .git (git cannot read it: fatal: ") != std::string::npos, c.gitUnread) << r.err;
        std::string why = c.why;
        if (const std::size_t at = why.find("<repo>"); at != std::string::npos) {
            why.replace(at, 6, vpd.string());
        }
        const std::string line = std::string(c.southRebuild ? "rule set: south-rebuild ("
                                                            : "rule set: standard, without the south-rebuild rules (") +
                                 why;
        const std::vector<std::string> lines = ruleSetLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].substr(0, line.size()), line) << lines[0];
        EXPECT_NE(test::readFile(debugLog(home_.path())).find(lines[0]), std::string::npos);
        // The set the line names is the set that ran: the DDS grammar check is a south-rebuild one.
        EXPECT_EQ(issues().size(), c.southRebuild ? 1u : 0u);
    }
}

// A git hook or a CI step may run the check with git's repository variables naming another repository: the
// rule set is still that of the checked repository's own .git folder, both ways.
TEST_F(CheckCommandTest, TheRuleSetIsThatOfTheCheckedRepositoryWhateverGitsVariablesName) {
    const std::string commit = "-c user.name=t -c user.email=t@example.com commit -q --allow-empty -m base";
    const auto detachedHead = [&commit](const fs::path& repo) {
        git(repo, "init -q -b main");
        git(repo, commit);
        git(repo, "checkout -q --detach");
    };
    const auto southRebuildBranch = [&commit](const fs::path& repo) {
        git(repo, "init -q -b feat_south_rebuild");
        git(repo, commit);
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> checked;
        std::function<void(const fs::path&)> other;
        bool southRebuild;
    };
    const std::vector<Case> cases{
        {"checked on a south-rebuild branch, the other detached", southRebuildBranch, detachedHead, true},
        {"checked detached, the other on a south-rebuild branch", detachedHead, southRebuildBranch, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProductCopy p;
        breakDdsCategory(p);
        const fs::path vpd = p.repo("vpd");
        c.checked(vpd);
        const test::TempDir other;
        c.other(other.path());
        const fs::path otherGit = other.path() / ".git";
        const RunResult r = runProgram(
            installedProgram(), {"check", "-r", vpd.string(), "-d", p.root().string(), "-t", "grammar"}, home_.path(),
            {"GIT_DIR=" + otherGit.string(), "GIT_WORK_TREE=" + other.path().string(),
             "GIT_INDEX_FILE=" + (otherGit / "index").string(), "GIT_COMMON_DIR=" + otherGit.string(),
             "GIT_OBJECT_DIRECTORY=" + (otherGit / "objects").string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = ruleSetLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_TRUE(lines[0].starts_with(c.southRebuild ? "rule set: south-rebuild (branch \"feat_south_rebuild\""
                                                        : "rule set: standard, without the south-rebuild rules (no "
                                                          "branch or tag read: HEAD is detached"))
            << lines[0];
        EXPECT_EQ(issues().size(), c.southRebuild ? 1u : 0u);
    }
}

// Which models are checked follows the repository's name: under another one (a CI checkout's folder, a bare
// clone, "/") the run finds none of their files in it, and says so instead of passing with no findings.
TEST_F(CheckCommandTest, ARunThatReadsNoFileOfTheCheckedRepositorySaysSo) {
    overlayTwin(product_, "dds_schema_version_invalid");
    overlayTwin(product_, "csr_property_undefined");
    const RunResult asVpd = check("vpd");
    ASSERT_EQ(asVpd.exitCode, 0) << asVpd.err;
    ASSERT_GE(issues().size(), 2u);
    fs::copy(product_.repo("vpd"), product_.repo("vpd-ci"), fs::copy_options::recursive);
    const test::TempDir elsewhere;
    fs::copy(product_.repo("rackmount"), elsewhere.path() / "rackmount_pr", fs::copy_options::recursive);
    fs::create_directory(elsewhere.path() / "empty");
    git(product_.repo("sensor_app"), "init -q -b main");
    git(product_.repo("sensor_app"), "add -A");
    git(product_.repo("sensor_app"), "-c user.name=t -c user.email=t@example.com commit -q -m base");
    git(elsewhere.path(), "clone -q --bare '" + product_.repo("sensor_app").string() + "' sensor_app.git");
    struct Case {
        fs::path repo;
        std::string name;  // the name it went by
    };
    const std::vector<Case> cases{
        {product_.repo("vpd-ci"), "vpd-ci"},
        {elsewhere.path() / "rackmount_pr", "rackmount_pr"},
        {elsewhere.path() / "empty", "empty"},
        {elsewhere.path() / "sensor_app.git", "sensor_app.git"},
        {"/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repo);
        const RunResult r = runProgram(installedProgram(),
                                       {"check", "-r", c.repo.string(), "-d", product_.root().string()}, home_.path());
        EXPECT_EQ(r.exitCode, 2) << r.err;
        const std::string line = "no file of the checked repository was read: checked as \"" + c.name +
                                 "\", it holds no file of the models looked for (factory, mds)";
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        EXPECT_NE(test::readFile(debugLog(home_.path())).find(line), std::string::npos);
    }
}

// Whatever the -t and -e given, a run whose parts read no file of the checked repository says so: the models
// counted are those a selected part checked. The landed tree counted the repository's models for the
// consistency part even when it selected no rule of them (rackmount), and took a factory file for an MDS one.
TEST_F(CheckCommandTest, ARunWhosePartsReadNoFileOfTheCheckedRepositorySaysSoWhateverTheOptions) {
    const test::TempDir elsewhere;
    const fs::path factoryOnly = elsewhere.path() / "factory_only";
    fs::create_directories(factoryOnly / "mds");
    fs::copy_file(product_.repo("sensor_app") / "mds" / "factory.json", factoryOnly / "mds" / "factory.json");
    struct Case {
        fs::path repo;
        std::vector<std::string> options;
        std::string why;  // "" for a run that read a file of it
    };
    const std::string none = "no file of the checked repository was read: checked as ";
    const std::vector<Case> cases{
        {product_.repo("rackmount"), {"-e", "mds"}, "\"rackmount\", it holds no file of the models looked for (mds)"},
        {product_.repo("rackmount"),
         {"-t", "consistency"},
         "\"rackmount\", the parts run select no rule of the models it holds (interface_mapping)"},
        {product_.repo("sensor_app"),
         {"-t", "grammar", "-e", "csr"},
         "\"sensor_app\", it holds no file of the models looked for (csr)"},
        {factoryOnly,
         {"-t", "grammar", "-e", "mds"},
         "\"factory_only\", it holds no file of the models looked for (mds)"},
        {product_.repo("rackmount"), {}, ""},
        // The consistency part checks the MDS and factory files whatever -e names.
        {product_.repo("sensor_app"), {"-e", "csr"}, ""},
        {factoryOnly, {"-e", "mds"}, ""},
        {factoryOnly, {"-t", "grammar", "-e", "factory"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repo.string() + " " + testing::PrintToString(c.options));
        std::vector<std::string> args{"check", "-r", c.repo.string(), "-d", product_.root().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = runProgram(installedProgram(), args, home_.path());
        if (c.why.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find(none), std::string::npos) << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(none + c.why + ", which follow the repository's name"), std::string::npos) << r.err;
        EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
    }
}

// One issues.json holds both forms of path: a grammar finding names the file's id (with the repository's name
// for the MDS and CSR files, whose kinds span repositories), a consistency finding the path inside the checked
// repository; a manifest check puts the repository's name before every path.
TEST_F(CheckCommandTest, GrammarFindingsNameTheFileIdConsistencyFindingsThePathInTheRepository) {
    struct Case {
        const char* repo;  // "" for a manifest check
        std::vector<std::string> twins;
        std::vector<std::string> filepaths;  // sorted
    };
    const std::vector<Case> cases{
        {"sensor_app",
         {"mds_service_duplicate_key", "mds_types_unreferenced"},
         {"mds/types.json", "sensor_app/mds/service.json"}},
        {"vpd",
         {"csr_property_undefined", "dds_schema_version_invalid"},
         {"vendor/Norvane/General/Chip/Lm75.dds", "vpd/SensorBoard.sr"}},
        {"rackmount", {"mapping_cli_context_key_unknown"}, {"interface_config/cli/tarvget/sensor.json"}},
        {"",
         {"mds_service_duplicate_key", "mds_types_unreferenced", "csr_property_undefined", "dds_schema_version_invalid",
          "mapping_cli_context_key_unknown"},
         {"rackmount/interface_config/cli/tarvget/sensor.json", "sensor_app/mds/service.json",
          "sensor_app/mds/types.json", "vpd/SensorBoard.sr", "vpd/vendor/Norvane/General/Chip/Lm75.dds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repo);
        const ProductCopy p;
        for (const std::string& twin : c.twins) {
            overlayTwin(p, twin);
        }
        std::vector<std::string> args{"check", "-r", (*c.repo == '\0' ? p.root() : p.repo(c.repo)).string(), "-d",
                                      p.root().string()};
        if (*c.repo == '\0') {
            args.insert(args.end(), {"-m", "true"});
        }
        const RunResult r = runProgram(installedProgram(), args, home_.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> found;
        for (const FastJsonObject& record : issues()) {
            found.push_back(record.getString("filepath"));
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.filepaths);
    }
}

TEST_F(CheckCommandTest, ALinkedDependenciesFolderIsFollowed) {
    breakDdsSchemaVersion(product_);
    const test::TempDir links;
    fs::create_directory_symlink(product_.root(), links.path() / "deps");
    const RunResult r =
        runProgram(installedProgram(),
                   {"check", "-r", (links.path() / "deps" / "vpd").string(), "-d", (links.path() / "deps").string()},
                   home_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectIssues({{"vendor/Norvane/Component/SensorBoard.dds", "dds-v9", ""}});
}

}  // namespace

namespace {

std::string complexRuleName(const std::string& ruleId) {
    const FastJsonObject rules(fs::path(KESTREL_BIN_DIR) / "data" / "complex_rules.json", true);
    return rules.getChild(ruleId).getString("name");
}

TEST_F(CheckCommandTest, CsrKeyAndValueTwinsGiveTheirOwnRecords) {
    struct Case {
        const char* fault;
        const char* ruleId;
        std::vector<std::string> messageParts;  // one record per part, each naming its object's finding
    };
    const Case cases[] = {
        {"csr_key_indexed_missing", "rule_csr_057", {"SPIRate_1存在如下问题：\n1、缺少必需属性Rate"}},
        {"csr_key_keyed_missing", "rule_csr_065", {"Memory_1存在如下问题：\n1、缺少必需属性Health"}},
        {"csr_service_key_missing", "rule_csr_125", {"BMC_1存在如下问题：\n1、缺少必需属性SoftwareType"}},
        {"csr_component_fruid_invalid", "rule_csr_051", {"FruId的值#/Fru_SensorBoard.Id无效"}},
        {"csr_component_name_repeated",
         "rule_csr_051",
         {"对象（Component_SensorBoard）配置存在如下问题：\n1、Name（SensorBoard）与Component对象Component_Sensor重复",
          "对象（Component_Sensor）配置存在如下问题：\n1、Name（SensorBoard）与Component对象Component_"
          "SensorBoard重复"}},
        {"csr_pcie_device_value_invalid", "rule_csr_050", {"对象（PCIeDevice_1）配置存在如下问题：\n1、FunctionClass"}},
        {"csr_ras_value_invalid", "rule_csr_078", {"MemoryRAS_1存在如下问题：\n1、DimmId"}},
        {"csr_power_point_type_invalid", "rule_csr_120", {"PowerPoint_1存在如下问题：\n1、PowerType"}},
        {"csr_fdm_domain_key_missing",
         "rule_csr_075",
         {"FDMDomain_1存在如下问题：\n1、缺少必需属性ClearSysStatusRstOut"}},
        {"csr_fdm_service_policy_invalid", "rule_csr_076", {"FDMService_1存在如下问题：\n1、UnknownCaterrPolicy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const ProductCopy twin;
        overlayTwin(twin, c.fault);
        const RunResult r = runProgram(
            installedProgram(), {"check", "-r", twin.repo("vpd").string(), "-d", twin.root().string()}, home_.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<Expected> expected;
        for (const std::string& part : c.messageParts) {
            expected.push_back({"vpd/SensorBoard.sr", part, complexRuleName(c.ruleId)});
        }
        expectIssues(expected);
    }
}

}  // namespace
