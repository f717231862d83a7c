#include "base/util/files/kestrel_path.h"
#include "base/util/util_error.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/test_env.h"

namespace fs = std::filesystem;
using base::util::files::getKestrelDir;
using base::util::files::KestrelPath;

namespace {

class KestrelPathTest : public ::testing::Test {
  protected:
    void SetUp() override { KestrelPath::init(home_.path()); }
    void TearDown() override { KestrelPath::reset(); }

    fs::path root() const { return home_.path() / "bmc_kestrel"; }

    test::TempDir home_;
};

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

TEST_F(KestrelPathTest, LayoutNamesEveryFolderBelowTheRoot) {
    const fs::path r = root();
    const struct {
        fs::path actual;
        fs::path expected;
    } cases[] = {
        {KestrelPath::kestrelDir(), r},
        {KestrelPath::workspacesDir(), r / "workspaces"},
        {KestrelPath::varDir(), r / "var"},
        {KestrelPath::tempDir(), r / "var/temp"},
        {KestrelPath::tempSpacesDir(), r / "var/temp/workspaces"},
        {KestrelPath::dataDir(), r / "var/data"},
        {KestrelPath::oemDir(), r / "var/data/oem_files"},
        {KestrelPath::cliDataDir(), r / "var/data/cli_data"},
        {KestrelPath::userDataDir(), r / "var/data/user_data"},
        {KestrelPath::commonDb(), r / "var/data/kestrel.db"},
        {KestrelPath::logDir(), r / "var/log"},
        {KestrelPath::pluginsDir(), r / "var/plugins"},
        {KestrelPath::pluginsSrcDir(), r / "var/plugins/src"},
        {KestrelPath::pluginsDataDir(), r / "var/plugins/rule_definition"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
    }
    // Reading a property creates nothing but the root.
    EXPECT_TRUE(fs::is_directory(r));
    EXPECT_FALSE(fs::exists(r / "var"));
}

TEST_F(KestrelPathTest, CreateDirsBuildsTreeAndSeedsOnFreshHome) {
    KestrelPath::createDirs();
    for (const char* rel : {"workspaces", "var/temp", "var/log", "var/data/user_data", "var/data/cli_data",
                            "var/data/oem_files", "var/plugins", "var/plugins/src", "var/plugins/rule_definition"}) {
        EXPECT_TRUE(fs::is_directory(root() / rel)) << rel;
    }
    EXPECT_FALSE(fs::exists(KestrelPath::tempSpacesDir()));
    EXPECT_FALSE(fs::exists(KestrelPath::commonDb()));
    EXPECT_EQ(test::readFile(KestrelPath::pluginsDataDir() / "grammar_check.json"), "{}");
    EXPECT_TRUE(fs::is_regular_file(KestrelPath::pluginsSrcDir() / "__init__.py"));
    EXPECT_EQ(fs::file_size(KestrelPath::pluginsSrcDir() / "__init__.py"), 0u);

    // The mask 027 is in force before anything is created: nothing is open to others.
    for (const fs::path& p : {root(), KestrelPath::varDir(), KestrelPath::logDir(), KestrelPath::dataDir()}) {
        EXPECT_EQ(modeOf(p) & 0007, 0u) << p;
    }
    EXPECT_EQ(modeOf(KestrelPath::pluginsDataDir() / "grammar_check.json"), 0640u);
}

TEST_F(KestrelPathTest, SecondStartLeavesEditedSeedsAlone) {
    KestrelPath::createDirs();
    const fs::path rules = KestrelPath::pluginsDataDir() / "grammar_check.json";
    const fs::path marker = KestrelPath::pluginsSrcDir() / "__init__.py";
    home_.write("bmc_kestrel/var/plugins/rule_definition/grammar_check.json", "{\"rules\": []}");
    home_.write("bmc_kestrel/var/plugins/src/__init__.py", "# mine\n");
    KestrelPath::createDirs();
    EXPECT_EQ(test::readFile(rules), "{\"rules\": []}");
    EXPECT_EQ(test::readFile(marker), "# mine\n");
}

TEST(KestrelPathHomeTest, HomeFailuresCarryTheirTexts) {
    test::TempDir tmp;
    const std::string missing = (tmp.path() / "nobody").string();
    const struct {
        const char* home;  // nullptr: unset
        std::string message;
    } cases[] = {
        {nullptr, "Failed to get home directory"},
        {missing.c_str(), "Home directory " + missing + " does not exist"},
        {"", "Home directory  does not exist"},
    };
    for (const auto& c : cases) {
        test::ScopedEnv env("HOME", c.home);
        try {
            getKestrelDir();
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const base::util::UtilError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.kind(), base::util::UtilError::Kind::failed);
        }
    }
}

TEST(KestrelPathHomeTest, RootIsReadOnceFromHome) {
    test::TempDir first;
    test::TempDir second;
    KestrelPath::reset();
    {
        test::ScopedEnv env("HOME", first.str().c_str());
        EXPECT_EQ(KestrelPath::kestrelDir(), first.path() / "bmc_kestrel");
    }
    {
        test::ScopedEnv env("HOME", second.str().c_str());
        EXPECT_EQ(KestrelPath::kestrelDir(), first.path() / "bmc_kestrel");
        EXPECT_EQ(KestrelPath::logDir(), first.path() / "bmc_kestrel/var/log");
    }
    EXPECT_FALSE(fs::exists(second.path() / "bmc_kestrel"));
    KestrelPath::reset();
}

TEST(KestrelPathHomeTest, InitRefusesMissingHome) {
    test::TempDir tmp;
    EXPECT_THROW(KestrelPath::init(tmp.path() / "absent"), std::runtime_error);
}

}  // namespace
