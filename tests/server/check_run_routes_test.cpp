// The life of a check run against the built server: bound to the workspace that was current when it was
// asked for (switching or deleting that workspace is refused until the run's findings are in place), and
// its findings put in place of the previous run's in one step at its end, so a server killed mid-run comes
// back with the previous complete findings and a status saying the last run did not finish.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The generator's string building trips a false -Wrestrict of GCC 12 at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "../../bench/parser_workspace_gen.h"
#pragma GCC diagnostic pop
#include "base/util/json/fast_json_object.h"
#include "support/program_root.h"
#include "support/server_process.h"
#include "support/skipping_helper_script.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::util::json::FastJsonObject;
using test::server::Answer;
using test::server::CHECK;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;
using test::server::UNFINISHED;

const std::string WORKSPACE = "/toolyard/workspace";
const std::string SWITCH_BUSY = "当前空间正在拉取代码或执行检查，暂时不能切换，请等操作完成后再执行切换";
const std::string DELETE_BUSY = "当前空间正在拉取代码或执行检查，暂时不能删除，请等操作完成后再执行删除";
// The debug log's line at the end of one model's grammar check.
const std::string MODEL_GRAMMAR_DONE = "模型语法正确性检查完毕";

// The first column of every row of a statement on a database file (opened for writing: a killed server
// may have left a journal to roll back).
std::vector<std::string> sql(const fs::path& db, const std::string& statement) {
    sqlite3* handle = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return out;
    }
    sqlite3_busy_timeout(handle, 10000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, statement.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            out.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return out;
}

std::size_t findings(const fs::path& db) {
    const std::vector<std::string> n = sql(db, "SELECT count(*) FROM consistency_check_result_v4");
    return n.empty() ? 0 : std::stoul(n.front());
}

std::set<std::string> findingCodes(const fs::path& db) {
    const std::vector<std::string> codes = sql(db, "SELECT UniqueCode FROM consistency_check_result_v4");
    return {codes.begin(), codes.end()};
}

class Session {
  public:
    explicit Session(ServerProcess& server) : server_(server) {}

    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        auto client = server_.client();
        return request(*client, method, path, body);
    }
    std::string status() const { return call("GET", CHECK + "checkStatus").data()["status"]; }
    // Polls the whole-workspace status until the run has ended.
    Answer waitDone() const {
        auto client = server_.client();
        return test::server::waitCheckEnded(*client, 3000);
    }
    fs::path userDb() const { return server_.dataRoot() / "var" / "data" / "user_data" / "0.db"; }
    // How often the server's log lines hold `text` (read from its standard output, where every line is
    // echoed and which, unlike the log file, is never trimmed).
    std::size_t logged(const std::string& text) const {
        const std::string log = server_.out();
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) {
            ++n;
        }
        return n;
    }
    // Waits until the log lines hold `text` more than `before` times.
    void waitLogged(const std::string& text, std::size_t before) const {
        ASSERT_TRUE(test::waitFor([&] { return logged(text) > before; }, std::chrono::seconds(120),
                                  std::chrono::milliseconds(1)))
            << text;
    }
    // The generated workspace in place of "main", its branch read again.
    void generateMain() const {
        parserbench::generateParserWorkspace(server_.workspacesDir() / "main");
        ASSERT_EQ(call("POST", WORKSPACE + "/set-branch", R"({"workspace":"main"})").status, 200);
    }
    fs::path workspaceDb(const std::string& name) const {
        return server_.dataRoot() / "var" / "data" / "user_data" / "user_0" / (name + ".db");
    }
    // A further workspace holding a copy of the fixture product (or the generated one), made current and
    // put on its south-rebuild branch.
    void makeCurrent(const std::string& name, bool generated) const {
        ASSERT_EQ(call("POST", WORKSPACE, R"({"workName":")" + name + R"("})").status, 200);
        const fs::path folder = server_.workspacesDir() / name;
        fs::remove_all(folder);
        if (generated) {
            parserbench::generateParserWorkspace(folder);
        } else {
            fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", folder, fs::copy_options::recursive);
            // A product with a finding: a DDS file declaring a schema version that does not exist.
            const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / "dds_schema_version_invalid";
            for (const auto& entry : fs::directory_iterator(twin)) {
                fs::remove_all(folder / entry.path().filename());
                fs::copy(entry.path(), folder / entry.path().filename(), fs::copy_options::recursive);
            }
        }
        ASSERT_EQ(call("PATCH", WORKSPACE, R"({"currentWorkspace":")" + name + R"("})").status, 200);
        ASSERT_EQ(call("POST", WORKSPACE + "/set-branch", R"({"workspace":")" + name + R"("})").status, 200);
    }

  private:
    ServerProcess& server_;
};

ServerProcess& startedServer(ServerProcess& server) {
    auto client = server.client();
    request(*client, "POST", WORKSPACE + "/set-default", R"({"workspace":"main"})");
    return server;
}

// With only grammar rules selected the run registers no consistency task: the workspace is busy all the
// same until the run has ended, and the run's findings stay in its own workspace.
TEST(CheckRunWorkspace, GrammarOnlyRunRefusesSwitchAndDeleteAndKeepsItsWorkspace) {
    ServerProcess server;
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    Session s(startedServer(server));
    s.makeCurrent("other", true);
    ASSERT_EQ(s.call("POST", CHECK + "ruleListSelect", R"({"list":["grammar_rule_mds_03"]})").status, 200);

    ASSERT_EQ(s.call("POST", CHECK + "checkStart", "").status, 200);
    const Answer patch = s.call("PATCH", WORKSPACE, R"({"currentWorkspace":"main"})");
    const Answer remove = s.call("DELETE", WORKSPACE + "?name=other&delete-data=true");
    const Answer branch = s.call("POST", WORKSPACE + "/set-branch", R"({"workspace":"other"})");
    const Answer end = s.waitDone();
    EXPECT_EQ(patch.status, 400);
    EXPECT_EQ(patch.msg(), SWITCH_BUSY);
    EXPECT_EQ(remove.status, 400);
    EXPECT_EQ(remove.msg(), DELETE_BUSY);
    EXPECT_EQ(branch.status, 400);
    EXPECT_EQ(branch.msg(), SWITCH_BUSY);
    EXPECT_EQ(end.data()["status"], "DONE") << end.body;
    EXPECT_EQ(findings(s.userDb()), 0U);
    EXPECT_GT(findings(s.workspaceDb("other")), 0U);
    EXPECT_EQ(sql(s.workspaceDb("other"), "SELECT DISTINCT RuleId FROM consistency_check_result_v4"),
              std::vector<std::string>{"grammar_rule_mds_03"});
    // Once the run has ended the workspace can be left again.
    EXPECT_EQ(s.call("PATCH", WORKSPACE, R"({"currentWorkspace":"main"})").status, 200);
}

// A switch or a deletion sent a few milliseconds after the start never meets the start half-way: it
// is refused, and the run checks the workspace it was asked for.
TEST(CheckRunWorkspace, SwitchAndDeleteRightAfterTheStartAreRefused) {
    ServerProcess server;
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    Session s(startedServer(server));
    // The default workspace holds the clean product: a check asked for on it (a switch served before the
    // start) ends DONE without a finding, where a run of the other workspace's would leave one there.
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", server.workspacesDir() / "main",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    int refused = 0;
    for (int trial = 0; trial < 6; ++trial) {
        const std::string name = "ws" + std::to_string(trial);
        s.makeCurrent(name, false);
        const bool deleting = trial % 2 == 0;
        const std::size_t starts = s.logged("checkStart start");
        auto start = std::async(std::launch::async, [&s] { return s.call("POST", CHECK + "checkStart", ""); });
        // Sent as soon as the start's handler has begun.
        s.waitLogged("checkStart start", starts);
        const Answer second = deleting ? s.call("DELETE", WORKSPACE + "?name=" + name + "&delete-data=true")
                                       : s.call("PATCH", WORKSPACE, R"({"currentWorkspace":"main"})");
        ASSERT_EQ(start.get().status, 200);
        const Answer end = s.waitDone();
        EXPECT_EQ(end.data()["status"], "DONE") << trial << " " << end.body;
        // The default workspace's product is clean: it never holds a finding.
        EXPECT_EQ(findings(s.userDb()), 0U) << trial;
        if (second.status == 200) {
            // Served before the start: the check was asked for on the default workspace.
            continue;
        }
        ++refused;
        EXPECT_EQ(second.status, 400) << trial << " " << second.body;
        EXPECT_EQ(second.msg(), deleting ? DELETE_BUSY : SWITCH_BUSY);
        EXPECT_EQ(sql(s.workspaceDb(name),
                      "SELECT count(*) FROM consistency_check_result_v4 WHERE RuleId = "
                      "'rule_dds_01'"),
                  std::vector<std::string>{"1"})
            << trial;
        if (!deleting) {
            ASSERT_EQ(s.call("PATCH", WORKSPACE, R"({"currentWorkspace":"main"})").status, 200);
        }
    }
    // The second request comes after the start's: mostly the start is served first.
    EXPECT_GT(refused, 0);
}

// The count of findings stays that of the last complete run while a run is under way; a server killed in
// the middle of a run comes back with exactly those findings and says that the last run did not finish;
// the next run that finishes replaces them and the status is DONE again.
void killedRunKeepsThePreviousResults(int signal) {
    ServerProcess first;
    ASSERT_TRUE(first.listening()) << first.out() << first.err();
    Session s(startedServer(first));
    ASSERT_NO_FATAL_FAILURE(s.generateMain());
    ASSERT_EQ(s.call("POST", CHECK + "checkStart", "").status, 200);
    ASSERT_EQ(s.waitDone().data()["status"], "DONE");
    const std::set<std::string> complete = findingCodes(s.userDb());
    ASSERT_FALSE(complete.empty());
    const std::int64_t count = s.call("GET", CHECK + "checkStatus").data()["count"];

    // A run that finished would find less: a whole app is gone.
    fs::remove_all(first.workspacesDir() / "main" / "app_0");
    const std::size_t modelsChecked = s.logged(MODEL_GRAMMAR_DONE);
    ASSERT_EQ(s.call("POST", CHECK + "checkStart", "").status, 200);
    // Killed once the run is well under way: one model's grammar part is done, the others take seconds
    // more on this workspace.
    s.waitLogged(MODEL_GRAMMAR_DONE, modelsChecked);
    for (int i = 0; i < 10; ++i) {
        const Answer polled = s.call("GET", CHECK + "checkStatus");
        ASSERT_EQ(polled.data()["status"], "CHECKING") << polled.body;
        EXPECT_EQ(polled.data()["count"], count) << i;
    }
    ::kill(first.pid(), signal);
    ASSERT_TRUE(first.waitExit(std::chrono::seconds(30)).has_value());
    EXPECT_EQ(findingCodes(s.userDb()), complete);

    ServerOptions options;
    options.home = first.home();
    ServerProcess second(options);
    ASSERT_TRUE(second.listening()) << second.out() << second.err();
    Session again(second);
    const Answer status = again.call("GET", CHECK + "checkStatus");
    EXPECT_EQ(status.data()["status"], "ERROR") << status.body;
    EXPECT_EQ(status.data()["msg"], nlohmann::json::array({UNFINISHED})) << status.body;
    EXPECT_EQ(status.data()["count"], count);
    EXPECT_EQ(findingCodes(again.userDb()), complete);

    // A run that finishes puts its own findings in place.
    ASSERT_EQ(again.call("POST", CHECK + "checkStart", "").status, 200);
    const Answer end = again.waitDone();
    EXPECT_EQ(end.data()["status"], "DONE") << end.body;
    EXPECT_EQ(end.data()["msg"], nlohmann::json::array());
    const std::set<std::string> after = findingCodes(again.userDb());
    EXPECT_LT(after.size(), complete.size());
    EXPECT_FALSE(fs::exists(fs::path(again.userDb().string() + "-run")));
}

// From the answer to its start until its run has ended a file's status says it is being checked, also on a
// server that never checked the file's model before: a panel that polls while it answers CHECK_INIT or
// CHECKING never stops before the file's findings are in place. (The run reads the ignore marks of the
// findings it replaces first, a while among the many of a whole run.)
TEST(CheckRunStatus, AFilesStatusIsCheckingFromTheStartsAnswerUntilItsRunEnds) {
    ServerProcess first;
    ASSERT_TRUE(first.listening()) << first.out() << first.err();
    {
        Session s(startedServer(first));
        ASSERT_NO_FATAL_FAILURE(s.generateMain());
        ASSERT_EQ(s.call("POST", CHECK + "checkStart", "").status, 200);
        ASSERT_EQ(s.waitDone().data()["status"], "DONE");
    }
    first.stop();
    ServerOptions options;
    options.home = first.home();
    ServerProcess second(options);
    ASSERT_TRUE(second.listening()) << second.out() << second.err();
    Session s(second);
    struct File {
        std::string model;
        std::string path;
    };
    const std::vector<File> files = {
        {"csr", "vpd/board1/Board111.sr"},
        {"mds", "app_0/mds/model.json"},
        {"resource_tree", "json/intf/mdb/bmc/vireo/Group3.json"},
    };
    for (const File& file : files) {
        SCOPED_TRACE(file.model + " " + file.path);
        const Answer start = s.call("POST", CHECK + "checkStartSync",
                                    nlohmann::json{{"modelName", file.model}, {"dataPath", file.path}}.dump());
        ASSERT_EQ(start.status, 200) << start.body;
        const std::string query =
            CHECK + "checkStatusSync?modelName=" + file.model + "&dataPath=" + test::server::q(file.path);
        std::string status;
        const bool ended = test::waitFor(
            [&] {
                const Answer a = s.call("GET", query);
                status = a.json.is_object() && a.data().is_object() ? a.data().value("status", a.body) : a.body;
                return status != "CHECK_INIT" && status != "CHECKING";
            },
            std::chrono::minutes(5));
        ASSERT_TRUE(ended) << "the run did not end";
        EXPECT_EQ(status, "DONE");
        // The run has ended indeed.
        EXPECT_EQ(s.status(), "DONE");
    }
}

// The text a file gained past `offset` (which moves to its end). Read from the log file, which is written
// before the answer that follows it, unlike standard output, which its reader may get later.
std::string appended(const fs::path& file, std::uintmax_t& offset) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offset += text.size();
    return text;
}

// A file saved while the run's findings are put in place is named: those findings may be of its old
// version. The save is sent once the run says it puts its findings in place; an attempt whose save was
// answered only after the findings were in place shows nothing and is made again.
TEST(CheckRunResults, ASaveWhileTheFindingsArePutInPlaceIsNamed) {
    ServerProcess server;
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    Session s(startedServer(server));
    ASSERT_NO_FATAL_FAILURE(s.generateMain());
    const fs::path types = server.workspacesDir() / "main" / "app_0" / "mds" / "types.json";
    const nlohmann::json original = nlohmann::json::parse(test::readFile(types));
    constexpr int ATTEMPTS = 5;
    bool shown = false;
    for (int attempt = 0; attempt < ATTEMPTS && !shown; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        std::uintmax_t offset = fs::file_size(server.debugLog());
        ASSERT_EQ(s.call("POST", CHECK + "checkStart", "").status, 200);
        std::string log;
        int looks = 0;
        const bool publishing = test::waitFor(
            [&] {
                log += appended(server.debugLog(), offset);
                if (log.find("check run ended, findings to put in place") != std::string::npos) {
                    return true;
                }
                // A run that puts nothing in place ends without the line: looked at now and then.
                const std::string status = ++looks % 100 == 0 ? s.status() : "";
                return status == "DONE" || status == "ERROR";
            },
            std::chrono::minutes(5));
        ASSERT_TRUE(publishing) << "the run did not end";
        nlohmann::json changed = original;
        changed["defs"]["Saved" + std::to_string(attempt)] = nlohmann::json::object();
        const Answer saved = s.call("PUT", "/toolyard-tool/mds",
                                    nlohmann::json{{"id", "app_0"}, {"config", {{"types", changed}}}}.dump());
        ASSERT_EQ(saved.status, 200) << saved.body;
        log += appended(server.debugLog(), offset);
        const bool beforeInPlace = log.find("check run ended, findings to put in place") != std::string::npos &&
                                   log.find("check run findings in place") == std::string::npos;
        const Answer end = s.waitDone();
        if (!beforeInPlace) {
            continue;
        }
        shown = true;
        EXPECT_EQ(end.data()["status"], "ERROR") << end.body;
        EXPECT_EQ(end.data()["msg"], nlohmann::json::array({"changed while the check ran: " + types.string()}))
            << end.body;
    }
    EXPECT_TRUE(shown) << "no save landed while the findings were put in place";
}

TEST(CheckRunResults, KilledRunLeavesThePreviousCompleteResults) {
    killedRunKeepsThePreviousResults(SIGKILL);
}

TEST(CheckRunResults, TerminatedRunLeavesThePreviousCompleteResults) {
    killedRunKeepsThePreviousResults(SIGTERM);
}

// The fixture product as the workspace "main", with sensor_app's service.json writing one key twice.
void openProductWithARepeatedKey(const Session& s, const ServerProcess& server) {
    const fs::path main = server.workspacesDir() / "main";
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", main, fs::copy_options::recursive);
    fs::copy_file(fs::path(KESTREL_FIXTURES_DIR) / "broken/mds_service_duplicate_key/sensor_app/mds/service.json",
                  main / "sensor_app/mds/service.json", fs::copy_options::overwrite_existing);
    ASSERT_EQ(s.call("POST", WORKSPACE + "/set-branch", R"({"workspace":"main"})").status, 200);
}

// The error texts of the stored findings.
std::vector<std::string> findingTexts(const Session& s) {
    const Answer all = s.call("POST", CHECK + "checkResult", R"({"pageSize":0,"currentPage":1})");
    EXPECT_EQ(all.status, 200) << all.body;
    std::vector<std::string> texts;
    for (const auto& record : all.data()["list"]) {
        texts.push_back(record["errorMsg"].get<std::string>());
    }
    return texts;
}

// A server whose data folder lies below 产品/ and that runs under LC_ALL=C without python's UTF-8 mode still has
// the duplicate-key script read its files: the script used to skip each one, and the run ended DONE without
// the repeated key.
TEST(CheckRunHelpers, TheDuplicateKeyScriptReadsPathsOfAnyNameInAnyLocale) {
    const test::TempDir parent;
    const fs::path home = parent.path() / "产品" / "home";
    fs::create_directories(home);
    ServerOptions options;
    options.home = home;
    options.env = {{"LC_ALL", "C"}, {"PYTHONUTF8", "0"}};
    ServerProcess server(options);
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    Session s(startedServer(server));
    ASSERT_NO_FATAL_FAILURE(openProductWithARepeatedKey(s, server));
    ASSERT_EQ(s.call("POST", CHECK + "checkStart", "").status, 200);
    const Answer done = s.waitDone();
    EXPECT_EQ(done.data()["status"], "DONE") << done.body;
    EXPECT_EQ(findingTexts(s), std::vector<std::string>{"对象中存在重复的键: description"});
}

// A file the duplicate-key script could not read has keys nobody looked at: the run fails naming it, as for a
// file it could not read itself.
TEST(CheckRunHelpers, AFileTheDuplicateKeyScriptCouldNotReadFailsTheRunNamingIt) {
    const test::TempDir root;
    ServerOptions options;
    options.program = test::server::makeProgramRoot(
        root.path(), test::readFile(fs::path(KESTREL_BIN_DIR) / "data" / "repos_info.json"));
    std::ofstream(root.path() / "tools" / "duplicate_key_check.py", std::ios::trunc)
        << test::SKIPPING_DUPLICATE_KEY_SCRIPT;
    ServerProcess server(options);
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    Session s(startedServer(server));
    ASSERT_NO_FATAL_FAILURE(openProductWithARepeatedKey(s, server));
    ASSERT_EQ(s.call("POST", CHECK + "checkStart", "").status, 200);
    const Answer failed = s.waitDone();
    EXPECT_EQ(failed.data()["status"], "ERROR") << failed.body;
    const fs::path service = server.workspacesDir() / "main" / "sensor_app" / "mds" / "service.json";
    const std::string named =
        "无法读取: " + service.string() + " (the duplicate-key check could not read it: Permission denied)";
    const std::vector<std::string> msgs = failed.data()["msg"].get<std::vector<std::string>>();
    EXPECT_TRUE(std::any_of(msgs.begin(), msgs.end(), [&named](const std::string& m) {
        return m.find(named) != std::string::npos;
    })) << failed.body;
}

// A consistency rule whose definition the run cannot register fails the start with the registration's refusal:
// the start used to work out the rule's model on its own first, and failed on the model's name instead.
TEST(CheckRunRules, ARuleThatCannotBeRegisteredFailsTheStartAsTheRegistrationRefusesIt) {
    struct Case {
        const char* name;
        std::function<void(FastJsonObject&)> spoil;  // of rule_mds_01's definition
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"no modelEn", [](FastJsonObject& rule) { rule.remove("modelEn"); }, "Missing key 'modelEn' in json object"},
        {"a modelEn that is no text", [](FastJsonObject& rule) { rule.put("modelEn", 5); },
         "type must be string, but is integer"},
        {"a modelEn that names no model", [](FastJsonObject& rule) { rule.put("modelEn", "nomodel"); },
         "Invalid model name 'nomodel'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir root;
        ServerOptions options;
        options.program = test::server::makeProgramRoot(
            root.path(), test::readFile(fs::path(KESTREL_BIN_DIR) / "data" / "repos_info.json"));
        const fs::path consCheck = root.path() / "data" / "cons_check.json";
        FastJsonObject rules(consCheck, true);
        FastJsonObject rule = rules.getChild("rule_mds_01");
        c.spoil(rule);
        rules.put("rule_mds_01", rule);
        std::ofstream(consCheck, std::ios::trunc) << rules.toJsonString();
        ServerProcess server(options);
        ASSERT_TRUE(server.listening()) << server.out() << server.err();
        Session s(startedServer(server));
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", server.workspacesDir() / "main",
                 fs::copy_options::recursive);
        ASSERT_EQ(s.call("POST", WORKSPACE + "/set-branch", R"({"workspace":"main"})").status, 200);

        const Answer start = s.call("POST", CHECK + "checkStart", "");
        EXPECT_EQ(start.status, 500) << start.body;
        // The refusal is logged as the whole message of the failed request.
        EXPECT_NE(test::readFile(server.debugLog()).find("] " + c.refusal + "\n"), std::string::npos);
    }
}

}  // namespace
