// Check routes against the built server: starting runs over the fixture product and a broken twin,
// status, findings and their paging and filters, ignore marks across runs, and the rule selection.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The generator's string building trips a false -Wrestrict of GCC 12 at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "../../bench/parser_workspace_gen.h"
#pragma GCC diagnostic pop
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::server::Answer;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;

// Drives the consistency-check routes of a running server process over HTTP and compares the
// answers with what the server wrote to its database and logs. The lettered tests share one server
// and one workspace, so findings and rule selections stored by one test are still there for the
// next, and the first relies on no check having run yet. Tests that need findings lay a broken
// twin over the product, start a check, poll until it ends and put the product back. The two tests
// outside the fixture start servers of their own: one restarts the process on the same home, the
// other generates a larger workspace.
const std::string BASE = "/toolyard-tool/consistency-check/";

// Runs one statement on a database file and returns the first column of every row. A database or statement
// SQLite refuses fails the test with SQLite's message, so that a broken query does not read as no rows.
std::vector<std::string> sql(const fs::path& db, const std::string& statement) {
    sqlite3* handle = nullptr;
    std::vector<std::string> out;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
    // SQLite normally hands back a handle even when the open fails, so the message is read from it
    // and it still has to be closed.
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << db.string() << ": " << sqlite3_errmsg(handle);
        sqlite3_close(handle);
        return out;
    }
    // The running server uses the same file, so a statement may meet its lock; SQLite then retries
    // for up to 10,000 ms before it reports busy.
    sqlite3_busy_timeout(handle, 10000);
    sqlite3_stmt* stmt = nullptr;
    int status = sqlite3_prepare_v2(handle, statement.c_str(), -1, &stmt, nullptr);
    if (status == SQLITE_OK) {
        // An UPDATE yields no row and reaches SQLITE_DONE on its first step, so this loop also
        // runs writes and returns an empty list for them.
        while ((status = sqlite3_step(stmt)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            // The text is copied at once because the pointer is valid only until the next step.
            // NULL becomes "", so callers cannot tell it from an empty string.
            out.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
        }
    }
    // Here status is either the prepare error or the result of the last step, so one comparison
    // covers both. Rows read before a failing step are still returned.
    if (status != SQLITE_DONE) {
        ADD_FAILURE() << statement << ": " << sqlite3_errmsg(handle);
    }
    // Finalizing must come before the close, which SQLite refuses while a statement is open. After
    // a failed prepare stmt is null, and finalizing null does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return out;
}

// GoogleTest builds a new fixture object for each test, so whatever has to last from test to test
// is static. By default it runs the tests in the order they are defined, which the letters in the
// names follow.
class ConsistencyRoutes : public ::testing::Test {
  protected:
    // Runs once before the first test. The product has to be copied before the branch is set,
    // since that request is what makes the server scan the new files.
    static void SetUpTestSuite() {
        server_ = std::make_unique<ServerProcess>();
        // A void suite set-up leaves the report to SetUp, which fails each test with the output of
        // the process; the requests below would have nobody to answer them.
        if (!server_->listening()) {
            return;
        }
        auto client = server_->client();
        request(*client, "POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", workspace(), fs::copy_options::recursive);
        // Repository paths are rescanned when the branch mode is set.
        request(*client, "POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    }
    // Ends the shared server object when the suite is over rather than at static destruction.
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_TRUE(server_->listening()) << server_->out() << server_->err(); }

    static fs::path workspace() { return server_->workspacesDir() / "main"; }
    static fs::path userDb() { return server_->dataRoot() / "var" / "data" / "user_data" / "0.db"; }
    // Opens a new client for each call and shares none, so it can be used from several threads at
    // once, as the rule selection test does with 50 tasks.
    static Answer call(const std::string& method, const std::string& path, const std::string& body = "") {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    // Polls the whole-workspace status until the run has ended.
    static Answer waitDone() {
        auto client = server_->client();
        return test::server::waitCheckEnded(*client);
    }
    // Swaps whole top-level entries: the product's entry is removed before the twin's is copied,
    // so product files the twin lacks are gone during the test. If the twin has only a/x.json,
    // then a/y.json of the product disappears too.
    static void overlayBroken(const std::string& fault) {
        const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
        for (const auto& entry : fs::directory_iterator(twin)) {
            fs::remove_all(workspace() / entry.path().filename());
            fs::copy(entry.path(), workspace() / entry.path().filename(), fs::copy_options::recursive);
        }
    }
    // Lays the files of a twin over the product, leaving the product's other files in place.
    static void layBrokenFiles(const std::string& fault) {
        // Without overwrite_existing the copy would throw at the first file the product already
        // has. Since nothing is deleted, several twins can be laid one after another.
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault, workspace(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // Undoes both ways of laying a twin. Each product entry is removed whole before it is copied
    // back, so files a twin added inside it go as well. Only files change: the findings in the
    // database stay until another run.
    static void restoreProduct() {
        for (const auto& entry : fs::directory_iterator(fs::path(KESTREL_FIXTURES_DIR) / "product")) {
            fs::remove_all(workspace() / entry.path().filename());
            fs::copy(entry.path(), workspace() / entry.path().filename(), fs::copy_options::recursive);
        }
    }

    // Null until the suite set-up has run; the path helpers and call() dereference it without a
    // test, so they are for use after that.
    static std::unique_ptr<ServerProcess> server_;
};
std::unique_ptr<ServerProcess> ConsistencyRoutes::server_;

TEST_F(ConsistencyRoutes, A_StatusBeforeAnyRun) {
    // The body is compared as text, so the order of the keys and the empty "msg" list count, not
    // just the values.
    const Answer a = call("GET", BASE + "checkStatus");
    EXPECT_EQ(a.body, R"({"code":200,"msg":"success","data":{"count":0,"status":"UN_CHECK","msg":[]}})");
    EXPECT_EQ(a.contentType, "text/plain; charset=utf-8");
    const Answer sync = call("GET", BASE + "checkStatusSync?modelName=dds");
    EXPECT_EQ(sync.data()["status"], "UN_CHECK");
}

TEST_F(ConsistencyRoutes, B_CleanProductIsDoneWithoutFindings) {
    const Answer start = call("POST", BASE + "checkStart", "");
    // The start answers with empty data and not with a result; how the run went is learned by
    // polling the status.
    EXPECT_EQ(start.body, R"({"code":200,"msg":"success","data":""})");
    const Answer done = waitDone();
    EXPECT_EQ(done.data()["status"], "DONE") << done.body;
    EXPECT_EQ(done.data()["count"], 0);
    const Answer result = call("POST", BASE + "checkResult", R"({"pageSize":10,"currentPage":1})");
    // A run without findings still gives an empty list and a total of 0, not null or missing keys.
    EXPECT_EQ(result.body, R"({"code":200,"msg":"success","data":{"list":[],"total":0}})");
    const std::string log = test::readFile(server_->debugLog());
    EXPECT_NE(log.find("checkStart start"), std::string::npos);
    EXPECT_NE(log.find("checkStart end"), std::string::npos);
    EXPECT_NE(test::readFile(server_->operationLog()).find("check starting."), std::string::npos);
}

// Follows one rule_dds_01 finding through checkResult, checkResultSync and the database, then
// marks it ignored and runs again. The row is looked up afterwards by the unique code read before
// the second run, so the test also fails when the same finding gets a different code.
TEST_F(ConsistencyRoutes, C_BrokenTwinFindingInBothResultRoutesAndIgnoreSurvives) {
    overlayBroken("dds_schema_version_invalid");
    ASSERT_EQ(call("POST", BASE + "checkStart", "").status, 200);
    Answer done = waitDone();
    ASSERT_EQ(done.data()["status"], "DONE") << done.body;
    EXPECT_GE(done.data()["count"].get<int>(), 1);

    const Answer all = call("POST", BASE + "checkResult", R"({"pageSize":10,"currentPage":-1})");
    ASSERT_EQ(all.status, 200) << all.body;
    const nlohmann::json list = all.data()["list"];
    // Stays null when no record has the rule, which the assertion after the loop reports along
    // with the whole answer.
    nlohmann::json finding;
    for (const auto& record : list) {
        if (record["ruleId"] == "rule_dds_01") {
            finding = record;
        }
    }
    ASSERT_FALSE(finding.is_null()) << all.body;
    EXPECT_EQ(finding["modelEn"], "dds");
    EXPECT_EQ(finding["modelCn"], "DDS");
    EXPECT_EQ(finding["alarmCn"], "一般");
    EXPECT_GT(finding["checkId"].get<std::int64_t>(), 0);
    // "yyyy-MM-dd HH:mm:ss"
    EXPECT_EQ(finding["createTime"].get<std::string>().size(), 19u);
    // The comparison is for the exact set of keys, so a key added to the answer fails the test
    // just as a missing one does.
    const std::vector<std::string> keys = {"ruleId",   "checkId",        "repairSugStr", "createTime",
                                           "name",     "errorInfluence", "modelCn",      "modelEn",
                                           "errorMsg", "alarmCn",        "alarmEn",      "filePath"};
    std::vector<std::string> got;
    for (auto it = finding.begin(); it != finding.end(); ++it) {
        got.push_back(it.key());
    }
    std::vector<std::string> sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    EXPECT_EQ(got, sortedKeys);  // nlohmann sorts keys; the set must match
    const std::string file = finding["filePath"];

    // Paging: page 0 and 1 are one page of one row; -1 is every row.
    const int total = all.data()["total"];
    const Answer page0 = call("POST", BASE + "checkResult", R"({"pageSize":1,"currentPage":0})");
    const Answer page1 = call("POST", BASE + "checkResult", R"({"pageSize":1,"currentPage":1})");
    EXPECT_EQ(page0.data()["list"].size(), 1u);
    EXPECT_EQ(page0.body, page1.body);
    // The total counts all matching findings, not the rows on the page: with a page size of 1 the
    // list has one row while the total is that of the full list.
    EXPECT_EQ(page0.data()["total"], total);
    EXPECT_EQ(static_cast<int>(all.data()["list"].size()), total);

    // Filters: a model list without such rules gives nothing; "%_" matches literally.
    EXPECT_EQ(
        call("POST", BASE + "checkResult", R"({"pageSize":10,"currentPage":1,"modelName":["csr"]})").data()["total"],
        0);
    // As an SQL LIKE pattern "%_" would match any text of at least one character and so return
    // findings; a total of 0 shows that both characters are taken as plain text.
    EXPECT_EQ(call("POST", BASE + "checkResult", R"({"pageSize":10,"currentPage":1,"query":"%_"})").data()["total"], 0);
    EXPECT_EQ(call("POST", BASE + "checkResult", R"({"pageSize":10,"currentPage":1,"query":"rule_dds_01"})")
                  .data()["total"]
                  .get<int>(),
              1);

    // This route takes modelName as one string, where checkResult wants a list. The path is the
    // one the finding itself reported, so it has the form the server stores.
    const nlohmann::json syncBody = {{"pageSize", 10}, {"currentPage", 1}, {"modelName", "dds"}, {"dataPath", file}};
    const Answer sync = call("POST", BASE + "checkResultSync", syncBody.dump());
    ASSERT_EQ(sync.status, 200) << sync.body;
    ASSERT_GE(sync.data()["list"].size(), 1u);
    EXPECT_EQ(sync.data()["list"][0]["filePath"], file);
    // The two numbers agree because the page of 10 has room for every finding of this file.
    EXPECT_EQ(sync.data()["total"], sync.data()["list"].size());
    const Answer statusSync = call("GET", BASE + "checkStatusSync?modelName=dds&dataPath=" + test::server::q(file));
    EXPECT_GE(statusSync.data()["count"].get<int>(), 1);

    // The user marks the finding ignored; a second run keeps the mark.
    sql(userDb(), "UPDATE consistency_check_result_v4 SET DataIgnore = '1' WHERE RuleId = 'rule_dds_01'");
    const std::vector<std::string> codes =
        sql(userDb(), "SELECT UniqueCode FROM consistency_check_result_v4 WHERE RuleId = 'rule_dds_01'");
    // Exactly one row must match: it makes codes[0] valid below and shows that the UPDATE by rule
    // id marked this finding and no other.
    ASSERT_EQ(codes.size(), 1u);
    ASSERT_EQ(call("POST", BASE + "checkStart", "").status, 200);
    done = waitDone();
    ASSERT_EQ(done.data()["status"], "DONE");
    EXPECT_EQ(sql(userDb(), "SELECT DataIgnore FROM consistency_check_result_v4 WHERE UniqueCode = '" + codes[0] + "'"),
              std::vector<std::string>{"1"});
    // Ignored findings are no longer in the file panel.
    const Answer syncAfter = call("POST", BASE + "checkResultSync", syncBody.dump());
    // An empty list passes too, as the ignored finding may have been the only one in the file.
    for (const auto& record : syncAfter.data()["list"]) {
        EXPECT_NE(record["ruleId"], "rule_dds_01");
    }
    restoreProduct();
}

// A one-file check checks that file whatever its type, with or without a "type": its findings are
// those of a whole-workspace run, never deleted for nothing.
TEST_F(ConsistencyRoutes, D_OneFileCheckWithoutTypeChecksTheFile) {
    // The three twins touch different models, so one workspace holds all three faults and a single
    // whole-workspace run gives the expected findings for every case.
    for (const char* fault :
         {"mds_service_duplicate_key", "resource_tree_intf_ref_invalid", "mapping_redfish_get_with_reqbody"}) {
        layBrokenFiles(fault);
    }
    struct Case {
        std::string model;
        std::string dataPath;
        std::string ruleId;  // the grammar finding of the twin
        std::string type;    // the file's own type, "" for none worth naming
    };
    const std::vector<Case> cases = {
        {"mds", "sensor_app/mds/service.json", "base_rule_04", "service"},
        {"resource_tree", "mdb_interface/json/intf/mdb/bmc/vireo/Sensor.json", "base_rule_11", "Interface"},
        {"interface_mapping", "rackmount/interface_config/redfish/mapping_config/Chassis/ThermalSubsystem.json",
         "rule_intf_mapping_025", ""},
    };
    // The file's findings: under the path, or under the path inside the repository (tree rules).
    const auto findings = [](const Case& c) {
        // The second condition has the LIKE the unusual way round: the stored path is the tail of
        // the pattern and the case's path is the text. A stored
        // "json/intf/mdb/bmc/vireo/Sensor.json" thus matches
        // "mdb_interface/json/intf/mdb/bmc/vireo/Sensor.json". Rule id and unique code are joined
        // and sorted, so two results can be compared as plain vectors.
        return sql(userDb(), "SELECT RuleId || ' ' || UniqueCode FROM consistency_check_result_v4 WHERE ModelName = '" +
                                 c.model + "' AND (FilePath = '" + c.dataPath + "' OR '" + c.dataPath +
                                 "' LIKE '%/' || FilePath) ORDER BY 1");
    };
    // This whole-workspace run sets the standard that each one-file run below is measured against.
    ASSERT_EQ(call("POST", BASE + "checkStart", "").status, 200);
    ASSERT_EQ(waitDone().data()["status"], "DONE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const std::vector<std::string> whole = findings(c);
        // An empty standard would equal an empty one-file result, and the comparison below would
        // pass with nothing found.
        ASSERT_FALSE(whole.empty());
        bool hasRule = false;
        for (const std::string& f : whole) {
            // A rfind from position 0 is a starts-with test. The space after the id keeps a longer
            // id from matching, as "base_rule_041" would for "base_rule_04".
            hasRule = hasRule || f.rfind(c.ruleId + " ", 0) == 0;
        }
        EXPECT_TRUE(hasRule) << c.ruleId;

        // Each inner list consists of pairs that begin with a string, so nlohmann builds objects
        // from them. The first body has no type and the second an empty one; a case that names its
        // type adds a third, which makes 3 + 3 + 2 = 8 runs in all.
        std::vector<nlohmann::json> bodies = {{{"modelName", c.model}, {"dataPath", c.dataPath}},
                                              {{"modelName", c.model}, {"dataPath", c.dataPath}, {"type", ""}}};
        if (!c.type.empty()) {
            bodies.push_back({{"modelName", c.model}, {"dataPath", c.dataPath}, {"type", c.type}});
        }
        for (const nlohmann::json& body : bodies) {
            SCOPED_TRACE(body.dump());
            const Answer start = call("POST", BASE + "checkStartSync", body.dump());
            EXPECT_EQ(start.body, R"({"code":200,"msg":"success","data":""})");
            // The next start is refused while a run is going, so each run has to end first. The
            // whole-workspace status also covers a one-file run.
            ASSERT_EQ(waitDone().data()["status"], "DONE");
            // A finding lost, doubled or stored under another unique code breaks this equality.
            EXPECT_EQ(findings(c), whole);
            const Answer status =
                call("GET", BASE + "checkStatusSync?modelName=" + c.model + "&dataPath=" + test::server::q(c.dataPath));
            EXPECT_EQ(status.data()["status"], "DONE") << status.body;
            EXPECT_EQ(status.data()["count"], whole.size()) << status.body;
        }
    }
    restoreProduct();
}

// Expects every rule selected at the start, which holds because no earlier test posts a selection,
// and leaves every rule selected at the end.
TEST_F(ConsistencyRoutes, E_RuleSelection) {
    const Answer list = call("GET", BASE + "ruleList");
    ASSERT_EQ(list.status, 200);
    std::vector<std::string> ids;
    for (auto it = list.data().begin(); it != list.data().end(); ++it) {
        ids.push_back(it.key());
        EXPECT_EQ(it.value()["selected"], true) << it.key();
    }
    // Also keeps the modulo by ids.size() below from dividing by zero.
    ASSERT_GE(ids.size(), 4u);
    // 50 different selections at once: the stored one is exactly one of them.
    std::vector<std::set<std::string>> wanted;
    std::vector<std::future<int>> results;
    for (int i = 0; i < 50; ++i) {
        std::set<std::string> pick;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            // Leaves out every third rule, shifted by i: i = 0 skips positions 0, 3, 6 and so on,
            // i = 1 skips 2, 5, 8. The insert after the loop then makes sure position i modulo the
            // list size is in, so i = 0 gets position 0 back and no selection is empty.
            if ((k + static_cast<std::size_t>(i)) % 3 != 0) {
                pick.insert(ids[k]);
            }
        }
        pick.insert(ids[static_cast<std::size_t>(i) % ids.size()]);
        wanted.push_back(pick);
        const nlohmann::json body = {{"list", std::vector<std::string>(pick.begin(), pick.end())}};
        // The body is captured by value because the loop's own copy dies at the end of the turn
        // while the task may still be running. With std::launch::async each request gets its own
        // thread; a deferred task would run only at get(), one after another.
        results.push_back(std::async(std::launch::async, [body] {
            const Answer a = call("POST", BASE + "ruleListSelect", body.dump());
            EXPECT_EQ(a.status, 200) << a.body;
            return a.status;
        }));
    }
    // All requests must be answered before the selection is read, or a late one could still change
    // it.
    for (auto& r : results) {
        r.get();
    }
    std::set<std::string> selected;
    const Answer after = call("GET", BASE + "ruleList");
    for (auto it = after.data().begin(); it != after.data().end(); ++it) {
        if (it.value()["selected"] == true) {
            selected.insert(it.key());
        }
    }
    // Which request wins is left open. A mix of two requests, such as rows of one kept beside rows
    // of another, would match no entry of wanted.
    EXPECT_NE(std::find(wanted.begin(), wanted.end(), selected), wanted.end());
    if (::testing::Test::HasFailure()) {
        const std::string log = test::readFile(server_->debugLog());
        // Prints at most the last 20,000 bytes of the log. The comparison keeps the unsigned
        // subtraction from wrapping round when the log is shorter.
        std::cerr << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
    }

    // Empty: nothing selected; then everything again.
    EXPECT_EQ(call("POST", BASE + "ruleListSelect", R"({"list":[]})").status, 200);
    EXPECT_EQ(sql(userDb(), "SELECT count(*) FROM consistency_rule_select WHERE SelectType = 'RULE_LIST'"),
              std::vector<std::string>{"0"});
    // The table holds one row for each selected rule, so the count goes from 0 to the number of
    // ids.
    const nlohmann::json everything = {{"list", ids}};
    EXPECT_EQ(call("POST", BASE + "ruleListSelect", everything.dump()).status, 200);
    EXPECT_EQ(sql(userDb(), "SELECT count(*) FROM consistency_rule_select WHERE SelectType = 'RULE_LIST'"),
              std::vector<std::string>{std::to_string(ids.size())});
}

// Sends each bad request and compares status and message exactly. The rows also fix the order of
// the checks: an empty body to checkStartSync is told of modelName, and only once that is given
// does the answer name dataPath.
TEST_F(ConsistencyRoutes, F_BadInputTable) {
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string msg;
    };
    const std::string m405 = "net/http: The request method does not match.";
    // The part after the prefix is nlohmann's parse error. "not json" begins like null and goes
    // wrong at its second character, hence column 2 and the last read 'no'.
    const std::string NOT_JSON =
        "Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
        "read: 'no'";
    const std::vector<Case> cases = {
        {"GET", BASE + "checkStatusSync", "", 400, "Missing 'modelName' in request parameter"},
        {"GET", BASE + "checkStatusSync?modelName=bogus", "", 400, "Invalid model name 'bogus'"},
        {"POST", BASE + "checkStartSync", "{}", 400, "Missing 'modelName' in request body"},
        {"POST", BASE + "checkStartSync", R"({"modelName":"dds"})", 400, "Missing 'dataPath' in request body"},
        {"POST", BASE + "checkStartSync", R"({"modelName":"bogus","dataPath":"x"})", 400, "Invalid model name 'bogus'"},
        {"POST", BASE + "checkStartSync", "not json", 400, NOT_JSON},
        {"POST", BASE + "ruleListSelect", "{}", 400, "Missing 'list' in request body"},
        {"POST", BASE + "ruleListSelect", R"({"list":["rule_dds_01",1]})", 400,
         "Invalid 'list[1]' in request body: type must be string, but is integer"},
        {"POST", BASE + "ruleListSelect", R"({"list":"rule_dds_01"})", 400,
         "Invalid 'list' in request body: type must be array, but is string"},
        {"POST", BASE + "checkResult", "{}", 400, "Missing 'pageSize' in request body"},
        {"POST", BASE + "checkResult", R"({"pageSize":"1","currentPage":1})", 400,
         "Invalid 'pageSize' in request body: type must be integer, but is string"},
        {"POST", BASE + "checkResult", R"({"pageSize":1,"currentPage":1,"modelName":"dds"})", 400,
         "Invalid 'modelName' in request body: type must be array, but is string"},
        // Every filter list is read strictly: an item of another kind never drops its filter.
        {"POST", BASE + "checkResult", R"({"pageSize":1,"currentPage":1,"modelName":[1]})", 400,
         "Invalid 'modelName[0]' in request body: type must be string, but is integer"},
        {"POST", BASE + "checkResult", R"({"pageSize":1,"currentPage":1,"modelName":[null]})", 400,
         "Invalid 'modelName[0]' in request body: type must be string, but is null"},
        {"POST", BASE + "checkResult", R"({"pageSize":1,"currentPage":1,"modelName":["dds",null]})", 400,
         "Invalid 'modelName[1]' in request body: type must be string, but is null"},
        {"POST", BASE + "checkResult", R"({"pageSize":1,"currentPage":1,"alarm":[null]})", 400,
         "Invalid 'alarm[0]' in request body: type must be string, but is null"},
        {"POST", BASE + "checkResult", R"({"pageSize":1,"currentPage":1,"alarm":["high",{}]})", 400,
         "Invalid 'alarm[1]' in request body: type must be string, but is object"},
        {"POST", BASE + "checkResult", R"({"pageSize":1,"currentPage":1,"filePath":[1]})", 400,
         "Invalid 'filePath[0]' in request body: type must be string, but is integer"},
        {"POST", BASE + "checkResult", R"({"pageSize":1,"currentPage":1,"filePath":[["a"]]})", 400,
         "Invalid 'filePath[0]' in request body: type must be string, but is array"},
        {"POST", BASE + "checkResultSync", R"({"pageSize":1,"currentPage":1})", 400, "request params is null"},
        {"POST", BASE + "checkResultSync", R"({"pageSize":1,"currentPage":1,"modelName":"dds"})", 400,
         "request params is null"},
        {"POST", BASE + "checkResultSync", "[]", 400, "Invalid JSON body: a JSON object is needed, not array"},
        {"GET", BASE + "checkStart", "", 405, m405},
        {"GET", BASE + "checkStartSync", "", 405, m405},
        {"POST", BASE + "checkStatus", "{}", 405, m405},
        {"POST", BASE + "checkStatusSync", "{}", 405, m405},
        {"POST", BASE + "ruleList", "{}", 405, m405},
        {"GET", BASE + "ruleListSelect", "", 405, m405},
        {"GET", BASE + "checkResult", "", 405, m405},
        {"GET", BASE + "checkResultSync", "", 405, m405},
    };
    // Taken before the table so that a refused ruleListSelect that still added or removed rows
    // shows up in the comparison after it.
    const auto before = sql(userDb(), "SELECT count(*) FROM consistency_rule_select");
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body << " " << a.body;
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
        // names the request, since all rows share this line.
        EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path << " " << c.body;
    }
    EXPECT_EQ(sql(userDb(), "SELECT count(*) FROM consistency_rule_select"), before);
    // No refused start began a run.
    EXPECT_EQ(call("GET", BASE + "checkStatus").data()["status"] == "CHECKING", false);
}

// The rule ids the rule list shows selected.
std::set<std::string> selectedRules(ServerProcess& server) {
    auto client = server.client();
    const Answer list = request(*client, "GET", BASE + "ruleList");
    EXPECT_EQ(list.status, 200) << list.body;
    std::set<std::string> selected;
    // An error answer is not walked as a rule list and gives an empty set. That is also a valid
    // selection, so the status check above is what tells the two apart.
    if (list.status == 200) {
        for (auto it = list.data().begin(); it != list.data().end(); ++it) {
            if (it.value()["selected"] == true) {
                selected.insert(it.key());
            }
        }
    }
    return selected;
}

// The selection the user made is theirs across restarts, "no rule" too: the start-up seed fills only a
// database that never had a selection.
TEST(ConsistencyRuleSelection, SelectionOutlivesARestartAnEmptyOneToo) {
    ServerProcess first;
    ASSERT_TRUE(first.listening()) << first.out() << first.err();
    const std::set<std::string> all = selectedRules(first);
    // With a single rule the one-rule choice would equal the full selection, and a restart that
    // wrongly selected everything would go unnoticed.
    ASSERT_GE(all.size(), 2u);
    ServerOptions options;
    // The restarted servers get the first one's home, and with it the database that holds the
    // selection.
    options.home = first.home();
    // Points at the server now running without owning it: first lives on the stack, later ones
    // belong to restarted.
    ServerProcess* current = &first;
    std::unique_ptr<ServerProcess> restarted;
    // Each choice is made, then read back after each of two restarts: no rule, one rule, no rule again.
    for (const std::set<std::string>& choice :
         {std::set<std::string>{}, std::set<std::string>{*all.begin()}, std::set<std::string>{}}) {
        SCOPED_TRACE(choice.size());
        {
            // The inner block ends the client before the server it talks to is stopped.
            auto client = current->client();
            const nlohmann::json body = {{"list", std::vector<std::string>(choice.begin(), choice.end())}};
            ASSERT_EQ(request(*client, "POST", BASE + "ruleListSelect", body.dump()).status, 200);
        }
        ASSERT_EQ(selectedRules(*current), choice);
        // The second restart reads what the first one left, so a start-up that spoils the stored
        // choice for the next start is caught too.
        for (int start = 0; start < 2; ++start) {
            // Assigning to restarted destroys the older server object only after the new one is
            // built, so this explicit stop is what ends the old process before its successor opens
            // the same home.
            current->stop();
            restarted = std::make_unique<ServerProcess>(options);
            current = restarted.get();
            ASSERT_TRUE(current->listening()) << current->out() << current->err();
            EXPECT_EQ(selectedRules(*current), choice);
        }
    }
}

// A run over the 1,000-file generated workspace lasts long enough for 50 starts to meet it.
TEST(ConsistencyStartRace, FiftyParallelStartsOneAccepted) {
    ServerProcess server;
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    auto client = server.client();
    request(*client, "POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
    // The files must exist before the branch is set, because that request scans the repository
    // paths.
    parserbench::generateParserWorkspace(server.workspacesDir() / "main");
    request(*client, "POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");

    const std::string startPath = BASE + "checkStart";
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < 50; ++i) {
        // Capturing by reference is sound because every future is collected before server and
        // startPath go out of scope. Each task has a client of its own.
        answers.push_back(std::async(std::launch::async, [&server, &startPath] {
            auto c = server.client();
            return request(*c, "POST", startPath, "");
        }));
    }
    int accepted = 0;
    int refused = 0;
    for (auto& f : answers) {
        const Answer a = f.get();
        if (a.status == 200) {
            ++accepted;
        } else if (a.status == 400 && a.msg() == "当前已有模型检查任务正在进行中，请稍后重试") {
            // Only status 400 with the busy message counts as refused; any other answer is
            // reported and leaves the sums below short of 1 + 49 = 50.
            ++refused;
        } else {
            ADD_FAILURE() << a.status << " " << a.body;
        }
    }
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(refused, 49);
    // The workspace is busy meanwhile: switching is refused.
    const Answer busy = request(*client, "POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    const std::string statusPath = BASE + "checkStatus";
    // Read after the switch was tried: if the run has not ended by now, it was still going at that
    // moment and the refusal must have come. If it has ended, the switch may have been allowed, so
    // nothing is checked.
    const Answer status = request(*client, "GET", statusPath);
    if (status.data()["status"] != "DONE" && status.data()["status"] != "ERROR") {
        EXPECT_EQ(busy.status, 400);
        EXPECT_EQ(busy.msg(), "当前空间正在拉取代码或执行检查，暂时不能切换，请等操作完成后再执行切换");
    }
}

}  // namespace
