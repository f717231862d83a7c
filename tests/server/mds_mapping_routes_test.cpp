// MDS application routes and mapping routes against the built server, over the fixture product
// copied as git working copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::request;
using test::server::ServerProcess;

// Sub-paths and query strings are appended to these prefixes as they stand, so they must not end
// in a slash: MAPPING + "/file?id=" becomes "/toolyard-tool/mapping/file?id=".
const std::string MDS = "/toolyard-tool/mds";
const std::string MAPPING = "/toolyard-tool/mapping";
// Compared in full by every 405 row of the refusal table, so a change of this wording in the
// server shows up in all of them at once.
const std::string M405 = "net/http: The request method does not match.";

// GoogleTest builds a new fixture object for each test, so each one starts its own server process
// and opens the product again. The tests work from two sides: they edit files under workspace()
// directly and then ask the server over HTTP, which only proves something if the server sees those
// edits at the next request.
class MdsMappingRoutes : public test::server::RoutesTest {
  protected:
    // The server has to be listening before the product is opened. A failed ASSERT here leaves
    // SetUp early and GoogleTest then skips the test body, so the server's own output is streamed
    // into the message to show why it did not start.
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    // The directory name is also the app's id in the answers, which is why the tests use
    // "sensor_app" both as a path and as a request value.
    fs::path app() const { return workspace() / "sensor_app"; }
    // Lists files and directories at all depths by path only, so comparing two results reveals new
    // entries but not changed contents. The iterator throws if dir does not exist.
    std::set<std::string> entries(const fs::path& dir) const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            out.insert(e.path().string());
        }
        return out;
    }
};

// Works in two steps: every refused request is checked for its status and message, then the
// server's home is compared with a snapshot taken beforehand to show that no refusal left anything
// behind.
TEST_F(MdsMappingRoutes, RouteTableRefusals) {
    // An empty msg means that only the status is compared, as in the row that asks for
    // "../x.json".
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string msg;
    };
    // The bodies get one step more complete from row to row, which pins the order of the checks:
    // {} lacks 'config', {"config":{}} lacks 'config.service', an empty service lacks the name,
    // and only then is the name itself judged. A new row must be a refused request too, since the
    // file comparison below covers the whole table.
    const std::vector<Case> cases = {
        {"DELETE", MDS, "", 405, M405},
        {"POST", MDS + "/app-names", "{}", 405, M405},
        {"GET", "/toolyard-tool/mds-factory/push", "", 405, M405},
        {"DELETE", MAPPING + "/file", "", 405, M405},
        {"GET", MAPPING + "/delete", "", 405, M405},
        {"POST", MAPPING, "{}", 405, M405},
        {"POST", MAPPING + "/resource-tree", "{}", 405, M405},
        {"GET", MAPPING + "/folder", "", 405, M405},
        {"GET", MAPPING + "/revoke", "", 405, M405},
        {"GET", MAPPING + "/push", "", 405, M405},
        {"GET", MAPPING + "/pull", "", 405, M405},
        {"POST", MAPPING + "/compare", "{}", 405, M405},
        {"POST", MAPPING + "/cli/changed-files", "{}", 405, M405},
        {"PUT", MAPPING + "/redfish/changed-files", "{}", 405, M405},
        {"PUT", MAPPING + "/snmp/changed-files", "{}", 405, M405},
        {"PUT", MAPPING + "/web_backend/changed-files", "{}", 405, M405},
        {"GET", MAPPING + "/file", "", 400, "Missing 'id' in request parameter"},
        {"GET", MAPPING + "/resource-tree?include=defs", "", 400, "Invalid value for 'include' parameter"},
        {"GET", MAPPING + "/file?id=" + q("../x.json"), "", 400, ""},
        {"POST", MDS, "not json", 400,
         "Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
         "read: 'no'"},
        {"POST", MDS, "{}", 400, "Missing 'config' in request body"},
        {"POST", MDS, R"({"config":{}})", 400, "Missing 'config.service' in request body"},
        {"POST", MDS, R"({"config":{"service":{}}})", 400, "Missing app name in service"},
        {"POST", MDS, R"({"config":{"service":{"name":"a;b"}}})", 400, "String contains special character ';'"},
        {"POST", MDS, R"({"config":{"service":{"name":"../x"}}})", 400, "仓库名称'../x'格式错误"},
        {"POST", MDS, R"({"config":{"service":{"name":".git"}}})", 400, "仓库名称'.git'格式错误"},
        {"POST", MDS, R"({"config":{"service":{"name":"-x"}}})", 400, "仓库名称'-x'格式错误"},
        {"POST", MDS, R"({"config":{"service":{"name":"sensor_app"}}})", 400, "App name 'sensor_app' already exists"},
        {"PUT", MDS, R"({"config":{}})", 400, "Missing 'id' in request body"},
        {"PUT", MDS, R"({"id":"nosuch","config":{}})", 400, "App 'nosuch' does not exist"},
        {"PUT", MDS, R"({"id":"sensor_app","config":{"service":{}}})", 400, "Missing app name in service"},
        {"PUT", MDS, R"({"id":"sensor_app","config":{"service":{"name":"../y"}}})", 400, "仓库名称'../y'格式错误"},
        {"PUT", MDS, R"({"id":"sensor_app","config":{"service":{"name":"vpd"}}})", 400,
         "App name 'vpd' already exists"},
        {"GET", MDS + "?id=nosuch", "", 400, "App 'nosuch' does not exist"},
        {"POST", "/toolyard-tool/mds-factory/push", "{}", 400, "Missing 'message' in request body"},
        // A push that names nothing to push says so, naming the key.
        {"POST", MDS + "/push", R"({"message":"x","items":{}})", 400,
         "Invalid 'items' in request body: it names no MDS file to push"},
        {"POST", MDS + "/push", R"({"message":"x","items":{"sensor_app":["factory"]}})", 400,
         "Invalid 'items' in request body: it names no MDS file to push"},
        {"POST", "/toolyard-tool/mds-factory/push", R"({"message":"x","ids":[]})", 400,
         "Invalid 'ids' in request body: the list is empty"},
        {"POST", "/toolyard-tool/csr/push", R"({"message":"x","ids":[]})", 400,
         "Invalid 'ids' in request body: it names no file to push"},
        {"POST", MAPPING + "/push", R"({"message":"x","directories":[]})", 400,
         "Invalid 'directories' in request body: it names no file to push"},
        {"POST", MAPPING + "/push", R"({"message":"x","ids":[],"directories":[]})", 400,
         "Invalid 'ids' and 'directories' in request body: they name no file to push"},
    };
    // Taken after SetUp, so whatever the server start and the opening of the product created
    // already counts as present.
    const std::set<std::string> before = entries(server_->home());
    // EXPECT is used instead of ASSERT so that one failing row does not hide the rest; the
    // streamed method, path and body tell which row it was.
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body << ": " << a.body;
        if (!c.msg.empty()) {
            EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path << " " << c.body;
        }
    }
    // Nothing was created anywhere (logs aside).
    std::set<std::string> after;
    // Requests may write logs and temporary files, so those two places are filtered out. Filtering
    // this side alone is enough, because the loop below only looks up the paths of after in
    // before.
    for (const std::string& p : entries(server_->home())) {
        if (p.find("/var/log/") == std::string::npos && p.find("/var/temp/") == std::string::npos) {
            after.insert(p);
        }
    }
    for (const std::string& p : after) {
        EXPECT_TRUE(before.count(p) == 1) << "created: " << p;
    }
    // The name "../x" would end up here if it were joined unchecked to a directory directly below
    // workspacesDir().
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "x"));
}

// The steps build on each other: fan_app is created, refused as a duplicate, stripped of its model
// and renamed to cool_app. The damage to sensor_app comes last because it changes what the list
// reports.
TEST_F(MdsMappingRoutes, AppListCreateUpdate) {
    const Answer list = call("GET", MDS);
    ASSERT_EQ(list.status, 200) << list.body;
    // Must be an ASSERT, as the next lines index element 0. The workspace holds further
    // repositories, yet only the app is listed.
    ASSERT_EQ(list.data()["data"].size(), 1u) << list.body;
    EXPECT_EQ(list.data()["data"][0]["id"], "sensor_app");
    EXPECT_EQ(list.data()["data"][0]["config"]["service"]["name"], "sensor_app");
    EXPECT_TRUE(list.data()["data"][0]["config"].contains("model"));
    EXPECT_EQ(list.data()["updateTime"].get<std::string>().size(), 14u);
    // With no damaged file the key is still present and holds an empty array, not null.
    EXPECT_EQ(list.data()["invalidJson"], json::array());
    // The same list; "updateTime" is the answer's own time and may have passed a second meanwhile.
    json again = call("GET", MDS + "?id=").data();
    // This is a string comparison; it orders times correctly only because both values have the
    // same fixed width.
    EXPECT_GE(again["updateTime"].get<std::string>(), list.data()["updateTime"].get<std::string>());
    // A copy is trimmed rather than the answer itself, whose data is needed again below.
    json listed = list.data();
    again.erase("updateTime");
    listed.erase("updateTime");
    EXPECT_EQ(again, listed);
    // With an id the answer is the bare app object, without the "data", "updateTime" and
    // "invalidJson" wrapper of the list.
    EXPECT_EQ(call("GET", MDS + "?id=sensor_app").data(), list.data()["data"][0]);

    // nlohmann::json turns a braced list into an object when every element is a pair starting with
    // a string, so this is {"service":{"name":"fan_app","type":"application"},"model":{"Fan":{}}}.
    const json config = {{"service", {{"name", "fan_app"}, {"type", "application"}}},
                         {"model", {{"Fan", json::object()}}}};
    const Answer created = call("POST", MDS, json{{"config", config}}.dump());
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(created.data(), json({{"id", "fan_app"}}));
    // Creating an app makes a git repository of its own and spreads the config over the mds
    // directory: the "model" part alone becomes model.json.
    EXPECT_TRUE(fs::is_directory(workspace() / "fan_app" / ".git"));
    EXPECT_EQ(json::parse(test::readFile(workspace() / "fan_app" / "mds" / "model.json")), config["model"]);
    EXPECT_EQ(call("POST", MDS, json{{"config", config}}.dump()).msg(), "App name 'fan_app' already exists");

    // A bare directory without a repository takes the name as well, but is refused with a message
    // of its own: "Directory" here, "App name" for an existing app.
    fs::create_directories(workspace() / "plain");
    EXPECT_EQ(call("POST", MDS, R"({"config":{"service":{"name":"plain"}}})").msg(),
              "Directory 'plain' already exists");

    // "model": {} deletes the model file; the service file is never deleted.
    const Answer updated = call("PUT", MDS, json{{"id", "fan_app"}, {"config", {{"model", json::object()}}}}.dump());
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(updated.data(), json({{"id", "fan_app"}}));
    // The request carried no "service" key, so the two checks together show that an empty part
    // removes its file while a part left out of the request stays untouched.
    EXPECT_FALSE(fs::exists(workspace() / "fan_app" / "mds" / "model.json"));
    EXPECT_TRUE(fs::exists(workspace() / "fan_app" / "mds" / "service.json"));

    // A rename refreshes the repository map at once.
    const Answer renamed =
        call("PUT", MDS, json{{"id", "fan_app"}, {"config", {{"service", {{"name", "cool_app"}}}}}}.dump());
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    // The answer gives the id that is valid from now on: the request said fan_app, the answer says
    // cool_app. A caller has to continue with the returned id.
    EXPECT_EQ(renamed.data(), json({{"id", "cool_app"}}));
    EXPECT_EQ(call("GET", MDS + "?id=cool_app").status, 200);

    // An invalid model file is reported and the app still listed.
    std::ofstream(app() / "mds" / "model.json") << "{";
    // The temporary stream above is destroyed at the end of its statement, which flushes and
    // closes the file, so the server reads the complete broken text.
    const Answer invalid = call("GET", MDS);
    // Each report is a pair of the directory relative to the workspace and the file name without
    // its extension. json::array is spelled out because plain braces around a single pair of
    // strings would build the object {"sensor_app/mds":"model"}.
    EXPECT_EQ(invalid.data()["invalidJson"], json::array({json::array({"sensor_app/mds", "model"})})) << invalid.body;
    // Collected into a set because the app created above is in the workspace as well, so neither
    // position nor count is relied on.
    std::set<std::string> ids;
    for (const auto& a : invalid.data()["data"]) {
        ids.insert(a["id"].get<std::string>());
    }
    EXPECT_EQ(ids.count("sensor_app"), 1u);
}

TEST_F(MdsMappingRoutes, AppNamesAndFactoryPush) {
    const Answer all = call("GET", MDS + "/app-names");
    ASSERT_EQ(all.status, 200) << all.body;
    const json names = all.data()["names"];
    EXPECT_GE(names.size(), 3u);
    // "types" narrows the names down to sensor_app, while the unknown value "nokey" in the next
    // check is ignored and gives the full list. The resource tree differs here: it refuses an
    // unknown include with 400.
    EXPECT_EQ(call("GET", MDS + "/app-names?include=types").data()["names"], json::array({"sensor_app"}));
    EXPECT_EQ(call("GET", MDS + "/app-names?include=nokey").data()["names"], names);

    const TempDir remotes;
    const fs::path person = remotes.path() / "person.git";
    // A bare clone on the local disk serves as the push target, so the test needs no network. It
    // starts with the same commits as the working copy, which matters for the first push below.
    test::server::gitBareClone(app(), person);
    // The additional brace level makes "CodeRepositories" an array holding one object. Trunk and
    // Person both point at the same bare clone.
    const json settings = {{"CodeRepositories",
                            {{{"Name", "sensor_app"},
                              {"Trunk", {{"Address", person.string()}, {"Branch", "master"}}},
                              {"Person", {{"Address", person.string()}, {"Branch", "master"}}}}}}};
    ASSERT_EQ(call("POST", "/toolyard-tool/git-remotes", settings.dump()).status, 200);
    // The id is valid and the remote is set, so this request passes the body checks and fails only
    // because there is nothing to commit. Just a fragment of the message is searched for, leaving
    // the surrounding text free.
    const Answer unchanged =
        call("POST", "/toolyard-tool/mds-factory/push", json{{"message", "rules"}, {"ids", {"sensor_app"}}}.dump());
    EXPECT_EQ(unchanged.status, 400);
    EXPECT_NE(unchanged.msg().find("代码没有修改"), std::string::npos) << unchanged.body;

    // This file is the one difference to the remote; the same request body that was refused a
    // moment ago now has to succeed.
    std::ofstream(app() / "mds" / "factory.json") << "{}\n";
    const Answer pushed =
        call("POST", "/toolyard-tool/mds-factory/push", json{{"message", "rules"}, {"ids", {"sensor_app"}}}.dump());
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    // Reads the newest commit from the bare clone instead of the working copy, so it proves that
    // the commit arrived there and not merely that it was made. git log ends the subject with a
    // newline, hence "rules\n".
    EXPECT_EQ(test::server::run({"git", "--git-dir", person.string(), "log", "-1", "--format=%s"}).second, "rules\n");
}

// Takes ids from the list, reads the files behind them, then damages, changes and restores one
// file on disk to follow its effect on the file and changed-files routes.
TEST_F(MdsMappingRoutes, MappingFiles) {
    const Answer list = call("GET", MAPPING);
    ASSERT_EQ(list.status, 200) << list.body;
    ASSERT_FALSE(list.data()["data"].empty());
    std::string jsonId;
    std::string luaId;
    for (const auto& item : list.data()["data"]) {
        // List items stay small: the parsed and the raw contents come only from the file route, as
        // checked further down.
        EXPECT_FALSE(item.contains("json")) << item.dump();
        EXPECT_FALSE(item.contains("content")) << item.dump();
        const std::string id = item["id"].get<std::string>();
        // The ids are found by their ending, so the test does not fix how they begin. If several
        // match, the last one is used.
        if (id.ends_with("ThermalSubsystem.json")) {
            jsonId = id;
        }
        if (id.ends_with("reading.lua")) {
            luaId = id;
        }
    }
    // An id left empty would turn the requests below into ones for no file at all, so the test
    // stops here and prints the list.
    ASSERT_FALSE(jsonId.empty()) << list.body;
    ASSERT_FALSE(luaId.empty()) << list.body;

    const Answer jsonFile = call("GET", MAPPING + "/file?id=" + q(jsonId));
    ASSERT_EQ(jsonFile.status, 200) << jsonFile.body;
    EXPECT_TRUE(jsonFile.data()["json"].is_object());
    EXPECT_TRUE(jsonFile.data()["content"].is_string());
    const Answer luaFile = call("GET", MAPPING + "/file?id=" + q(luaId));
    ASSERT_EQ(luaFile.status, 200) << luaFile.body;
    // Only a JSON file gets the parsed "json" next to its raw "content"; for Lua the key is
    // absent, not null.
    EXPECT_FALSE(luaFile.data().contains("json"));
    EXPECT_TRUE(luaFile.data()["content"].is_string());

    const fs::path rack = workspace() / "rackmount";
    std::ofstream(rack / "interface_config" / "redfish" / "mapping_config" / "Chassis" / "ThermalSubsystem.json")
        << "{";
    // The same id was answered with 200 just before, so the 400 shows that the file is read again
    // at each request and not served from an earlier result.
    const Answer broken = call("GET", MAPPING + "/file?id=" + q(jsonId));
    EXPECT_EQ(broken.status, 400);
    EXPECT_EQ(broken.msg(), jsonId + " 文件json语法错误");
    // Valid JSON again, but different from the committed text, so git counts the file as modified
    // for the checks that follow.
    std::ofstream(rack / "interface_config" / "redfish" / "mapping_config" / "Chassis" / "ThermalSubsystem.json")
        << R"({"changed": true})";

    // The expected result for one route: changed says whether its list has any entry, without
    // fixing what the entries look like.
    struct Kind {
        std::string kind;
        bool changed;
    };
    // The edited file lies below interface_config/redfish, so only that kind may report a change;
    // the other three guard against a change leaking into the wrong list.
    for (const Kind& k :
         std::vector<Kind>{{"cli", false}, {"redfish", true}, {"snmp", false}, {"web_backend", false}}) {
        const Answer a = call("GET", MAPPING + "/" + k.kind + "/changed-files");
        ASSERT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(!a.data().empty(), k.changed) << k.kind << a.body;
    }
    // The checkout restores the files from the index, and the hard reset then sets index and files
    // to the last commit, so staged changes would be undone too.
    git(rack, {"checkout", "--", "."});
    git(rack, {"reset", "-q", "--hard"});
    for (const std::string kind : {"cli", "redfish", "snmp", "web_backend"}) {
        // The whole body is compared to make sure that "no changes" is an empty array and not null
        // or a missing key.
        EXPECT_EQ(call("GET", MAPPING + "/" + kind + "/changed-files").body,
                  R"({"code":200,"msg":"success","data":[]})")
            << kind;
    }
}

TEST_F(MdsMappingRoutes, ResourceTree) {
    // Two parallel trees hang together by name: a Path file under "path" lists interfaces such as
    // "bmc.vireo.Sensor", whose definition lies in intf/mdb/bmc/vireo/Sensor.json.
    const fs::path mdb = workspace() / "mdb_interface" / "json";
    // A Path file directly in bmc is left out; an unknown interface gives no node.
    std::ofstream(mdb / "path" / "mdb" / "bmc" / "Top.json")
        << json{{"Top", {{"path", "/bmc/vireo/Top"}, {"interfaces", {"bmc.vireo.Sensor"}}}}}.dump();
    // A file stream does not create missing directories and would fail silently, so the folder has
    // to come first.
    fs::create_directories(mdb / "path" / "mdb" / "bmc" / "vireo" / "deep");
    std::ofstream(mdb / "path" / "mdb" / "bmc" / "vireo" / "deep" / "Fan.json")
        << json{{"Fan", {{"path", "/bmc/vireo/Fan"}, {"interfaces", {"bmc.vireo.Nosuch", "bmc.vireo.Sensor"}}}}}.dump();
    const json intf = json::parse(test::readFile(mdb / "intf" / "mdb" / "bmc" / "vireo" / "Sensor.json"));
    json withMethod = intf;
    // Gives the interface exactly one method, replacing any it had, so that the tree has a known
    // Method leaf to compare with.
    withMethod["bmc.vireo.Sensor"]["methods"] = {{"Reset", {{"req", json::array()}}}};
    std::ofstream(mdb / "intf" / "mdb" / "bmc" / "vireo" / "Sensor.json") << withMethod.dump(4);

    const Answer both = call("GET", MAPPING + "/resource-tree?include=");
    ASSERT_EQ(both.status, 200) << both.body;
    std::set<std::string> labels;
    for (const auto& node : both.data()) {
        labels.insert(node["label"].get<std::string>());
        EXPECT_EQ(node["isLeaf"], false);
    }
    // Top.json names a valid interface, so its absence is due to its place directly in bmc and
    // nothing else.
    EXPECT_EQ(labels.count("Top"), 0u) << both.body;
    EXPECT_EQ(labels.count("Sensor"), 1u) << both.body;
    // The file lies in bmc/vireo/deep, yet "deep" is at the top level: the folders directly below
    // bmc give no node of their own. An ASSERT, as the lookups below descend into this node.
    ASSERT_EQ(labels.count("deep"), 1u) << both.body;

    // Returns a copy of the first node with the label, or null if there is none. Looking up
    // "children" in a returned null gives null again and looping over null does nothing, so a
    // chained search with a missing middle step ends in null as well.
    const auto find = [](const json& nodes, const std::string& label) {
        for (const auto& n : nodes) {
            if (n["label"] == label) {
                return n;
            }
        }
        return json();
    };
    const json fan = find(find(both.data(), "deep")["children"], "Fan");
    EXPECT_EQ(fan["type"], "Path");
    // Two interfaces are listed in Fan.json; the one without a definition drops out and Sensor
    // remains.
    ASSERT_EQ(fan["children"].size(), 1u) << fan.dump();
    const json sensor = fan["children"][0];
    EXPECT_EQ(sensor["type"], "Interface");
    EXPECT_EQ(sensor["label"], "bmc.vireo.Sensor");
    const json leaves = sensor["children"];
    // front() and back() must not be called on an empty array.
    ASSERT_FALSE(leaves.empty());
    // Properties come before methods, so the first leaf is a Property and the last is the method
    // added above.
    EXPECT_EQ(leaves.front()["type"], "Property");
    EXPECT_FALSE(leaves.front().contains("data"));
    // This is the "path" value written inside Fan.json, not the location of that file.
    EXPECT_EQ(leaves.front()["path"], "/bmc/vireo/Fan");
    // A Method leaf carries its definition from the interface file as "data"; a Property leaf has
    // no such key.
    EXPECT_EQ(leaves.back(), json({{"label", "Reset"},
                                   {"isLeaf", true},
                                   {"type", "Method"},
                                   {"path", "/bmc/vireo/Fan"},
                                   {"interface", "bmc.vireo.Sensor"},
                                   {"data", {{"req", json::array()}}}}));

    // Asks the server anew with the given include value and collects the kinds of leaves under
    // deep, Fan and Sensor. It also checks that filtering does not alter which leaves carry
    // "data".
    const auto leafTypes = [&](const std::string& include) {
        std::set<std::string> types;
        const Answer a = call("GET", MAPPING + "/resource-tree?include=" + include);
        const json s = find(find(find(a.data(), "deep")["children"], "Fan")["children"], "bmc.vireo.Sensor");
        for (const auto& leaf : s["children"]) {
            types.insert(leaf["type"].get<std::string>());
            EXPECT_EQ(leaf.contains("data"), leaf["type"] == "Method");
        }
        return types;
    };
    EXPECT_EQ(leafTypes("properties"), (std::set<std::string>{"Property"}));
    EXPECT_EQ(leafTypes("methods"), (std::set<std::string>{"Method"}));
}

// The resource tree's answer, byte for byte, over a small MDB tree: entries without a path or with
// unknown interfaces, one interface listed by several entries (the last one gives the leaves), a Path
// file and a folder of one name, two Path files of one name, and names that need escaping.
TEST_F(MdsMappingRoutes, ResourceTreeAnswerBytes) {
    // Both trees are emptied first, so the files written below are all there is and the expected
    // answers can be complete.
    const fs::path mdb = workspace() / "mdb_interface" / "json";
    fs::remove_all(mdb / "intf" / "mdb");
    fs::remove_all(mdb / "path" / "mdb");
    // Creates the missing parent folders as well, so the calls below may name any depth in any
    // order.
    const auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    const fs::path intf = mdb / "intf" / "mdb" / "bmc" / "vireo";
    write(intf / "Alpha.json", R"({"bmc.vireo.Alpha": {
        "properties": {"Name": {"baseType": "String"}, "L\u00e9\"vel": {"baseType": "U8", "options": {"volatile": true}}},
        "methods": {"Reset": {"req": {"Force": {"baseType": "Boolean"}}, "rsp": {}}}},
        "defs": {"X": {"A": 0}}})");
    // Beta has only methods, Gamma only properties and Empty neither, so each include value drops
    // a different set of interfaces.
    write(intf / "Beta.json",
          R"({"bmc.vireo.Beta": {"methods": {"Ping": {"req": {}, "rsp": {"Ok": {"baseType": "Boolean"}}}}}})");
    write(intf / "Gamma.json", R"({"bmc.vireo.Gamma": {"properties": {"Count": {"baseType": "U32"}}}})");
    write(intf / "Empty.json", R"({"bmc.vireo.Empty": {}})");
    const fs::path path = mdb / "path" / "mdb" / "bmc";
    write(path / "Top.json", R"({"Top": {"path": "/bmc/vireo/Top", "interfaces": ["bmc.vireo.Alpha"]}})");
    // First brings Alpha and Beta, Second adds Empty, Third adds Gamma and lists Alpha again.
    // Alpha therefore keeps its first place but its leaves carry the path of Third, while Beta
    // keeps /bmc/vireo/Multi/1. The entries with a missing, empty or numeric path and the number 7
    // among the interfaces are passed over without an error.
    write(path / "vireo" / "Multi.json", R"({
        "First": {"path": "/bmc/vireo/Multi/1", "interfaces": ["bmc.vireo.Alpha", "bmc.vireo.Beta"]},
        "NoPath": {"interfaces": ["bmc.vireo.Gamma"]},
        "EmptyPath": {"path": "", "interfaces": ["bmc.vireo.Gamma"]},
        "Second": {"path": "/bmc/vireo/Multi/2", "interfaces": ["bmc.vireo.Nosuch", 7, "bmc.vireo.Alpha", "bmc.vireo.Empty"]},
        "NoInterfaces": {"path": "/bmc/vireo/Multi/3"},
        "NumberPath": {"path": 7, "interfaces": ["bmc.vireo.Beta"]},
        "Third": {"path": "/bmc/vireo/Multi/\u00e9\"4", "interfaces": ["bmc.vireo.Gamma", "bmc.vireo.Alpha"]}})");
    // The folder Multi and the file Multi.json share one node of type "Path": first the interfaces
    // of the file, then Inner from the folder.
    write(path / "vireo" / "Multi" / "Inner.json",
          R"({"Inner": {"path": "/bmc/vireo/Multi/Inner", "interfaces": ["bmc.vireo.Gamma"]}})");
    // Each folder level gives a Directory node: deep, er, then Leaf.
    write(path / "vireo" / "deep" / "er" / "Leaf.json",
          R"({"Leaf": {"path": "/bmc/vireo/Leaf", "interfaces": ["bmc.vireo.Beta"]}})");
    write(path / "vireo" / "Side.json",
          R"({"Side": {"path": "/bmc/vireo/Side/1", "interfaces": ["bmc.vireo.Alpha"]}})");
    // Both Side files end up in one node. Gamma comes before Alpha as in this file, but Alpha's
    // leaves have the path /bmc/vireo/Side/1 from the other one.
    write(path / "other" / "Side.json",
          R"({"Side": {"path": "/bmc/vireo/Side/2", "interfaces": ["bmc.vireo.Gamma", "bmc.vireo.Alpha"]}})");
    // Cut off in the middle on purpose: a Path file that cannot be parsed gives no node, and the
    // rest of the tree is still answered.
    write(path / "vireo" / "Broken.json", R"({"Broken": {"path": "/bmc/vireo/Broken", )");

    // Compared as text because comparing parsed objects would ignore the order of keys. The order
    // of nodes counts too: Side, deep, Multi. Without a filter, Empty is present with an empty
    // "children" array.
    const std::string both =
        R"({"code":200,"msg":"success","data":[{"label":"Side","isLeaf":false,"type":"Path",)"
        R"("children":[{"label":"bmc.vireo.Gamma","isLeaf":false,"type":"Interface",)"
        R"("children":[{"label":"Count","isLeaf":true,"type":"Property","path":"/bmc/vireo/Side/2",)"
        R"("interface":"bmc.vireo.Gamma"}]},{"label":"bmc.vireo.Alpha","isLeaf":false,"type":"Interface",)"
        R"("children":[{"label":"Name","isLeaf":true,"type":"Property","path":"/bmc/vireo/Side/1",)"
        R"("interface":"bmc.vireo.Alpha"},{"label":"Lé\"vel","isLeaf":true,"type":"Property",)"
        R"("path":"/bmc/vireo/Side/1","interface":"bmc.vireo.Alpha"},{"label":"Reset","isLeaf":true,)"
        R"("type":"Method","path":"/bmc/vireo/Side/1","interface":"bmc.vireo.Alpha",)"
        R"("data":{"req":{"Force":{"baseType":"Boolean"}},"rsp":{}}}]}]},{"label":"deep","isLeaf":false,)"
        R"("type":"Directory","children":[{"label":"er","isLeaf":false,"type":"Directory",)"
        R"("children":[{"label":"Leaf","isLeaf":false,"type":"Path","children":[{"label":"bmc.vireo.Beta",)"
        R"("isLeaf":false,"type":"Interface","children":[{"label":"Ping","isLeaf":true,"type":"Method",)"
        R"("path":"/bmc/vireo/Leaf","interface":"bmc.vireo.Beta","data":{"req":{},)"
        R"("rsp":{"Ok":{"baseType":"Boolean"}}}}]}]}]}]},{"label":"Multi","isLeaf":false,"type":"Path",)"
        R"("children":[{"label":"bmc.vireo.Alpha","isLeaf":false,"type":"Interface",)"
        R"("children":[{"label":"Name","isLeaf":true,"type":"Property","path":"/bmc/vireo/Multi/é\"4",)"
        R"("interface":"bmc.vireo.Alpha"},{"label":"Lé\"vel","isLeaf":true,"type":"Property",)"
        R"("path":"/bmc/vireo/Multi/é\"4","interface":"bmc.vireo.Alpha"},{"label":"Reset","isLeaf":true,)"
        R"("type":"Method","path":"/bmc/vireo/Multi/é\"4","interface":"bmc.vireo.Alpha",)"
        R"("data":{"req":{"Force":{"baseType":"Boolean"}},"rsp":{}}}]},{"label":"bmc.vireo.Beta",)"
        R"("isLeaf":false,"type":"Interface","children":[{"label":"Ping","isLeaf":true,"type":"Method",)"
        R"("path":"/bmc/vireo/Multi/1","interface":"bmc.vireo.Beta","data":{"req":{},)"
        R"("rsp":{"Ok":{"baseType":"Boolean"}}}}]},{"label":"bmc.vireo.Empty","isLeaf":false,)"
        R"("type":"Interface","children":[]},{"label":"bmc.vireo.Gamma","isLeaf":false,"type":"Interface",)"
        R"("children":[{"label":"Count","isLeaf":true,"type":"Property","path":"/bmc/vireo/Multi/é\"4",)"
        R"("interface":"bmc.vireo.Gamma"}]},{"label":"Inner","isLeaf":false,"type":"Path",)"
        R"("children":[{"label":"bmc.vireo.Gamma","isLeaf":false,"type":"Interface",)"
        R"("children":[{"label":"Count","isLeaf":true,"type":"Property","path":"/bmc/vireo/Multi/Inner",)"
        R"("interface":"bmc.vireo.Gamma"}]}]}]}]})";
    // Nodes left without leaves disappear up the tree: Leaf has only Beta, which has no
    // properties, so er and deep go with it. Empty is gone as well.
    const std::string properties =
        R"({"code":200,"msg":"success","data":[{"label":"Side","isLeaf":false,"type":"Path",)"
        R"("children":[{"label":"bmc.vireo.Gamma","isLeaf":false,"type":"Interface",)"
        R"("children":[{"label":"Count","isLeaf":true,"type":"Property","path":"/bmc/vireo/Side/2",)"
        R"("interface":"bmc.vireo.Gamma"}]},{"label":"bmc.vireo.Alpha","isLeaf":false,"type":"Interface",)"
        R"("children":[{"label":"Name","isLeaf":true,"type":"Property","path":"/bmc/vireo/Side/1",)"
        R"("interface":"bmc.vireo.Alpha"},{"label":"Lé\"vel","isLeaf":true,"type":"Property",)"
        R"("path":"/bmc/vireo/Side/1","interface":"bmc.vireo.Alpha"}]}]},{"label":"Multi","isLeaf":false,)"
        R"("type":"Path","children":[{"label":"bmc.vireo.Alpha","isLeaf":false,"type":"Interface",)"
        R"("children":[{"label":"Name","isLeaf":true,"type":"Property","path":"/bmc/vireo/Multi/é\"4",)"
        R"("interface":"bmc.vireo.Alpha"},{"label":"Lé\"vel","isLeaf":true,"type":"Property",)"
        R"("path":"/bmc/vireo/Multi/é\"4","interface":"bmc.vireo.Alpha"}]},{"label":"bmc.vireo.Gamma",)"
        R"("isLeaf":false,"type":"Interface","children":[{"label":"Count","isLeaf":true,"type":"Property",)"
        R"("path":"/bmc/vireo/Multi/é\"4","interface":"bmc.vireo.Gamma"}]},{"label":"Inner",)"
        R"("isLeaf":false,"type":"Path","children":[{"label":"bmc.vireo.Gamma","isLeaf":false,)"
        R"("type":"Interface","children":[{"label":"Count","isLeaf":true,"type":"Property",)"
        R"("path":"/bmc/vireo/Multi/Inner","interface":"bmc.vireo.Gamma"}]}]}]}]})";
    // The reverse case: deep stays because of Ping, whereas Gamma has no methods and so takes
    // Inner along with it.
    const std::string methods =
        R"({"code":200,"msg":"success","data":[{"label":"Side","isLeaf":false,"type":"Path",)"
        R"("children":[{"label":"bmc.vireo.Alpha","isLeaf":false,"type":"Interface",)"
        R"("children":[{"label":"Reset","isLeaf":true,"type":"Method","path":"/bmc/vireo/Side/1",)"
        R"("interface":"bmc.vireo.Alpha","data":{"req":{"Force":{"baseType":"Boolean"}},"rsp":{}}}]}]},)"
        R"({"label":"deep","isLeaf":false,"type":"Directory","children":[{"label":"er","isLeaf":false,)"
        R"("type":"Directory","children":[{"label":"Leaf","isLeaf":false,"type":"Path",)"
        R"("children":[{"label":"bmc.vireo.Beta","isLeaf":false,"type":"Interface",)"
        R"("children":[{"label":"Ping","isLeaf":true,"type":"Method","path":"/bmc/vireo/Leaf",)"
        R"("interface":"bmc.vireo.Beta","data":{"req":{},"rsp":{"Ok":{"baseType":"Boolean"}}}}]}]}]}]},)"
        R"({"label":"Multi","isLeaf":false,"type":"Path","children":[{"label":"bmc.vireo.Alpha",)"
        R"("isLeaf":false,"type":"Interface","children":[{"label":"Reset","isLeaf":true,"type":"Method",)"
        R"("path":"/bmc/vireo/Multi/é\"4","interface":"bmc.vireo.Alpha",)"
        R"("data":{"req":{"Force":{"baseType":"Boolean"}},"rsp":{}}}]},{"label":"bmc.vireo.Beta",)"
        R"("isLeaf":false,"type":"Interface","children":[{"label":"Ping","isLeaf":true,"type":"Method",)"
        R"("path":"/bmc/vireo/Multi/1","interface":"bmc.vireo.Beta","data":{"req":{},)"
        R"("rsp":{"Ok":{"baseType":"Boolean"}}}}]}]}]})";
    // A missing include and an empty one must give the same bytes, methods and properties
    // together.
    EXPECT_EQ(call("GET", MAPPING + "/resource-tree").body, both);
    EXPECT_EQ(call("GET", MAPPING + "/resource-tree?include=").body, both);
    EXPECT_EQ(call("GET", MAPPING + "/resource-tree?include=properties").body, properties);
    EXPECT_EQ(call("GET", MAPPING + "/resource-tree?include=methods").body, methods);
}

}  // namespace
