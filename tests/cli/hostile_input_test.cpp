// kestrel-check under hostile input and hostile circumstances: parallel runs, killed runs, links,
// names that are not what they seem, files it cannot read. Each case runs the built program on a
// small change to a copy of the fixture product, with a HOME of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/util/files/file_lock.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "cli/check_runner.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using namespace test::cli;
using namespace std::chrono_literals;

namespace {

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc | std::ios::binary) << text;
}

// True once the started program's standard error holds `text` (within about 60 s).
bool stderrShows(const StartedProgram& program, const std::string& text) {
    for (int i = 0; i < 600; ++i) {
        if (program.errText().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::vector<std::string> filepaths(const fs::path& home) {
    const auto [ok, array] = FastJsonArray::tryParse(test::readFile(issuesFile(home)));
    EXPECT_TRUE(ok) << test::readFile(issuesFile(home));
    std::vector<std::string> out;
    for (const FastJsonObject& r : array.toObjectArrayList()) {
        out.push_back(r.getString("filepath"));
    }
    return out;
}

// `text` with its "<p>" standing for the product folder `root`.
std::string onProduct(std::string text, const fs::path& root) {
    if (const std::size_t at = text.find("<p>"); at != std::string::npos) {
        text.replace(at, 3, root.string());
    }
    return text;
}

// The check command of `args`, whose "<p>" stands for the product folder `root`.
std::vector<std::string> checkArgs(const std::vector<std::string>& args, const fs::path& root) {
    std::vector<std::string> out{"check"};
    for (const std::string& a : args) {
        out.push_back(onProduct(a, root));
    }
    return out;
}

class HostileInputTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(installedProgram())) << "build the kestrel-check target first"; }

    std::vector<std::string> args(const std::string& repo, const ProductCopy& p) const {
        return {"check", "-r", p.repo(repo).string(), "-d", p.root().string()};
    }
    RunResult check(const std::string& repo) const {
        return runProgram(installedProgram(), args(repo, product_), home_.path());
    }

    test::TempDir home_;
    ProductCopy product_;
};

const char WAITING[] = "等待其结束";

TEST_F(HostileInputTest, AnAdversarialPatternIsReportedNotWaitedFor) {
    // Cheap at each start position of the default, ruinous summed over all of them.
    edit(product_.repo("sensor_app") / "mds/model.json",
         "\"Name\": {\n                        \"baseType\": \"String\",",
         "\"Name\": {\"baseType\": \"String\", \"pattern\": \"(?:a|a){1,20}b\", \"default\": \"" +
             std::string(151, 'a') + "!b\",");
    const RunResult r = check("sensor_app");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto [ok, array] = FastJsonArray::tryParse(test::readFile(issuesFile(home_.path())));
    ASSERT_TRUE(ok);
    const std::vector<FastJsonObject> records = array.toObjectArrayList();
    ASSERT_EQ(records.size(), 1u) << test::readFile(issuesFile(home_.path()));
    EXPECT_EQ(records[0].getString("filepath"), "sensor_app/mds/model.json");
    EXPECT_NE(records[0].getString("errorMessage").find("pattern: (?:a|a){1,20}b"), std::string::npos);
}

TEST_F(HostileInputTest, ParallelRunsOnOneHomeTakeTurns) {
    // Two twins, one fault each; the runs overlap, and issues.json ends as exactly one of them wrote it.
    ProductCopy other;
    edit(product_.repo("vpd") / "vendor/Norvane/Component/SensorBoard.dds", "\"dds-v1\"", "\"dds-v9\"");
    edit(other.repo("sensor_app") / "mds/service.json", "\"type\": \"application\"", "\"type\": 5");
    const std::vector<std::string> ownA{"vendor/Norvane/Component/SensorBoard.dds"};
    const std::vector<std::string> ownB{"sensor_app/mds/service.json"};

    fs::create_directories(cliData(home_.path()));
    auto held = std::make_unique<base::util::files::FileLock>(cliData(home_.path()));
    StartedProgram a(installedProgram(), args("vpd", product_), home_.path());
    ASSERT_TRUE(stderrShows(a, WAITING)) << a.errText();
    StartedProgram b(installedProgram(), args("sensor_app", other), home_.path());
    ASSERT_TRUE(stderrShows(b, WAITING)) << b.errText();
    held.reset();
    const RunResult endA = a.wait();
    EXPECT_EQ(endA.exitCode, 0) << endA.err;
    const RunResult endB = b.wait();
    EXPECT_EQ(endB.exitCode, 0) << endB.err;
    const std::vector<std::string> found = filepaths(home_.path());
    EXPECT_TRUE(found == ownA || found == ownB) << test::readFile(issuesFile(home_.path()));

    // One after the other, each run ends with exactly its own records.
    const RunResult first = runProgram(installedProgram(), args("vpd", product_), home_.path());
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err.find(WAITING), std::string::npos);
    EXPECT_EQ(filepaths(home_.path()), ownA);
    const RunResult second = runProgram(installedProgram(), args("sensor_app", other), home_.path());
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(filepaths(home_.path()), ownB);
}

TEST_F(HostileInputTest, FilesOfEndedRunsAreRemovedThoseOfLiveRunsKept) {
    const fs::path data = cliData(home_.path());
    const std::vector<std::string> dead{"check_dead01.db",
                                        "check_dead01.db-journal",
                                        "check_dead01.db-wal",
                                        "check_dead01.tmp/dup_key_in_Ab12Cd",
                                        "check_dead02.lock",
                                        "check_dead02.db",
                                        ".kestrel-write-issues.json.Qw12Er",
                                        ".kestrel-write-consist_task.json.Ty34Ui"};
    const std::vector<std::string> live{"check_live01.lock", "check_live01.db", "check_live01.tmp/dup_key_in_Xy34Zw"};
    for (const auto& rel : dead) {
        writeText(data / rel, "x");
    }
    for (const auto& rel : live) {
        writeText(data / rel, "x");
    }
    writeText(data / "notes.txt", "not a run's");
    const base::util::files::FileLock liveRun(data / "check_live01.lock");

    const RunResult r = check("sensor_app");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
    for (const auto& rel : dead) {
        EXPECT_FALSE(fs::exists(data / rel)) << rel;
    }
    EXPECT_FALSE(fs::exists(data / "check_dead01.tmp"));
    for (const auto& rel : live) {
        EXPECT_TRUE(fs::exists(data / rel)) << rel;
    }
    EXPECT_TRUE(fs::exists(data / "notes.txt"));
    // Nothing of the run itself is left either.
    for (const auto& entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(!name.starts_with("check_") || name.starts_with("check_live01.")) << name;
    }
}

TEST_F(HostileInputTest, LinksAreNeverReadThrough) {
    const std::string marker = "SHADOW_MARKER_5d1e";
    const test::TempDir outside;
    const fs::path types = outside.write("types.json", "{\"" + marker + "\": {\"E\": {\"A\": 0}}}");
    const fs::path mds = product_.repo("sensor_app") / "mds";
    fs::copy_file(fs::path(KESTREL_FIXTURES_DIR) / "broken/mds_model_path_invalid/sensor_app/mds/model.json",
                  mds / "model.json", fs::copy_options::overwrite_existing);
    fs::remove(mds / "types.json");
    fs::create_symlink(types, mds / "types.json");

    const RunResult r = check("sensor_app");
    // Skipped, the link is named: the run did not see that file.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("无法读取: mds/types.json (a symbolic link, not followed)"), std::string::npos) << r.err;
    // The repository is still checked, under its own name.
    const std::vector<std::string> found = filepaths(home_.path());
    EXPECT_FALSE(found.empty());
    // Every finding is on the repository's own model files (the consistency rules also see the broken
    // model and the factory rules built on it); none on the linked file.
    for (const std::string& path : found) {
        EXPECT_TRUE(path.ends_with("mds/model.json") || path.ends_with("mds/factory.json")) << path;
    }
    EXPECT_GE(std::count(found.begin(), found.end(), "sensor_app/mds/model.json"), 1);
    for (const fs::path& f : {issuesFile(home_.path()), taskFile(home_.path()), debugLog(home_.path())}) {
        std::error_code ec;
        if (fs::exists(f, ec)) {
            EXPECT_EQ(test::readFile(f).find(marker), std::string::npos) << f;
        }
    }
    EXPECT_EQ(r.out.find(marker), std::string::npos);
    EXPECT_EQ(r.err.find(marker), std::string::npos);

    // The checked repository's own service.json is not read through a link either: read, its name
    // would fail the run.
    const fs::path service = outside.write("service.json", "{\"name\": \"vpd\", \"type\": \"application\"}");
    fs::remove(mds / "service.json");
    fs::create_symlink(service, mds / "service.json");
    const RunResult linked = check("sensor_app");
    EXPECT_EQ(linked.exitCode, 2) << linked.err;
    EXPECT_NE(linked.err.find("无法读取: mds/service.json (a symbolic link, not followed)"), std::string::npos)
        << linked.err;
    EXPECT_EQ(linked.err.find("vpd\"是固定模型仓库的名称"), std::string::npos);
}

// A model folder whose place a link takes is not read through either: the link is named and the run is
// incomplete, where it used to pass the folder over in silence with exit 0. A link where the run reads no model
// file (git's folder, a folder of a kind the repository has not, a CSR repository's ignored folders) is not
// named and fails nothing: the walk for CSR files from the repository's root used to name it.
TEST_F(HostileInputTest, ALinkInAModelFoldersPlaceIsNamed) {
    struct Case {
        const char* repo;    // the checked repository; "" for the whole product as the manifest checkout
        std::string folder;  // linked, relative to what is checked
        const char* twin;    // its fault lies in that folder; none when the link is not named
        std::function<void(const ProductCopy&)> prepare = nullptr;
    };
    // A CSR repository of the product beside vpd, with a folder of that name.
    const auto csrRepoWith = [](const std::string& folder) {
        return [folder](const ProductCopy& p) {
            fs::create_directories(p.repo("board") / folder);
            fs::copy_file(p.repo("vpd") / "platform.sr", p.repo("board") / "platform.sr");
            writeText(p.repo("board") / folder / "notes.txt", "not a model file");
        };
    };
    const std::vector<Case> cases{
        {"sensor_app", "mds", "mds_service_duplicate_key"},
        {"vpd", "vendor/Norvane", "dds_schema_version_invalid"},
        {"rackmount", "interface_config/cli/tarvget", "mapping_cli_context_key_unknown"},
        {"vpd", "json/intf/mdb/bmc", nullptr,
         [](const ProductCopy& p) { writeText(p.repo("vpd") / "json/intf/mdb/bmc/notes.txt", "x"); }},
        {"vpd", ".git", nullptr,
         [](const ProductCopy& p) {
             ASSERT_EQ(std::system(("git -C '" + p.repo("vpd").string() + "' init -q -b main").c_str()), 0);
         }},
        {"", "board/test/docs", nullptr, csrRepoWith("test/docs")},
        {"", "board/temp", nullptr, csrRepoWith("temp")},
        {"", "board/vendor", nullptr, csrRepoWith("vendor")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const ProductCopy p;
        if (c.twin != nullptr) {
            p.overlay(c.twin);
        }
        if (c.prepare) {
            ASSERT_NO_FATAL_FAILURE(c.prepare(p));
        }
        const bool manifest = std::string_view(c.repo).empty();
        const fs::path checked = manifest ? p.root() : p.repo(c.repo);
        std::vector<std::string> run{"check", "-r", checked.string(), "-d", p.root().string()};
        if (manifest) {
            run.insert(run.end(), {"-m", "true"});
        }
        const test::TempDir home;
        const RunResult plain = runProgram(installedProgram(), run, home.path());
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        const std::vector<std::string> found = filepaths(home.path());
        if (c.twin != nullptr) {
            ASSERT_FALSE(found.empty()) << "the twin's fault is not found without the link";
        }

        const fs::path folder = checked / c.folder;
        const test::TempDir elsewhere;
        fs::rename(folder, elsewhere.path() / "target");
        fs::create_directory_symlink(elsewhere.path() / "target", folder);
        const RunResult linked = runProgram(installedProgram(), run, home.path());
        if (c.twin == nullptr) {
            EXPECT_EQ(linked.exitCode, 0) << linked.err;
            EXPECT_EQ(linked.err.find("not followed"), std::string::npos) << linked.err;
            EXPECT_EQ(filepaths(home.path()), found);
            continue;
        }
        EXPECT_EQ(linked.exitCode, 2) << linked.err;
        EXPECT_NE(linked.err.find("无法读取: " + c.folder + " (a symbolic link, not followed)"), std::string::npos)
            << linked.err;
        for (const std::string& path : filepaths(home.path())) {
            EXPECT_EQ(path.find(c.folder + "/"), std::string::npos) << path;
        }
    }
}

TEST_F(HostileInputTest, ADeclaredNameCannotHideTheRepository) {
    struct Case {
        std::string name;
        std::string message;
    };
    const fs::path service = product_.repo("sensor_app") / "mds/service.json";
    const std::vector<Case> cases{
        {"", "service.json中没有配置name字段"},
        {"vpd", service.string() + "中的name字段\"vpd\"是固定模型仓库的名称"},
        {"mdb_interface", service.string() + "中的name字段\"mdb_interface\"是固定模型仓库的名称"},
        {"rackmount", service.string() + "中的name字段\"rackmount\"是固定模型仓库的名称"},
    };
    const std::string original = test::readFile(service);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(service, std::ios::trunc) << original;
        edit(service, "\"name\": \"sensor_app\"", "\"name\": \"" + c.name + "\"");
        const RunResult r = check("sensor_app");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(issuesFile(home_.path())));
    }
}

TEST_F(HostileInputTest, ADependencyCannotHideBehindAFixedName) {
    struct Case {
        std::string folder;  // the dependency whose service.json declares `name`
        std::string name;
        std::string checked;  // the checked repository
        bool refused;
    };
    const std::vector<Case> cases{
        {"sensor_app", "rackmount", "vpd", true},
        {"sensor_app", "vpd", "mdb_interface", true},
        {"sensor_app", "mdb_interface", "rackmount", true},
        // A repository with fixed models may name itself in an MDS folder of its own.
        {"rackmount", "rackmount", "vpd", false},
        {"mdb_interface", "mdb_interface", "sensor_app", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " as " + c.name + ", checking " + c.checked);
        const ProductCopy p;
        const fs::path service = p.repo(c.folder) / "mds/service.json";
        writeText(service, "{\"name\": \"" + c.name + "\", \"type\": \"configuration\"}");
        fs::remove(issuesFile(home_.path()));
        const RunResult r = runProgram(installedProgram(), args(c.checked, p), home_.path());
        if (c.refused) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(service.string() + "中的name字段\"" + c.name + "\"是固定模型仓库的名称"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(fs::exists(issuesFile(home_.path())));
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
        }
    }
}

TEST_F(HostileInputTest, ANewerCopyReplacesItsOlderCopyAmongTheDependencies) {
    // The working copy lives outside the dependencies folder, which holds a clean older copy.
    const test::TempDir work;
    fs::copy(product_.repo("sensor_app"), work.path() / "sensor_app", fs::copy_options::recursive);
    edit(work.path() / "sensor_app/mds/service.json", "\"type\": \"application\"", "\"type\": 5");
    const RunResult r = runProgram(
        installedProgram(), {"check", "-r", (work.path() / "sensor_app").string(), "-d", product_.root().string()},
        home_.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filepaths(home_.path()), std::vector<std::string>{"sensor_app/mds/service.json"});
}

// A second copy of a service among the dependencies (same "name", another folder) keeps what its values cause
// on its own files, and the duplicate-name finding names both folders' service.json. The landed tree put the
// copy's repeated enum value on the checked repository's clean types.json and named sensor_app/mds/service.json
// twice.
TEST_F(HostileInputTest, ASecondCopyOfAServiceKeepsItsFindingsOnItsOwnFiles) {
    fs::copy(product_.repo("sensor_app"), product_.repo("sensor_app_v2"), fs::copy_options::recursive);
    edit(product_.repo("sensor_app_v2") / "mds/types.json", "\"Fan\": 2", "\"Fan\": 1");
    const std::string copyPath = product_.repo("sensor_app").string();
    struct Case {
        std::vector<std::string> args;   // after "check"; "<p>" is the product folder
        std::string repeated;            // the file of the repeated enum value
        std::string duplicate;           // the file of the duplicate-name finding
        std::vector<std::string> named;  // the files its message names
    };
    const std::vector<Case> cases{
        {{"-r", "<p>/sensor_app", "-d", "<p>"},
         "sensor_app_v2/mds/types.json",
         "sensor_app/mds/service.json",
         {"sensor_app/mds/service.json", "sensor_app_v2/mds/service.json"}},
        {{"-r", "<p>", "-d", "<p>", "-m", "true"},
         "sensor_app_v2/mds/types.json",
         "sensor_app/mds/service.json",
         {"sensor_app/mds/service.json", "sensor_app_v2/mds/service.json"}},
        // The checked copy keeps the name; the other one, whose folder bears it, is named by its path.
        {{"-r", "<p>/sensor_app_v2", "-d", "<p>"},
         "sensor_app/mds/types.json",
         copyPath + "/mds/service.json",
         {"sensor_app/mds/service.json", copyPath + "/mds/service.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = runProgram(installedProgram(), checkArgs(c.args, product_.root()), home_.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto [ok, array] = FastJsonArray::tryParse(test::readFile(issuesFile(home_.path())));
        ASSERT_TRUE(ok);
        std::vector<std::string> files;
        std::string duplicateMessage;
        for (const FastJsonObject& record : array.toObjectArrayList()) {
            files.push_back(record.getString("filepath"));
            if (record.getString("errorMessage").find("在多个文件中重复定义") != std::string::npos) {
                EXPECT_EQ(record.getString("filepath"), c.duplicate);
                duplicateMessage = record.getString("errorMessage");
            }
        }
        EXPECT_EQ(files, (std::vector<std::string>{c.repeated, c.duplicate}))
            << test::readFile(issuesFile(home_.path()));
        // "...在多个文件中重复定义: <file>, <file>"
        std::set<std::string> listed;
        const std::size_t list = duplicateMessage.find(": ");
        ASSERT_NE(list, std::string::npos) << duplicateMessage;
        for (std::size_t at = list + 2; at <= duplicateMessage.size();) {
            const std::size_t end = std::min(duplicateMessage.find(", ", at), duplicateMessage.size());
            listed.insert(duplicateMessage.substr(at, end - at));
            at = end + 2;
        }
        EXPECT_EQ(listed, std::set<std::string>(c.named.begin(), c.named.end())) << duplicateMessage;
    }
}

// Runs as an unprivileged user when the test runs as root, so that permissions hold.
RunResult checkAsUser(const std::vector<std::string>& args, const fs::path& home, const std::vector<fs::path>& owned) {
    if (::geteuid() != 0) {
        return runProgram(installedProgram(), args, home);
    }
    for (const fs::path& tree : owned) {
        for (fs::path p = tree; p.has_relative_path() && p != p.root_path(); p = p.parent_path()) {
            if (p == fs::temp_directory_path()) {
                break;
            }
            ::chmod(p.c_str(), 0755);  // the temp folders above it are private to their creator
        }
        ::chown(tree.c_str(), 65534, 65534);
        for (const auto& e : fs::recursive_directory_iterator(tree)) {
            ::lchown(e.path().c_str(), 65534, 65534);
        }
    }
    // The build tree may lie below a folder only root can enter (a fresh clone in a private temp folder):
    // the unprivileged user runs a private copy of the installation that it can read.
    static const PrivateInstall INSTALL;
    for (fs::path p = INSTALL.program().parent_path(); p.has_relative_path() && p != fs::temp_directory_path();
         p = p.parent_path()) {
        ::chmod(p.c_str(), 0755);
    }
    std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", INSTALL.program().string()};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram("/usr/bin/setpriv", all, home);
}

TEST_F(HostileInputTest, NothingUnreadIsSkippedSilently) {
    struct Case {
        const char* name;
        const char* repo;
        std::function<void(const ProductCopy&)> setup;
        int exitCode;
        std::string named;  // on stderr and in the debug log
        std::vector<std::string> records;
    };
    const std::vector<Case> cases{
        {"a model file over the size cap",
         "vpd",
         [](const ProductCopy& p) { fs::resize_file(p.repo("vpd") / "SensorBoard.sr", std::uintmax_t{70} << 20); },
         2,
         "SensorBoard.sr (73400320 bytes, over the limit of 67108864 bytes)",
         {}},
        {"a DDS file that does not parse, which no grammar run covers",
         "vpd",
         [](const ProductCopy& p) { writeText(p.repo("vpd") / "vendor/Norvane/General/Chip/Bad.dds", "{"); },
         2,
         "vendor/Norvane/General/Chip/Bad.dds",
         {}},
        {"a model.json the grammar run reports as invalid JSON",
         "sensor_app",
         [](const ProductCopy& p) { writeText(p.repo("sensor_app") / "mds/model.json", "{\"A\": "); },
         0,
         "",
         {"sensor_app/mds/model.json"}},
        {"an unreadable folder",
         "vpd",
         [](const ProductCopy& p) { fs::permissions(p.repo("vpd") / "vendor/Norvane/General", fs::perms::none); },
         2,
         "vendor/Norvane/General (Permission denied)",
         {}},
        // The checked repository's own service.json goes as a dependency's does: named, and the run goes on
        // under the folder's name (its model is still checked).
        {"the checked repository's service.json that does not parse",
         "sensor_app",
         [](const ProductCopy& p) { writeText(p.repo("sensor_app") / "mds/service.json", "{\"name\": "); },
         2,
         "无法解析: mds/service.json ([json.exception.parse_error.101] parse error at line 1, column 10",
         {"mds/model.json"}},
        {"the checked repository's service.json that is no object",
         "sensor_app",
         [](const ProductCopy& p) { writeText(p.repo("sensor_app") / "mds/service.json", "[1]"); },
         2,
         "无法解析: mds/service.json (type must be object, but is array)",
         {"mds/model.json"}},
        // Its branch is not known: never that of the repository around it.
        {"the checked repository's unreadable .git, inside a repository on a south-rebuild branch",
         "vpd",
         [](const ProductCopy& p) {
             ASSERT_EQ(std::system(("git init -q -b south_rebuild_outer '" + p.root().string() + "'").c_str()), 0);
             ASSERT_EQ(std::system(("git init -q -b main '" + p.repo("vpd").string() + "'").c_str()), 0);
             fs::permissions(p.repo("vpd") / ".git", fs::perms::none);
         },
         2,
         "无法读取: .git (git cannot read it: fatal: ",
         {}},
        {"the checked repository's unreadable service.json",
         "sensor_app",
         [](const ProductCopy& p) { fs::permissions(p.repo("sensor_app") / "mds/service.json", fs::perms::none); },
         2,
         "无法读取: mds/service.json (Permission denied)",
         {"mds/model.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) {
            GTEST_SKIP() << "needs setpriv to drop root";
        }
        const ProductCopy p;
        const test::TempDir home;
        c.setup(p);
        const RunResult r = checkAsUser(args(c.repo, p), home.path(), {p.root(), home.path()});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (!c.named.empty()) {
            EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
            EXPECT_NE(test::readFile(debugLog(home.path())).find(c.named), std::string::npos);
        }
        // The issues are written whether or not the run saw everything.
        const std::vector<std::string> found = filepaths(home.path());
        for (const std::string& record : c.records) {
            EXPECT_NE(std::find(found.begin(), found.end(), record), found.end()) << record;
        }
        // What could not be read is not judged either: no finding claims its text is bad.
        if (c.exitCode == 2) {
            for (const std::string& record : found) {
                EXPECT_TRUE(c.named.find(fs::path(record).filename().string()) == std::string::npos) << record;
            }
        }
    }
}

// The lines of standard error that are no log lines, nor the line naming the rule set of every run.
std::vector<std::string> reportLines(const std::string& err) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < err.size()) {
        std::size_t end = err.find('\n', pos);
        if (end == std::string::npos) {
            end = err.size();
        }
        const std::string line = err.substr(pos, end - pos);
        if (!line.empty() && line.front() != '[' && !line.starts_with("rule set: ")) {
            out.push_back(line);
        }
        pos = end + 1;
    }
    return out;
}

// A folder the run cannot read (as an unprivileged user) is named as a file it cannot read is, once, and the
// run is incomplete: the landed tree ended with exit 1 and the file system's raw "directory iterator cannot
// open directory" for each of these.
TEST_F(HostileInputTest, AnUnreadableFolderIsNamedAndTheRunIsIncomplete) {
    if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs setpriv to drop root";
    }
    const auto none = [](const std::string& rel) {
        return [rel](const ProductCopy& p) { fs::permissions(p.root() / rel, fs::perms::none); };
    };
    // A dependencies folder of its own, beside the checked repository.
    const auto deps = [](fs::perms perms) {
        return [perms](const ProductCopy& p) {
            fs::create_directory(p.root() / "deps");
            fs::copy(p.repo("vpd"), p.root() / "deps" / "vpd", fs::copy_options::recursive);
            fs::permissions(p.root() / "deps", perms);
        };
    };
    struct Case {
        std::string name;
        std::vector<std::string> args;  // after "check"; "<p>" is the product folder
        std::function<void(const ProductCopy&)> setup;
        std::string line;  // the one line on standard error; "<p>" is the product folder
    };
    const std::vector<std::string> app{"-r", "<p>/sensor_app", "-d", "<p>"};
    const std::vector<Case> cases{
        {"an unreadable mds folder", app, none("sensor_app/mds"), "无法读取: mds (Permission denied)"},
        {"an unreadable checked repository", app, none("sensor_app"), "无法读取: <p>/sensor_app (Permission denied)"},
        {"an unreadable dependency repository", app, none("vpd"), "无法读取: <p>/vpd (Permission denied)"},
        {"an unreadable repository in a manifest run",
         {"-r", "<p>", "-d", "<p>", "-m", "true"},
         none("mdb_interface"),
         "无法读取: mdb_interface (Permission denied)"},
        {"an unreadable dependencies folder",
         {"-r", "<p>/sensor_app", "-d", "<p>/deps"},
         deps(fs::perms::none),
         "无法读取: <p>/deps (Permission denied)"},
        {"a dependencies folder whose entries cannot be looked at",
         {"-r", "<p>/sensor_app", "-d", "<p>/deps"},
         deps(fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read),
         "无法读取: <p>/deps/vpd (Permission denied)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProductCopy p;
        const test::TempDir home;
        c.setup(p);
        const RunResult r = checkAsUser(checkArgs(c.args, p.root()), home.path(), {p.root(), home.path()});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(reportLines(r.err), std::vector<std::string>{onProduct(c.line, p.root())}) << r.err;
        EXPECT_NE(test::readFile(debugLog(home.path())).find(onProduct(c.line, p.root())), std::string::npos);
        EXPECT_TRUE(fs::exists(issuesFile(home.path())));
    }
}

void makeFifo(const fs::path& file) {
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0) << file;
}

void makeFolder(const fs::path& file) {
    fs::remove(file);
    fs::create_directories(file / "inner");
}

TEST_F(HostileInputTest, EachUnreadModelFileIsNamedOnceRelativeToTheCheckedRepository) {
    const std::string chip = "vpd/vendor/Norvane/General/Chip/Lm75.dds";
    const std::string tooLarge = " (73400320 bytes, over the limit of 67108864 bytes)";
    const std::string notRegular = " (not a regular file)";
    struct Case {
        std::string name;
        std::vector<std::string> args;  // after "check"; "<p>" is the product folder
        std::function<void(const ProductCopy&)> setup;
        std::string line;  // the one line on standard error and in the debug log
    };
    const auto big = [](const std::string& rel) {
        return [rel](const ProductCopy& p) { fs::resize_file(p.root() / rel, std::uintmax_t{70} << 20); };
    };
    const auto fifo = [](const std::string& rel) { return [rel](const ProductCopy& p) { makeFifo(p.root() / rel); }; };
    const auto folder = [](const std::string& rel) {
        return [rel](const ProductCopy& p) { makeFolder(p.root() / rel); };
    };
    // A link to the very file, moved out of the product: still never followed.
    const auto link = [](const std::string& rel) {
        return [rel](const ProductCopy& p) {
            const fs::path target = p.root().parent_path() / ("linked_" + fs::path(rel).filename().string());
            fs::rename(p.root() / rel, target);
            fs::create_symlink(target, p.root() / rel);
        };
    };
    const std::string linked = " (a symbolic link, not followed)";
    const std::vector<std::string> vpd{"-r", "<p>/vpd", "-d", "<p>"};
    const std::vector<std::string> app{"-r", "<p>/sensor_app", "-d", "<p>"};
    const std::vector<std::string> manifest{"-r", "<p>", "-d", "<p>", "-m", "true"};
    const std::vector<std::string> mdb{"-r", "<p>/mdb_interface", "-d", "<p>"};
    const std::vector<std::string> mapping{"-r", "<p>/rackmount", "-d", "<p>"};
    const std::string redfish = "rackmount/interface_config/redfish/";
    const std::vector<Case> cases{
        {"a DDS file over the size cap", vpd, big(chip), "无法读取: vendor/Norvane/General/Chip/Lm75.dds" + tooLarge},
        {"a CSR file over the size cap", vpd, big("vpd/SensorBoard.sr"), "无法读取: SensorBoard.sr" + tooLarge},
        {"a model.json over the size cap", app, big("sensor_app/mds/model.json"),
         "无法读取: mds/model.json" + tooLarge},
        {"a dependency's file over the size cap", app, big(chip),
         "无法读取: vpd/vendor/Norvane/General/Chip/Lm75.dds" + tooLarge},
        {"a file over the size cap in a manifest run", manifest, big(chip),
         "无法读取: vpd/vendor/Norvane/General/Chip/Lm75.dds" + tooLarge},
        {"a FIFO model.json", app, fifo("sensor_app/mds/model.json"), "无法读取: mds/model.json" + notRegular},
        {"a folder model.json", app, folder("sensor_app/mds/model.json"), "无法读取: mds/model.json" + notRegular},
        {"a FIFO service.json", app, fifo("sensor_app/mds/service.json"), "无法读取: mds/service.json" + notRegular},
        {"a FIFO factory.json", app, fifo("sensor_app/mds/factory.json"), "无法读取: mds/factory.json" + notRegular},
        {"a FIFO DDS file", vpd, fifo(chip), "无法读取: vendor/Norvane/General/Chip/Lm75.dds" + notRegular},
        {"a folder DDS file", vpd, folder(chip), "无法读取: vendor/Norvane/General/Chip/Lm75.dds" + notRegular},
        {"a FIFO CSR file", vpd, fifo("vpd/SensorBoard.sr"), "无法读取: SensorBoard.sr" + notRegular},
        {"a folder CSR file", vpd, folder("vpd/SensorBoard.sr"), "无法读取: SensorBoard.sr" + notRegular},
        {"a dependency's FIFO CSR file", app, fifo("vpd/SensorBoard.sr"), "无法读取: vpd/SensorBoard.sr" + notRegular},
        {"a FIFO model.json in a manifest run", manifest, fifo("sensor_app/mds/model.json"),
         "无法读取: sensor_app/mds/model.json" + notRegular},
        {"a linked model.json", app, link("sensor_app/mds/model.json"), "无法读取: mds/model.json" + linked},
        {"a linked service.json", app, link("sensor_app/mds/service.json"), "无法读取: mds/service.json" + linked},
        {"a linked factory.json", app, link("sensor_app/mds/factory.json"), "无法读取: mds/factory.json" + linked},
        {"a linked DDS file", vpd, link(chip), "无法读取: vendor/Norvane/General/Chip/Lm75.dds" + linked},
        {"a linked CSR file", vpd, link("vpd/SensorBoard.sr"), "无法读取: SensorBoard.sr" + linked},
        {"a dependency's linked CSR file", app, link("vpd/SensorBoard.sr"), "无法读取: vpd/SensorBoard.sr" + linked},
        {"a linked tree file", mdb, link("mdb_interface/json/intf/mdb/bmc/vireo/Fru.json"),
         "无法读取: json/intf/mdb/bmc/vireo/Fru.json" + linked},
        {"a linked mapping file", mapping, link(redfish + "mapping_config/Chassis/ThermalSubsystem.json"),
         "无法读取: interface_config/redfish/mapping_config/Chassis/ThermalSubsystem.json" + linked},
        {"a linked mapping config.json", mapping, link(redfish + "config.json"),
         "无法读取: interface_config/redfish/config.json" + linked},
        {"a FIFO mapping config.json", mapping, fifo(redfish + "config.json"),
         "无法读取: interface_config/redfish/config.json" + notRegular},
        {"a linked model.json in a manifest run", manifest, link("sensor_app/mds/model.json"),
         "无法读取: sensor_app/mds/model.json" + linked},
        // A link where a repository is looked for: the repository behind it is never read.
        {"a linked dependency repository", app, link("mdb_interface"), "无法读取: <p>/mdb_interface" + linked},
        {"a linked vpd among the dependencies", app, link("vpd"), "无法读取: <p>/vpd" + linked},
        {"a linked repository in a manifest run", manifest, link("sensor_app"), "无法读取: sensor_app" + linked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProductCopy p;
        const test::TempDir home;
        c.setup(p);
        const RunResult r = runProgram(installedProgram(), checkArgs(c.args, p.root()), home.path());
        EXPECT_EQ(r.exitCode, 2) << r.err;
        const std::string line = onProduct(c.line, p.root());
        EXPECT_EQ(reportLines(r.err), std::vector<std::string>{line}) << r.err;
        const std::string log = test::readFile(debugLog(home.path()));
        const std::size_t at = log.find("] " + line + "\n");
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_EQ(log.find("无法读取", at + line.size()), std::string::npos) << "named once";
        EXPECT_EQ(log.find("无法解析"), std::string::npos) << "and not as unparsable";
        EXPECT_TRUE(fs::exists(issuesFile(home.path())));
    }
}

// The checked repository given through a link among the dependencies is read where --repo names it: the
// link is no repository left unread.
TEST_F(HostileInputTest, TheCheckedRepositoryGivenThroughALinkIsChecked) {
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / "mds_types_unreferenced", product_.root(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path target = product_.root().parent_path() / "linked_sensor_app";
    fs::rename(product_.repo("sensor_app"), target);
    fs::create_directory_symlink(target, product_.repo("sensor_app"));
    const RunResult r = check("sensor_app");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(reportLines(r.err), std::vector<std::string>{}) << r.err;
    EXPECT_EQ(filepaths(home_.path()), std::vector<std::string>{"mds/types.json"});
}

TEST_F(HostileInputTest, FileNamesWithCommasOrInvalidBytesKeepTheirFinding) {
    // An unused chip gives one consistency finding on its own file. Each copy keeps that one fault: its
    // Path names the copy's own file (the twin's names Tmp75), or it has none where the name cannot be
    // written in the file (an invalid byte).
    const FastJsonObject chip(test::readFile(fs::path(KESTREL_FIXTURES_DIR) /
                                             "broken/dds_chip_unused/vpd/vendor/Norvane/General/Chip/Tmp75.dds"));
    struct Case {
        std::string name;
        std::string path;  // "" for none
        std::string reported;
    };
    const std::vector<Case> cases{
        {"a,b.dds", "/bmc/dev/Chip/a,b", "vendor/Norvane/General/Chip/a,b.dds"},
        {"a, b.dds", "/bmc/dev/Chip/a, b", "vendor/Norvane/General/Chip/a, b.dds"},
        {"\xff.dds", "", "vendor/Norvane/General/Chip/\xEF\xBF\xBD.dds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        const ProductCopy p;
        FastJsonObject copy(chip.toJsonString());
        if (c.path.empty()) {
            copy.remove("Path");
        } else {
            copy.put("Path", c.path);
        }
        writeText(p.repo("vpd") / "vendor/Norvane/General/Chip" / c.name, copy.toJsonString());
        const RunResult r = runProgram(installedProgram(), args("vpd", p), home_.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(filepaths(home_.path()), std::vector<std::string>{c.reported});
        const auto [ok, task] = FastJsonObject::tryParse(test::readFile(taskFile(home_.path())));
        EXPECT_TRUE(ok) << "consist_task.json reads back";
    }
}

TEST_F(HostileInputTest, AFileNameCannotForgeALogLine) {
    const std::string forged = "[2026-01-01T00:00:00+00:00] [INFO] [forged] [1] all clean";
    // Not JSON, so the parser names the file in the debug log.
    writeText(product_.repo("vpd") / "vendor/Norvane/General/Chip" / ("x\n" + forged + ".dds"), "{");
    const RunResult r = check("vpd");
    EXPECT_NE(r.exitCode, 1) << r.err;
    const std::string log = test::readFile(debugLog(home_.path()));
    EXPECT_NE(log.find("forged"), std::string::npos) << "the file is named";
    EXPECT_EQ(log.find("\n" + forged), std::string::npos) << "but on no line of its own";
}

}  // namespace
