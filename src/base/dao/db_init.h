#pragma once
// Start-up creation and migration of the databases: the schema scripts of resources/ run on the user
// database, on every further workspace database of the built-in user and on the common database; the
// workspace list of the older schema is carried over; the rule selection of a fresh database is seeded
// with every configured rule id.
//
// The scripts only create what is missing, so every start runs them again on existing files.
#include <sqlite3.h>

#include <optional>
#include <string>

#include "base/dao/db_owner.h"
#include "base/util/kestrel_result.h"

namespace base::dao {

// Selection kind of the rule list in consistency_rule_select.
inline constexpr char RULE_LIST_SELECT_TYPE[] = "RULE_LIST";
inline constexpr char RULE_SELECTED_STATUS[] = "selected";

// The whole start-up set-up: initUserDb of the built-in owner, initWorkspaceDatabase(), then the common script on the
// common database. Throws on a missing script ("<path> file does not exist."), a database that cannot be
// opened or a script the library rejects.
void initDatabase();

// Runs the user and workspace scripts on the user database of `owner` (creating the file), migrates the
// older workspace list and seeds the rule selection. Throws like initDatabase; answers initTaskSelected's
// result.
std::optional<base::util::KestrelResult<std::string>> initUserDb(const DbOwner& owner);

// A workspace database at dbPath: its folder, then the workspace script in one transaction, so a script
// failing half way leaves none of its tables. The script is read first: a missing one ("<path> file does
// not exist.") leaves no empty file behind. Throws SqlException when the library rejects it.
void createWorkspaceDb(const std::string& dbPath);

// The workspace script and the seed on every "*.db" file at any depth below the built-in owner's
// userDataDir. A file whose open, script or seed fails with SqlException is skipped; a missing script
// still throws.
void initWorkspaceDatabase();

// Carries the workspace list of the older schema ("workspace_list") over into workspace_list_v1 (names
// already there are kept as they are) and into "workspaces" (only while that is empty), then drops it.
// All of it is one transaction: a failure leaves the database as it was and throws SqlException.
void updateUserData(sqlite3* db);

// Seeds consistency_rule_select of the database file with one "RULE_LIST" row per rule id of the rule
// files, once: a database seeded before keeps the user's selection, none included (one of an older version,
// which holds "RULE_LIST" rows without the seed's mark, is marked). No value for an empty path or an already
// seeded database; otherwise the insert's result ("data nil" when the rule files hold no id, which leaves
// the database to be seeded by a later start).
std::optional<base::util::KestrelResult<std::string>> initTaskSelected(const std::string& userDbPath);

}  // namespace base::dao
