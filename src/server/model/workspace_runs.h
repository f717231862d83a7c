#pragma once
// What runs in each workspace of each user, keyed by the two: the last check run started in it.
//
// Check runs: the engines (grammar and consistency) are process-wide and serve one run at a time, so a
// run's status is read from them only while it is their latest run; the run that was latest keeps their
// states from the moment the next run (of whichever workspace) takes them over. A workspace no run has
// checked since the start, or since it was made, has no run.
//
// Locks: one registry lock around its own state (a leaf). The engines are read outside it.
#include <compare>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/common/users/user_task.h"
#include "base/constant/model_name.h"
#include "base/task/consistency/task_status.h"

namespace server::model {

struct WorkspaceKey {
    std::string user;
    std::string workspace;
    auto operator<=>(const WorkspaceKey&) const = default;
};

// The key of the user's current workspace.
WorkspaceKey currentWorkspaceKey(const base::common::users::User& user);

// The engines' states as one run left them (or holds them now).
struct CheckEngines {
    base::task::consistency::TaskStatus status = base::task::consistency::TaskStatus::UN_CHECK;
    std::set<std::string> msgs;
    // Of the models of the run's consistency part (UN_CHECK and "" for any other).
    std::map<std::string, base::task::consistency::TaskStatus> consistency;
    std::map<std::string, std::string> consistencyMsgs;
    // Of the models of the run's grammar part (idle for any other).
    std::map<std::string, base::common::users::UserTaskStatus> grammar;

    base::task::consistency::TaskStatus consistencyOf(const std::string& model) const;
    std::string consistencyMsgOf(const std::string& model) const;
    base::common::users::UserTaskStatus grammarOf(const std::string& model) const;
};

class CheckRun {
  public:
    // Every model the run checks, those its grammar part visits, and those of its consistency part.
    CheckRun(std::set<base::constant::ModelName::Value> models,
             std::set<base::constant::ModelName::Value> grammarModels, std::set<std::string> consistencyModels);
    CheckRun(const CheckRun&) = delete;
    CheckRun& operator=(const CheckRun&) = delete;

    // Running from the start's answer until the run's findings are in place, then success or error.
    base::common::users::UserTask task;
    const std::set<base::constant::ModelName::Value> models;
    const std::set<base::constant::ModelName::Value> grammarModels;
    const std::set<std::string> consistencyModels;

    // Why the run failed, one text per reason (set before the task's final status).
    std::vector<std::string> reasons() const;
    void setReasons(std::vector<std::string> reasons);
    bool checks(const std::string& model) const;

    // The engines' states for this run: theirs now while it is their latest run, else those it left them in.
    CheckEngines engines() const;

  private:
    friend class WorkspaceRuns;
    // Keeps the engines' states as they are now, before another run takes them over.
    void freeze();

    mutable std::mutex mtx_;
    std::vector<std::string> reasons_;
    std::optional<CheckEngines> frozen_;
};

class WorkspaceRuns {
  public:
    static WorkspaceRuns& instance();

    // Held by a start from its test for a running check to its registration.
    std::mutex& checkStartMutex() { return checkStartMtx_; }
    // The workspace's last check run, null when none.
    std::shared_ptr<CheckRun> lastCheck(const WorkspaceKey& key) const;
    // The engines are about to serve a new run: the run they served keeps their states.
    void handOverEngines();
    // The run the engines serve from now on, the workspace's last one.
    void beginCheck(const WorkspaceKey& key, std::shared_ptr<CheckRun> run);
    // True while the task of the engines' latest run runs.
    bool checkRunning() const;

    // The workspace is gone: its last check run goes; a workspace made again starts afresh.
    void forget(const WorkspaceKey& key);

  private:
    std::mutex checkStartMtx_;
    mutable std::mutex mtx_;
    std::map<WorkspaceKey, std::shared_ptr<CheckRun>> lastChecks_;
    std::shared_ptr<CheckRun> served_;
};

}  // namespace server::model
