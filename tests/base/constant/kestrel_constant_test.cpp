/*
 * Checks the path functions, which derive their results from two process-wide settings: the root
 * set by setWorkPath and the start directory set by setStartDirectory. Most paths follow the root,
 * while the port file follows the start directory. The tests change these settings without putting
 * them back, so a test that depends on a value sets it first, and the one for the defaults has to
 * come before them. The remaining tests cover concurrent reads of the root, the user id and the
 * character sets for names.
 */
#include "base/constant/kestrel_constant.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace base::constant;

namespace {

// Restores the working directory when a test changes it.
class ScopedChdir {
  public:
    // The old directory is saved in the initialiser list, before the body changes it. If dir
    // cannot be entered, the constructor throws and the destructor does not run, which is fine as
    // nothing has changed.
    explicit ScopedChdir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedChdir() { fs::current_path(old_); }

  private:
    fs::path old_;
};

struct ShippedCase {
    const char* name;
    // Holds the getter rather than its result, so one table can be evaluated again under each new
    // root. The getters wrapped in lambdas need .string() to fit this signature.
    std::function<std::string()> get;
    const char* below;  // path below the root
};

std::vector<ShippedCase> shippedCases() {
    return {
        {"TOOL_PATH", TOOL_PATH, "tools"},
        {"STATIC_DATA_DIR", STATIC_DATA_DIR, "data"},
        {"RESOURCES", RESOURCES, "resources"},
        {"LOCAL_TEMP_PATH", LOCAL_TEMP_PATH, "temp"},
        {"MODEL_SCHEMA_DIR", MODEL_SCHEMA_DIR, "data/model_schema"},
        {"GRAMMAR_CHECK_WHITELIST", [] { return GRAMMAR_CHECK_WHITELIST().string(); }, "data/whitelist.json"},
        {"COMPLEX_RULES_CONFIG", [] { return COMPLEX_RULES_CONFIG().string(); }, "data/complex_rules.json"},
        {"BASE_RULES_CONFIG", [] { return BASE_RULES_CONFIG().string(); }, "data/base_rules.json"},
        {"CONS_CHECK_CONFIG", [] { return CONS_CHECK_CONFIG().string(); }, "data/cons_check.json"},
        {"REPOS_INFO_CONFIG", [] { return REPOS_INFO_CONFIG().string(); }, "data/repos_info.json"},
        {"INIT_COMMON_DB", INIT_COMMON_DB, "resources/initCommonDB.sql"},
        {"INIT_USER_DB", INIT_USER_DB, "resources/initUserDB.sql"},
        {"INIT_WORKSPACE_DB", INIT_WORKSPACE_DB, "resources/initWorkspaceDB.sql"},
        {"YAML_TO_JSON_SCRIPT", YAML_TO_JSON_SCRIPT, "tools/yaml_to_json.py"},
        {"BUILD_MANIFEST_SCRIPT", BUILD_MANIFEST_SCRIPT, "tools/build_manifest.py"},
        {"DUPLICATE_KEY_CHECK_SCRIPT", DUPLICATE_KEY_CHECK_SCRIPT, "tools/duplicate_key_check.py"},
        {"LOCAL_PLUGINS_PATH", LOCAL_PLUGINS_PATH, "tools/plugins"},
        {"MODEL_CHECK_EXTEND_SCRIPT", MODEL_CHECK_EXTEND_SCRIPT, "tools/plugins/main.py"},
    };
}

}  // namespace

// Must run before anything sets a root: it checks the defaults the process starts with.
TEST(KestrelConstantTest, DefaultRootIsTheProgramFolderNotTheStartDirectory) {
    test::TempDir start;
    test::TempDir later;
    const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
    // Declared after both temporary folders and so destroyed before them: the process has left
    // them by the time they go away.
    ScopedChdir cd(start.path());
    // Read back from the system instead of taken from start.path(), because the two spellings can
    // differ when the temporary path contains a symbolic link.
    const std::string startCwd = fs::current_path().string();

    EXPECT_EQ(WORK_PATH(), exeDir.string());
    EXPECT_EQ(TOOL_PATH(), (exeDir / "tools").string());
    EXPECT_EQ(MODEL_CHECK_EXTEND_SCRIPT(), (exeDir / "tools/plugins/main.py").string());
    // The expected folder is the one entered above, so the start directory must not have been
    // fixed before this test changed directory.
    EXPECT_EQ(PORT_CONFIG_PATH(), startCwd + "/ports.conf");

    // Moving the working directory afterwards changes neither root.
    fs::current_path(later.path());
    EXPECT_EQ(WORK_PATH(), exeDir.string());
    EXPECT_EQ(PORT_CONFIG_PATH(), startCwd + "/ports.conf");
    EXPECT_EQ(startDirectory(), startCwd);
}

TEST(KestrelConstantTest, ShippedPathsFollowTheRoot) {
    struct Root {
        std::string root;
        std::string prefix;  // what each path starts with
    };
    // A root of "/" or with a trailing slash still gives exactly one separator.
    const Root roots[] = {{"/opt/kestrel", "/opt/kestrel/"}, {"/", "/"}, {"/srv/k/", "/srv/k/"}};
    for (const auto& r : roots) {
        setWorkPath(r.root);
        // The root is returned as it was given, so "/srv/k/" keeps its slash; only the joined
        // paths are held to one separator.
        EXPECT_EQ(WORK_PATH(), r.root);
        for (const auto& c : shippedCases()) {
            EXPECT_EQ(c.get(), r.prefix + c.below) << c.name << " under " << r.root;
        }
    }
}

TEST(KestrelConstantTest, PortFileFollowsTheStartDirectoryOnly) {
    setWorkPath("/opt/kestrel");
    // The two settings get different values, so a path built from the wrong one shows up.
    setStartDirectory("/home/u/run");
    EXPECT_EQ(PORT_CONFIG_PATH(), "/home/u/run/ports.conf");
    EXPECT_EQ(TOOL_PATH(), "/opt/kestrel/tools");
    setStartDirectory("/");
    EXPECT_EQ(PORT_CONFIG_PATH(), "/ports.conf");
}

TEST(KestrelConstantTest, BuildCopiesTheShippedFoldersBesideThePrograms) {
    // These checks look at the disk, so they need a root that really exists, unlike the text
    // comparisons above.
    setWorkPath(KESTREL_BIN_DIR);
    EXPECT_TRUE(fs::is_directory(STATIC_DATA_DIR()));
    EXPECT_TRUE(fs::is_directory(RESOURCES()));
    EXPECT_TRUE(fs::is_directory(TOOL_PATH()));
}

TEST(KestrelConstantTest, ReadersNeverSeeAHalfChangedRoot) {
    const std::string a = "/root/a";
    // The roots differ in length as well as in letters, so a text mixed from both matches neither
    // accepted value.
    const std::string b = "/root/bb";
    // Must precede the readers: they would count a root left by an earlier test as bad.
    setWorkPath(a);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const std::string tools = TOOL_PATH();
                // Each result is judged alone, since the writer may switch roots between the two
                // calls; tools from one root and script from the other is allowed.
                const std::string script = MODEL_CHECK_EXTEND_SCRIPT();
                if (tools != a + "/tools" && tools != b + "/tools") {
                    ++bad;
                }
                if (script != a + "/tools/plugins/main.py" && script != b + "/tools/plugins/main.py") {
                    ++bad;
                }
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        setWorkPath(i % 2 ? a : b);
    }
    // Without this the readers would loop forever and join would not return.
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

TEST(KestrelConstantTest, ProcessIdentity) {
    EXPECT_EQ(PROCESS_USER_ID(), static_cast<std::uint32_t>(::getuid()));
    EXPECT_EQ(IS_ROOT_USER(), ::getuid() == 0);
}

TEST(KestrelConstantTest, WorkspaceNameCharacterSets) {
    std::string expected;
    for (char c = 'a'; c <= 'z'; ++c) {
        expected += c;
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        expected += c;
    }
    for (char c = '0'; c <= '9'; ++c) {
        expected += c;
    }
    EXPECT_EQ(std::string(ALPHABETIC_CHARACTERS), expected);
    // Despite its name the first set includes the digits, 62 characters in all; the second adds
    // "._" for 64, and the order counts in both.
    EXPECT_EQ(std::string(ALPHANUMERIC_CHARACTERS), expected + "._");
}
