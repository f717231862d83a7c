// The stored findings of the generated workspace (on a branch that is no south-rebuild one) through the built
// server, as the UI and scripts read them: a one-model check replaces only its model's findings under its
// path, whole and one-file runs find the same on the tree files, a folder's result pages hold every finding
// of the folder and no other, and every filter of the result query narrows the answer.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// The generator's string building trips a false -Wrestrict of GCC 12 at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "../../bench/parser_workspace_gen.h"
#pragma GCC diagnostic pop
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;
using test::server::Answer;
using test::server::CHECK;
using test::server::request;
using test::server::ServerProcess;

// A stored finding: ModelName, FilePath, RuleId, UniqueCode, DataIgnore, ErrorMsg.
using Finding = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>;
using Findings = std::set<Finding>;

class CheckFindingsRoutes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new ServerProcess();
        if (!server_->listening()) {
            return;
        }
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        generated_ = new parserbench::GeneratedWorkspace(
            parserbench::generateParserWorkspace(server_->workspacesDir() / "main"));
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
        const Answer start = call("POST", CHECK + "checkStart", "");
        if (start.status == 200 && waitDone() == "DONE") {
            whole_ = new Findings(stored());
        }
    }
    static void TearDownTestSuite() {
        delete whole_;
        whole_ = nullptr;
        delete generated_;
        generated_ = nullptr;
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        ASSERT_NE(whole_, nullptr) << "the whole run did not end DONE";
    }

    static Answer call(const std::string& method, const std::string& path, const std::string& body = "") {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    static std::string waitDone() {
        auto client = server_->client();
        const Answer a = test::server::waitCheckEnded(*client, 3000, std::chrono::milliseconds(20));
        return a.json.is_object() ? a.data().value("status", "") : "";
    }
    static fs::path userDb() { return server_->dataRoot() / "var" / "data" / "user_data" / "0.db"; }
    // Runs the statement and hands each row's columns as texts to onRow.
    template <typename OnRow>
    static void query(const std::string& statement, OnRow onRow) {
        sqlite3* handle = nullptr;
        sqlite3_open(userDb().c_str(), &handle);
        sqlite3_busy_timeout(handle, 10000);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(handle, statement.c_str(), -1, &stmt, nullptr), SQLITE_OK) << statement;
        const auto text = [&stmt](int i) {
            const unsigned char* t = sqlite3_column_text(stmt, i);
            return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
        };
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            onRow(text);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(handle);
    }
    static Findings stored() {
        Findings out;
        query("SELECT ModelName, FilePath, RuleId, UniqueCode, DataIgnore, ErrorMsg FROM consistency_check_result_v4",
              [&out](const auto& text) { out.emplace(text(0), text(1), text(2), text(3), text(4), text(5)); });
        return out;
    }
    static Findings ofModel(const Findings& all, const std::string& model) {
        Findings out;
        for (const Finding& f : all) {
            if (std::get<0>(f) == model) {
                out.insert(f);
            }
        }
        return out;
    }
    // A check of one model restricted to dataPath, to its end.
    static void checkOne(const std::string& model, const std::string& dataPath) {
        const nlohmann::json body = {{"modelName", model}, {"dataPath", dataPath}};
        const Answer start = call("POST", CHECK + "checkStartSync", body.dump());
        ASSERT_EQ(start.body, R"({"code":200,"msg":"success","data":""})");
        ASSERT_EQ(waitDone(), "DONE");
    }
    // The files of a model as the panel names them: the path inside the repository of the tree files.
    static std::vector<std::string> treeFiles(const std::string& model) {
        const fs::path repo = generated_->repos.at("mdb_interface");
        std::vector<std::string> out;
        for (const fs::path& file : generated_->filesByModel.at(model)) {
            out.push_back(fs::relative(file, repo).string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static nlohmann::json resultBody(const nlohmann::json& filters, int pageSize, int currentPage) {
        nlohmann::json body = filters;
        body["pageSize"] = pageSize;
        body["currentPage"] = currentPage;
        return body;
    }

    static ServerProcess* server_;
    static parserbench::GeneratedWorkspace* generated_;
    static Findings* whole_;
};
ServerProcess* CheckFindingsRoutes::server_ = nullptr;
parserbench::GeneratedWorkspace* CheckFindingsRoutes::generated_ = nullptr;
Findings* CheckFindingsRoutes::whole_ = nullptr;

// A one-model check replaces that model's findings under its path and no other model's, whatever the path
// (none, "/", a folder that holds files of two models) or the model (one without grammar rules, too).
TEST_F(CheckFindingsRoutes, A_OneModelCheckReplacesOnlyItsModelsFindings) {
    const std::int64_t count = call("GET", CHECK + "checkStatus").data()["count"];
    ASSERT_EQ(count, static_cast<std::int64_t>(whole_->size()));
    for (const char* model : {"dds", "csr", "device_tree", "resource_tree", "mds"}) {
        ASSERT_FALSE(ofModel(*whole_, model).empty()) << model;
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"dds", ""}, {"csr", ""}, {"dds", "/"}, {"device_tree", "json"}, {"resource_tree", "json"}, {"mds", "app_1"},
    };
    for (const auto& [model, path] : cases) {
        SCOPED_TRACE(model + " '" + path + "'");
        ASSERT_NO_FATAL_FAILURE(checkOne(model, path));
        const Findings after = stored();
        for (const char* other :
             {"csr", "dds", "device_tree", "resource_tree", "mds", "factory", "interface_mapping"}) {
            EXPECT_EQ(ofModel(after, other).size(), ofModel(*whole_, other).size()) << other;
        }
        EXPECT_EQ(after, *whole_);
        EXPECT_EQ(call("GET", CHECK + "checkStatus").data()["count"], count);
    }
}

// Both roads find the same on every device-tree file one by one (a duplicate enum value is a grammar finding
// of the device tree, which a whole run checks on every kind of branch) and on the resource-tree files, every
// tenth one by one and all of them by their folders.
TEST_F(CheckFindingsRoutes, B_WholeRunFindsWhatOneFileChecksFindOnTheTreeFiles) {
    const std::string dev0 = "json/intf/mdb/bmc/dev/Dev0.json";
    bool duplicateEnum = false;
    for (const Finding& f : *whole_) {
        duplicateEnum = duplicateEnum || (std::get<2>(f) == "grammar_rule_device_tree_03" &&
                                          std::get<1>(f).ends_with("/" + dev0) && std::get<0>(f) == "device_tree");
    }
    EXPECT_TRUE(duplicateEnum) << "the whole run missed the duplicate enum value of " << dev0;

    std::vector<std::pair<std::string, std::string>> runs;
    for (const std::string& file : treeFiles("device_tree")) {
        runs.emplace_back("device_tree", file);
    }
    const std::vector<std::string> resourceFiles = treeFiles("resource_tree");
    for (std::size_t i = 0; i < resourceFiles.size(); i += 10) {
        runs.emplace_back("resource_tree", resourceFiles[i]);
    }
    for (const char* folder : {"json/intf/mdb/bmc/vireo", "json/path/mdb/bmc/vireo"}) {
        runs.emplace_back("resource_tree", folder);
    }
    runs.emplace_back("device_tree", "json/intf/mdb/bmc/dev");
    ASSERT_GE(runs.size(), 60u + 24u);
    for (const auto& [model, path] : runs) {
        SCOPED_TRACE(model + " " + path);
        ASSERT_NO_FATAL_FAILURE(checkOne(model, path));
        ASSERT_EQ(stored(), *whole_);
    }
}

// A folder's findings are filtered first, then paged: every page is full but the last, the pages together
// hold every finding of the folder once (app_1, not app_10 to app_19), and each answers their real total.
TEST_F(CheckFindingsRoutes, C_FolderPagesHoldEveryFindingOfTheFolder) {
    struct Case {
        std::string model;
        std::string dataPath;
        bool folder;
    };
    const std::vector<Case> cases = {
        {"mds", "app_1", true},
        {"mds", "app_1/mds", true},
        {"resource_tree", "json/path/mdb/bmc/vireo", true},
        {"csr", "board1", true},
        {"mds", "app_1/mds/model.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model + " " + c.dataPath);
        // The row ids of the path's findings the panel lists: not ignored, "/"-bounded segments of the path.
        std::set<std::int64_t> expected;
        query("SELECT rowid, FilePath FROM consistency_check_result_v4 WHERE DataIgnore = '0' AND ModelName = '" +
                  c.model + "'",
              [&](const auto& text) {
                  const std::string path = text(1);
                  const bool file = path == c.dataPath || path.ends_with("/" + c.dataPath);
                  const bool below = ("/" + path).find("/" + c.dataPath + "/") != std::string::npos;
                  if (file || (c.folder && below)) {
                      expected.insert(std::stoll(text(0)));
                  }
              });
        ASSERT_GE(expected.size(), 8u);
        const nlohmann::json filters = {{"modelName", c.model}, {"dataPath", c.dataPath}};
        for (int size : {7, 10, 1000}) {
            SCOPED_TRACE(size);
            std::multiset<std::int64_t> seen;
            const int pages = static_cast<int>(expected.size()) / size + 2;
            for (int page = 1; page <= pages; ++page) {
                const Answer a = call("POST", CHECK + "checkResultSync", resultBody(filters, size, page).dump());
                ASSERT_EQ(a.status, 200) << a.body;
                EXPECT_EQ(a.data()["total"], expected.size()) << "page " << page;
                const std::size_t before = seen.size();
                const std::size_t want =
                    std::min<std::size_t>(size, expected.size() - std::min(expected.size(), before));
                EXPECT_EQ(a.data()["list"].size(), want) << "page " << page;
                for (const auto& record : a.data()["list"]) {
                    seen.insert(record["checkId"].get<std::int64_t>());
                }
            }
            EXPECT_EQ(seen, std::multiset<std::int64_t>(expected.begin(), expected.end()));
        }
        const Answer all = call("POST", CHECK + "checkResultSync", resultBody(filters, 10, -1).dump());
        EXPECT_EQ(all.data()["list"].size(), expected.size());
        EXPECT_EQ(all.data()["total"], expected.size());
    }
}

// Each filter of the result query narrows the answer: every finding listed meets all of them, and a body
// with one filter more never answers more findings than the body without it.
TEST_F(CheckFindingsRoutes, D_EveryFilterNarrows) {
    const auto answer = [](const nlohmann::json& filters) {
        const Answer a = call("POST", CHECK + "checkResult", resultBody(filters, 500, 1).dump());
        EXPECT_EQ(a.status, 200) << filters.dump() << " " << a.body;
        return a;
    };
    // The query is in the influence of a device-tree rule and in messages of CSR findings of level high; no
    // MDS rule's influence holds it.
    EXPECT_EQ(answer({{"query", "未被"}, {"modelName", {"mds"}}}).data()["total"], 0);
    EXPECT_EQ(answer({{"query", "未被"}, {"modelName", {"mds"}}, {"alarm", {"high"}}}).data()["total"], 0);

    const std::vector<std::optional<std::string>> queries = {std::nullopt, "未被", "rule_mds"};
    const std::vector<std::optional<std::vector<std::string>>> modelLists = {
        std::nullopt, std::vector<std::string>{"mds"}, std::vector<std::string>{"csr", "device_tree"},
        std::vector<std::string>{"bogus"}};
    const std::vector<std::optional<std::vector<std::string>>> alarmLists = {
        std::nullopt, std::vector<std::string>{"high"}, std::vector<std::string>{"medium", "low"},
        std::vector<std::string>{"bogus"}};
    std::map<std::string, std::int64_t> totals;
    const auto body = [](const std::optional<std::string>& q, const std::optional<std::vector<std::string>>& m,
                         const std::optional<std::vector<std::string>>& a) {
        nlohmann::json b = nlohmann::json::object();
        if (q) {
            b["query"] = *q;
        }
        if (m) {
            b["modelName"] = *m;
        }
        if (a) {
            b["alarm"] = *a;
        }
        return b;
    };
    const auto contains = [](const std::optional<std::vector<std::string>>& list, const std::string& value) {
        return !list || std::find(list->begin(), list->end(), value) != list->end();
    };
    for (const auto& q : queries) {
        for (const auto& m : modelLists) {
            for (const auto& a : alarmLists) {
                const nlohmann::json filters = body(q, m, a);
                SCOPED_TRACE(filters.dump());
                const Answer got = answer(filters);
                totals[filters.dump()] = got.data()["total"];
                for (const auto& record : got.data()["list"]) {
                    EXPECT_TRUE(contains(m, record["modelEn"])) << record.dump();
                    EXPECT_TRUE(contains(a, record["alarmEn"])) << record.dump();
                    if (q) {
                        const std::string text = record["errorMsg"].get<std::string>() + "\n" +
                                                 record["repairSugStr"].get<std::string>() + "\n" +
                                                 record["ruleId"].get<std::string>();
                        EXPECT_NE(text.find(*q), std::string::npos) << record.dump();
                    }
                }
            }
        }
    }
    for (const auto& q : queries) {
        for (const auto& m : modelLists) {
            for (const auto& a : alarmLists) {
                const std::int64_t total = totals.at(body(q, m, a).dump());
                SCOPED_TRACE(body(q, m, a).dump());
                EXPECT_LE(total, totals.at(body(std::nullopt, m, a).dump()));
                EXPECT_LE(total, totals.at(body(q, std::nullopt, a).dump()));
                EXPECT_LE(total, totals.at(body(q, m, std::nullopt).dump()));
            }
        }
    }
}

}  // namespace
