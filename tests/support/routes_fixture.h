#pragma once
// The common frame of the route suites that run one server child per test: requests to it, its user
// database, and the fixture product opened as the default workspace "main".
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/test_paths.h"

namespace test::server {

// The first column of the statement's first row, "" without one. A database or statement SQLite refuses
// fails the test with SQLite's message, so that a broken query does not read as no row.
inline std::string scalar(const fs::path& db, const std::string& statement) {
    sqlite3* handle = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << db.string() << ": " << sqlite3_errmsg(handle);
        sqlite3_close(handle);
        return out;
    }
    sqlite3_busy_timeout(handle, 10000);
    sqlite3_stmt* stmt = nullptr;
    int status = sqlite3_prepare_v2(handle, statement.c_str(), -1, &stmt, nullptr);
    if (status == SQLITE_OK) {
        status = sqlite3_step(stmt);
        if (status == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
    }
    if (status != SQLITE_ROW && status != SQLITE_DONE) {
        ADD_FAILURE() << statement << ": " << sqlite3_errmsg(handle);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return out;
}

class RoutesTest : public ::testing::Test {
  protected:
    fs::path workspace() const { return server_->workspacesDir() / "main"; }
    fs::path userDb() const { return server_->dataRoot() / "var" / "data" / "user_data" / "0.db"; }
    Answer call(const std::string& method, const std::string& path, const std::string& body = "") const {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    // Makes "main" the default workspace, copies the fixture product into it, commits the named top
    // folders as repositories of their own (all of them when none are named), and sets the branch.
    void openProduct(const std::vector<std::string>& repos = {}) const {
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", workspace(), fs::copy_options::recursive);
        if (repos.empty()) {
            for (const auto& entry : fs::directory_iterator(workspace())) {
                gitInitCommitAll(entry.path());
            }
        }
        for (const std::string& repo : repos) {
            gitInitCommitAll(workspace() / repo);
        }
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    }

    std::unique_ptr<ServerProcess> server_;
};

}  // namespace test::server
