#pragma once
// Creations and deletions (with their data) of workspaces under way, table workspace_pending_removal of the
// user database: per workspace name the folders and databases the work has made or is removing, each a path
// relative to the data root (so that the data folder can be moved). Rows are written before the first of
// those changes and removed once the work is done; the rows a crash left tell the next start what to remove.
//
// Writes that fail throw std::runtime_error with the failure text; reads throw the same.

#include <map>
#include <string>
#include <vector>

#include "base/dao/base_dao.h"
#include "base/util/httplib_fwd.h"

namespace base::dao::workspace {

class WorkspacePendingDao : public BaseDao {
  public:
    // Kinds of work.
    static constexpr char CREATE[] = "create";
    static constexpr char DELETE[] = "delete";

    struct Entry {
        std::string path;  // relative to the data root
        // A database file: its connections close before it goes, and its journal and run files go with it.
        bool database = false;
    };
    struct Pending {
        std::string kind;
        std::vector<Entry> entries;
    };

    explicit WorkspacePendingDao(const httplib::Request& req);

    // Replaces the rows of the workspace with these.
    void record(const std::string& name, const std::string& kind, const std::vector<Entry>& entries) const;
    // Every workspace with rows, by name.
    std::map<std::string, Pending> all() const;
    // The rows of one workspace (no entries without rows).
    Pending of(const std::string& name) const;
    // Deletes the rows of the workspace; an unknown name is no failure.
    void clear(const std::string& name) const;
};

}  // namespace base::dao::workspace
