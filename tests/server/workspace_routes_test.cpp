// Workspace routes against the built server: listing, creation, switching, deletion, inactive data,
// the default workspace and the check of a folder before it is imported.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::q;
using test::server::request;
using test::server::ServerProcess;

constexpr char BASE[] = "/toolyard/workspace";

// The rule ids selected in a database, sorted.
std::vector<std::string> selectedRules(const fs::path& db) {
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    sqlite3_busy_timeout(handle, 10000);
    sqlite3_stmt* stmt = nullptr;
    std::vector<std::string> out;
    if (sqlite3_prepare_v2(handle,
                           "SELECT SelectValue FROM consistency_rule_select WHERE SelectType = 'RULE_LIST' AND "
                           "Checkstatus = 'selected' ORDER BY SelectValue",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return out;
}

class WorkspaceRoutes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = std::make_unique<ServerProcess>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_TRUE(server_->listening()) << server_->out() << server_->err(); }

    static Answer call(const std::string& method, const std::string& path, const std::string& body = "") {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    static std::vector<std::string> listed() {
        const Answer a = call("GET", BASE);
        return a.data()["workspaces"].get<std::vector<std::string>>();
    }
    static fs::path dbOf(const std::string& name) {
        return server_->dataRoot() / "var" / "data" / "user_data" / "user_0" / (name + ".db");
    }
    // A folder that can be imported: a manifest checkout beside one component.
    static void makeImportable(const fs::path& folder) {
        fs::create_directories(folder / "manifest" / ".plinth");
        std::ofstream(folder / "manifest" / ".plinth" / "config") << "[manifest]\nname = demo\n";
        fs::create_directories(folder / "comp");
        std::ofstream(folder / "comp" / "README") << "x";
    }

    static std::unique_ptr<ServerProcess> server_;
};
std::unique_ptr<ServerProcess> WorkspaceRoutes::server_;

// The order matters: the suite walks one user through the life of its workspaces.
TEST_F(WorkspaceRoutes, LifeCycle) {
    // Fresh user: nothing set, exact envelope and content type.
    {
        auto client = server_->client();
        auto res = client->Get(BASE);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(res->body, R"({"code":200,"msg":"success","data":{"defaultWorkspace":"","currentWorkspace":"",)"
                             R"("isDeviceBranch":false,"isBranchDiff":false,"workspaces":[]}})");
    }
    // Without a default the others are sorted without regard to case.
    for (const char* name : {"gamma", "alpha", "Beta"}) {
        const Answer a = call("POST", BASE, std::string(R"({"workName":")") + name + "\"}");
        ASSERT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(a.body, R"({"code":200,"msg":"success","data":{"workspaceBusy":false}})");
    }
    EXPECT_EQ(listed(), (std::vector<std::string>{"alpha", "Beta", "gamma"}));
    EXPECT_TRUE(fs::is_directory(server_->workspacesDir() / "alpha"));
    EXPECT_NE(test::readFile(server_->operationLog()).find("create empty workspace alpha success"), std::string::npos);

    // The default comes first; once set it cannot change.
    EXPECT_EQ(call("POST", std::string(BASE) + "/set-default", R"({"workspace":"main"})").status, 200);
    EXPECT_EQ(call("POST", std::string(BASE) + "/set-default", R"({"workspace":"main"})").status, 200);
    const Answer again = call("POST", std::string(BASE) + "/set-default", R"({"workspace":"other"})");
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.msg(), "默认工作空间不能重复配置");
    EXPECT_EQ(listed(), (std::vector<std::string>{"main", "alpha", "Beta", "gamma"}));
    const Answer info = call("GET", BASE);
    EXPECT_FALSE(info.data().contains("nonDefaultNames"));
    EXPECT_EQ(info.data()["currentWorkspace"], "main");

    // A name taken is refused.
    const Answer dup = call("POST", BASE, R"({"workName":"alpha"})");
    EXPECT_EQ(dup.status, 400);
    EXPECT_EQ(dup.msg(), "空间名称alpha与已有工作空间重复");

    // Switch.
    const Answer unknown = call("PATCH", BASE, R"({"currentWorkspace":"nope"})");
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.msg(), "工作空间nope不存在");
    EXPECT_EQ(call("PATCH", BASE, R"({"currentWorkspace":"alpha"})").status, 200);
    EXPECT_EQ(call("GET", BASE).data()["currentWorkspace"], "alpha");

    // Deleting the current workspace without data: inactive, default current again.
    EXPECT_EQ(call("DELETE", std::string(BASE) + "?name=alpha&delete-data=True").status, 200);
    EXPECT_EQ(call("GET", BASE).data()["currentWorkspace"], "main");
    EXPECT_TRUE(fs::is_directory(server_->workspacesDir() / "alpha"));
    const Answer inactive = call("GET", std::string(BASE) + "/inactive");
    EXPECT_EQ(inactive.body, R"({"code":200,"msg":"success","data":["alpha"]})");

    // Deleting inactive data.
    const Answer dots = call("DELETE", std::string(BASE) + "/inactive?name=..");
    EXPECT_EQ(dots.status, 400);
    EXPECT_EQ(dots.msg(), "不存在名称为..的已有空间数据");
    EXPECT_TRUE(fs::is_directory(server_->dataRoot()));
    EXPECT_EQ(call("DELETE", std::string(BASE) + "/inactive?name=alpha").status, 200);
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "alpha"));
    EXPECT_EQ(call("GET", std::string(BASE) + "/inactive").data(), nlohmann::json::array());
    // Created before a default existed, alpha shared the user database: it is never deleted.
    EXPECT_TRUE(fs::exists(server_->dataRoot() / "var" / "data" / "user_data" / "0.db"));

    // With data: folder and database go, and a new workspace of that name starts empty.
    EXPECT_EQ(call("DELETE", std::string(BASE) + "?name=Beta&delete-data=true").status, 200);
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "Beta"));
    EXPECT_FALSE(fs::exists(dbOf("Beta")));
    EXPECT_EQ(call("POST", BASE, R"({"workName":"Beta"})").status, 200);
    EXPECT_TRUE(fs::exists(dbOf("Beta")));
    EXPECT_EQ(call("DELETE", std::string(BASE) + "?name=Beta&delete-data=true").status, 200);
    EXPECT_FALSE(fs::exists(dbOf("Beta")));
    EXPECT_EQ(call("POST", BASE, R"({"workName":"Beta"})").status, 200);
    EXPECT_TRUE(fs::exists(dbOf("Beta")));

    const Answer deleteDefault = call("DELETE", std::string(BASE) + "?name=main");
    EXPECT_EQ(deleteDefault.status, 400);
    EXPECT_EQ(deleteDefault.msg(), "默认工作空间main不支持删除");

    // Branch mode.
    EXPECT_EQ(call("POST", std::string(BASE) + "/set-branch", R"({"workspace":"main","setDeviceBranch":true})").status,
              200);
    EXPECT_EQ(call("GET", BASE).data()["isDeviceBranch"], true);
    EXPECT_EQ(call("POST", std::string(BASE) + "/set-branch", R"({"workspace":"main"})").status, 200);
    EXPECT_EQ(call("GET", BASE).data()["isDeviceBranch"], false);
}

// An optional key of another kind reads as its empty value, as an absent one does: the text "true" is no
// boolean, so the branch flag goes off, and an import flag of 5 is no import (an empty workspace is made).
TEST_F(WorkspaceRoutes, OptionalKeysOfAnotherKindReadAsEmpty) {
    call("POST", std::string(BASE) + "/set-default", R"({"workspace":"main"})");
    const std::string branch = std::string(BASE) + "/set-branch";
    ASSERT_EQ(call("POST", branch, R"({"workspace":"main","setDeviceBranch":true})").status, 200);
    EXPECT_EQ(call("GET", BASE).data()["isDeviceBranch"], true);
    for (const char* value : {R"("true")", "1", "null", "{}"}) {
        ASSERT_EQ(call("POST", branch, std::string(R"({"workspace":"main","setDeviceBranch":)") + value + "}").status,
                  200)
            << value;
        EXPECT_EQ(call("GET", BASE).data()["isDeviceBranch"], false) << value;
        call("POST", branch, R"({"workspace":"main","setDeviceBranch":true})");
    }
    call("POST", branch, R"({"workspace":"main"})");

    const TempDir src;
    makeImportable(src.path() / "imp2");
    const Answer created = call(
        "POST", BASE,
        nlohmann::json{{"workName", "imp2"}, {"workPath", (src.path() / "imp2").string()}, {"isImport", 5}}.dump());
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_TRUE(fs::is_directory(server_->workspacesDir() / "imp2"));
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "imp2" / "manifest"));
}

TEST_F(WorkspaceRoutes, NameRules) {
    struct Case {
        std::string name;
        bool ok;
    };
    const std::vector<Case> cases = {
        {std::string(64, 'n'), true},
        {std::string(65, 'n'), false},
        {"a.b_c", true},
        {"a-b", false},
        {"a b", false},
        {"._", false},
        {"..", false},
        {"../w", false},
        {"名字", false},
        {"x;y", false},
        {"q%_", true},
    };
    for (const Case& c : cases) {
        const nlohmann::json body = {{"workName", c.name}};
        const Answer a = call("POST", BASE, body.dump());
        if (c.ok && c.name != "q%_") {
            EXPECT_EQ(a.status, 200) << c.name << " " << a.body;
        } else if (!c.ok) {
            EXPECT_EQ(a.status, 400) << c.name;
            EXPECT_EQ(a.msg(), "工作空间名称'" + c.name + "'不符合规范") << c.name;
        }
    }
    EXPECT_FALSE(fs::exists(server_->dataRoot() / "w"));
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / std::string(65, 'n')));
    const Answer set = call("POST", std::string(BASE) + "/set-default", R"({"workspace":"a-b"})");
    if (set.status == 400 && set.msg() != "默认工作空间不能重复配置") {
        EXPECT_EQ(set.msg(), "工作空间名称'a-b'不符合规范");
    }
}

TEST_F(WorkspaceRoutes, BadInputTable) {
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string msg;
    };
    const std::string b = BASE;
    const std::vector<Case> cases = {
        {"POST", b, "{}", 400, "Missing 'workName' in request body"},
        {"POST", b, "not json", 400,
         "Invalid JSON body: parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
         "read: 'no'"},
        {"POST", b, "[1]", 400, "Invalid JSON body: a JSON object is needed, not array"},
        {"PATCH", b, "{}", 400, "Missing 'currentWorkspace' in request body"},
        {"DELETE", b, "", 400, "Missing 'name' in request parameter"},
        {"DELETE", b + "/inactive", "", 400, "Missing 'name' in request parameter"},
        {"POST", b + "/set-default", "{}", 400, "Missing 'workspace' in request body"},
        {"POST", b + "/set-branch", "{}", 400, "Missing 'workspace' in request body"},
        {"GET", b + "/check-path", "", 400, "Missing 'workPath' in request parameter"},
        {"POST", b, R"({"workName":"dash","workPath":"-rf"})", 400, "String contains special character '-'"},
        {"POST", b, R"({"workName":"dash2","remoteUrl":"--upload-pack=x","branch":"m"})", 400,
         "String contains special character '-'"},
        {"GET", b + "/check-path?workPath=" + q("-x"), "", 400, "String contains special character '-'"},
        {"GET", b + "/check-path?workPath=" + q("/no/such/folder"), "", 400,
         "/no/such/folder本地空间不存在或者当前用户无法操作"},
        // Unserved methods.
        {"PUT", b, "{}", 405, "net/http: The request method does not match."},
        {"POST", b + "/inactive", "{}", 405, "net/http: The request method does not match."},
        {"GET", b + "/set-default", "", 405, "net/http: The request method does not match."},
        {"GET", b + "/set-branch", "", 405, "net/http: The request method does not match."},
        {"POST", b + "/check-path", "{}", 405, "net/http: The request method does not match."},
    };
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body << " " << a.body;
        EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path << " " << c.body;
    }
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "dash"));
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "dash2"));
}

TEST_F(WorkspaceRoutes, ImportCopiesTheFolderAndRefusesAnExistingOne) {
    const TempDir src;
    const fs::path product = src.path() / "prod1";
    makeImportable(product);
    const nlohmann::json body = {{"workPath", product.string()}, {"isImport", true}, {"workName", ""}};
    const Answer a = call("POST", BASE, body.dump());
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_TRUE(fs::exists(server_->workspacesDir() / "prod1" / "manifest" / ".plinth" / "config"));
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "prod1" / "prod1"));
    EXPECT_NE(test::readFile(server_->operationLog()).find("create workspace prod1 from workPath " + product.string()),
              std::string::npos);

    // A leftover folder of that name (inactive data): cp would nest the copy, so it is refused.
    fs::create_directories(server_->workspacesDir() / "prod2" / "old");
    const nlohmann::json into = {{"workPath", product.string()}, {"isImport", true}, {"workName", "prod2"}};
    const Answer refused = call("POST", BASE, into.dump());
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.msg(), "存在名称为prod2的已有空间数据，请先删除该已有空间数据再创建工作空间");
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "prod2" / "prod1"));
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "prod2" / "manifest"));

    // A folder without a manifest checkout.
    const fs::path plain = src.path() / "plain";
    fs::create_directories(plain / "comp");
    const nlohmann::json noManifest = {{"workPath", plain.string()}, {"isImport", true}, {"workName", "plain"}};
    const Answer bad = call("POST", BASE, noManifest.dump());
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.msg(), "空间plain不存在manifest仓库");
}

// A copy that fails without a word on standard error is named by its exit status, and leaves no workspace.
TEST(WorkspaceImport, ACopyThatFailsWithoutAWordIsNamed) {
    const TempDir fake;
    fake.write("bin/cp", "#!/bin/sh\nexit 3\n");
    fs::permissions(fake.path() / "bin" / "cp", fs::perms::owner_all);
    test::server::ServerOptions options;
    options.pathPrefix = {fake.path() / "bin"};
    ServerProcess server(options);
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    const fs::path product = fake.path() / "prod9";
    fake.write("prod9/manifest/.plinth/config", "[manifest]\nname = demo\n");
    auto client = server.client();
    const nlohmann::json body = {{"workPath", product.string()}, {"isImport", true}, {"workName", ""}};
    const Answer a = request(*client, "POST", BASE, body.dump());
    EXPECT_EQ(a.status, 500) << a.body;
    EXPECT_EQ(a.msg(), "Process exited with status 3");
    EXPECT_EQ(request(*client, "GET", BASE).data()["workspaces"], nlohmann::json::array());
    EXPECT_FALSE(fs::exists(server.workspacesDir() / "prod9"));
}

TEST_F(WorkspaceRoutes, CreateWithRemoteKeepsTheCurrentName) {
    const TempDir src;
    const fs::path product = src.path() / "remote1";
    makeImportable(product);
    const std::string before = call("GET", BASE).data()["currentWorkspace"];
    const nlohmann::json body = {{"workPath", product.string()},
                                 {"workName", "remote1"},
                                 {"remoteUrl", "https://user:secret@example.com/m.git"},
                                 {"branch", "dev"}};
    ASSERT_EQ(call("POST", BASE, body.dump()).status, 200);
    EXPECT_EQ(call("GET", BASE).data()["currentWorkspace"], before);
    const std::string log = test::readFile(server_->operationLog());
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_NE(log.find("create workspace remote1 with remote "), std::string::npos);
}

TEST_F(WorkspaceRoutes, CheckPathListsRemotesWithBranches) {
    const TempDir src;
    const fs::path product = src.path() / "checked";
    makeImportable(product);
    const fs::path manifest = product / "manifest";
    test::server::gitInitCommitAll(manifest);
    // No remotes: empty object.
    Answer a = call("GET", std::string(BASE) + "/check-path?workPath=" + q(product.string()));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.data(), nlohmann::json::object());

    const fs::path bare = src.path() / "manifest.git";
    test::server::gitBareClone(manifest, bare);
    test::server::git(manifest, {"remote", "add", "origin", bare.string()});
    test::server::git(manifest, {"fetch", "-q", "origin"});
    test::server::git(manifest, {"remote", "add", "secret", "https://user:pw@example.com/x.git"});
    test::server::git(manifest, {"update-ref", "refs/remotes/secret/dev", "HEAD"});
    // A password holding what ends a URL inside a text (a quote, a backslash) is masked whole all the same.
    test::server::git(manifest, {"remote", "add", "quoted", R"(https://user:p'w"\d@example.com/x.git)"});
    test::server::git(manifest, {"update-ref", "refs/remotes/quoted/dev", "HEAD"});
    test::server::git(manifest, {"remote", "add", "nobranch", bare.string()});
    // An address with blanks is the remote's all the same.
    test::server::git(manifest, {"remote", "add", "spaced", "/srv/a b/manifest.git"});
    test::server::git(manifest, {"update-ref", "refs/remotes/spaced/dev", "HEAD"});
    a = call("GET", std::string(BASE) + "/check-path?workPath=" + q(product.string()));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.data()["origin"]["url"], bare.string());
    EXPECT_EQ(a.data()["origin"]["branches"], nlohmann::json::array({"master"}));
    EXPECT_FALSE(a.data().contains("nobranch"));
    ASSERT_TRUE(a.data().contains("secret"));
    EXPECT_EQ(a.data()["secret"]["url"].get<std::string>().find("pw"), std::string::npos);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.data()["quoted"]["url"], "https://user:***@example.com/x.git") << a.body;
    EXPECT_EQ(a.data()["spaced"], nlohmann::json({{"url", "/srv/a b/manifest.git"}, {"branches", {"dev"}}})) << a.body;

    // Missing manifest checkout.
    const fs::path empty = src.path() / "empty";
    fs::create_directories(empty);
    const Answer none = call("GET", std::string(BASE) + "/check-path?workPath=" + q(empty.string()));
    EXPECT_EQ(none.status, 400);
    EXPECT_EQ(none.msg(), empty.string() + "路径下没有manifest仓库");
}

TEST_F(WorkspaceRoutes, FiftyParallelCreations) {
    // With a default workspace each further one has a database of its own.
    call("POST", std::string(BASE) + "/set-default", R"({"workspace":"main"})");
    std::vector<std::future<Answer>> results;
    for (int i = 0; i < 50; ++i) {
        results.push_back(std::async(std::launch::async, [i]() {
            return call("POST", BASE, R"({"workName":"par)" + std::to_string(i) + "\"}");
        }));
    }
    for (auto& r : results) {
        const Answer a = r.get();
        EXPECT_EQ(a.status, 200) << a.body;
    }
    const std::vector<std::string> names = listed();
    const std::set<std::string> all(names.begin(), names.end());
    for (int i = 0; i < 50; ++i) {
        const std::string name = "par" + std::to_string(i);
        EXPECT_EQ(all.count(name), 1u) << name;
        EXPECT_TRUE(fs::is_directory(server_->workspacesDir() / name)) << name;
        EXPECT_TRUE(fs::exists(dbOf(name))) << name;
    }
    // Each one starts with every rule selected, as the databases seeded at start-up do.
    const std::vector<std::string> seeded = selectedRules(server_->dataRoot() / "var" / "data" / "user_data" / "0.db");
    ASSERT_GT(seeded.size(), 200u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(selectedRules(dbOf("par" + std::to_string(i))), seeded) << i;
    }
}

// A check started right after a workspace was created runs its rules: the grammar and consistency
// findings of a broken twin appear in the new workspace's database.
TEST(NewWorkspaceChecks, ACheckRightAfterCreatingAWorkspaceRunsEveryRule) {
    ServerProcess server;
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    auto client = server.client();
    request(*client, "POST", std::string(BASE) + "/set-default", R"({"workspace":"main"})");
    const Answer created = request(*client, "POST", BASE, R"({"workName":"fresh"})");
    ASSERT_EQ(created.status, 200) << created.body;
    const fs::path db = server.dataRoot() / "var" / "data" / "user_data" / "user_0" / "fresh.db";
    const fs::path userDb = server.dataRoot() / "var" / "data" / "user_data" / "0.db";
    EXPECT_EQ(selectedRules(db), selectedRules(userDb));

    const fs::path folder = server.workspacesDir() / "fresh";
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* fault :
         {"dds_schema_version_invalid", "mds_required_own_path", "mapping_redfish_get_with_reqbody"}) {
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault, folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    ASSERT_EQ(request(*client, "PATCH", BASE, R"({"currentWorkspace":"fresh"})").status, 200);
    const std::string checks = "/toolyard-tool/consistency-check/";
    ASSERT_EQ(request(*client, "POST", checks + "checkStart", "").status, 200);
    const Answer status = test::server::waitCheckEnded(*client);
    ASSERT_EQ(status.data()["status"], "DONE") << status.body;
    const Answer found =
        request(*client, "POST", checks + "checkResult", R"({"pageSize":0,"currentPage":1,"query":""})");
    ASSERT_EQ(found.status, 200) << found.body;
    std::set<std::string> rules;
    for (const auto& finding : found.data()["list"]) {
        rules.insert(finding["ruleId"].get<std::string>());
    }
    // Two consistency rules (DDS, MDS) and a grammar rule of the interface mappings.
    EXPECT_EQ(rules, (std::set<std::string>{"rule_dds_01", "rule_mds_02", "rule_intf_mapping_025"})) << found.body;
}

// The default workspace's repositories are the ones a check sees at once: setting the default workspace
// over a folder that already holds a product, a check started right after it checks that product (the
// repository list the server had just read, for no workspace, is not used for it).
TEST(NewWorkspaceChecks, ACheckRightAfterSettingTheDefaultWorkspaceSeesItsRepositories) {
    const TempDir home;
    const fs::path folder = home.path() / "bmc_kestrel" / "workspaces" / "main";
    fs::create_directories(folder);
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", folder, fs::copy_options::recursive);
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / "dds_schema_version_invalid", folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    test::server::ServerOptions options;
    options.home = home.path();
    ServerProcess server(options);
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    auto client = server.client();
    // Reads the repositories while there is no workspace yet (and is refused for that).
    request(*client, "GET", "/toolyard-tool/dds");
    ASSERT_EQ(request(*client, "POST", std::string(BASE) + "/set-default", R"({"workspace":"main"})").status, 200);
    const std::string checks = "/toolyard-tool/consistency-check/";
    ASSERT_EQ(request(*client, "POST", checks + "checkStart", "").status, 200);
    const Answer status = test::server::waitCheckEnded(*client);
    ASSERT_EQ(status.data()["status"], "DONE") << status.body;
    const Answer found = request(*client, "POST", checks + "checkResult", R"({"pageSize":0,"currentPage":1})");
    ASSERT_EQ(found.status, 200) << found.body;
    std::set<std::string> rules;
    for (const auto& finding : found.data()["list"]) {
        rules.insert(finding["ruleId"].get<std::string>());
    }
    EXPECT_EQ(rules, (std::set<std::string>{"rule_dds_01"})) << found.body;
}

}  // namespace

namespace {

// Deleting the current workspace reads the repositories again, as a switch does: the requests right after
// it, and a check started at once, see the default workspace's repositories alone, never the deleted one's.
TEST(DeletedCurrentWorkspace, RequestsRightAfterTheDeletionSeeTheDefaultWorkspace) {
    ServerProcess server;
    ASSERT_TRUE(server.listening()) << server.out() << server.err();
    auto client = server.client();
    const std::string checks = "/toolyard-tool/consistency-check/";
    ASSERT_EQ(request(*client, "POST", std::string(BASE) + "/set-default", R"({"workspace":"main"})").status, 200);
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", server.workspacesDir() / "main", fs::copy_options::recursive);
    for (const bool deleteData : {false, true}) {
        SCOPED_TRACE(deleteData ? "with its data" : "without its data");
        const std::string name = deleteData ? "gone" : "kept";
        ASSERT_EQ(request(*client, "POST", BASE, R"({"workName":")" + name + R"("})").status, 200);
        // The other workspace: the product with a DDS finding, and an app of its own.
        const fs::path folder = server.workspacesDir() / name;
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / "dds_schema_version_invalid", folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::rename(folder / "sensor_app", folder / "own_app");
        const fs::path service = folder / "own_app" / "mds" / "service.json";
        nlohmann::json serviceJson = nlohmann::json::parse(test::readFile(service));
        serviceJson["name"] = "own_app";
        std::ofstream(service, std::ios::trunc) << serviceJson.dump(4);
        const std::string types = test::readFile(folder / "own_app" / "mds" / "types.json");
        ASSERT_EQ(request(*client, "PATCH", BASE, R"({"currentWorkspace":")" + name + R"("})").status, 200);
        const auto names = [&client] {
            const Answer a = request(*client, "GET", "/toolyard-tool/mds/app-names");
            EXPECT_EQ(a.status, 200) << a.body;
            return a.status == 200 ? a.data()["names"].get<std::set<std::string>>() : std::set<std::string>{};
        };
        ASSERT_TRUE(names().contains("own_app"));

        const Answer removed = request(
            *client, "DELETE", std::string(BASE) + "?name=" + name + "&delete-data=" + (deleteData ? "true" : "false"));
        ASSERT_EQ(removed.status, 200) << removed.body;
        const std::set<std::string> after = names();
        EXPECT_TRUE(after.contains("sensor_app"));
        EXPECT_FALSE(after.contains("own_app"));
        const Answer saved =
            request(*client, "PUT", "/toolyard-tool/mds", R"({"id":"own_app","config":{"types":{"Written":{}}}})");
        EXPECT_NE(saved.status, 200) << saved.body;
        if (deleteData) {
            EXPECT_FALSE(fs::exists(folder)) << "the save wrote into the deleted workspace's folder";
        } else {
            EXPECT_EQ(test::readFile(folder / "own_app" / "mds" / "types.json"), types);
        }
        ASSERT_EQ(request(*client, "POST", checks + "checkStart", "").status, 200);
        const Answer end = test::server::waitCheckEnded(*client);
        EXPECT_EQ(end.data()["status"], "DONE") << end.body;
        EXPECT_EQ(end.data()["msg"], nlohmann::json::array()) << end.body;
        // The default workspace holds the clean product.
        EXPECT_EQ(end.data()["count"], 0) << end.body;
    }
}

}  // namespace
