// The shared start-up on a temporary home folder: data directory, seed files, databases, rules, the
// file-creation mask, and how a failing step ends it.
#include "base/task/grammar/init_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/constant/kestrel_constant.h"
#include "base/sqlite/db_connections.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::task::grammar::CheckRuleCollection;
using base::task::grammar::initProcess;
using base::util::files::KestrelPath;

// Returns only the nine permission bits of a path. A path that stat cannot read gives 0, so a
// missing file shows up as a failed comparison with 0750 or 0640 instead of an exception.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        return 0;
    }
    return static_cast<unsigned>(st.st_mode) & 0777U;
}

class InitProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KestrelPath::reset();
        CheckRuleCollection::clear();
        base::constant::setWorkPath(KESTREL_BIN_DIR);
    }
    void TearDown() override {
        // The error_code overloads keep a missing home folder from throwing here; the walk just
        // stops. close is called with the path of each visited entry, plain files and folders
        // included, since the test does not sort out which of them are databases. All this happens
        // before home_ is destroyed, as members go only after TearDown.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(home_.path(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            base::sqlite::DbConnections::close(it->path().string());
        }
        CheckRuleCollection::clear();
        base::constant::setWorkPath(KESTREL_BIN_DIR);
        KestrelPath::reset();
    }

    // A program root of the shipped scripts and the given coded-rule configuration.
    void makeProgramRoot(bool withScripts, const std::string& complexRules) {
        // Without the scripts the database step has nothing to run, which is how
        // DatabaseFailureStopsBeforeRuleLoading makes start-up fail early.
        if (withScripts) {
            for (const char* script : {"initUserDB.sql", "initWorkspaceDB.sql", "initCommonDB.sql"}) {
                program_.write(std::string("resources/") + script,
                               test::readFile(fs::path(KESTREL_SOURCE_DIR) / "resources" / script));
            }
        }
        program_.write("data/complex_rules.json", complexRules);
        base::constant::setWorkPath(program_.str());
    }

    fs::path root() const { return home_.path() / "bmc_kestrel"; }

    test::TempDir home_;
    test::TempDir program_;
    // Must stay below home_: members are initialised in the order of their declaration, and this
    // one reads home_.str(). For the same reason it is destroyed before the folder it names.
    test::ScopedEnv env_{"HOME", home_.str().c_str()};
};

TEST_F(InitProcessTest, FirstStartLaysOutTheDataDirectoryAndDatabases) {
    ASSERT_FALSE(fs::exists(root()));
    ASSERT_NO_THROW(initProcess());

    ASSERT_EQ(KestrelPath::kestrelDir(), root());
    for (const fs::path& dir :
         {KestrelPath::workspacesDir(), KestrelPath::tempDir(), KestrelPath::logDir(), KestrelPath::userDataDir(),
          KestrelPath::cliDataDir(), KestrelPath::oemDir(), KestrelPath::pluginsDir(), KestrelPath::pluginsSrcDir(),
          KestrelPath::pluginsDataDir()}) {
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
        // 0750 is what a directory asked for with 0777 gets under a mask of 027. The later.txt
        // check below follows from the same mask: a stream creates its file with 0666, and 0666
        // without 027 leaves 0640.
        EXPECT_EQ(modeOf(dir), 0750U) << dir;
    }
    EXPECT_EQ(test::readFile(root() / "var/plugins/rule_definition/grammar_check.json"), "{}");
    EXPECT_TRUE(fs::exists(root() / "var/plugins/src/__init__.py"));
    EXPECT_EQ(fs::file_size(root() / "var/plugins/src/__init__.py"), 0U);
    EXPECT_TRUE(fs::exists(KestrelPath::userDataDir() / "0.db"));
    EXPECT_TRUE(fs::exists(KestrelPath::commonDb()));
    EXPECT_TRUE(CheckRuleCollection::extendRules().empty());

    // Files made after start-up are closed to other users.
    const fs::path later = KestrelPath::tempDir() / "later.txt";
    std::ofstream(later) << "x";
    EXPECT_EQ(modeOf(later), 0640U);
}

TEST_F(InitProcessTest, LaterStartKeepsTheUsersExtensionRules) {
    ASSERT_NO_THROW(initProcess());
    const fs::path definitions = root() / "var/plugins/rule_definition/grammar_check.json";
    const std::string edited =
        R"({"oem_rule_csr_001": {"category": "CSR", "alarmLevel": "一般", "mainErrorTemplate": "e",
                                 "repairSugTemplate": ["s"]}})";
    std::ofstream(definitions, std::ios::trunc) << edited;

    // The first start wrote {} as the seed. A second start that seeded again would wipe the edited
    // rule, so both the file text and the loaded registry are compared.
    ASSERT_NO_THROW(initProcess());
    EXPECT_EQ(test::readFile(definitions), edited);
    EXPECT_TRUE(CheckRuleCollection::extendRules().contains("oem_rule_csr_001"));
}

TEST_F(InitProcessTest, RuleFailureEndsStartUpAfterTheEarlierSteps) {
    // The scripts are present, so the database step passes and the unknown category Foo is what
    // stops start-up, in rule loading.
    makeProgramRoot(true, R"({"rule_csr_003": {"name": "n", "category": "Foo"}})");
    try {
        initProcess();
        FAIL() << "start-up went on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid category 'Foo'");
    }
    // Nothing is rolled back.
    EXPECT_TRUE(fs::is_directory(root() / "var/plugins/src"));
    EXPECT_TRUE(fs::exists(KestrelPath::userDataDir() / "0.db"));
}

TEST_F(InitProcessTest, DatabaseFailureStopsBeforeRuleLoading) {
    makeProgramRoot(false, "{}");
    // A load replaces the consistency registry, so this entry surviving to the last check of the
    // test shows that start-up ended before rule loading began.
    CheckRuleCollection::putConsistencyRule("marker", base::util::json::FastJsonObject());
    try {
        initProcess();
        FAIL() << "start-up went on";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("file does not exist."), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(root() / "var/plugins/rule_definition"));
    EXPECT_TRUE(CheckRuleCollection::consistencyRules().contains("marker"));
}

}  // namespace
