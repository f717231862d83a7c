#pragma once
// One workspace for the tests that need a user, its workspace database and repositories on disk: a
// temporary workspace folder, the fixture product (or a broken twin) copied into it, the repositories
// mapped, raw-SQL helpers on the workspace database and, for grammar runs, a program root of its own.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/sqlite/sql_query.h"
#include "support/git_identity.h"
#include "support/test_env.h"

namespace test {

namespace fs = std::filesystem;

// Which user the workspace belongs to.
enum class WorkspaceFor {
    // A user of its own, so a fresh workspace database per workspace (parsers, data access).
    freshUser,
    // The built-in user "0" the engines always check; every table of its database is emptied.
    engineUser,
    // engineUser with the fixture product as repositories and a temporary program root whose
    // data/model_schema and rule files each test writes (the shipped tools copied beside them).
    grammarRun,
};

// The fixture product (tests/fixtures/product): one folder per repository.
fs::path fixtureProduct();
// A broken twin of the fixture product (tests/fixtures/broken/<fault>).
fs::path brokenTwin(const std::string& fault);
// The workspace schema script the program ships.
std::string workspaceScript();

class TestWorkspace {
  public:
    explicit TestWorkspace(WorkspaceFor kind = WorkspaceFor::freshUser);
    ~TestWorkspace();
    TestWorkspace(const TestWorkspace&) = delete;
    TestWorkspace& operator=(const TestWorkspace&) = delete;

    base::common::users::User& user() { return *user_; }
    const fs::path& root() const { return workspace_.path(); }
    const std::string& dbPath() const { return dbPath_; }

    // Writes a file below the workspace folder (relative path), creating its folders.
    fs::path write(const std::string& rel, const std::string& content) const { return workspace_.write(rel, content); }
    void remove(const std::string& rel) const { fs::remove(workspace_.path() / rel); }
    // A file of the program root ("data/complex_rules.json", ...); grammarRun only.
    void writeData(const std::string& rel, const std::string& content) const;

    // Copies a product folder below tests/fixtures ("product", "broken/<fault>") into the workspace,
    // replacing files of the same name; false when it is not there.
    bool copyFixture(const std::string& rel = "product") const;
    bool copyFixtureProduct() const { return copyFixture("product"); }
    // Lays the files of a fixture folder over the workspace one by one.
    void overlayFixture(const std::string& rel) const;
    // copyFixture, then every folder of the workspace as a repository.
    void useFixture(const std::string& rel = "product");

    // Repository name -> folder below the workspace folder.
    void setRepos(const std::map<std::string, std::string>& nameToFolder);
    // Every folder of the workspace as the repository of its name.
    void mapRepoFolders();
    // Makes every mapped repository a git working copy with its files committed, under a git identity
    // of the workspace's own (HOME and global config) for the workspace's life.
    void makeGitRepos();
    // Runs git in the named repository and returns its standard output; a failing run fails the test.
    std::string git(const std::string& repo, const std::vector<std::string>& args) const;

    // Runs body inside one transaction of the workspace database (fast bulk arrangement).
    template <typename F>
    void inTransaction(F&& body) const {
        exec("BEGIN");
        body();
        exec("COMMIT");
    }
    void exec(const std::string& sql, const std::vector<std::string>& values = {}) const;
    base::sqlite::SqlRows query(const std::string& sql, const std::vector<std::string>& values = {}) const;
    std::int64_t count(const std::string& table, const std::string& where = "") const;
    // The column of every row of the table, in Id order.
    std::vector<std::string> column(const std::string& table, const std::string& col,
                                    const std::string& where = "") const;
    // A stored consistency result row with the given columns.
    void storeResult(const std::map<std::string, std::string>& row) const;

  private:
    TempDir workspace_;
    std::optional<base::common::users::User> ownUser_;
    base::common::users::User* user_ = nullptr;
    std::optional<TempDir> programRoot_;
    std::optional<TempDir> gitHome_;
    std::unique_ptr<GitIdentity> gitIdentity_;
    std::string dbPath_;
};

// Hides a table for the life of the object, so that statements on it fail.
class HiddenTable {
  public:
    HiddenTable(std::string dbPath, std::string table);
    HiddenTable(const TestWorkspace& ws, std::string table) : HiddenTable(ws.dbPath(), std::move(table)) {}
    ~HiddenTable();
    HiddenTable(const HiddenTable&) = delete;
    HiddenTable& operator=(const HiddenTable&) = delete;

  private:
    std::string dbPath_;
    std::string table_;
};

}  // namespace test
