/*
 * Tracks, for each user and workspace, the last check and the background work in progress, so that
 * a deletion can stop that work and wait for it. A check reads its states live from the engines
 * until handOverEngines() freezes a copy into it; beginCheck() then makes the next run the served
 * one. Work is counted in its workspace's slot by beginWork() and taken out when the last
 * reference to its Work object goes. close() bars new work and waits for the rest, after which the
 * slot is either reopened or forgotten. Slots and the served run are guarded by the mutex of
 * WorkspaceRuns, while each CheckRun locks its own.
 */
#include "server/model/workspace_runs.h"

#include <utility>

#include "base/task/consistency/consistency_task.h"
#include "base/task/grammar/grammar_check.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "server/model/workspace_model.h"

namespace server::model {

using base::common::users::UserTaskStatus;
using base::constant::ModelName;
using base::task::consistency::ConsistencyTask;
using base::task::consistency::TaskStatus;

WorkspaceKey currentWorkspaceKey(const base::common::users::User& user) {
    return {user.id, user.currentWorkspace()};
}

// ---- CheckEngines -----------------------------------------------------------------------------------------

TaskStatus CheckEngines::consistencyOf(const std::string& model) const {
    // A model the run did not cover has no entry and reads as UN_CHECK, not as an error.
    const auto it = consistency.find(model);
    return it == consistency.end() ? TaskStatus(TaskStatus::UN_CHECK) : it->second;
}

std::string CheckEngines::consistencyMsgOf(const std::string& model) const {
    const auto it = consistencyMsgs.find(model);
    return it == consistencyMsgs.end() ? std::string() : it->second;
}

UserTaskStatus CheckEngines::grammarOf(const std::string& model) const {
    const auto it = grammar.find(model);
    return it == grammar.end() ? UserTaskStatus(UserTaskStatus::idle) : it->second;
}

// ---- CheckRun ---------------------------------------------------------------------------------------------

CheckRun::CheckRun(std::set<ModelName::Value> runModels, std::set<ModelName::Value> grammarPart,
                   std::set<std::string> consistencyPart)
    : models(std::move(runModels)),
      grammarModels(std::move(grammarPart)),
      consistencyModels(std::move(consistencyPart)) {}

std::vector<std::string> CheckRun::reasons() const {
    std::lock_guard lock(mtx_);
    return reasons_;
}

void CheckRun::setReasons(std::vector<std::string> reasons) {
    std::lock_guard lock(mtx_);
    reasons_ = std::move(reasons);
}

bool CheckRun::checks(const std::string& model) const {
    return models.contains(ModelName::fromStr(model).value());
}

// Answers the frozen copy once there is one, otherwise asks the engines now. The lock covers only
// the look at frozen_, so it is not held during the engine calls.
CheckEngines CheckRun::engines() const {
    {
        std::lock_guard lock(mtx_);
        if (frozen_) {
            return *frozen_;
        }
    }
    CheckEngines now;
    // A run without a consistency part leaves the engine as the run before it left it: none of that is its own.
    if (consistencyModels.empty()) {
        now.status = TaskStatus::DONE;
    } else {
        now.status = ConsistencyTask::status();
        now.msgs = ConsistencyTask::msg();
        // Only the run's own models are copied; what the engine holds for others may stem from an
        // earlier run.
        for (const std::string& model : consistencyModels) {
            now.consistency.emplace(model, ConsistencyTask::getModelStatus(model));
            now.consistencyMsgs.emplace(model, ConsistencyTask::getModelMsg(model));
        }
    }
    for (const ModelName::Value model : grammarModels) {
        const std::string name = ModelName(model).toString();
        now.grammar.emplace(name, base::task::grammar::GrammarCheck::getModelStatus(name));
    }
    return now;
}

// engines() locks mtx_ itself, so it has to finish before the lock is taken here. Freezing again
// changes nothing, because engines() then returns the copy already stored.
void CheckRun::freeze() {
    CheckEngines states = engines();
    std::lock_guard lock(mtx_);
    frozen_ = std::move(states);
}

// ---- WorkspaceRuns ----------------------------------------------------------------------------------------

WorkspaceRuns& WorkspaceRuns::instance() {
    static WorkspaceRuns runs;
    return runs;
}

std::shared_ptr<CheckRun> WorkspaceRuns::lastCheck(const WorkspaceKey& key) const {
    std::lock_guard lock(mtx_);
    const auto it = slots_.find(key);
    return it == slots_.end() ? nullptr : it->second.lastCheck;
}

// Must come before the engines start on another run: the served run reads them live, and would
// otherwise show the states of its successor. The run is taken out under the lock but frozen after
// it, so slots are not blocked while the engines are asked.
void WorkspaceRuns::handOverEngines() {
    std::shared_ptr<CheckRun> served;
    {
        std::lock_guard lock(mtx_);
        served = std::move(served_);
        served_.reset();
    }
    if (served) {
        served->freeze();
    }
}

// Replaces the served run without freezing it, which is why handOverEngines() goes first.
void WorkspaceRuns::beginCheck(const WorkspaceKey& key, std::shared_ptr<CheckRun> run) {
    std::lock_guard lock(mtx_);
    served_ = run;
    slots_[key].lastCheck = std::move(run);
}

// Looks at the one served run, whichever user or workspace it belongs to.
bool WorkspaceRuns::checkRunning() const {
    std::lock_guard lock(mtx_);
    return served_ && served_->task.status() == UserTaskStatus::running;
}

WorkspaceRuns::Work::Work(WorkspaceKey key, std::string what, std::shared_ptr<std::atomic<bool>> stop,
                          std::uint64_t workspaceId)
    : key_(std::move(key)), what_(std::move(what)), stop_(std::move(stop)), workspaceId_(workspaceId) {}

// Ending locks the mutex of WorkspaceRuns, so the last reference must not be dropped while that
// mutex is held.
WorkspaceRuns::Work::~Work() {
    WorkspaceRuns::instance().endWork(key_, what_);
}

// Null means the work must not start: the user has no such workspace, or it is being closed.
// Otherwise the work counts as running for as long as the caller keeps the returned object.
std::shared_ptr<WorkspaceRuns::Work> WorkspaceRuns::beginWork(const base::common::users::User& user,
                                                              const std::string& workspace, const std::string& what) {
    WorkspaceKey key{user.id, workspace};
    std::lock_guard lock(mtx_);
    // Asked under the lock: a deletion takes the name away before it forgets the workspace here.
    if (!user.hasWorkspace(workspace) && workspace != user.currentWorkspace()) {
        return nullptr;
    }
    Slot& slot = slots_[key];
    if (slot.closing) {
        return nullptr;
    }
    slot.working.insert(what);
    // The work keeps the stop flag and id the slot has now; a later reopen or forget gives the
    // slot new ones without touching these.
    return std::shared_ptr<Work>(new Work(std::move(key), what, slot.stop, slot.id));
}

// The name alone is not enough, since it can be deleted and created again. Work begun under id 3
// whose workspace is forgotten meanwhile finds, say, id 7 in the slot and gets false, even if the
// name is listed again.
bool WorkspaceRuns::isWorkspace(const base::common::users::User& user, const std::string& workspace,
                                std::uint64_t id) const {
    std::lock_guard lock(mtx_);
    if (!user.hasWorkspace(workspace) && workspace != user.currentWorkspace()) {
        return false;
    }
    const auto it = slots_.find({user.id, workspace});
    return it != slots_.end() && it->second.id == id;
}

std::shared_ptr<WorkspaceRuns::Work> WorkspaceRuns::beginCurrentWork(const base::common::users::User& user,
                                                                     const std::string& what, std::string& workspace,
                                                                     const std::function<void()>& take) {
    // Held until take() returns, so the current workspace cannot be switched or deleted between
    // reading its name and taking what the work needs. take() must therefore not lock this mutex
    // itself. It is locked before the one in beginWork(), an order other callers have to keep.
    const std::lock_guard<std::mutex> hold(WorkspaceModel::workspacesMutex());
    workspace = user.currentWorkspace();
    std::shared_ptr<Work> work = beginWork(user, workspace, what);
    if (work) {
        take();
    }
    return work;
}

std::uint64_t WorkspaceRuns::nextId() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void WorkspaceRuns::endWork(const WorkspaceKey& key, const std::string& what) {
    {
        std::lock_guard lock(mtx_);
        const auto it = slots_.find(key);
        if (it == slots_.end()) {
            return;
        }
        if (const auto one = it->second.working.find(what); one != it->second.working.end()) {
            // Erases a single entry through its iterator, so another work of the same name stays
            // counted.
            it->second.working.erase(one);
        }
    }
    workEnded_.notify_all();
}

// An empty answer means all work has ended and the slot is still closing, so beginWork() refuses
// until reopen() or forget(). If the limit passes first, the names still running are returned,
// each once, and the slot is open again.
std::vector<std::string> WorkspaceRuns::close(const WorkspaceKey& key, std::chrono::milliseconds limit) {
    std::unique_lock lock(mtx_);
    // Creates the slot if there is none, so that closing also bars work from a workspace that has
    // had none yet.
    Slot& slot = slots_[key];
    slot.closing = true;
    if (!slot.working.empty()) {
        DEBUG_LOG_INFO("workspace " + key.workspace + ": stopping its " +
                       base::util::stringConcat(std::set<std::string>(slot.working.begin(), slot.working.end())) +
                       " before its data is removed");
        slot.stop->store(true);
    }
    // The slot stays while the lock is not held: only forget erases it, and closing keeps others from it.
    const bool ended = workEnded_.wait_for(lock, limit, [&slot] { return slot.working.empty(); });
    if (ended) {
        return {};
    }
    const std::set<std::string> running(slot.working.begin(), slot.working.end());
    reopenLocked(slot);
    return {running.begin(), running.end()};
}

void WorkspaceRuns::reopen(const WorkspaceKey& key) {
    std::lock_guard lock(mtx_);
    if (const auto it = slots_.find(key); it != slots_.end()) {
        reopenLocked(it->second);
    }
}

void WorkspaceRuns::reopenLocked(Slot& slot) {
    if (slot.closing) {
        slot.closing = false;
        // Work that starts from now on is not stopped.
        slot.stop = std::make_shared<std::atomic<bool>>(false);
    }
}

void WorkspaceRuns::forget(const WorkspaceKey& key) {
    std::lock_guard lock(mtx_);
    const auto it = slots_.find(key);
    if (it == slots_.end()) {
        return;
    }
    // Work that still runs (a deletion without the data does not wait for it) keeps its slot, but the id of
    // the workspace it began in is gone with that workspace.
    if (it->second.working.empty()) {
        // The closing mark goes with the slot, so a workspace created later under this name can
        // begin work.
        slots_.erase(it);
    } else {
        it->second.lastCheck.reset();
        it->second.id = nextId();
    }
}

}  // namespace server::model
