#include "server/model/workspace_runs.h"

#include <utility>

#include "base/task/consistency/consistency_task.h"
#include "base/task/grammar/grammar_check.h"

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
    const auto it = lastChecks_.find(key);
    return it == lastChecks_.end() ? nullptr : it->second;
}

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

void WorkspaceRuns::beginCheck(const WorkspaceKey& key, std::shared_ptr<CheckRun> run) {
    std::lock_guard lock(mtx_);
    served_ = run;
    lastChecks_[key] = std::move(run);
}

bool WorkspaceRuns::checkRunning() const {
    std::lock_guard lock(mtx_);
    return served_ && served_->task.status() == UserTaskStatus::running;
}

void WorkspaceRuns::forget(const WorkspaceKey& key) {
    std::lock_guard lock(mtx_);
    lastChecks_.erase(key);
}

}  // namespace server::model
