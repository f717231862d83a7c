// DDS file routes against the built server: list shapes, file operations with their refusals, stored
// findings removed with deleted files, push to a personal remote and pull from the trunk.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::request;
using test::server::scalar;
using test::server::ServerProcess;

// Sends HTTP requests to a running server and compares the answers with the git state of the "vpd"
// repository, its files on disk and the server's SQLite database. The fixture starts the server
// before it opens the product, and the shared base class supplies the request helper and the
// database path. Tests that change files use the git status columns to tell staged from unstaged
// work. The last test builds its own bare remotes and depends on its order, as later pushes and
// pulls rely on the commits made before them.
const std::string BASE = "/toolyard-tool/dds";

// Returns compact JSON text, not a JSON value, so a caller can place it inside a larger body as it
// is. The id is also part of "Path", so components with different ids differ in both fields.
std::string component(const std::string& id) {
    return nlohmann::json{{"Schema", "dds-v1"},
                          {"Type", "Component"},
                          {"DeviceCategory", "Board"},
                          {"ID", id},
                          {"Path", "/bmc/dev/Board/" + id},
                          {"Objects", nlohmann::json::object()}}
        .dump();
}

class DdsRoutes : public test::server::RoutesTest {
  protected:
    // Runs in place of the base class's version, which is not called, so the server is created
    // here. It has to be listening before the product is opened.
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct({"vpd"});
    }
    fs::path vpd() const { return server_->workspacesDir() / "main" / "vpd"; }
    std::string status() const { return git(vpd(), {"status", "--porcelain"}).second; }
    TempDir remotes_;
};

TEST_F(DdsRoutes, ListShapes) {
    const Answer all = call("GET", BASE);
    ASSERT_EQ(all.status, 200) << all.body;
    EXPECT_EQ(all.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(all.data()["user"], "");
    EXPECT_EQ(all.data()["invalidJson"], nlohmann::json::array());
    // The creation time is text of 14 characters; its value changes from run to run, so the length
    // is what gets checked.
    EXPECT_EQ(all.data()["createTime"].get<std::string>().size(), 14u);
    std::set<std::string> ids;
    for (const auto& item : all.data()["data"]) {
        ids.insert(item["id"].get<std::string>());
    }
    EXPECT_EQ(ids.count("vendor/Norvane/General/Chip/Lm75.dds"), 1u) << all.body;
    EXPECT_EQ(ids.count("vendor/Norvane/Component/SensorBoard.dds"), 1u);
    // The parameter decides the shape: left out or empty it gives the object with the full list,
    // and with a CSR file id it gives a plain array.
    EXPECT_TRUE(call("GET", BASE + "?csr-id=").data().is_object());
    const Answer forCsr = call("GET", BASE + "?csr-id=" + q("vpd/SensorBoard.sr"));
    ASSERT_TRUE(forCsr.data().is_array()) << forCsr.body;
    EXPECT_GE(forCsr.data().size(), 2u);
    EXPECT_EQ(call("GET", BASE + "/chip/changed-files").body, R"({"code":200,"msg":"success","data":[]})");
}

TEST_F(DdsRoutes, RefusalsChangeNothing) {
    const std::string m405 = "net/http: The request method does not match.";
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string msg;  // "" = any text
    };
    // The parse error row quotes the JSON library: "not json" starts like "null", fails at its
    // second character and so reports column 2 and 'no'. One delete row puts a valid id before a
    // bad one, so a server that deleted while still checking would lose the first file.
    const std::vector<Case> cases = {
        {"GET", BASE + "/file", "", 405, m405},
        {"DELETE", BASE + "/file", "", 405, m405},
        {"POST", BASE, "{}", 405, m405},
        {"GET", BASE + "/folder", "", 405, m405},
        {"GET", BASE + "/delete", "", 405, m405},
        {"POST", BASE + "/compare", "{}", 405, m405},
        {"GET", BASE + "/revoke", "", 405, m405},
        {"GET", BASE + "/push", "", 405, m405},
        {"GET", BASE + "/pull", "", 405, m405},
        {"POST", BASE + "/chip/changed-files", "{}", 405, m405},
        {"POST", BASE + "/component/changed-files", "{}", 405, m405},
        {"GET", BASE + "/compare", "", 400, "Missing 'Id' in request parameter"},
        {"POST", BASE + "/file", "not json", 400,
         "Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
         "read: 'no'"},
        {"POST", BASE + "/file", "{}", 400, ""},
        {"GET", BASE + "/compare?Id=" + q("vendor/../x.dds"), "", 400, ""},
        {"GET", BASE + "/compare?Id=" + q("../w.dds"), "", 400, ""},
        {"POST", BASE + "/delete", R"({"ids":["vendor/../../etc/passwd"]})", 400, ""},
        {"POST", BASE + "/delete", R"({"ids":["vendor/Norvane/General/Chip/Lm75.dds", "../x"]})", 400, ""},
        {"POST", BASE + "/revoke", R"({"ids":["../../x"]})", 400, ""},
        {"PUT", BASE + "/folder", R"({"path":"vendor/Norvane","newName":"../up"})", 400, ""},
        {"POST", BASE + "/push", "{}", 400, "Missing 'message' in request body"},
        {"POST", BASE + "/push", R"({"message":"m"})", 400, "仓库'vpd'个人仓地址未配置"},
        {"POST", BASE + "/pull?repo=" + q("-x"), "", 400, "String contains special character '-'"},
    };
    // Compared with the state before the requests, so the test does not depend on the repository
    // being clean after the product is opened.
    const std::string before = status();
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body << " " << a.body;
        if (!c.msg.empty()) {
            EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path << " " << c.body;
        }
    }
    EXPECT_EQ(status(), before);
    // This is the valid id from the mixed delete request. It must survive, because one bad id
    // refuses the whole list.
    EXPECT_TRUE(fs::exists(vpd() / "vendor/Norvane/General/Chip/Lm75.dds"));
    EXPECT_TRUE(fs::exists(vpd() / "vendor/Norvane"));
}

TEST_F(DdsRoutes, FiftyParallelCreationsAreAllStaged) {
    std::vector<std::future<Answer>> answers;
    for (int i = 0; i < 50; ++i) {
        // The explicit launch policy starts a thread per request; with the default one the calls
        // could be put off until get() and run one after the other. The counter is captured by
        // value because the loop goes on changing it.
        answers.push_back(std::async(std::launch::async, [this, i] {
            const std::string id = "Board" + std::to_string(i);
            // For i = 7 the name is "Board7.dds" and "json" holds the component as an object, not
            // as a quoted string. The two entries of "dirs" lead to "vendor/Norvane/Component".
            const std::string body =
                R"({"dirs":["Norvane","Component"],"name":")" + id + R"(.dds","json":)" + component(id) + "}";
            return call("POST", BASE + "/file", body);
        }));
    }
    // All answers are collected before the status is read, so no creation is still running at that
    // point.
    for (auto& f : answers) {
        const Answer a = f.get();
        EXPECT_EQ(a.status, 200) << a.body;
    }
    const std::string porcelain = status();
    for (int i = 0; i < 50; ++i) {
        EXPECT_NE(porcelain.find("A  vendor/Norvane/Component/Board" + std::to_string(i) + ".dds"), std::string::npos)
            << i << "\n"
            << porcelain;
    }
    const Answer changed = call("GET", BASE + "/component/changed-files");
    // The 50 new files count as components, and none of them may turn up in the list for chips.
    EXPECT_EQ(changed.data().size(), 50u);
    EXPECT_EQ(call("GET", BASE + "/chip/changed-files").data().size(), 0u);
}

TEST_F(DdsRoutes, DeleteRemovesStoredFindings) {
    const std::string id = "vendor/Norvane/Component/SensorBoard.dds";
    // Two findings that differ in code and file: "u1" belongs to the file deleted below, while
    // "u2" belongs to another one and must stay.
    const std::string insert =
        "INSERT INTO consistency_check_result_v4 (UniqueCode, RuleId, ModelName, FilePath) VALUES ('u1', "
        "'rule_dds_01', 'dds', '" +
        id + "'), ('u2', 'rule_dds_01', 'dds', 'vendor/Norvane/General/Chip/Lm75.dds')";
    sqlite3* handle = nullptr;
    sqlite3_open(userDb().c_str(), &handle);
    // The server is running and may hold a lock on the same database. With this timeout SQLite
    // retries for up to 10 seconds before it reports that the database is busy.
    sqlite3_busy_timeout(handle, 10000);
    ASSERT_EQ(sqlite3_exec(handle, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    const Answer a = call("POST", BASE + "/delete", nlohmann::json{{"ids", {id}}}.dump());
    ASSERT_EQ(a.body, R"({"code":200,"msg":"success","data":""})");
    EXPECT_FALSE(fs::exists(vpd() / id));
    EXPECT_EQ(scalar(userDb(), "SELECT count(*) FROM consistency_check_result_v4 WHERE UniqueCode = 'u1'"), "0");
    EXPECT_EQ(scalar(userDb(), "SELECT count(*) FROM consistency_check_result_v4 WHERE UniqueCode = 'u2'"), "1");
    // Compare of a deleted file; revoke brings it back.
    const Answer compared = call("GET", BASE + "/compare?Id=" + q(id));
    EXPECT_EQ(compared.status, 200) << compared.body;
    EXPECT_EQ(call("POST", BASE + "/revoke", nlohmann::json{{"ids", {id}}}.dump()).status, 200);
    // Revoke takes the file back from git, and the empty status below shows that no staged
    // deletion is left either.
    EXPECT_TRUE(fs::exists(vpd() / id));
    EXPECT_EQ(status(), "");
}

TEST_F(DdsRoutes, PushToPersonalRemoteAndPullFromTrunk) {
    const fs::path person = remotes_.path() / "person.git";
    const fs::path trunk = remotes_.path() / "trunk.git";
    test::server::gitBareClone(vpd(), person);
    test::server::gitBareClone(vpd(), trunk);
    // The braces around the repository make an array with one entry. Push goes to the "Person"
    // address and pull reads from "Trunk", so the two bare clones drift apart during the test.
    const nlohmann::json settings = {{"CodeRepositories",
                                      {{{"Name", "vpd"},
                                        {"Trunk", {{"Address", trunk.string()}, {"Branch", "master"}}},
                                        {"Person", {{"Address", person.string()}, {"Branch", "master"}}}}}}};
    ASSERT_EQ(call("POST", "/toolyard-tool/git-remotes", settings.dump()).status, 200);

    const std::string id = "vendor/Norvane/Component/SensorBoard.dds";
    // A newline is enough of a change for git to have something to commit.
    std::ofstream(vpd() / id, std::ios::app) << "\n";
    const Answer pushed = call("POST", BASE + "/push", nlohmann::json{{"message", "edit board"}, {"ids", {id}}}.dump());
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    // Reads the newest commit message straight from the bare repository, so it proves that the
    // commit arrived there and was not just made locally.
    EXPECT_EQ(test::server::run({"git", "--git-dir", person.string(), "log", "-1", "--format=%s"}).second,
              "edit board\n");
    // Nothing has changed since the last push, yet the answer is about the character, so the
    // message is checked before the files.
    const Answer special = call("POST", BASE + "/push", nlohmann::json{{"message", "a;b"}, {"ids", {id}}}.dump());
    EXPECT_EQ(special.status, 400);
    EXPECT_EQ(special.msg(), "String contains special character ';'");
    const Answer unchanged = call("POST", BASE + "/push", nlohmann::json{{"message", "again"}, {"ids", {id}}}.dump());
    EXPECT_EQ(unchanged.status, 400);
    EXPECT_NE(unchanged.msg().find("代码没有修改"), std::string::npos) << unchanged.body;

    // The trunk moves on with a conflicting change of the same line.
    const TempDir work;
    // The push above went to the personal remote, so this clone still starts from the first
    // commit.
    test::server::run({"git", "clone", "-q", trunk.string(), (work.path() / "t").string()});
    std::ofstream(work.path() / "t" / id) << "{\"trunk\": true}\n";
    git(work.path() / "t", {"commit", "-qam", "trunk change"});
    git(work.path() / "t", {"push", "-q", "origin", "HEAD:master"});
    // Both sides now have a commit that replaces the whole content of the same file, which git
    // cannot merge without a decision.
    std::ofstream(vpd() / id) << "{\"local\": true}\n";
    git(vpd(), {"commit", "-qam", "local change"});

    const Answer conflict = call("POST", BASE + "/pull");
    ASSERT_EQ(conflict.status, 200) << conflict.body;
    EXPECT_EQ(conflict.data(), (nlohmann::json{{"confirmRequired", true}}));
    // The conflict is reported as a question with status 200. The local text stays as it was, with
    // no conflict markers in it.
    EXPECT_EQ(test::readFile(vpd() / id), "{\"local\": true}\n");

    // The answer to that question: with "overwrite=true" the trunk's version replaces the local
    // one, although the local one was committed.
    const Answer overwritten = call("POST", BASE + "/pull?overwrite=true");
    ASSERT_EQ(overwritten.status, 200) << overwritten.body;
    EXPECT_EQ(overwritten.data(), (nlohmann::json{{"confirmRequired", false}}));
    EXPECT_EQ(test::readFile(vpd() / id), "{\"trunk\": true}\n");
    EXPECT_NE(test::readFile(server_->operationLog()).find("pull repo code success"), std::string::npos);
}

}  // namespace
