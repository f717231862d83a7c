#pragma once
// What runs in each workspace of each user, keyed by the two: the last check run started in it, and the
// background work writing into it (factory refresh, component fetch, code pull, package build).
//
// Check runs: the engines (grammar and consistency) are process-wide and serve one run at a time, so a
// run's status is read from them only while it is their latest run; the run that was latest keeps their
// states from the moment the next run (of whichever workspace) takes them over. A workspace no run has
// checked since the start, or since it was made, has no run.
//
// Background work: a deletion of a workspace with its data closes it (no work starts there any more),
// stops the programs its work runs and waits for the work to end, so that nothing writes into the folder,
// the temporary folder or the database it then removes. Work knows the workspace it began in by an id that
// a deletion retires: a workspace made again under the name is another one, whose work has another id.
//
// Locks: one registry lock around its own state; under it only the user's names lock and the log's (both
// leaves) are taken, and checkRunning reads the served run's task status (an atomic, no lock). The engines
// are read outside it. Check starts take turns under WorkspaceModel::workspacesMutex().
#include <atomic>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <functional>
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
    // How long a deletion waits for the workspace's work once it has stopped its programs.
    static constexpr std::chrono::seconds CLOSE_WAIT{60};

    static WorkspaceRuns& instance();

    // ---- Check runs ---------------------------------------------------------------------------------

    // The workspace's last check run, null when none.
    std::shared_ptr<CheckRun> lastCheck(const WorkspaceKey& key) const;
    // The engines are about to serve a new run: the run they served keeps their states.
    void handOverEngines();
    // The run the engines serve from now on, the workspace's last one.
    void beginCheck(const WorkspaceKey& key, std::shared_ptr<CheckRun> run);
    // True while the task of the engines' latest run runs.
    bool checkRunning() const;

    // ---- Background work ----------------------------------------------------------------------------

    // One piece of background work on a workspace, from its start until the object goes.
    class Work {
      public:
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;
        ~Work();
        // Set once a deletion of the workspace stops its work: the programs of a thread bound to it end.
        const std::shared_ptr<std::atomic<bool>>& stopFlag() const { return stop_; }
        // The id of the workspace the work began in: equal for work of one workspace between its deletions.
        std::uint64_t workspaceId() const { return workspaceId_; }

      private:
        friend class WorkspaceRuns;
        Work(WorkspaceKey key, std::string what, std::shared_ptr<std::atomic<bool>> stop, std::uint64_t workspaceId);
        WorkspaceKey key_;
        std::string what_;
        std::shared_ptr<std::atomic<bool>> stop_;
        std::uint64_t workspaceId_;
    };

    // Registers `what` ("refresh", "fetch", ...) on the workspace; null while the workspace is being deleted
    // or when the user has no such workspace (any more).
    std::shared_ptr<Work> beginWork(const base::common::users::User& user, const std::string& workspace,
                                    const std::string& what);
    // beginWork on the user's current workspace, whose name goes to `workspace`; with the hold, `take` runs
    // before a switch can make another workspace current (both under WorkspaceModel::workspacesMutex()), so
    // that what it reads of the current workspace (folder, database, repositories) is of the one held.
    std::shared_ptr<Work> beginCurrentWork(const base::common::users::User& user, const std::string& what,
                                           std::string& workspace, const std::function<void()>& take);
    // Whether the workspace that work of `id` began in is still the user's: false once it is deleted (also
    // without its data) and for a workspace made again under its name. A deletion takes the name away before
    // it clears what the workspace's work left, so that what is written under a lock this is asked under
    // stays written only for a workspace that still is.
    bool isWorkspace(const base::common::users::User& user, const std::string& workspace, std::uint64_t id) const;
    // Refuses new work on the workspace, stops its running work and waits for it to end. When some of it
    // has not ended within `limit`, the workspace takes work again and the answer names what still runs; the
    // work that was stopped keeps its set stop flag.
    std::vector<std::string> close(const WorkspaceKey& key, std::chrono::milliseconds limit = CLOSE_WAIT);
    // Takes work again (a deletion that did not go through).
    void reopen(const WorkspaceKey& key);
    // The workspace is gone: its last check run, its closing and its id go; a workspace made again starts
    // afresh.
    void forget(const WorkspaceKey& key);

  private:
    struct Slot {
        // Of this workspace until its deletion; no other workspace, of any name, has it.
        std::uint64_t id = nextId();
        std::shared_ptr<CheckRun> lastCheck;
        bool closing = false;
        std::multiset<std::string> working;
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    };

    static std::uint64_t nextId();
    void endWork(const WorkspaceKey& key, const std::string& what);
    // Under mtx_: the slot takes work again.
    static void reopenLocked(Slot& slot);

    mutable std::mutex mtx_;
    std::condition_variable workEnded_;
    std::map<WorkspaceKey, Slot> slots_;
    std::shared_ptr<CheckRun> served_;
};

}  // namespace server::model
