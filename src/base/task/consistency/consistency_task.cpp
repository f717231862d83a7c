/*
 * Keeps the process's consistency tasks in one registry, keyed by model, and folds their states
 * into a single overall status. A registration checks the definitions, drops tasks of absent
 * models and creates or resets the others; start then fires the tasks that are not checking, each
 * on its own timer. The status loop folds the task states, publishes the result and clears timers
 * of finished tasks. Changes of state raise a counter in the shared engine, which ends the sleeps
 * early. Registration has to come before start, which fires only what the registry holds at that
 * moment.
 */
#include "base/task/consistency/consistency_task.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <utility>

#include "base/constant/alarm_level.h"
#include "base/constant/model_name.h"
#include "base/task/consistency/consistency_engine.h"
#include "base/util/domain/run_inputs.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "base/util/threads/task_thread.h"

// The registry of consistency tasks with its status loop; the run of one task is in
// consistency_task_run.cpp.
namespace base::task::consistency {

using base::util::json::FastJsonObject;

namespace detail {

namespace {

// The strings of the array under key; another kind of item fails.
std::vector<std::string> stringItems(const FastJsonObject& definition, const std::string& key) {
    std::vector<std::string> items;
    for (const auto& item : *definition.getArray(key)) {
        items.push_back(base::util::json::getJsonStringValue(item));
    }
    return items;
}

}  // namespace

// typeid on a reference to a polymorphic class yields the thrown class, so a std::runtime_error
// with text "x" gives "std::runtime_error: x" even though it arrives as std::exception.
std::string failureText(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
    // The demangler's buffer comes from malloc and belongs to the caller; its text is already
    // copied into name. After a failed demangling it is null, which free accepts.
    std::free(demangled);
    return name + ": " + e.what();
}

// "ruleId" must already be written into the definition. Keys behind hasKey are optional and leave
// the RuleContext default when absent; the others are read unconditionally, so a missing one ends
// the build with an exception.
RuleContext buildRuleContext(const FastJsonObject& definition, const std::string& taskModel) {
    RuleContext rule;
    rule.ruleId = definition.getString("ruleId");
    rule.modelName = definition.getString("modelEn");
    if (definition.hasKey("mainErrorTemplate")) {
        rule.mainErrorTemplate = definition.getString("mainErrorTemplate");
    }
    if (definition.hasKey("ciEnabled")) {
        rule.ciEnabled = definition.getBool("ciEnabled");
    }
    if (definition.hasKey("errorListTemplate")) {
        rule.errorListTemplate = stringItems(definition, "errorListTemplate");
    }
    rule.repairSugTemplate = stringItems(definition, "repairSugTemplate");
    rule.modelId = base::constant::ModelName::fromStr(taskModel).toInt();
    rule.alarmId = base::constant::AlarmLevel::fromStr(definition.getString("alarmEn")).toInt();
    rule.errorInfluence = definition.getString("errorInfluence");
    return rule;
}

Engine& engine() {
    static Engine* instance = new Engine();
    return *instance;
}

// The count is raised under loopMtx, so a waiter cannot test its condition, miss the change and
// then sleep through the notification. All waiters are woken because waits with different
// conditions share loopCv.
void notifyChange() {
    Engine& e = engine();
    {
        std::lock_guard<std::mutex> lock(e.loopMtx);
        ++e.changeSeq;
    }
    e.loopCv.notify_all();
}

std::uint64_t changeCount() {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.loopMtx);
    return e.changeSeq;
}

// Callers read changeCount first, look at the state next and wait last. With seen at 7 and a
// change to 8 during the look, the condition already holds and there is no sleep.
void waitChange(std::uint64_t seen, std::chrono::nanoseconds limit) {
    Engine& e = engine();
    std::unique_lock<std::mutex> lock(e.loopMtx);
    e.loopCv.wait_for(lock, limit, [&e, seen] { return e.changeSeq != seen; });
}

// Status passes publish the same value again and again. Notifying each time would raise the count
// within the pass and keep statusLoop running without a sleep, so only a different value wakes the
// waits.
void publishStatus(TaskStatus value) {
    if (engine().finallyStatus.exchange(value) != value) {
        notifyChange();
    }
}

}  // namespace detail

using detail::buildRuleContext;
using detail::Engine;
using detail::engine;
using detail::failureText;
using detail::publishStatus;
using detail::TaskPtr;

namespace {

// Copies the shared pointers, so callers can query the tasks without the registry lock, and a task
// dropped meanwhile stays alive as long as the copy.
std::vector<TaskPtr> snapshotTasks() {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.registryMtx);
    std::vector<TaskPtr> all;
    all.reserve(e.tasks.size());
    for (const auto& [model, task] : e.tasks) {
        all.push_back(task);
    }
    return all;
}

// One status pass; the caller holds updateMon. The overall state is computed first and published once.
void statusPass() {
    Engine& e = engine();
    std::vector<TaskPtr> all = snapshotTasks();
    bool checking = false;
    bool pending = false;
    std::size_t done = 0;
    std::vector<std::string> failures;
    bool failed = false;
    for (const TaskPtr& task : all) {
        switch (task->getStatus().value()) {
            case TaskStatus::CHECKING:
                checking = true;
                break;
            case TaskStatus::ERROR:
                failed = true;
                failures.push_back(task->getTaskMsg());
                break;
            case TaskStatus::DONE:
                ++done;
                break;
            case TaskStatus::UN_CHECK:
            case TaskStatus::CHECK_INIT:
                pending = true;
                break;
        }
    }
    // Checking outranks pending, pending outranks failed, and DONE needs every task. DONE, ERROR
    // and CHECKING together give CHECKING; once the third task ends DONE, they give ERROR. With a
    // pending task or an empty registry the published value stays.
    TaskStatus next = e.finallyStatus.load();
    if (checking) {
        next = TaskStatus::CHECKING;
    } else if (pending) {
        // A task still to run: keep what was published.
    } else if (failed) {
        next = TaskStatus::ERROR;
    } else if (done > 0 && done == all.size()) {
        next = TaskStatus::DONE;
    }
    // Looked at once every task of the run has ended (a run still to start keeps an earlier final status).
    if (!checking && !pending && next.isFinal() && !all.empty()) {
        std::shared_ptr<base::util::domain::RunInputs> inputs;
        {
            std::lock_guard<std::mutex> lock(e.registryMtx);
            inputs = e.runInputs;
        }
        // The findings may mix two versions of a file that changed while the run ran.
        if (inputs) {
            // One changed file is enough to turn a run whose tasks all ended DONE into ERROR.
            for (const std::string& path : inputs->finish()) {
                failures.push_back(base::util::domain::CHANGED_WHILE_RUNNING + path);
                next = TaskStatus::ERROR;
            }
        }
    }
    // Messages are stored before the status is published, so a reader that sees ERROR finds the
    // text in msg. Later passes collect the same failures again, and the set absorbs the repeats.
    if (!failures.empty()) {
        std::lock_guard<std::mutex> lock(e.registryMtx);
        e.errorMsgList.insert(failures.begin(), failures.end());
    }
    publishStatus(next);
}

// A pass every status period, and at once after a change of state: a task that ends is seen when it ends.
void statusLoop() {
    Engine& e = engine();
    while (true) {
        std::uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(e.loopMtx);
            if (!e.keepRun) {
                return;
            }
            // Taken before the pass, so a change during it ends the wait below at once. A pass
            // that publishes a new status therefore causes one more pass, which normally finds
            // nothing new and sleeps.
            seen = e.changeSeq;
        }
        // An exception leaving the thread function would terminate the process, so a failed pass
        // is logged and the next one tries again.
        try {
            ConsistencyTask::updateTaskStatus();
            ConsistencyTask::cleanTask({});
        } catch (const std::exception& ex) {
            DEBUG_LOG_ERROR("consistency status pass failed: " + failureText(ex));
        }
        std::unique_lock<std::mutex> lock(e.loopMtx);
        e.loopCv.wait_for(lock, std::chrono::milliseconds(e.statusPeriodMs.load()),
                          [&e, seen] { return !e.keepRun || e.changeSeq != seen; });
    }
}

}  // namespace

// ---- Registry and overall status ------------------------------------------------------------------------

std::shared_future<void> ConsistencyTask::initTask() {
    Engine& e = engine();
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> future = done->get_future().share();
    // The new thread needs loopMtx first, so it cannot read keepRun before this call has set it.
    std::lock_guard<std::mutex> lock(e.loopMtx);
    e.keepRun = true;
    e.loops.emplace_back([done] {
        statusLoop();
        done->set_value();
    });
    return future;
}

void ConsistencyTask::stopTask() {
    Engine& e = engine();
    std::vector<std::thread> loops;
    {
        std::lock_guard<std::mutex> lock(e.loopMtx);
        e.keepRun = false;
        // The threads are moved out and joined without loopMtx: each loop must take it to see
        // keepRun false, so joining under it would deadlock.
        loops.swap(e.loops);
    }
    e.loopCv.notify_all();
    for (std::thread& loop : loops) {
        loop.join();
    }
}

ConsistencyTask::Registration ConsistencyTask::registerRules(const FastJsonObject& checkRule, const std::string& path,
                                                             RememberedIgnores rememberedIgnores) {
    {
        Engine& e = engine();
        std::lock_guard<std::mutex> lock(e.registryMtx);
        e.rememberedIgnores = std::move(rememberedIgnores);
    }
    return registerRules(checkRule, path);
}

void ConsistencyTask::watchInputs(std::shared_ptr<base::util::domain::RunInputs> inputs) {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.registryMtx);
    e.runInputs = std::move(inputs);
}

void ConsistencyTask::setFindingsFile(const std::string& dbFile) {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.registryMtx);
    e.findingsDb = dbFile;
}

void ConsistencyTask::abortRegistered(const std::string& message) {
    Engine& e = engine();
    for (const TaskPtr& task : snapshotTasks()) {
        if (task->getStatus() != TaskStatus::CHECKING) {
            // The message is set before the state, so whoever sees ERROR does not read an older
            // message.
            task->setTaskMsg(message);
            task->setStatus(TaskStatus::ERROR);
        }
    }
    std::lock_guard<std::mutex> mon(e.updateMon);
    // Needed for an empty registry, where statusPass keeps the published value. If a task is still
    // checking, the pass sets CHECKING again.
    publishStatus(TaskStatus::ERROR);
    statusPass();
}

ConsistencyTask::Registration ConsistencyTask::registerRules(const FastJsonObject& checkRule, const std::string& path) {
    Engine& e = engine();
    // Group and check every enabled definition before anything changes. The definitions are copied, so
    // the caller's objects (the rule registry's) stay as they are.
    std::map<std::string, std::vector<FastJsonObject>> ruleMap;
    for (const std::string& ruleId : checkRule.getKeys()) {
        const base::util::json::JsonValue& value = checkRule.getJsonVal(ruleId);
        if (!value.isObject()) {
            continue;
        }
        FastJsonObject definition = FastJsonObject(value.deepCopy());
        if (definition.getBool("disable")) {
            continue;
        }
        const std::string model = definition.getString("modelEn");
        definition.put("ruleId", ruleId);
        // The result is discarded: the call makes a bad definition throw here, while the tasks and
        // the overall status are still untouched.
        buildRuleContext(definition, model);
        ruleMap[model].push_back(std::move(definition));
    }
    // With no enabled rule no run will follow: the status goes straight to DONE, the empty result
    // converts to false, and tasks of an earlier registration stay registered.
    if (ruleMap.empty()) {
        publishStatus(TaskStatus::DONE);
        return {};
    }
    Registration registered;
    for (const auto& [model, rules] : ruleMap) {
        registered.models.insert(model);
    }
    const std::set<std::string>& models = registered.models;
    // Tasks of models left out this time leave the registry.
    cleanTask(models);

    // What a refresh needs after updateMon is released. rules points into ruleMap, whose vectors
    // stay in place until the function returns.
    struct Running {
        TaskPtr task;
        const std::vector<FastJsonObject>* rules;
        std::set<std::string> others;
    };
    std::vector<Running> running;
    {
        // Keeps the status loop out until the tasks are reset; a pass in between could fold old
        // final states and publish DONE for a run not yet begun.
        std::lock_guard<std::mutex> mon(e.updateMon);
        publishStatus(TaskStatus::CHECK_INIT);
        for (const auto& [model, rules] : ruleMap) {
            // With models A, B and C registered, the task of A gets B and C as the models it need
            // not re-parse, since they have their own tasks.
            std::set<std::string> others = models;
            others.erase(model);
            TaskPtr task = findTask(model);
            if (!task) {
                task = std::make_shared<ConsistencyTask>(model, rules, path, others);
                task->setStatus(TaskStatus::CHECK_INIT);
                std::lock_guard<std::mutex> lock(e.registryMtx);
                e.tasks[model] = task;
            } else if (task->initStatus(); task->getStatus() == TaskStatus::CHECKING) {
                // initStatus, called in the condition above, resets a task unless it is checking,
                // so CHECKING here means an earlier run is still going on.
                running.push_back({task, &rules, std::move(others)});
            } else {
                task->updateTask(rules, path, others);
            }
        }
        statusPass();
    }
    // Running tasks re-parse the registration's scope outside the monitor: a parse may take a while.
    for (const Running& item : running) {
        item.task->updateTask(*item.rules, path, item.others);
    }
    return registered;
}

StringResult ConsistencyTask::registerAndStart(const FastJsonObject& checkRule, const std::string& path,
                                               std::set<std::string>* models) {
    if (checkRule.isEmpty()) {
        return {false, "consistency check rule list is empty!"};
    }
    Registration registration = registerRules(checkRule, path);
    if (registration) {
        spawnTask([] { start(); });
    }
    if (models != nullptr) {
        *models = std::move(registration.models);
    }
    return {true, "success"};
}

void ConsistencyTask::start() {
    Engine& e = engine();
    std::vector<std::shared_ptr<OneShotTimer>> replaced;
    std::lock_guard<std::mutex> lock(e.registryMtx);
    e.errorMsgList.clear();
    e.runNumber.fetch_add(1);
    for (const auto& [model, task] : e.tasks) {
        if (task->getStatus() == TaskStatus::CHECKING) {
            continue;
        }
        auto timer = std::make_shared<OneShotTimer>();
        // The lambda holds its own shared pointer, so the task stays alive for its timer even
        // after leaving the registry.
        timer->schedule(std::chrono::milliseconds(0), [task] { task->startTask(); });
        auto& slot = e.timers[model];
        if (slot) {
            replaced.push_back(std::move(slot));
        }
        slot = std::move(timer);
    }
    // `replaced` is destroyed after the lock is released (declared before it).
}

void ConsistencyTask::updateTaskStatus() {
    std::lock_guard<std::mutex> mon(engine().updateMon);
    statusPass();
}

void ConsistencyTask::cleanTask(const std::set<std::string>& modelList) {
    Engine& e = engine();
    std::lock_guard<std::mutex> mon(e.cleanMon);
    std::vector<std::shared_ptr<OneShotTimer>> dropped;
    std::vector<TaskPtr> droppedTasks;
    {
        std::lock_guard<std::mutex> lock(e.registryMtx);
        // Timers are matched before tasks are dropped below, so the timer of an unfinished task
        // erased in this call goes at a later call.
        for (auto it = e.timers.begin(); it != e.timers.end();) {
            auto found = e.tasks.find(it->first);
            if (found == e.tasks.end() || found->second->getStatus().isFinal()) {
                it->second->cancel();
                dropped.push_back(std::move(it->second));
                it = e.timers.erase(it);
            } else {
                ++it;
            }
        }
        // An empty list means no selection, not an empty registry: the status loop passes it to
        // clear timers alone.
        if (!modelList.empty()) {
            for (auto it = e.tasks.begin(); it != e.tasks.end();) {
                if (modelList.contains(it->first)) {
                    ++it;
                } else {
                    droppedTasks.push_back(std::move(it->second));
                    it = e.tasks.erase(it);
                }
            }
        }
    }
    // Timers and tasks are released here, outside the registry lock.
}

TaskStatus ConsistencyTask::status() {
    return engine().finallyStatus.load();
}

TaskStatus ConsistencyTask::waitStatusChange(TaskStatus seen, std::chrono::milliseconds limit) {
    Engine& e = engine();
    std::unique_lock<std::mutex> lock(e.loopMtx);
    e.loopCv.wait_for(lock, limit, [&e, seen] { return e.finallyStatus.load() != seen; });
    return e.finallyStatus.load();
}

bool ConsistencyTask::waitRefreshed(std::chrono::milliseconds limit, const std::atomic<bool>* cancel) {
    Engine& e = engine();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (cancel == nullptr || !cancel->load()) {
        // Taken before the look: a change after it ends the sleep at once.
        const std::uint64_t seen = detail::changeCount();
        bool refreshed = true;
        for (const TaskPtr& task : snapshotTasks()) {
            const TaskStatus status = task->getStatus();
            // One such task is enough to keep waiting. A task in UN_CHECK with its data ready does
            // not hold the wait up, and an empty registry counts as refreshed.
            if (!task->isDataReady() || status == TaskStatus::CHECK_INIT ||
                (status == TaskStatus::CHECKING && !task->checksStarted_.load())) {
                refreshed = false;
                break;
            }
        }
        if (refreshed) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        // Tested after the look, so a limit of 0 still gets one look at the tasks.
        if (now >= deadline) {
            return false;
        }
        // Setting cancel wakes nobody, so the sleep is capped at the poll period. With a limit of
        // 1200 ms and the default 500 ms, the sleeps last at most 500, 500 and about 200 ms.
        detail::waitChange(
            seen, std::min<std::chrono::nanoseconds>(deadline - now, std::chrono::milliseconds(e.pollPeriodMs.load())));
    }
    return false;
}

std::set<std::string> ConsistencyTask::msg() {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.registryMtx);
    return e.errorMsgList;
}

TaskStatus ConsistencyTask::getModelStatus(const std::string& modelName) {
    TaskPtr task = findTask(modelName);
    return task ? task->getStatus() : TaskStatus(TaskStatus::UN_CHECK);
}

std::string ConsistencyTask::getModelMsg(const std::string& modelName) {
    TaskPtr task = findTask(modelName);
    return task ? task->getTaskMsg() : std::string();
}

std::shared_ptr<ConsistencyTask> ConsistencyTask::findTask(const std::string& modelName) {
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.registryMtx);
    auto it = e.tasks.find(modelName);
    return it == e.tasks.end() ? nullptr : it->second;
}

void ConsistencyTask::updateData(const std::string& modelName, const std::string& batchId) {
    TaskPtr task = findTask(modelName);
    if (!task) {
        auto created = std::make_shared<ConsistencyTask>(modelName, std::vector<FastJsonObject>{});
        Engine& e = engine();
        std::lock_guard<std::mutex> lock(e.registryMtx);
        // Another thread may have registered the model since findTask; emplace then keeps that
        // task, and both callers work on the same object.
        auto [it, inserted] = e.tasks.emplace(modelName, created);
        task = it->second;
    }
    task->updateDbData(batchId, engine().runNumber.load());
}

void ConsistencyTask::setPeriods(std::chrono::milliseconds statusPeriod, std::chrono::milliseconds pollPeriod,
                                 std::chrono::milliseconds requireWaitLimit) {
    Engine& e = engine();
    e.statusPeriodMs.store(statusPeriod.count());
    e.pollPeriodMs.store(pollPeriod.count());
    e.requireWaitLimitMs.store(requireWaitLimit.count());
}

void ConsistencyTask::setRulesSideBySide(bool on) {
    engine().rulesSideBySide.store(on);
}

void ConsistencyTask::resetForTest() {
    Engine& e = engine();
    std::vector<TaskPtr> tasks;
    std::vector<std::shared_ptr<OneShotTimer>> timers;
    {
        // Entries are moved out under the lock, but the objects are released at the end of the
        // function, when the lock is free.
        std::lock_guard<std::mutex> lock(e.registryMtx);
        for (auto& [model, task] : e.tasks) {
            tasks.push_back(std::move(task));
        }
        for (auto& [model, timer] : e.timers) {
            timer->cancel();
            timers.push_back(std::move(timer));
        }
        e.tasks.clear();
        e.timers.clear();
        e.errorMsgList.clear();
        e.rememberedIgnores = nullptr;
        e.runInputs = nullptr;
        e.findingsDb.clear();
    }
    // Published once the registry is empty, so a pass that starts later finds no tasks and keeps
    // UN_CHECK.
    publishStatus(TaskStatus::UN_CHECK);
}

}  // namespace base::task::consistency
