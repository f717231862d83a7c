/*
 * Runs the package collection, buildRepos, and its copy helpers against temporary folders: a HOME
 * holding a .conan/data cache, a manifest folder and a workspace. Fake build tools take the place
 * of the real ones, and the tests themselves write output/package.lock, which the collection reads
 * after the build. A test fills the cache, writes lock nodes that name cached packages, calls
 * collect and compares the resulting workspace tree. Stops come back as texts through the
 * callback, while broken input or a missing cache folder comes back as an exception, so the tests
 * check the two separately.
 */
#include "base/util/domain/component_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/fake_build_tool.h"
#include "base/util/util_error.h"
#include "support/test_env.h"

namespace base::util::domain {
namespace {

namespace fs = std::filesystem;

// Every file below `root`, as relative paths.
std::set<std::string> filesBelow(const fs::path& root) {
    // A missing root gives an empty set, where the iterator would throw, so a test can ask about a
    // workspace folder that was never created. Folders themselves do not show up in the result; an
    // empty folder has to be checked with is_directory.
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::exists(root, ec)) {
        return out;
    }
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            out.insert(fs::relative(e.path(), root).string());
        }
    }
    return out;
}

class ComponentModelTest : public ::testing::Test {
  protected:
    // The loggers find their folder through HOME once; create them before HOME moves.
    static void SetUpTestSuite() { logging::initLoggers(); }

    ComponentModelTest() : homeEnv_("HOME", home_.str().c_str()) {}

    void SetUp() override {
        tools_.install("gantry");
        // copyMds raises when .conan/data is absent, so it is there from the start, and the test
        // of that error removes it again.
        fs::create_directories(home_.path() / ".conan" / "data");
        fs::create_directories(work());
    }

    fs::path work() const { return root_.path() / "ws"; }
    fs::path manifest() const { return root_.path() / "manifest"; }

    // rel starts at the package name and follows the cache layout, for example
    // comp/1.0/user/stable/package/123/include/mds/service.json.
    void writeCache(const std::string& rel, const std::string& content) const {
        home_.write(".conan/data/" + rel, content);
    }
    // nodes is the ready text of the JSON members, joined by commas. Taking text rather than a
    // structure lets a test put in nodes of the wrong type, such as a plain string.
    void writeLock(const std::string& nodes) const {
        root_.write("manifest/output/package.lock",
                    "{\"version\": \"0.4\", \"graph_lock\": {\"nodes\": {" + nodes + "}}}");
    }
    // The values are pasted in unescaped, so a quote or a backslash in them would break the JSON.
    static std::string node(const std::string& id, const std::string& ref, const std::string& packageId) {
        return "\"" + id + "\": {\"ref\": \"" + ref + "\", \"package_id\": \"" + packageId + "\"}";
    }

    // Runs the collection; returns the texts reported through the callback.
    std::vector<std::string> collect() const {
        // The callback holds this local by reference, which works as long as it is called before
        // buildRepos returns. An exception from buildRepos passes straight through and the texts
        // gathered so far are lost.
        std::vector<std::string> errors;
        buildRepos(work().string(), "prod", manifest().string(),
                   [&errors](const std::string& e) { errors.push_back(e); });
        return errors;
    }

    test::FakeBuildTools tools_;
    test::TempDir home_;
    test::TempDir root_;
    // Must stay declared after home_: members are built in declaration order, and the constructor
    // passes home_'s path to this one.
    test::ScopedEnv homeEnv_;
};

// The cache folder comes from ref and package_id: "comp/1.0@user/stable#abc" with "123" loses
// "#abc", has "@" turned into "/" and ends as comp/1.0/user/stable/package/123. The revision may
// be missing (norev), and so may user and channel (bare, which gives bare/1.0/package/7).
TEST_F(ComponentModelTest, CollectsTheMdsFilesOfEveryUsablePackage) {
    writeCache("comp/1.0/user/stable/package/123/include/mds/service.json", "svc");
    writeCache("comp/1.0/user/stable/package/123/include/mds/sub/model.json", "model");
    writeCache("norev/2.0/u/c/package/9/include/mds/model.json", "norev");
    writeCache("bare/1.0/package/7/include/mds/types.json", "bare");
    writeCache("nomds/1.0/u/c/package/5/lib/libx.so", "lib");
    // Two versions of one name share the workspace folder dup, so their model.json files collide.
    writeCache("dup/1.0/u/c/package/1/include/mds/model.json", "old");
    writeCache("dup/2.0/u/c/package/2/include/mds/model.json", "new");
    // Cached packages that the skipped nodes would name.
    for (const char* name : {"noid", "emptyref", "emptyid", "numref"}) {
        writeCache(std::string(name) + "/1.0/u/c/package/1/include/mds/model.json", "skip");
    }
    // Nodes 6 to 10 cannot name a package: no package_id, an empty ref, an empty package_id, a
    // number as ref, and a string in place of the node. They are passed over without a report.
    writeLock(node("0", "comp/1.0@user/stable#abc", "123") + "," + node("1", "norev/2.0@u/c", "9") + "," +
              node("2", "bare/1.0#r", "7") + "," + node("3", "nomds/1.0@u/c#r", "5") + "," +
              node("4", "dup/1.0@u/c#r", "1") + "," + node("5", "dup/2.0@u/c#r", "2") + "," +
              "\"6\": {\"ref\": \"noid/1.0@u/c#r\"}," + node("7", "", "1") + "," + node("8", "emptyid/1.0@u/c", "") +
              "," + "\"9\": {\"ref\": 12, \"package_id\": \"1\"}," + "\"10\": \"not a node\"");

    EXPECT_TRUE(collect().empty());

    EXPECT_EQ(filesBelow(work()),
              (std::set<std::string>{"comp/mds/service.json", "comp/mds/sub/model.json", "norev/mds/model.json",
                                     "bare/mds/types.json", "dup/mds/model.json"}));
    // Within one run the later node wins. That differs from a file that was in the workspace
    // before the run, which is kept.
    EXPECT_EQ(test::readFile(work() / "dup/mds/model.json"), "new");
    // A package without include/mds still gets its component folder, just no mds folder in it.
    EXPECT_TRUE(fs::is_directory(work() / "nomds"));
    EXPECT_FALSE(fs::exists(work() / "nomds" / "mds"));

    auto calls = tools_.calls();
    // One build serves the whole collection, however many nodes the lock file has. ASSERT stops
    // here on another count, since calls[0] would otherwise be read from a possibly empty list.
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"build", "-b", "prod", "-t", "app"}));
    // canonical resolves links in the temporary path, so the comparison also holds where the
    // temporary folder is reached through one.
    EXPECT_EQ(calls[0].cwd, fs::canonical(manifest()).string());
}

// The mds merge decides file by file: service.json exists and stays, while model.json beside it is
// filled in from the cache.
TEST_F(ComponentModelTest, KeepsWhatTheWorkspaceAlreadyHas) {
    writeCache("comp/1.0/u/c/package/1/include/mds/service.json", "cache service");
    writeCache("comp/1.0/u/c/package/1/include/mds/model.json", "cache model");
    root_.write("ws/comp/mds/service.json", "my service");
    writeLock(node("1", "comp/1.0@u/c#r", "1"));

    EXPECT_TRUE(collect().empty());
    EXPECT_EQ(test::readFile(work() / "comp/mds/service.json"), "my service");
    EXPECT_EQ(test::readFile(work() / "comp/mds/model.json"), "cache model");
}

// Below opt/bmc/apps/mdb_interface the package has path and intf, which land in json/path and
// json/intf of the workspace component.
TEST_F(ComponentModelTest, CopiesTheMdbTreesUnlessTheWorkspaceHasThem) {
    const std::string apps = "mdb_interface/1.0/u/c/package/1/opt/bmc/apps/mdb_interface/";
    writeCache(apps + "path/mdb/bmc/a.json", "path");
    writeCache(apps + "intf/mdb/bmc/b.json", "intf");
    writeLock(node("1", "mdb_interface/1.0@u/c#r", "1"));

    EXPECT_TRUE(collect().empty());
    EXPECT_EQ(filesBelow(work() / "mdb_interface"),
              (std::set<std::string>{"json/path/mdb/bmc/a.json", "json/intf/mdb/bmc/b.json"}));

    // An existing json folder is left alone, even without intf inside it.
    fs::remove_all(work() / "mdb_interface" / "json" / "intf");
    // The second run decides by the json folder as a whole, unlike the file-by-file merge of mds,
    // so the removed intf does not come back.
    EXPECT_TRUE(collect().empty());
    EXPECT_FALSE(fs::exists(work() / "mdb_interface" / "json" / "intf"));
    EXPECT_TRUE(fs::exists(work() / "mdb_interface" / "json" / "path" / "mdb" / "bmc" / "a.json"));
}

TEST_F(ComponentModelTest, MdbAndMappingCopiesReportMissingSources) {
    test::TempDir dir;
    const fs::path module = dir.path() / "module";
    // intf exists but path does not, so the copy fails on one of its two sources.
    fs::create_directories(module / "opt/bmc/apps/mdb_interface/intf");
    EXPECT_FALSE(copyMdb(module, dir.path() / "t1"));  // no path folder
    // The target json folder is made even though the copy reports failure; with no module folder
    // at all, as in the next call, it is not.
    EXPECT_TRUE(fs::is_directory(dir.path() / "t1" / "json"));
    EXPECT_FALSE(copyMdb(dir.path() / "none", dir.path() / "t2"));
    EXPECT_FALSE(fs::exists(dir.path() / "t2" / "json"));
    EXPECT_FALSE(copyMapping(dir.path() / "none", dir.path() / "t3"));
    EXPECT_FALSE(fs::exists(dir.path() / "t3" / "interface_config"));
}

// The two path levels change places: apps/cli/interface_config/cli.json becomes
// interface_config/cli/cli.json. The snmp folder has no interface_config and leaves no trace in
// the workspace.
TEST_F(ComponentModelTest, CopiesTheMappingFoldersThatThePackageHas) {
    const std::string apps = "rackmount/1.0/u/c/package/1/opt/bmc/apps/";
    writeCache(apps + "cli/interface_config/cli.json", "cli");
    writeCache(apps + "redfish/interface_config/script/r.lua", "lua");
    writeCache(apps + "web_backend/interface_config/w.json", "web");
    writeCache(apps + "snmp/other/s.json", "not a mapping folder");
    writeCache("rackmount/1.0/u/c/package/1/include/mds/service.json", "svc");
    writeLock(node("1", "rackmount/1.0@u/c#r", "1"));

    EXPECT_TRUE(collect().empty());
    EXPECT_EQ(filesBelow(work() / "rackmount"),
              (std::set<std::string>{"mds/service.json", "interface_config/cli/cli.json",
                                     "interface_config/redfish/script/r.lua", "interface_config/web_backend/w.json"}));

    // With interface_config already in the workspace, a second run does not bring back a single
    // folder missing from it.
    fs::remove_all(work() / "rackmount" / "interface_config" / "cli");
    EXPECT_TRUE(collect().empty());
    EXPECT_FALSE(fs::exists(work() / "rackmount" / "interface_config" / "cli"));
}

TEST_F(ComponentModelTest, StopConditionsAreReportedOnceAndCopyNothing) {
    writeCache("comp/1.0/u/c/package/1/include/mds/model.json", "m");
    struct Case {
        const char* name;
        // Runs after the loop has reset the manifest and the tool answers, so a case sets up just
        // what differs from a manifest without a lock file and a build that succeeds.
        std::function<void()> prepare;
        std::string expected;
    };
    const Case cases[] = {
        {"build fails",
         [this] {
             // The lock file is in place, so the stop has to come from the exit code and not from
             // a missing lock. The error text is appended to the message as it is, line break
             // included.
             writeLock(node("1", "comp/1.0@u/c#r", "1"));
             tools_.answer("gantry.err", "ERROR: recipe missing\n");
             tools_.answer("gantry.rc", "2");
         },
         "gantry build failed, err:ERROR: recipe missing\n"},
        {"no lock file", [] {}, "file package.lock not found after build"},
        {"no graph_lock", [this] { root_.write("manifest/output/package.lock", "{\"nodes\": {}}"); },
         "key graph_lock missed in file package.lock"},
        // Last: it takes gantry away.
        {"build fails with the older tool",
         [this] {
             writeLock(node("1", "comp/1.0@u/c#r", "1"));
             // With gantry gone the build goes through plinth, yet the reported text still begins
             // with "gantry build failed".
             fs::remove(tools_.dir() / "bin" / "gantry");
             tools_.install("plinth");
             tools_.answer("plinth.err", "old tool failed");
             tools_.answer("plinth.rc", "1");
         },
         "gantry build failed, err:old tool failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the lock file of the case before; otherwise "no lock file" would find one.
        fs::remove_all(manifest());
        fs::create_directories(manifest());
        // fs::remove just returns false for a file that does not exist, so the first round passes
        // here too.
        fs::remove(tools_.dir() / "fix" / "gantry.rc");
        fs::remove(tools_.dir() / "fix" / "gantry.err");
        // Drops the tool name that ToolConfig holds statically, so each case picks its tool
        // afresh. The last case relies on it after swapping gantry for plinth.
        process::ToolConfig::resetToolName();
        c.prepare();
        // Comparing with a one-element list also fails when the same stop is reported twice.
        EXPECT_EQ(collect(), std::vector<std::string>{c.expected});
        EXPECT_TRUE(filesBelow(work()).empty());
    }
}

// Text that is not JSON and JSON whose root is an array both raise, whereas a missing graph_lock
// key is reported through the callback.
TEST_F(ComponentModelTest, UnreadableLockFilesFailTheCollection) {
    for (const char* text : {"{not json", "[1, 2]"}) {
        SCOPED_TRACE(text);
        root_.write("manifest/output/package.lock", text);
        EXPECT_THROW(collect(), std::runtime_error);
    }
    // A lock file without nodes collects nothing.
    root_.write("manifest/output/package.lock", "{\"graph_lock\": {}}");
    // A graph_lock without nodes is an empty collection, not an error.
    EXPECT_TRUE(collect().empty());
    EXPECT_TRUE(filesBelow(work()).empty());
}

// Nodes are handled in order and nothing is rolled back: a_ok is copied, b_missing raises, and
// c_after is never reached although its package is cached.
TEST_F(ComponentModelTest, MissingCacheFoldersRaiseAndStopAtThatComponent) {
    writeCache("a_ok/1.0/u/c/package/1/include/mds/model.json", "a");
    writeCache("c_after/1.0/u/c/package/1/include/mds/model.json", "c");
    writeLock(node("1", "a_ok/1.0@u/c#r", "1") + "," + node("2", "b_missing/1.0@u/c#r", "1") + "," +
              node("3", "c_after/1.0@u/c#r", "1"));
    try {
        collect();
        // Without this line the test would pass when nothing is thrown, since the checks sit in
        // the handler.
        ADD_FAILURE() << "no exception";
    } catch (const base::util::UtilError& e) {
        // The text, Chinese for "file ... does not exist", names the full package folder. When the
        // cache root itself is gone, as further down, it names the relative .conan/data.
        EXPECT_EQ(std::string(e.what()),
                  "文件 " + (home_.path() / ".conan/data/b_missing/1.0/u/c/package/1").string() + " 不存在");
        EXPECT_EQ(e.kind(), base::util::UtilError::Kind::refused);
    }
    EXPECT_EQ(filesBelow(work()), std::set<std::string>{"a_ok/mds/model.json"});

    fs::remove_all(home_.path() / ".conan");
    try {
        // Called directly, copyMds takes the component name and a package path that still has its
        // "@" but carries no revision.
        copyMds(work().string(), "a_ok", "a_ok/1.0@u/c/package/1");
        ADD_FAILURE() << "no exception";
    } catch (const base::util::UtilError& e) {
        EXPECT_STREQ(e.what(), "文件 .conan/data 不存在");
        EXPECT_EQ(e.kind(), base::util::UtilError::Kind::refused);
    }
}

TEST_F(ComponentModelTest, HostileLockEntriesAreSkipped) {
    writeCache("good/1.0/u/c/package/1/include/mds/model.json", "good");
    // What the hostile entries would reach if joined as they stand.
    home_.write("escape/package/1/include/mds/model.json", "outside the cache");
    // A real package under the name x, so an entry with a sound ref and a bad package_id is not
    // dropped merely because x is unknown to the cache.
    writeCache("x/1.0/u/c/package/1/include/mds/model.json", "x");
    // Pairs of ref and package_id. They break the expected shape through "." or ".." segments, an
    // extra or missing segment, a doubled "@", a leading slash, a "#" ahead of the "@", or a
    // package_id that is not one plain segment.
    const char* refs[][2] = {
        {"../escape@u/c#r", "1"},   {"x/../../../escape@u/c#r", "1"},
        {"x/1.0@u/../../c#r", "1"}, {"x/1.0@u/c/extra#r", "1"},
        {"x/1.0@@u/c#r", "1"},      {"/x/1.0@u/c#r", "1"},
        {"x/1.0@./c#r", "1"},       {"x/1.0@u#r", "1"},
        {"x#r/1.0@u/c", "1"},       {"x/1.0@u/c#r", "../../../escape/package/1"},
        {"x/1.0@u/c#r", "a/b"},     {"x/1.0@u/c#r", ".."},
    };
    std::string nodes = node("good", "good/1.0@u/c#r", "1");
    for (std::size_t i = 0; i < std::size(refs); ++i) {
        // The ids h0, h1 and so on keep the JSON keys distinct; equal keys could hide one entry
        // behind another.
        nodes += "," + node("h" + std::to_string(i), refs[i][0], refs[i][1]);
    }
    writeLock(nodes);
    const std::set<std::string> rootBefore = filesBelow(root_.path());

    // No text and no exception: a well-formed ref without a cache folder would raise, so these
    // entries are dropped before that point.
    EXPECT_TRUE(collect().empty());
    EXPECT_EQ(filesBelow(work()), std::set<std::string>{"good/mds/model.json"});
    std::set<std::string> rootAfter = filesBelow(root_.path());
    // The one file the run may add below root_. After taking it out, the trees before and after
    // must match, manifest included.
    rootAfter.erase("ws/good/mds/model.json");
    EXPECT_EQ(rootAfter, rootBefore);
}

// The lock reader skips such values, but copyMds called directly throws on them.
TEST_F(ComponentModelTest, CopyRefusesNamesAndPathsThatAreNotPlainSegments) {
    writeCache("x/1.0/u/c/package/1/include/mds/model.json", "x");
    // Pairs of component name and package path. Among the paths are one with an empty id after
    // package/, one without the package segment and one that starts at the root.
    const char* bad[][2] = {
        {"..", "x/1.0@u/c/package/1"}, {"a/b", "x/1.0@u/c/package/1"},
        {"", "x/1.0@u/c/package/1"},   {"x", "x/../../../etc/package/1"},
        {"x", "x/1.0@u/c/package/"},   {"x", "x/1.0@u/c/package/.."},
        {"x", "x/1.0@u/c/1"},          {"x", "/x/1.0/package/1"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(b[0]) + " " + b[1]);
        EXPECT_THROW(copyMds(work().string(), b[0], b[1]), std::runtime_error);
    }
    EXPECT_TRUE(filesBelow(work()).empty());
    // The counterpart: the same cache and workspace with a plain name and path succeed, so the
    // refusals above come from the arguments.
    EXPECT_TRUE(copyMds(work().string(), "x", "x/1.0@u/c/package/1"));
    EXPECT_EQ(filesBelow(work()), std::set<std::string>{"x/mds/model.json"});
}

TEST_F(ComponentModelTest, ALinkInTheWorkspaceDoesNotCarryTheCopyOutside) {
    writeCache("comp/1.0/u/c/package/1/include/mds/model.json", "m");
    test::TempDir outside;
    // Made before the run, so that ws/comp/mds/model.json would resolve to a file inside the other
    // folder.
    fs::create_directory_symlink(outside.path(), work() / "comp");
    writeLock(node("1", "comp/1.0@u/c#r", "1"));
    EXPECT_THROW(collect(), std::runtime_error);
    EXPECT_TRUE(filesBelow(outside.path()).empty());
}

}  // namespace
}  // namespace base::util::domain
