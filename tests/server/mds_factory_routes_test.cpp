// MDS factory routes against the built server: the app file, the per-class working copies and the
// mds_factory rows after every edit, the rule search, class views, and the git differences.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::request;
using test::server::scalar;
using test::server::ServerProcess;

// Starts a server for each test and checks that an edit of factory rules reaches three places in
// step: the app's factory.json in the workspace, a working copy per class under the server's data
// root, and a row per class in the user database. Small helpers build rules and request bodies and
// read these three places back afresh. Refused requests are checked for having left them
// untouched. Work that may go on after the answer is polled for with a time limit.
const std::string BASE = "/toolyard-tool/mds-factory/";

// The same name gives an equal rule, which the duplicate checks rely on, and different names give
// different ones. For example, "Fan" becomes the path /bmc/vireo/Fan with the object name Fan_1.
json rule(const std::string& name) {
    return {{"create", {{"Path", "/bmc/vireo/" + name}, {"ObjectName", name + "_1"}}}};
}

// Wraps one rule the way factory.json stores a class, so the result can serve both as a request
// body and as the expected file content. The explicit array keeps a single rule from being taken
// for the rules value itself.
json body(const std::string& cls, const json& r) {
    return {{cls, {{"rules", json::array({r})}}}};
}

// Polls until the condition holds or the limit runs out. It suits conditions that become true and
// stay true; one that holds only briefly could fall between two looks.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // The steady clock does not jump when the system time is changed, so the limit is a real
    // duration.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last look after the deadline, for a condition that became true during the final sleep.
    return condition();
}

// Each test has its own server and data, so no clean-up between tests is needed and the row counts
// can start from zero.
class MdsFactoryRoutes : public test::server::RoutesTest {
  protected:
    // The debug level goes into the environment before the process starts, because some tests look
    // for debug lines in the log. If the server does not listen, the assertion ends the set-up and
    // the test body is not run.
    void SetUp() override {
        test::server::ServerOptions options;
        options.env.emplace_back("DEBUG_LOG_LEVEL", "DEBUG");
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    fs::path app() const { return workspace() / "sensor_app"; }
    fs::path appFile() const { return app() / "mds" / "factory.json"; }
    // Working copies lie under the data root, not in the app, so they do not show up in the app's
    // git status. For class Fan the path ends in workspaces/main/sensor_app/mds/factory/Fan.json.
    fs::path copyFile(const std::string& cls, const std::string& appName = "sensor_app",
                      const std::string& ws = "main") const {
        return server_->dataRoot() / "var" / "temp" / "workspaces" / ws / appName / "mds" / "factory" / (cls + ".json");
    }
    // Gives an empty string when the class has no row, which the delete test uses as proof that
    // the row is gone. Without a database argument the user database is read.
    std::string hashOf(const std::string& cls, const fs::path& db = {}) const {
        return scalar(db.empty() ? userDb() : db,
                      "SELECT HashCode FROM mds_factory WHERE AppName='sensor_app' AND "
                      "ClassName='" +
                          cls + "'");
    }
    // Counts the rows of sensor_app only, and returns the number as text, so it is compared with
    // "2" and not with 2.
    std::string rows(const fs::path& db = {}) const {
        return scalar(db.empty() ? userDb() : db, "SELECT COUNT(*) FROM mds_factory WHERE AppName='sensor_app'");
    }
    // Reads the file anew on each call, so it shows the state after the latest request. Parsing
    // throws if the file is missing or broken; tests that expect it to be gone ask the file system
    // instead.
    json appJson() const { return json::parse(test::readFile(appFile())); }
    json copyJson(const std::string& cls) const { return json::parse(test::readFile(copyFile(cls))); }
};

// Holds down which refusal wins when several would apply, as a client sees only the first one.
TEST_F(MdsFactoryRoutes, RefusalsBeforeTheModel) {
    const std::string m405 = "net/http: The request method does not match.";
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string msg;
    };
    // The wrong method wins over everything else. getRuleList asks for className before appName,
    // while getClassProperties asks for appName first. For update the index is judged before the
    // body: index=abc with a body that is not JSON gets the index message. A bad index is a 400
    // for deleteRule but a 500 for getRule.
    const std::vector<Case> cases = {
        {"PUT", "add", "{}", 405, m405},
        {"GET", "add", "", 405, m405},
        {"DELETE", "update", "", 405, m405},
        {"PUT", "updateBatch", "{}", 405, m405},
        {"POST", "getRuleList", "{}", 405, m405},
        {"PUT", "getRule", "{}", 405, m405},
        {"GET", "deleteRule", "", 405, m405},
        {"POST", "getClassList", "{}", 405, m405},
        {"DELETE", "getClassProperties", "", 405, m405},
        {"POST", "getDiffList", "{}", 405, m405},
        {"PUT", "getDiffCompare", "{}", 405, m405},
        {"GET", "setDiffCancel", "", 405, m405},
        {"GET", "getRuleList", "", 400, "Missing 'className' in request parameter"},
        {"GET", "getRuleList?className=Sensor", "", 400, "Missing 'appName' in request parameter"},
        {"GET", "getRule?appName=sensor_app", "", 400, "Missing 'className' in request parameter"},
        {"POST", "deleteRule?appName=sensor_app", "", 400, "Missing 'className' in request parameter"},
        {"GET", "getClassList", "", 400, "Missing 'appName' in request parameter"},
        {"GET", "getClassProperties?className=Sensor", "", 400, "Missing 'appName' in request parameter"},
        {"GET", "getClassProperties", "", 400, "Missing 'appName' in request parameter"},
        {"GET", "getClassProperties?appName=sensor_app", "", 400, "Missing 'className' in request parameter"},
        {"GET", "getDiffCompare", "", 400, "Missing 'appName' in request parameter"},
        {"POST", "setDiffCancel", "", 400, "Missing 'appName' in request parameter"},
        {"POST", "update?appName=sensor_app&className=Sensor", body("Sensor", rule("x")).dump(), 400,
         "Missing 'index' in request parameter"},
        {"POST", "update?appName=sensor_app&className=Sensor&index=abc", "not json", 400,
         "Invalid value for 'index' parameter"},
        {"POST", "add?appName=sensor_app", "{}", 400, "nil param"},
        {"POST", "update?appName=sensor_app&index=0", "{}", 400, "nil param"},
        {"POST", "add?appName=sensor_app", "not json", 400,
         "Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
         "read: 'no'"},
        {"POST", "add?appName=sensor_app", "[1]", 400, "Invalid JSON body: a JSON object is needed, not array"},
        {"POST", "updateBatch?appName=sensor_app", "oops", 400,
         "Invalid JSON body: parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
         "last read: 'o'"},
        {"POST", "deleteRule?appName=sensor_app&className=Sensor&index=x", "", 400,
         "Invalid value for 'index' parameter"},
        {"GET", "getRule?appName=sensor_app&className=Sensor&index=a", "", 500, "Internal Error"},
        {"POST", "add?appName=sensor_app&className=" + q("../../../x"), body("../../../x", rule("t")).dump(), 400,
         "File path contains symbolic link or path traversal."},
    };
    // Taken as raw text, so even a rewrite with the same content but another layout would be
    // noticed.
    const std::string before = test::readFile(appFile());
    for (const Case& c : cases) {
        const Answer a = call(c.method, BASE + c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << ": " << a.body;
        EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path;
    }
    EXPECT_EQ(test::readFile(appFile()), before);
    EXPECT_EQ(rows(), "0");
    EXPECT_FALSE(fs::exists(server_->dataRoot() / "var" / "temp" / "x.json"));
}

// Covers the first edit of a class that has no working copy yet: the rules already in the app file
// have to be taken over, not replaced by the one that is added.
TEST_F(MdsFactoryRoutes, AddWithoutCopyKeepsTheAppFileRules) {
    const Answer added =
        call("POST", BASE + "add?appName=sensor_app&className=Sensor", body("Sensor", rule("Extra")).dump());
    ASSERT_EQ(added.status, 200) << added.body;
    EXPECT_EQ(added.body, R"({"code":200,"msg":"success","data":""})");
    const json rules = appJson()["Sensor"]["rules"];
    // Two rules from the app file plus the new one. Starting from an empty class would give 1
    // here.
    ASSERT_EQ(rules.size(), 3u) << rules.dump();
    EXPECT_EQ(rules[2], rule("Extra"));
    EXPECT_EQ(rules[0]["create"]["ObjectName"], "Sensor_${temp.Name}");
    // A working copy holds a single class, still under its name as key, so it has the same shape
    // as an app file with one class.
    EXPECT_EQ(copyJson("Sensor"), json({{"Sensor", appJson()["Sensor"]}}));
    EXPECT_FALSE(hashOf("Sensor").empty());
    // Untouched classes stay as they were.
    EXPECT_EQ(appJson()["Scanner"]["rules"].size(), 1u);

    // The same rule a second time is refused, not ignored in silence, and the count stays at 3.
    const Answer again =
        call("POST", BASE + "add?appName=sensor_app&className=Sensor", body("Sensor", rule("Extra")).dump());
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.msg(), "sensor_app Sensor data has been set!");
    EXPECT_EQ(appJson()["Sensor"]["rules"].size(), 3u);
}

TEST_F(MdsFactoryRoutes, FirstRuleOfANewClassAndAppResolution) {
    // The app is found through the model file that defines the class.
    const Answer added = call("POST", BASE + "add", body("Fan", rule("Fan")).dump());
    ASSERT_EQ(added.status, 400) << added.body;
    EXPECT_EQ(added.msg(), "can't find app!");
    // No app is named here. Scanner is defined in sensor_app's model, so the rule lands there and
    // its one rule becomes two, whereas Fan above is in no model and cannot be placed.
    const Answer byModel = call("POST", BASE + "add", body("Scanner", rule("S2")).dump());
    ASSERT_EQ(byModel.status, 200) << byModel.body;
    EXPECT_EQ(appJson()["Scanner"]["rules"].size(), 2u);

    // With the app named, the class does not have to be in a model: the same Fan that was refused
    // above is accepted and gets its first rule, copy and row.
    const Answer fresh = call("POST", BASE + "add?appName=sensor_app&className=Fan", body("Fan", rule("Fan")).dump());
    ASSERT_EQ(fresh.status, 200) << fresh.body;
    EXPECT_EQ(appJson()["Fan"], json({{"rules", json::array({rule("Fan")})}}));
    EXPECT_TRUE(fs::exists(copyFile("Fan")));
    EXPECT_FALSE(hashOf("Fan").empty());

    // The className parameter decides which key of the body is read. The body has only Other, so
    // there is no data for Fan.
    EXPECT_EQ(call("POST", BASE + "add?appName=sensor_app&className=Fan", json{{"Other", 1}}.dump()).msg(),
              "Fan data is nuil!");
    EXPECT_EQ(call("POST", BASE + "add?appName=sensor_app", json{{"", 1}}.dump()).msg(), "nuil request data");

    // An app without a factory file gets one holding the class.
    fs::remove(appFile());
    // The new file holds Fan alone, with the rule of this request. The classes of the removed file
    // and the earlier Fan rule, whose working copy was still there, do not come back.
    const Answer created =
        call("POST", BASE + "add?appName=sensor_app&className=Fan", body("Fan", rule("Fan2")).dump());
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(appJson(), body("Fan", rule("Fan2")));
}

// Takes one class through its whole life: replace, append, edit after a change on disk, and delete
// down to nothing. Each step builds on the rules the step before has left, so the order cannot be
// changed.
TEST_F(MdsFactoryRoutes, UpdateDeleteAndDiskChanges) {
    const std::string path = BASE + "update?appName=sensor_app&className=Sensor&index=";
    // Without a row (no add, no rebuild yet) an update writes file and copy but stamps nothing.
    ASSERT_EQ(call("POST", path + "0", body("Sensor", rule("First")).dump()).status, 200);
    // The rule at index 0 is replaced in place and the class still has two rules.
    EXPECT_EQ(appJson()["Sensor"]["rules"][0], rule("First"));
    EXPECT_EQ(appJson()["Sensor"]["rules"].size(), 2u);
    EXPECT_EQ(rows(), "0");
    ASSERT_EQ(call("POST", BASE + "add?appName=sensor_app&className=Sensor", body("Sensor", rule("Mid")).dump()).status,
              200);
    // Adding Mid made three rules, at 0 to 2. Index 2 removes just that one and leaves two, while
    // the row made by the add stays for the next update to stamp.
    ASSERT_EQ(call("POST", BASE + "deleteRule?appName=sensor_app&className=Sensor&index=2").status, 200);
    // An index of -1 appends instead of replacing, so two rules become three.
    ASSERT_EQ(call("POST", path + "-1", body("Sensor", rule("Last")).dump()).status, 200);
    EXPECT_EQ(appJson()["Sensor"]["rules"].size(), 3u);
    EXPECT_EQ(copyJson("Sensor")["Sensor"], appJson()["Sensor"]);
    EXPECT_FALSE(scalar(userDb(), "SELECT UpdateTime FROM mds_factory WHERE ClassName='Sensor'").empty());
    // Identical to another rule of the class: nothing changes.
    EXPECT_EQ(call("POST", path + "1", body("Sensor", rule("First")).dump()).msg(),
              "sensor_app Sensor data has been set!");
    // With three rules, index 9 is neither a position nor the append marker. The answer is a 500,
    // not a 400.
    const Answer past = call("POST", path + "9", body("Sensor", rule("Nine")).dump());
    EXPECT_EQ(past.status, 500);

    // The file changes on disk (a pull, a hand edit): the disk rules are shown and kept.
    json onDisk = appJson();
    // Written behind the server's back, so the working copy now disagrees with the app file.
    onDisk["Sensor"]["rules"] = json::array({rule("Disk0"), rule("Disk1")});
    std::ofstream(appFile()) << onDisk.dump(4);
    const Answer shown = call("GET", BASE + "getRule?appName=sensor_app&className=Sensor&index=1");
    ASSERT_EQ(shown.status, 200) << shown.body;
    EXPECT_EQ(shown.data(), json({{"1", rule("Disk1")}}));
    // If the update had started from the outdated working copy, the rule at index 1 would be one
    // of the old ones. Disk1 surviving shows that the file on disk is the base.
    ASSERT_EQ(call("POST", path + "0", body("Sensor", rule("New0")).dump()).status, 200);
    EXPECT_EQ(appJson()["Sensor"]["rules"], json::array({rule("New0"), rule("Disk1")}));

    const std::string del = BASE + "deleteRule?appName=sensor_app&className=Sensor";
    // Two rules are left at this point, New0 and Disk1, so index 5 is refused without removing
    // anything.
    EXPECT_EQ(call("POST", del + "&index=5").msg(), "factory rule index does't exists");
    // A missing index means 0: New0 goes and Disk1 moves up to take its place, in the app file and
    // in the copy.
    ASSERT_EQ(call("POST", del).status, 200);  // index 0
    EXPECT_EQ(appJson()["Sensor"]["rules"], json::array({rule("Disk1")}));
    EXPECT_EQ(copyJson("Sensor")["Sensor"]["rules"], json::array({rule("Disk1")}));
    // An index without a value counts as 0 too. This removes the last rule, and the class then
    // leaves all three places rather than staying with an empty rule list.
    ASSERT_EQ(call("POST", del + "&index=").status, 200);
    EXPECT_FALSE(appJson().contains("Sensor"));
    EXPECT_FALSE(fs::exists(copyFile("Sensor")));
    EXPECT_EQ(hashOf("Sensor"), "");
    EXPECT_EQ(call("POST", del).msg(), "file does't exists");

    // The last rule of the last class takes the file with it.
    json single = {{"Only", {{"rules", json::array({rule("O")})}}}};
    std::ofstream(appFile()) << single.dump(4);
    // The class removed here was written by hand and never had a working copy, so the delete also
    // has to cope with that.
    ASSERT_EQ(call("POST", BASE + "deleteRule?appName=sensor_app&className=Only&index=0").status, 200);
    EXPECT_FALSE(fs::exists(appFile()));
    EXPECT_FALSE(fs::exists(copyFile("Only")));
}

TEST_F(MdsFactoryRoutes, GetRuleAndSearch) {
    struct Case {
        std::string index;
        json expected;
    };
    // Read before the file is overwritten further down, as these two rules are the expected
    // answers.
    const json sensor = json::parse(test::readFile(appFile()))["Sensor"]["rules"];
    const std::vector<Case> cases = {
        {"", {{"0", sensor[0]}}},
        {"&index=", {{"0", sensor[0]}}},
        {"&index=1,0", {{"1", sensor[1]}, {"0", sensor[0]}}},
        {"&index=1,,1", {{"1", sensor[1]}}},
    };
    // The answer is keyed by the positions asked for. With index=1,,1 the blank part is passed
    // over and the repeated 1 gives a single key.
    for (const Case& c : cases) {
        const Answer a = call("GET", BASE + "getRule?appName=sensor_app&className=Sensor" + c.index);
        ASSERT_EQ(a.status, 200) << c.index << a.body;
        EXPECT_EQ(a.data(), c.expected) << c.index;
    }
    // A blank in front of the digit is not trimmed: the value does not count as a number and ends
    // in a 500, like the letter in the refusals above.
    EXPECT_EQ(call("GET", BASE + "getRule?appName=sensor_app&className=Sensor&index=" + q(" 1")).status, 500);

    // Search over create, creates[].create, interface names and property values (not keys).
    json rules = json::array({
        {{"create", {{"Path", "/bmc/vireo/Fans/Fan1"}, {"ObjectName", "Fan_1"}}}},
        {{"create", {{"Interfaces", json::array({{{"Name", "bmc.vireo.Cooling"}}})}}}},
        {{"creates",
          json::array({{{"create", {{"ObjectName", "Pump_1"}}}}, {{"create", {{"ObjectName", "Pump_2"}}}}})}},
        {{"create", {{"Properties", {{"Speed", "Ölmotor"}}}}}},
        {{"create", {{"Interfaces", json::array({{{"Name", "x"}, {"Properties", {{"Mode", "Auto"}}}}})}}}},
        {{"create", {{"Properties", {{"pump", 3}}}}}},
    });
    // Replaces the whole app file by one class of six rules, each holding its text in a different
    // spot, so a hit tells which spot was searched.
    std::ofstream(appFile()) << json{{"Cool", {{"rules", rules}}}}.dump(4);
    struct Search {
        std::string query;
        std::vector<int> positions;
    };
    // The match ignores case, also beyond ASCII: ÖLMOTOR finds Ölmotor. The word pump is in two
    // entries of rule 2, which is still listed once, and in rule 5 only as a property key, which
    // does not count. For the same reason speed finds nothing.
    const std::vector<Search> searches = {
        {"", {0, 1, 2, 3, 4, 5}}, {"FAN", {0}},  {"COOLING", {1}}, {"pump", {2}},
        {"ÖLMOTOR", {3}},         {"AUTO", {4}}, {"speed", {}},    {"zzz", {}},
    };
    for (const Search& s : searches) {
        const Answer a = call("GET", BASE + "getRuleList?className=Cool&appName=sensor_app&query=" + q(s.query));
        ASSERT_EQ(a.status, 200) << s.query << a.body;
        EXPECT_EQ(a.data(), json({{"list", s.positions}, {"count", s.positions.size()}})) << s.query;
    }
    // The app-file fallback rebuilt the working copy meanwhile.
    EXPECT_TRUE(eventually([&] { return fs::exists(copyFile("Cool")); }));
    // With the working copy in place the search has to give the same result as it did from the app
    // file: fan finds rule 0, just as FAN did.
    const Answer listed = call("GET", BASE + "getRuleList?className=Cool&appName=sensor_app&query=fan");
    EXPECT_EQ(listed.data(), json({{"list", {0}}, {"count", 1}}));

    fs::remove(appFile());
    // Removes the copies as well as the app file, so there is nothing left that the rule list
    // could be answered from.
    fs::remove_all(copyFile("Cool").parent_path());
    EXPECT_EQ(call("GET", BASE + "getRuleList?className=Cool&appName=sensor_app").msg(),
              "sensor_app factory.json does not exists!");
    // An array is valid JSON, but the app file has to be an object. It gets the same syntax error
    // text that the model file gets below for a lone bracket.
    std::ofstream(appFile()) << "[]";
    EXPECT_EQ(call("GET", BASE + "getRuleList?className=Cool&appName=sensor_app").msg(),
              "sensor_app/mds/factory.json 文件json语法错误");
}

// A batch is the new content of the whole app file and not a merge: classes it does not name have
// to vanish from the file, the copies and the rows.
TEST_F(MdsFactoryRoutes, BatchReplacesFileCopiesAndRows) {
    ASSERT_EQ(call("POST", BASE + "add?appName=sensor_app&className=Sensor", body("Sensor", rule("A")).dump()).status,
              200);
    // Only the class that was edited has a row so far, although the app file holds more classes.
    ASSERT_EQ(rows(), "1");
    // Leaves out Sensor, which has a copy and a row by now, and names a class without rules. A
    // batch keeps such an empty class, whereas deleting the last rule of a class removes it.
    const json next = {{"Scanner", {{"rules", json::array({rule("S")})}}}, {"Empty", {{"rules", json::array()}}}};
    const Answer batch = call("POST", BASE + "updateBatch?appName=sensor_app", next.dump());
    ASSERT_EQ(batch.status, 200) << batch.body;
    EXPECT_EQ(appJson(), next);
    EXPECT_EQ(copyJson("Scanner"), json({{"Scanner", next["Scanner"]}}));
    EXPECT_EQ(copyJson("Empty"), json({{"Empty", next["Empty"]}}));
    EXPECT_FALSE(fs::exists(copyFile("Sensor")));
    EXPECT_EQ(rows(), "2");
    // Sending the content that is already there is refused, as it is for a single rule.
    EXPECT_EQ(call("POST", BASE + "updateBatch?appName=sensor_app", next.dump()).msg(),
              "sensor_app data has been set!");

    // An empty object is a valid batch that clears the app, while add refuses the same body. The
    // file stays and holds {}, unlike after the delete of the last rule, which removes it.
    ASSERT_EQ(call("POST", BASE + "updateBatch?appName=sensor_app", "{}").status, 200);
    EXPECT_EQ(appJson(), json::object());
    EXPECT_EQ(rows(), "0");
    EXPECT_FALSE(fs::exists(copyFile("Scanner")));
}

// The working copy of a class bears its name: a name no file can bear is refused before the app file takes
// the class, and the answer names the class, not the server's folders.
TEST_F(MdsFactoryRoutes, AClassNameNoFileCanBearIsRefusedBeforeAnyWrite) {
    // The length is chosen with the extension in mind: 251 bytes alone would fit the limit of 255,
    // and only the five of ".json" take it over.
    const std::string tooLong(251, 'c');  // 256 bytes with ".json"
    struct Case {
        std::string className;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a/b", "Invalid class name 'a/b': no file can bear it"},
        {"Sensor/x", "Invalid class name 'Sensor/x': no file can bear it"},
        {tooLong, "File name '" + tooLong + ".json' is longer than the limit of 255 bytes"},
    };
    const std::string before = test::readFile(appFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const std::string& expected = c.expected;
        const std::string query = "appName=sensor_app&className=" + q(c.className);
        // All four requests are sent while the list is built, before the first check runs. Each
        // one has to be refused by itself, as a write by one of them would spoil the checks after
        // the loops.
        for (const Answer& a :
             {call("POST", BASE + "add?" + query, body(c.className, rule("x")).dump()),
              call("POST", BASE + "update?" + query + "&index=0", body(c.className, rule("x")).dump()),
              // The class named by the body's first key.
              call("POST", BASE + "add?appName=sensor_app", body(c.className, rule("x")).dump()),
              // A batch is refused whole: its first key is a class any file can bear.
              call("POST", BASE + "updateBatch?appName=sensor_app",
                   json({{"Sensor", {{"rules", json::array()}}}, {c.className, {{"rules", json::array()}}}}).dump())}) {
            EXPECT_EQ(a.status, 400) << a.body.substr(0, 400);
            EXPECT_EQ(a.msg(), expected);
            // The message may name the class but must not reveal where the server keeps its data.
            EXPECT_EQ(a.body.find(server_->dataRoot().string()), std::string::npos) << a.body.substr(0, 400);
        }
    }
    EXPECT_EQ(test::readFile(appFile()), before);
    // Would also show a stray file in the app's folder, which comparing factory.json alone would
    // miss.
    EXPECT_EQ(git(app(), {"status", "--porcelain"}).second, "");
    EXPECT_EQ(call("GET", BASE + "getDiffList").data(), json::object());
    EXPECT_EQ(rows(), "0");
}

// An app without the folder of its factory file can take no rule: the client named the wrong app, and is told
// which folder is missing; nothing is written, neither in the app nor as a working copy or a row.
TEST_F(MdsFactoryRoutes, AnAppWithoutAnMdsFolderIsRefusedNamingIt) {
    const json scanner = body("Scanner", rule("s"));
    // Covers the three write routes, and add both with and without a className. As above, the list
    // is complete before the first answer is checked.
    for (const Answer& a : {call("POST", BASE + "add?appName=vpd&className=Scanner", scanner.dump()),
                            call("POST", BASE + "add?appName=vpd", scanner.dump()),
                            call("POST", BASE + "update?appName=vpd&className=Scanner&index=0", scanner.dump()),
                            call("POST", BASE + "updateBatch?appName=vpd", scanner.dump())}) {
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_EQ(a.msg(), "Directory 'vpd/mds' does not exist");
    }
    // Needs its own check, since git does not report empty folders and the status below would stay
    // empty if the server had created one.
    EXPECT_FALSE(fs::exists(workspace() / "vpd" / "mds"));
    EXPECT_FALSE(fs::exists(copyFile("Scanner", "vpd")));
    EXPECT_EQ(git(workspace() / "vpd", {"status", "--porcelain", "--untracked-files=all"}).second, "");
    EXPECT_EQ(scalar(userDb(), "SELECT COUNT(*) FROM mds_factory WHERE AppName='vpd'"), "0");
    // This is the wording that exceptions of the standard file system library carry. Its absence
    // shows that the missing folder was noticed beforehand and not through a failed write.
    const std::string log = test::readFile(server_->debugLog());
    EXPECT_EQ(log.find("filesystem error"), std::string::npos);
}

// Twenty adds at once on two classes of one app. Each request reads the app file, changes it and
// writes it back, so without an order among them some rules would overwrite others.
TEST_F(MdsFactoryRoutes, ParallelAddsLoseNothing) {
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < 20; ++i) {
        const std::string cls = i % 2 == 0 ? "Sensor" : "Scanner";
        // The async policy starts each call on a thread of its own. With the default policy the
        // calls could be put off until get() and then run one after another, which would test
        // nothing.
        answers.push_back(std::async(std::launch::async, [this, cls, i] {
            return call("POST", BASE + "add?appName=sensor_app&className=" + cls,
                        body(cls, rule("P" + std::to_string(i))).dump());
        }));
    }
    // Waits for every answer before the file is read. The rules P0 to P19 all differ, so none may
    // be refused as a duplicate.
    for (auto& a : answers) {
        const Answer answer = a.get();
        EXPECT_EQ(answer.status, 200) << answer.body;
    }
    const json file = appJson();
    // Even numbers go to Sensor and odd ones to Scanner, ten each. Added to the two and one that
    // were there before, this makes 12 and 11.
    EXPECT_EQ(file["Sensor"]["rules"].size(), 12u);
    EXPECT_EQ(file["Scanner"]["rules"].size(), 11u);
    EXPECT_EQ(copyJson("Sensor")["Sensor"], file["Sensor"]);
    EXPECT_EQ(copyJson("Scanner")["Scanner"], file["Scanner"]);
    // Rows are counted per class, not per add: twenty adds still leave two.
    EXPECT_EQ(rows(), "2");
}

TEST_F(MdsFactoryRoutes, ClassViews) {
    // The three classes differ in what they hold: b is empty, B has properties but empty
    // interfaces, and A has filled interfaces and no properties. The names b and B also show that
    // case counts, and that capitals sort first.
    const json model = {{"b", json::object()},
                        {"B", {{"interfaces", json::object()}, {"path", "/p"}, {"properties", {{"X", 1}}}}},
                        {"A", {{"interfaces", {{"i", 1}}}, {"path", "/a"}}}};
    std::ofstream(app() / "mds" / "model.json") << model.dump(4);
    EXPECT_EQ(call("GET", BASE + "getClassList?appName=sensor_app").body,
              R"({"code":200,"msg":"success","data":{"list":["A","B","b"]}})");
    // B has a path too, but its interfaces are empty, and the answer leaves out both. The next
    // class has filled interfaces and is shown with its path.
    EXPECT_EQ(call("GET", BASE + "getClassProperties?appName=sensor_app&className=B").data(),
              json({{"properties", {{"X", 1}}}}));
    EXPECT_EQ(call("GET", BASE + "getClassProperties?appName=sensor_app&className=A").data(),
              json({{"interfaces", {{"i", 1}}}, {"path", "/a"}}));
    EXPECT_EQ(call("GET", BASE + "getClassProperties?appName=sensor_app&className=b").data(), json::object());
    EXPECT_EQ(call("GET", BASE + "getClassProperties?appName=sensor_app&className=Z").msg(),
              "sensor_app model.json does not have Z class!");
    EXPECT_EQ(call("GET", BASE + "getClassList?appName=nosuch").msg(), "can't find app path!");
    // Opening the stream truncates the file, so it is now zero bytes long. That has a message of
    // its own, different from the one for broken JSON below.
    std::ofstream(app() / "mds" / "model.json") << "";
    EXPECT_EQ(call("GET", BASE + "getClassList?appName=sensor_app").msg(), "file data is empty");
    std::ofstream(app() / "mds" / "model.json") << "[";
    EXPECT_EQ(call("GET", BASE + "getClassProperties?appName=sensor_app&className=A").msg(),
              "sensor_app/mds/model.json 文件json语法错误");
}

// Follows the app file through the states git can see: unchanged, updated, reverted and deleted.
// The text of the committed file is kept as the yardstick for all of them.
TEST_F(MdsFactoryRoutes, DifferencesCompareAndCancel) {
    EXPECT_EQ(call("GET", BASE + "getDiffList").body, R"({"code":200,"msg":"success","data":{}})");
    const Answer unchanged = call("GET", BASE + "getDiffCompare?appName=sensor_app");
    EXPECT_EQ(unchanged.status, 400);
    EXPECT_EQ(unchanged.msg(), "sensor_app factory.json is not modified!");
    EXPECT_EQ(call("GET", BASE + "getDiffCompare?appName=nosuch").msg(), "can't find app path!");

    const std::string committed = test::readFile(appFile());
    ASSERT_EQ(call("POST", BASE + "add?appName=sensor_app&className=Fan", body("Fan", rule("Fan")).dump()).status, 200);
    EXPECT_EQ(call("GET", BASE + "getDiffList").data(), json({{"sensor_app", "updated"}}));
    const Answer compare = call("GET", BASE + "getDiffCompare?appName=sensor_app");
    ASSERT_EQ(compare.status, 200);
    // The old side is the committed text and the new side is the file on disk, both passed on as
    // plain text and not as parsed JSON.
    EXPECT_EQ(compare.data()["old"], committed);
    EXPECT_EQ(compare.data()["new"], test::readFile(appFile()));
    // Checks the order of the members in the raw answer, which parsing would lose: "old" must
    // follow directly after the opening brace. If it were not found there, the two sides could not
    // be equal either.
    EXPECT_EQ(compare.body.find("\"old\""), compare.body.find("{\"old\"") + 1);

    // Several apps can be named, separated by commas. The unknown one comes first and must not
    // keep the second from being reverted.
    const Answer cancel = call("POST", BASE + "setDiffCancel?appName=" + q("nosuch,sensor_app"));
    ASSERT_EQ(cancel.status, 200) << cancel.body;
    EXPECT_EQ(cancel.body, R"({"code":200,"msg":"success","data":""})");
    // Polled because the test does not demand that the revert is finished when the answer arrives.
    EXPECT_TRUE(eventually([&] { return test::readFile(appFile()) == committed; }));
    // The refresh rebuilds the copies from the reverted file (four classes); the added class is gone.
    EXPECT_TRUE(eventually([&] { return fs::exists(copyFile("Sensor")) && !fs::exists(copyFile("Fan")); }));
    // Earlier only edited classes had rows. The refresh gives one to each of the four classes of
    // the reverted file, so the count is 4.
    EXPECT_TRUE(eventually([&] { return rows() == "4"; })) << rows();

    fs::remove(appFile());
    const Answer deleted = call("GET", BASE + "getDiffCompare?appName=sensor_app");
    // A deleted file can still be compared: the committed text is the old side and the new side is
    // empty, with no error.
    EXPECT_EQ(deleted.data(), json({{"old", committed}, {"new", ""}}));
    EXPECT_EQ(call("GET", BASE + "getDiffList").data(), json({{"sensor_app", "deleted"}}));
    // A list with nothing but a comma names no app and is accepted without effect on the answer's
    // status.
    EXPECT_EQ(call("POST", BASE + "setDiffCancel?appName=,").status, 200);

    const std::string log = test::readFile(server_->debugLog());
    for (const char* line : {"addFactory start", "getDiffDetail start", "getDiffDetail end", "getDiffList end"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

// Fixes the exact text of the debug lines, for those who search the log for them. The answers are
// not checked, as other tests do that.
TEST_F(MdsFactoryRoutes, DebugLinesAsWritten) {
    call("POST", BASE + "update?appName=sensor_app&className=Sensor&index=0", body("Sensor", rule("U")).dump());
    call("POST", BASE + "deleteRule?appName=sensor_app&className=Sensor&index=0");
    call("GET", BASE + "getClassProperties?appName=sensor_app&className=Sensor");
    const std::string log = test::readFile(server_->debugLog());
    // The texts do not follow the route names: none of the three calls above is getRule or
    // getClassList, yet their lines have to appear, and the lines for an update are spelled
    // "updayeFactory". Correcting the spelling in the server would break this test.
    for (const char* line : {"updayeFactory start", "updayeFactory end", "getRule start", "getRule end",
                             "getClassList start", "getClassList end"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

}  // namespace
