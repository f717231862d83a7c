#pragma once
// The findings of one server check run, kept until the run ends in a scratch database beside the
// workspace database (no sync, journal in memory: a run cut short loses them, as it should), then put in
// place of the findings they replace in one transaction of the workspace database. Readers of the
// workspace's findings see the previous complete run until that transaction, never a partial one, and
// the run's writes never wait for them.
//
// While the run stages, the workspace database's own transactions (the run's refresh of its parse tables)
// commit with synchronous=NORMAL (UnsyncedCommits); the file is synced once before the final transaction,
// which is synced as ever.
//
// The workspace database also records whether its last run finished (table consistency_check_run):
// "started" when the staging begins, "finished" in the transaction that puts the findings in place.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/dao/base_dao.h"
#include "base/util/domain/sql_context.h"

namespace base::dao::check_result {

class StagedResults {
  public:
    // Appended to the workspace database's path to name the scratch file.
    static constexpr char SUFFIX[] = "-run";
    static constexpr char RUN_STARTED[] = "started";
    static constexpr char RUN_FINISHED[] = "finished";

    // Records the run as started in workspaceDb and makes the scratch file afresh (a killed run's file
    // is replaced) with an empty result table of the workspace's own definition. Throws
    // std::runtime_error with the database's text when either fails.
    explicit StagedResults(std::string workspaceDb);
    // Removes the scratch file; what was not published is dropped.
    ~StagedResults();
    StagedResults(const StagedResults&) = delete;
    StagedResults& operator=(const StagedResults&) = delete;

    // The scratch database the run writes its findings to.
    const std::string& file() const { return file_; }
    const std::string& workspaceDb() const { return workspaceDb_; }

    // One transaction of the workspace database: deletes the stored findings the scope selects (no terms:
    // every finding; none without a scope), adds the staged ones in the order they were written (a staged finding
    // replaces a stored one of the same unique code) and records the run as finished. Throws std::runtime_error when it
    // fails; the stored findings are then as they were. `complete` is asked last, just before the commit: false
    // rolls the transaction back, and publish answers false.
    bool publish(const std::optional<base::util::domain::SqlContext>& scope,
                 const std::function<bool()>& complete = {});

    // True when the last run recorded in the workspace database started and never finished.
    static bool lastRunUnfinished(const std::string& workspaceDb);

  private:
    std::string workspaceDb_;
    std::string file_;
    std::unique_ptr<UnsyncedCommits> unsynced_;
};

}  // namespace base::dao::check_result
