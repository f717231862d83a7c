// Workspaces under use at once, against the built server: a creation and a deletion of one name at the
// same instant, simultaneous creations of one name, and a workspace made before the default one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::server::Answer;
using test::server::CHECK;
using test::server::request;
using test::server::scalar;
using test::server::ServerProcess;

const std::string BASE = "/toolyard/workspace";

Answer call(const ServerProcess& server, const std::string& method, const std::string& path,
            const std::string& body = "") {
    auto client = server.client();
    return request(*client, method, path, body);
}

fs::path dbOf(const ServerProcess& server, const std::string& name) {
    return server.dataRoot() / "var" / "data" / "user_data" / "user_0" / (name + ".db");
}

std::set<std::string> listed(const ServerProcess& server) {
    const Answer a = call(server, "GET", BASE);
    return a.data()["workspaces"].get<std::set<std::string>>();
}

// A workspace database the check and selection routes can use: it holds their tables.
bool hasWorkspaceTables(const fs::path& db) {
    return fs::exists(db) && scalar(db,
                                    "SELECT count(*) FROM sqlite_master WHERE name IN "
                                    "('consistency_check_result_v4', 'consistency_rule_select')") == "2";
}

// Whole or absent: listed with its folder and its own database, or neither listed nor left on disk.
void expectWholeOrAbsent(const ServerProcess& server, const std::string& name) {
    if (listed(server).contains(name)) {
        EXPECT_TRUE(fs::is_directory(server.workspacesDir() / name)) << name << " listed without its folder";
        EXPECT_TRUE(hasWorkspaceTables(dbOf(server, name))) << name << " listed without its database";
    } else {
        EXPECT_FALSE(fs::exists(server.workspacesDir() / name)) << name << " unlisted, its folder left";
        EXPECT_FALSE(fs::exists(dbOf(server, name))) << name << " unlisted, its database left";
    }
}

class WorkspaceRaces : public ::testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    }
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        return ::call(*server_, method, path, body);
    }

    std::unique_ptr<ServerProcess> server_;
};

// The landed tree answered both 200 in about half of the trials and kept the name listed without its database.
TEST_F(WorkspaceRaces, ACreationAndADeletionOfOneNameAtOnceLeaveItWholeOrAbsent) {
    ASSERT_EQ(call("POST", BASE + "/set-default", R"({"workspace":"main"})").status, 200);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        if (!listed(*server_).contains("ws2")) {
            ASSERT_EQ(call("POST", BASE, R"({"workName":"ws2"})").status, 200);
        }
        auto created = std::async(std::launch::async, [this] { return call("POST", BASE, R"({"workName":"ws2"})"); });
        auto deleted =
            std::async(std::launch::async, [this] { return call("DELETE", BASE + "?name=ws2&delete-data=true"); });
        const Answer c = created.get();
        const Answer d = deleted.get();
        EXPECT_EQ(d.status, 200) << d.body;
        // Before the deletion the name is taken; after it, it is free again.
        if (c.status != 200) {
            EXPECT_EQ(c.status, 400) << c.body;
            EXPECT_EQ(c.msg(), "空间名称ws2与已有工作空间重复") << c.body;
        }
        expectWholeOrAbsent(*server_, "ws2");
        EXPECT_EQ(listed(*server_).contains("ws2"), c.status == 200);
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(WorkspaceRaces, OfSimultaneousCreationsOfOneNameOneSucceeds) {
    ASSERT_EQ(call("POST", BASE + "/set-default", R"({"workspace":"main"})").status, 200);
    for (int trial = 0; trial < 5; ++trial) {
        const std::string name = "same" + std::to_string(trial);
        SCOPED_TRACE(name);
        std::vector<std::future<Answer>> answers;
        for (int i = 0; i < 8; ++i) {
            answers.push_back(std::async(std::launch::async, [this, &name] {
                return call("POST", BASE, nlohmann::json{{"workName", name}}.dump());
            }));
        }
        int created = 0;
        for (auto& answer : answers) {
            const Answer a = answer.get();
            if (a.status == 200) {
                ++created;
            } else {
                EXPECT_EQ(a.status, 400) << a.body;
                EXPECT_EQ(a.msg(), "空间名称" + name + "与已有工作空间重复") << a.body;
            }
        }
        EXPECT_EQ(created, 1);
        expectWholeOrAbsent(*server_, name);
        if (HasFailure()) {
            break;
        }
    }
}

// A fresh user can create workspaces before it sets the default one: each still gets a database of its own,
// so once switched to, the check and selection routes work on it.
TEST_F(WorkspaceRaces, AWorkspaceMadeBeforeTheDefaultOneHasItsOwnDatabase) {
    ASSERT_EQ(call("POST", BASE, R"({"workName":"early"})").status, 200);
    EXPECT_TRUE(hasWorkspaceTables(dbOf(*server_, "early")));
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", server_->workspacesDir() / "early",
             fs::copy_options::recursive);
    ASSERT_EQ(call("POST", BASE + "/set-default", R"({"workspace":"main"})").status, 200);
    ASSERT_EQ(call("PATCH", BASE, R"({"currentWorkspace":"early"})").status, 200);

    const Answer status = call("GET", CHECK + "checkStatus");
    EXPECT_EQ(status.status, 200) << status.body;
    EXPECT_EQ(call("POST", CHECK + "ruleListSelect", R"({"list":["rule_dds_01"]})").status, 200);
    EXPECT_EQ(scalar(dbOf(*server_, "early"), "SELECT group_concat(SelectValue) FROM consistency_rule_select"),
              "rule_dds_01");
    const Answer start = call("POST", CHECK + "checkStart", "");
    ASSERT_EQ(start.status, 200) << start.body;
    auto client = server_->client();
    const Answer ended = test::server::waitCheckEnded(*client);
    EXPECT_EQ(ended.data()["status"], "DONE") << ended.body;
    const Answer found = call("POST", CHECK + "checkResult", R"({"pageSize":10,"currentPage":1})");
    EXPECT_EQ(found.status, 200) << found.body;
    // The user's own database kept to itself.
    EXPECT_EQ(listed(*server_), (std::set<std::string>{"main", "early"}));
}

}  // namespace
