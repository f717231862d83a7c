// MDB file routes against the built server: both trees and their changes, the editor lookups with their
// refusals, the POST-only file operations, push to a personal remote and pull.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::request;
using test::server::ServerProcess;

// Sends HTTP requests to one real server process that the whole suite shares and checks the
// answers, the files on disk and what git reports about them. The suite set-up builds a workspace
// repository from fixture files plus a few awkward ones, commits it and only then selects the
// branch. Each test may dirty the working tree, and the tear-down takes it back to the current
// commit. Commits and server settings are not taken back, so they carry over to the tests that
// follow.
const std::string BASE = "/toolyard-tool/resource/mdb/";
// Compared as a whole with the answer's message, so the wording and the final full stop are both
// part of what clients see.
const std::string M405 = "net/http: The request method does not match.";

// The server is a static member because starting it and building the repository is done once for
// the suite. A test must therefore not count on a fresh process, only on a working tree that
// matches the last commit.
class MdbRoutes : public ::testing::Test {
  protected:
    // The order matters: the server must be listening before the first call, the default workspace
    // is chosen before its folder is filled, and the branch is set last, when the repository is
    // complete and committed.
    static void SetUpTestSuite() {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        // The recursive copy creates the target folder itself but not missing folders above it, so
        // the parent has to exist first.
        fs::create_directories(mdb().parent_path());
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product" / "mdb_interface", mdb(), fs::copy_options::recursive);
        // Names differing only in case, and a Path entry that lacks its path.
        std::ofstream(mdb() / "json/intf/mdb/bmc/vireo/alarm.json")
            << R"({"bmc.vireo.alarm": {"properties": {"Level": {"baseType": "U8"}}}})";
        // The file name and the interface name differ on purpose of the checks below: Alarm2.json
        // holds bmc.vireo.Alarm, and the lists are expected to show the key inside the file, not
        // the name of the file.
        std::ofstream(mdb() / "json/intf/mdb/bmc/vireo/Alarm2.json")
            << R"({"bmc.vireo.Alarm": {"properties": {"Level": {"baseType": "U8"}}}})";
        // An output stream does not create folders. Without this line the next write would fail
        // silently and the lookups by path would find nothing.
        fs::create_directories(mdb() / "json/path/mdb/bmc/vireo/Alarms");
        // Three entries for three cases: Loose has interfaces but no path, Bare has a path but no
        // interfaces, and Alarm has both. Alarm names Scanner before Alarm, so an answer that
        // lists Alarm first shows that the server sorts.
        std::ofstream(mdb() / "json/path/mdb/bmc/vireo/Alarms/Alarm.json")
            << R"({"Loose": {"interfaces": ["bmc.vireo.Sensor"]}, "Bare": {"path": "/bmc/vireo/Alarms/:Id"},)"
            << R"( "Alarm": {"path": "/bmc/vireo/Alarms/${AlarmId}",)"
            << R"( "interfaces": ["bmc.vireo.Scanner", "bmc.vireo.Alarm"]}})";
        // The commit is the baseline for everything after it: the changed-files lists start out
        // empty against it, and the reset after each test returns to it.
        test::server::gitInitCommitAll(mdb());
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    }
    static void TearDownTestSuite() { server_.reset(); }
    // Reads the location from the running server, so it can be called only between the creation of
    // server_ and its reset.
    static fs::path mdb() { return server_->workspacesDir() / "main" / "mdb_interface"; }
    // Takes a client from the server for each request, so a test holds no client of its own
    // between two calls.
    static Answer call(const std::string& method, const std::string& path, const std::string& body = "") {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    // Porcelain output is empty for a clean tree. Otherwise it has one line per path, with the
    // index state in the first column and the working tree state in the second.
    static std::string status() { return git(mdb(), {"status", "--porcelain"}).second; }
    void TearDown() override {
        // Each test leaves the repository as committed.
        git(mdb(), {"reset", "-q", "--hard"});
        // The hard reset restores tracked files but leaves untracked ones alone, so files and
        // folders a test has added need this second step. Files that git ignores would survive
        // both.
        git(mdb(), {"clean", "-qfd"});
    }

    static std::unique_ptr<ServerProcess> server_;
};

std::unique_ptr<ServerProcess> MdbRoutes::server_;

// Throws if an element is not a string, so an answer of the wrong shape fails the test rather than
// being converted.
std::vector<std::string> strings(const nlohmann::json& array) {
    std::vector<std::string> out;
    for (const auto& item : array) {
        out.push_back(item.get<std::string>());
    }
    return out;
}

// The two trees split the same repository: files under bmc/vireo belong to the resource tree and
// interface files under bmc/dev to the device tree. Each is checked for a file it must have and
// for one it must leave to the other.
TEST_F(MdbRoutes, TreeListsAndChangedFiles) {
    const Answer resource = call("GET", BASE + "resource-tree");
    ASSERT_EQ(resource.status, 200) << resource.body;
    EXPECT_EQ(resource.data()["invalidJson"], nlohmann::json::array());
    std::set<std::string> ids;
    for (const auto& item : resource.data()["data"]) {
        // Folder records carry no id, and reading a missing key from a constant JSON object is
        // undefined in this library, so the test for the key has to come first.
        if (!item.contains("id")) {
            continue;  // a folder record
        }
        ids.insert(item["id"].get<std::string>());
    }
    EXPECT_EQ(ids.count("json/intf/mdb/bmc/vireo/Sensor.json"), 1u) << resource.body;
    EXPECT_EQ(ids.count("json/path/mdb/bmc/vireo/Sensor.json"), 1u) << resource.body;
    EXPECT_EQ(ids.count("json/intf/mdb/bmc/dev/Chip.json"), 0u) << resource.body;

    const Answer device = call("GET", BASE + "device-tree");
    ASSERT_EQ(device.status, 200) << device.body;
    // The set still holds the resource tree's ids. Without the clear, Sensor.json would still be
    // counted and the last check on the device tree would fail.
    ids.clear();
    for (const auto& item : device.data()["data"]) {
        if (!item.contains("id")) {
            continue;
        }
        ids.insert(item["id"].get<std::string>());
    }
    EXPECT_EQ(ids.count("json/intf/mdb/bmc/dev/Chip.json"), 1u) << device.body;
    EXPECT_EQ(ids.count("json/intf/mdb/bmc/vireo/Sensor.json"), 0u) << device.body;

    // The order is tied to the expected counts further down, which are matched by position.
    const std::vector<std::string> changed = {"resource-tree/path/changed-files",
                                              "resource-tree/interface/changed-files",
                                              "device-tree/interface/changed-files"};
    for (const std::string& sub : changed) {
        EXPECT_EQ(call("GET", BASE + sub).body, R"({"code":200,"msg":"success","data":[]})") << sub;
    }
    // One more newline keeps the JSON valid but makes the file differ from the commit. The edit is
    // not staged, so the lists must also notice plain working tree changes.
    std::ofstream(mdb() / "json/intf/mdb/bmc/dev/Chip.json", std::ios::app) << "\n";
    // Chip.json is a device interface: the two resource lists stay at 0 and the third goes to 1.
    const std::vector<size_t> expected = {0, 0, 1};
    for (size_t i = 0; i < changed.size(); ++i) {
        const Answer a = call("GET", BASE + changed[i]);
        ASSERT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(a.data().size(), expected[i]) << changed[i] << " " << a.body;
    }
}

// Six names are expected: two from the files the set-up writes and four from the fixture. The size
// is asserted before the first two are read by index, as a shorter list would be read past its
// end.
TEST_F(MdbRoutes, InterfaceNamesSortedIgnoringCase) {
    const Answer all = call("GET", BASE + "interface-list/query");
    ASSERT_EQ(all.status, 200) << all.body;
    std::vector<std::string> names = strings(all.data());
    ASSERT_EQ(names.size(), 6u) << all.body;
    // The two names that differ only in case sit side by side, in either order.
    EXPECT_EQ((std::set<std::string>{names[0], names[1]}),
              (std::set<std::string>{"bmc.vireo.alarm", "bmc.vireo.Alarm"}));
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"bmc.vireo.Fru", "bmc.vireo.Scanner", "bmc.vireo.Sensor",
                                        "bmc.vireo.ThermalSubsystem"}));
    // An empty path parameter counts as no parameter: the whole list comes back, not a refusal.
    EXPECT_EQ(call("GET", BASE + "interface-list/query?path=").body, all.body);
    EXPECT_EQ(strings(call("GET", BASE + "device-tree/interface-names").data()),
              (std::vector<std::string>{"bmc.dev.Chip", "bmc.dev.Sensor.Temperature"}));
}

// Separates a path that is well formed but matches nothing, which gives 200 and an empty list,
// from one that is refused with 400.
TEST_F(MdbRoutes, InterfaceNamesByPath) {
    struct Case {
        std::string path;
        int status;
        std::string expected;  // data as JSON text, or the message
    };
    // With its parameter emptied, /bmc/vireo/Alarms/:x becomes /bmc/vireo/Alarms/ and so does the
    // stored path with ${AlarmId}, hence the match. /bmc/vireo/Alarms has one segment less and
    // matches nothing. The refused ones start with another root, lack the leading slash or contain
    // "..".
    const std::vector<Case> cases = {
        {"/bmc/vireo/Alarms/${AlarmId}", 200, R"(["bmc.vireo.Alarm","bmc.vireo.Scanner"])"},
        // Parameter segments compare emptied; the entries without "path" or "interfaces" are passed over.
        {"/bmc/vireo/Alarms/:x", 200, R"(["bmc.vireo.Alarm","bmc.vireo.Scanner"])"},
        {"/bmc/vireo/Alarms", 200, "[]"},
        {"/bmc/vireo/Nothing/Here", 200, "[]"},
        {"/other/vireo", 400, "Invalid path"},
        {"bmc/vireo", 400, "Invalid path"},
        {"/bmc/../etc", 400, "Invalid path"},
    };
    for (const Case& c : cases) {
        const Answer a = call("GET", BASE + "interface-list/query?path=" + q(c.path));
        EXPECT_EQ(a.status, c.status) << c.path << " " << a.body;
        if (c.status == 200) {
            EXPECT_EQ(a.data().dump(), c.expected) << c.path;
        } else {
            EXPECT_EQ(a.msg(), c.expected) << c.path;
        }
    }
}

// The shape of the answer depends on the name parameter: without it, data is an object keyed by
// interface name; with it, data is the content of that one interface. The empty value is built
// with object() because a bare {} would become null in this library and the comparison would fail.
TEST_F(MdbRoutes, InterfaceDefinitions) {
    // Every interface is listed with only the asked member; one without it shows as {}.
    const nlohmann::json none = nlohmann::json::object();
    const Answer defs = call("GET", BASE + "resource-tree/interfaces?include=defs");
    ASSERT_EQ(defs.status, 200) << defs.body;
    EXPECT_EQ(
        defs.data(),
        (nlohmann::json{
            {"bmc.vireo.alarm", none},
            {"bmc.vireo.Alarm", none},
            {"bmc.vireo.Fru", none},
            {"bmc.vireo.Scanner", none},
            {"bmc.vireo.Sensor", {{"defs", {{"ReadingUnit", {{"Celsius", 0}, {"Volts", 1}, {"Rpm", 2}}}}}}},
            {"bmc.vireo.ThermalSubsystem", {{"defs", {{"HealthState", {{"OK", 0}, {"Warning", 1}, {"Critical", 2}}}}}}},
        }))
        << defs.body;
    // For a named interface that lacks the asked member, data itself is {}. This is a success,
    // unlike an unknown name, which is refused below.
    EXPECT_EQ(call("GET", BASE + "resource-tree/interfaces?include=defs&name=" + q("bmc.vireo.Fru")).body,
              R"({"code":200,"msg":"success","data":{}})");
    EXPECT_EQ(call("GET", BASE + "resource-tree/interfaces?include=methods&name=" + q("bmc.vireo.Scanner")).body,
              R"({"code":200,"msg":"success","data":{}})");
    EXPECT_EQ(call("GET", BASE + "device-tree/interfaces?include=methods").data(),
              (nlohmann::json{{"bmc.dev.Chip", none}, {"bmc.dev.Sensor.Temperature", none}}));
    EXPECT_EQ(call("GET", BASE + "device-tree/interfaces?include=defs&name=" + q("bmc.dev.Chip")).body,
              R"({"code":200,"msg":"success","data":{}})");

    // Without include the whole interface is returned. The defs member has to be there as an empty
    // object; a null in its place would not compare equal.
    const Answer full = call("GET", BASE + "resource-tree/interfaces?name=" + q("bmc.vireo.Scanner"));
    ASSERT_EQ(full.status, 200) << full.body;
    EXPECT_EQ(full.data()["properties"], (nlohmann::json{{"Value", {{"baseType", "U32"}}}}));
    EXPECT_EQ(full.data()["defs"], nlohmann::json::object());

    // The filter has to work in both directions: the asked member is present and the others are
    // gone.
    const Answer methods = call("GET", BASE + "resource-tree/interfaces?include=methods&name=" + q("bmc.vireo.Sensor"));
    ASSERT_EQ(methods.status, 200) << methods.body;
    EXPECT_TRUE(methods.data().contains("methods")) << methods.body;
    EXPECT_FALSE(methods.data().contains("properties"));

    const Answer device = call("GET", BASE + "device-tree/interfaces?include=properties");
    ASSERT_EQ(device.status, 200) << device.body;
    EXPECT_TRUE(device.data()["bmc.dev.Chip"].contains("properties")) << device.body;
    EXPECT_FALSE(device.data().contains("bmc.vireo.Sensor"));

    struct Case {
        std::string path;
        std::string msg;
    };
    // Each tree knows only its own interfaces, so a name that is valid in one is "not found" in
    // the other. The include value is matched with its case: defs is accepted and DEFS is not. All
    // of these are 400, an unknown name included.
    const std::vector<Case> refusals = {
        {"device-tree/interfaces?name=" + q("bmc.vireo.Sensor"), "Interface not found"},
        {"resource-tree/interfaces?name=" + q("bmc.dev.Chip"), "Interface not found"},
        {"resource-tree/interfaces?include=defs&name=" + q("bmc.vireo.Nobody"), "Interface not found"},
        {"resource-tree/interfaces?include=types", "Invalid value for 'include' parameter"},
        {"device-tree/interfaces?include=DEFS", "Invalid value for 'include' parameter"},
        {"resource-tree/paths?name=" + q("bmc.vireo.Nobody"), "Interface not found"},
    };
    for (const Case& c : refusals) {
        const Answer a = call("GET", BASE + c.path);
        EXPECT_EQ(a.status, 400) << c.path << " " << a.body;
        EXPECT_EQ(a.msg(), c.msg) << c.path;
    }
}

// Turns the lookup round, from an interface to the object paths that use it. As with the
// definitions, the full answer is keyed by interface and a named one is the bare array.
TEST_F(MdbRoutes, ObjectPathsPerInterface) {
    const Answer all = call("GET", BASE + "resource-tree/paths");
    ASSERT_EQ(all.status, 200) << all.body;
    // One of the two paths comes from the Alarm entry the set-up writes, the other from the
    // fixture, so paths are gathered over several files.
    EXPECT_EQ(all.data()["bmc.vireo.Scanner"],
              (nlohmann::json{"/bmc/vireo/Alarms/${AlarmId}", "/bmc/vireo/Scanners/:ScannerId"}))
        << all.body;
    const Answer one = call("GET", BASE + "resource-tree/paths?name=" + q("bmc.vireo.Sensor"));
    ASSERT_EQ(one.status, 200) << one.body;
    // The Loose entry of the set-up also names bmc.vireo.Sensor, but it has no path and so adds
    // nothing here. The braces around a single string make an array of one, not a string.
    EXPECT_EQ(one.data(), (nlohmann::json{"/bmc/vireo/Chassis/${ChassisId}/ThermalSubsystem/Sensors/${SensorId}"}));
}

// Sends every refused request in one run and compares the git status before and after, so a
// refusal that had already written something would show.
TEST_F(MdbRoutes, RefusalsChangeNothing) {
    struct Case {
        std::string method;
        std::string sub;
        std::string body;
        int status;
        std::string msg;  // "" = any text
    };
    // The method is judged before the content: {} sent to update gives 405 by PUT but 400 by POST.
    // The later rows try to leave the repository with ".." in ids, in a new folder name and in a
    // compare id, and pass a repo value that starts with a dash.
    const std::vector<Case> cases = {
        {"PUT", "update", "{}", 405, M405},
        {"PUT", "create", "{}", 405, M405},
        {"GET", "delete", "", 405, M405},
        {"GET", "revoke", "", 405, M405},
        {"POST", "folder", "{}", 405, M405},
        {"POST", "compare", "{}", 405, M405},
        {"GET", "push", "", 405, M405},
        {"GET", "pull", "", 405, M405},
        {"POST", "resource-tree", "{}", 405, M405},
        {"POST", "device-tree", "{}", 405, M405},
        {"POST", "resource-tree/paths", "{}", 405, M405},
        {"POST", "interface-list/query", "{}", 405, M405},
        {"DELETE", "device-tree/interface-names", "", 405, M405},
        {"POST", "resource-tree/interfaces", "{}", 405, M405},
        {"POST", "device-tree/interfaces", "{}", 405, M405},
        {"POST", "resource-tree/path/changed-files", "{}", 405, M405},
        {"POST", "resource-tree/interface/changed-files", "{}", 405, M405},
        {"POST", "device-tree/interface/changed-files", "{}", 405, M405},
        {"GET", "compare", "", 400, "Missing 'Id' in request parameter"},
        {"POST", "update", "{}", 400, ""},
        {"POST", "create", "not json", 400,
         "Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
         "read: 'no'"},
        {"POST", "delete", R"({"ids":["json/../../x"]})", 400, ""},
        {"POST", "revoke", R"({"ids":["../../x"]})", 400, ""},
        {"PUT", "folder", R"({"path":"json/intf","newName":"../up"})", 400, ""},
        {"GET", "compare?Id=" + q("../x.json"), "", 400, ""},
        {"POST", "push", "{}", 400, "Missing 'message' in request body"},
        {"POST", "pull?repo=" + q("-x"), "", 400, "String contains special character '-'"},
    };
    const std::string before = status();
    for (const Case& c : cases) {
        const Answer a = call(c.method, BASE + c.sub, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.sub << " " << c.body << " " << a.body;
        // Where the message is left open only the status is held fixed, so that wording can change
        // without breaking the test.
        if (!c.msg.empty()) {
            EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.sub;
        }
    }
    EXPECT_EQ(status(), before);
    EXPECT_TRUE(fs::exists(mdb() / "json/intf/mdb/bmc/vireo/Sensor.json"));
}

// Follows one file through its edits: update writes and stages it, compare and the changed list
// see it, and revoke takes it back. The order is needed, as the clean status after the revoke
// proves something only if the update had made it dirty.
TEST_F(MdbRoutes, UpdateCompareRevokeDelete) {
    const Answer list = call("GET", BASE + "device-tree");
    nlohmann::json chip;
    for (const auto& item : list.data()["data"]) {
        if (item["id"] == "json/intf/mdb/bmc/dev/Chip.json") {
            chip = item;
        }
    }
    // The value stays null if the tree has no record with that id. Stopping here gives a clear
    // failure instead of an update request full of nulls.
    ASSERT_FALSE(chip.is_null()) << list.body;
    const nlohmann::json json = {{"bmc.dev.Chip", {{"properties", {{"Name", {{"baseType", "String"}}}}}}}};
    // Everything but the json member is handed back just as the tree gave it, the way an editor
    // saves a file it has opened.
    const nlohmann::json body = {
        {"id", chip["id"]}, {"dirs", chip["dirs"]}, {"name", chip["name"]}, {"type", chip["type"]}, {"json", json}};
    const Answer updated = call("POST", BASE + "update", body.dump());
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(updated.data()["id"], "json/intf/mdb/bmc/dev/Chip.json");
    // Compares parsed content, so the indentation and final newline the server writes are not
    // fixed here.
    EXPECT_EQ(nlohmann::json::parse(test::readFile(mdb() / "json/intf/mdb/bmc/dev/Chip.json")), json);
    // M in the first column and a blank in the second mean that the change is in the index and the
    // working tree agrees with it. A file only written to disk would show the M in the second
    // column.
    EXPECT_NE(status().find("M  json/intf/mdb/bmc/dev/Chip.json"), std::string::npos) << status();

    const Answer compared = call("GET", BASE + "compare?Id=" + q("json/intf/mdb/bmc/dev/Chip.json"));
    ASSERT_EQ(compared.status, 200) << compared.body;
    EXPECT_EQ(call("GET", BASE + "device-tree/interface/changed-files").data().size(), 1u);

    // The status is empty only if the staged change and the file on disk are both undone; clearing
    // the index alone would still leave a modified file.
    ASSERT_EQ(call("POST", BASE + "revoke", R"({"ids":["json/intf/mdb/bmc/dev/Chip.json"]})").status, 200);
    EXPECT_EQ(status(), "");

    // Scanner.json is tracked, so the reset in the tear-down brings it back for the tests that
    // count interfaces.
    const Answer deleted = call("POST", BASE + "delete", R"({"ids":["json/intf/mdb/bmc/vireo/Scanner.json"]})");
    ASSERT_EQ(deleted.body, R"({"code":200,"msg":"success","data":""})");
    EXPECT_FALSE(fs::exists(mdb() / "json/intf/mdb/bmc/vireo/Scanner.json"));
}

// Uses two bare clones of the same commit as remotes. The push has to arrive in the personal one,
// and the pull has to bring in what a second clone has meanwhile added to the trunk.
TEST_F(MdbRoutes, PushToPersonalRemoteAndPull) {
    const TempDir remotes;
    const fs::path person = remotes.path() / "person.git";
    const fs::path trunk = remotes.path() / "trunk.git";
    test::server::gitBareClone(mdb(), person);
    test::server::gitBareClone(mdb(), trunk);
    // The remotes are local folders, so no network is needed. They have to be posted to the server
    // before the push, which names no remote itself.
    const nlohmann::json settings = {{"CodeRepositories",
                                      {{{"Name", "mdb_interface"},
                                        {"Trunk", {{"Address", trunk.string()}, {"Branch", "master"}}},
                                        {"Person", {{"Address", person.string()}, {"Branch", "master"}}}}}}};
    ASSERT_EQ(call("POST", "/toolyard-tool/git-remotes", settings.dump()).status, 200);

    const std::string id = "json/intf/mdb/bmc/dev/Chip.json";
    std::ofstream(mdb() / id, std::ios::app) << "\n";
    const Answer pushed = call("POST", BASE + "push", nlohmann::json{{"message", "edit chip"}, {"ids", {id}}}.dump());
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    // Reads the newest commit subject straight from the personal remote, which proves that the
    // push arrived and not merely that the server answered 200. Git ends the line with a newline,
    // hence the one in the expected text.
    EXPECT_EQ(test::server::run({"git", "--git-dir", person.string(), "log", "-1", "--format=%s"}).second,
              "edit chip\n");

    // This clone plays another contributor: it adds New.json and pushes it, so the trunk holds a
    // commit that the workspace has not seen.
    const TempDir work;
    test::server::run({"git", "clone", "-q", trunk.string(), (work.path() / "t").string()});
    std::ofstream(work.path() / "t" / "json/intf/mdb/bmc/dev/New.json") << "{}\n";
    git(work.path() / "t", {"add", "-A"});
    git(work.path() / "t", {"commit", "-qm", "trunk file"});
    // Names the target branch outright, so the push does not depend on what the local branch of
    // the clone is called.
    git(work.path() / "t", {"push", "-q", "origin", "HEAD:master"});
    const Answer pulled = call("POST", BASE + "pull");
    ASSERT_EQ(pulled.status, 200) << pulled.body;
    // Nothing is left for the user to confirm, and the new file is then looked for on disk, as the
    // answer alone would not show that the pull had taken place.
    EXPECT_EQ(pulled.data(), (nlohmann::json{{"confirmRequired", false}}));
    EXPECT_TRUE(fs::exists(mdb() / "json/intf/mdb/bmc/dev/New.json"));
    // Later tests start from this state.
    git(mdb(), {"reset", "-q", "--hard"});
}

}  // namespace
