#pragma once
// A workspace for the parser tests: a user of its own (so a fresh workspace database, created from the
// real workspace script), a temporary folder holding its repositories, and raw-SQL helpers to inspect the
// parse tables.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/common/user.h"
#include "base/sqlite/db_connections.h"
#include "base/sqlite/sql_exec.h"
#include "base/sqlite/sql_query.h"
#include "base/util/kestrel_path.h"
#include "support/test_env.h"

namespace parsertest {

namespace fs = std::filesystem;

inline std::string workspaceScript() {
    return test::readFile(fs::path(KESTREL_SOURCE_DIR) / "resources" / "initWorkspaceDB.sql");
}

// The fixture product (tests/fixtures/product): one folder per repository.
inline fs::path fixtureProduct() {
    return fs::path(KESTREL_FIXTURES_DIR) / "product";
}

class ParserWorkspace {
  public:
    ParserWorkspace() : user_(nextUserId()) {
        base::util::KestrelPath::createDirs();
        fs::create_directories(user_.userDataDir());
        dbPath_ = user_.currentWorkspaceDbPath();
        exec("BEGIN;\n" + workspaceScript() + "\nCOMMIT;");  // one commit: fast set-up
        user_.setCurrentWorkspacePath(dir_.str());
        user_.setNeedRefresh(false);
    }

    base::common::User& user() { return user_; }
    const fs::path& root() const { return dir_.path(); }
    const std::string& dbPath() const { return dbPath_; }

    // Writes a file below the workspace folder (relative path), creating its folders.
    fs::path write(const std::string& rel, const std::string& content) const { return dir_.write(rel, content); }
    void remove(const std::string& rel) const { fs::remove(dir_.path() / rel); }

    // Runs body inside one transaction of the workspace database (fast bulk arrangement).
    template <typename F>
    void inTransaction(F&& body) const {
        exec("BEGIN");
        body();
        exec("COMMIT");
    }

    // Repository name -> folder below the workspace folder.
    void setRepos(const std::map<std::string, std::string>& nameToFolder) {
        base::common::RepoPathMap paths;
        for (const auto& [name, folder] : nameToFolder) {
            paths[name] = (dir_.path() / folder).string();
        }
        user_.setRepoPaths(paths);
    }

    // Copies the fixture product into the workspace folder; answers false when it is not there.
    bool copyFixtureProduct() const {
        if (!fs::is_directory(fixtureProduct())) {
            return false;
        }
        fs::copy(fixtureProduct(), dir_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return true;
    }

    void exec(const std::string& sql, const std::vector<std::string>& values = {}) const {
        sqlite3* db = base::sqlite::DbConnections::get(dbPath_);
        if (values.empty()) {
            base::sqlite::sqlExec(db, sql);  // may hold several statements
        } else {
            base::sqlite::sqlExec(db, sql, values);
        }
    }
    base::sqlite::SqlRows query(const std::string& sql, const std::vector<std::string>& values = {}) const {
        return base::sqlite::sqlGetResult(base::sqlite::DbConnections::get(dbPath_), sql, values);
    }
    std::int64_t count(const std::string& table) const {
        return std::stoll(query("SELECT count(*) FROM " + table)[0][0]);
    }
    // The column of every row of the table, in Id order.
    std::vector<std::string> column(const std::string& table, const std::string& col,
                                    const std::string& where = "") const {
        std::vector<std::string> out;
        for (const auto& row :
             query("SELECT " + col + " FROM " + table + (where.empty() ? "" : " WHERE " + where) + " ORDER BY Id")) {
            out.push_back(row[0]);
        }
        return out;
    }

  private:
    static std::string nextUserId() {
        static std::atomic<int> counter{0};
        return "parser-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    }

    test::TempDir dir_;
    base::common::User user_;
    std::string dbPath_;
};

// Hides a table for the life of the object, so that statements on it fail.
class HiddenTable {
  public:
    HiddenTable(const ParserWorkspace& ws, std::string table) : ws_(ws), table_(std::move(table)) {
        ws_.exec("ALTER TABLE " + table_ + " RENAME TO " + table_ + "_hidden");
    }
    ~HiddenTable() { ws_.exec("ALTER TABLE " + table_ + "_hidden RENAME TO " + table_); }
    HiddenTable(const HiddenTable&) = delete;
    HiddenTable& operator=(const HiddenTable&) = delete;

  private:
    const ParserWorkspace& ws_;
    std::string table_;
};

}  // namespace parsertest
