#pragma once
// What the registry of consistency tasks and the run of one task share inside the engine: the
// process-wide state, the failure text of an exception and the rule context of one definition.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/task/consistency/consistency_task.h"
#include "base/task/consistency/rule_context.h"
#include "base/task/consistency/task_status.h"
#include "base/util/domain/run_inputs.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/threads/task_thread.h"

namespace base::task::consistency {

// The engine's model tasks run on the shared one-shot timers; its status loop starts as a detached task.
using util::threads::OneShotTimer;
using util::threads::spawnTask;

}  // namespace base::task::consistency

namespace base::task::consistency::detail {

// "<exception class>: <message>".
std::string failureText(const std::exception& e);

// The rule context of one definition for the task of taskModel; throws on a bad definition.
RuleContext buildRuleContext(const base::util::json::FastJsonObject& definition, const std::string& taskModel);

using TaskPtr = std::shared_ptr<ConsistencyTask>;

// Process-wide state. Never destroyed: run threads may still be finishing while the process exits.
struct Engine {
    // The registry lock: innermost, and no task code runs under it.
    std::mutex registryMtx;
    std::map<std::string, TaskPtr> tasks;
    std::map<std::string, std::shared_ptr<OneShotTimer>> timers;
    std::set<std::string> errorMsgList;

    std::mutex updateMon;
    std::mutex cleanMon;
    std::atomic<TaskStatus> finallyStatus{TaskStatus::UN_CHECK};

    // Status loops, and the waits that a change of state ends. loopMtx is a leaf: it is taken with any
    // other lock held, and nothing else is taken under it.
    std::mutex loopMtx;
    std::condition_variable loopCv;
    bool keepRun = true;
    std::vector<std::thread> loops;
    // Counts the changes of a task's state or data readiness and of the overall status (under loopMtx).
    std::uint64_t changeSeq = 0;

    // Counts the starts; the tasks fired by one start form one run.
    std::atomic<std::uint64_t> runNumber{0};

    std::atomic<std::int64_t> statusPeriodMs{1000};
    std::atomic<std::int64_t> pollPeriodMs{500};
    std::atomic<std::int64_t> requireWaitLimitMs{30 * 60 * 1000};
    // The rules of a task check their files side by side (ConsistencyTask::setRulesSideBySide).
    std::atomic<bool> rulesSideBySide{false};

    // Ignore marks of the current run that an earlier step deleted (under registryMtx).
    RememberedIgnores rememberedIgnores;
    // The inputs of the run the tasks' reads are noted in, and whose changed files the final status names
    // (under registryMtx).
    std::shared_ptr<base::util::domain::RunInputs> runInputs;
    // Where the runs store their findings; "" for the workspace database (under registryMtx).
    std::string findingsDb;
};

Engine& engine();

// Wakes every wait below: a task's state, its data readiness or the overall status changed.
void notifyChange();
// The count of changes so far; a wait for a change after it compares with this.
std::uint64_t changeCount();
// Waits until a change after `seen`, or at most `limit`.
void waitChange(std::uint64_t seen, std::chrono::nanoseconds limit);
// Sets the overall status; a new value wakes the waits.
void publishStatus(TaskStatus value);

}  // namespace base::task::consistency::detail
