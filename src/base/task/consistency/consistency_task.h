#pragma once
// The consistency check: one ConsistencyTask per model, run concurrently, each fed page by page from the
// parse tables through its rules, with an overall status folded from the task states.
//
// Driving it: initTask once (the status loop), then register + start, or registerAndStart; readers read
// status / msg / getModelStatus / getModelMsg, or wait for a change with waitStatusChange. Programs call
// stopTask before they exit.
//
// Waiting: the status loop, the wait for needed models and waitStatusChange sleep until a task's state or
// data readiness or the overall status changes, their periods being only the longest sleep.
//
// Final states: the overall status is published once per status pass from the states of all tasks, so a
// reader never sees DONE or ERROR while a task is still running or still to run. A task ends ERROR
// (with its message) when its preparation fails, when any page of its run failed, when a rule threw on a
// row (naming the rule and the file), when the wait for the parse data of the models it needs times out,
// when the refresh or the preparation of such a model or the refresh of the running task failed (with the
// parser's text, naming the model: its rules then check nothing), or when anything else in its run
// throws; otherwise DONE.
//
// Locks: updateMon (status pass, registration) and cleanMon (clean-up pass) are never held together;
// the registry lock is innermost and no task code runs under it; a task's own lock guards its rule
// contexts, rule ids and queue bookkeeping; its data lock serialises re-parses of its model.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/common/users/user.h"
#include "base/dao/check_result/consistency_result_dao.h"
#include "base/task/consistency/check_context.h"
#include "base/task/consistency/file_rule_class.h"
#include "base/task/consistency/pending_findings.h"
#include "base/task/consistency/source_pages.h"
#include "base/task/consistency/strategy/check_base.h"
#include "base/task/consistency/task_status.h"
#include "base/task/parser/parser_base.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/domain/run_inputs.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/kestrel_result.h"
#include "base/util/threads/kestrel_queue.h"

namespace base::task::consistency {

using IgnoreMap = std::map<std::string, std::string>;

using StringResult = base::util::KestrelResult<std::string>;
// Unique codes of findings the user had marked ignored.
using RememberedIgnores = std::function<std::vector<std::string>()>;

class ConsistencyTask : public std::enable_shared_from_this<ConsistencyTask> {
  public:
    // Source rows read per page.
    static constexpr std::int64_t DATA_READ_SIZE = 50;

    // What a registration registered: the models of its tasks, none when it found no enabled rule.
    struct Registration {
        std::set<std::string> models;
        explicit operator bool() const { return !models.empty(); }
    };

    // The model's rule definitions (each with "ruleId" written in); builds the rule contexts and throws
    // what formatRuleContext throws.
    ConsistencyTask(const std::string& modelName, const std::vector<base::util::json::FastJsonObject>& ruleList,
                    const std::string& path = "", const std::set<std::string>& filterRequire = {});
    ~ConsistencyTask() = default;
    ConsistencyTask(const ConsistencyTask&) = delete;
    ConsistencyTask& operator=(const ConsistencyTask&) = delete;

    // ---- Process-wide operations ----------------------------------------------------------------------

    // Starts a status loop (one per call) and returns a future that is ready when that loop ends.
    static std::shared_future<void> initTask();
    // Ends every status loop and waits for them (programs call it before they exit).
    static void stopTask();
    // Registers a run: true when at least one enabled rule was found, with the models of the enabled rules.
    // A bad definition (missing or mistyped "disable", "modelEn", "repairSugTemplate", "alarmEn",
    // "errorInfluence", an unknown model or alarm level) throws before anything changes.
    static Registration registerRules(const base::util::json::FastJsonObject& checkRule, const std::string& path = "");
    // The same, with the unique codes of ignored findings that a step before the run deleted (read when
    // the tasks look up their ignore marks, so the step may fill them after the registration).
    static Registration registerRules(const base::util::json::FastJsonObject& checkRule, const std::string& path,
                                      RememberedIgnores rememberedIgnores);
    // The inputs of the runs started from now on: the tasks note their reads there, and a run whose files
    // changed meanwhile ends ERROR with "changed while the check ran: " and each file. None: not watched.
    static void watchInputs(std::shared_ptr<base::util::domain::RunInputs> inputs);
    // The database file the runs from now on store their findings in (a server run's staged findings);
    // "" for the result table of the workspace database. The ignore marks are read from the workspace
    // database either way.
    static void setFindingsFile(const std::string& dbFile);
    // Ends a registered run that will never start: its tasks that are not checking become ERROR with
    // the message.
    static void abortRegistered(const std::string& message);
    // (false, "consistency check rule list is empty!") for an empty object; else registers and, when
    // something was registered, starts on a new task; then (true, "success"). `models` (when given) gets the
    // models of the rules registered.
    static StringResult registerAndStart(const base::util::json::FastJsonObject& checkRule,
                                         const std::string& path = "", std::set<std::string>* models = nullptr);
    // Fires every task that is not CHECKING on its own zero-delay timer.
    static void start();
    // Recomputes the overall status (one pass).
    static void updateTaskStatus();
    // Cancels the timers of finished tasks; with models given, drops every task of another model.
    static void cleanTask(const std::set<std::string>& modelList);
    // The overall status, as the last status pass published it.
    static TaskStatus status();
    // The overall status once it differs from `seen`, or after `limit` whatever it is.
    static TaskStatus waitStatusChange(TaskStatus seen, std::chrono::milliseconds limit);
    // True once no task of the registry refreshes parse tables or is still to: each has its data ready and
    // has ended, has no run, or checks its files. False when `limit` passes or `cancel` is set first
    // (looked at at least every poll period).
    static bool waitRefreshed(std::chrono::milliseconds limit, const std::atomic<bool>* cancel = nullptr);
    // Messages of the tasks that failed since the last start.
    static std::set<std::string> msg();
    // UN_CHECK / "" for a model without a task.
    static TaskStatus getModelStatus(const std::string& modelName);
    // The failure message of the model's task; "" for a model without a task.
    static std::string getModelMsg(const std::string& modelName);
    // The model's task, created without rules when missing, re-parses its model into batchId.
    static void updateData(const std::string& modelName, const std::string& batchId);
    // The registry's task of the model, or null.
    static std::shared_ptr<ConsistencyTask> findTask(const std::string& modelName);

    // The longest sleeps of the status loop (1 s) and of the wait for needed models (0.5 s), and the
    // longest wait for needed models (30 min). For tests; takes effect at the next sleep.
    static void setPeriods(std::chrono::milliseconds statusPeriod, std::chrono::milliseconds pollPeriod,
                           std::chrono::milliseconds requireWaitLimit = std::chrono::minutes(30));
    // With `on`, the rules of a task check its files side by side, each rule its files in queue order, and
    // the findings are stored afterwards in the order one rule after another would have stored them: the
    // stored rows are the same, but none is seen before all rules of the queued files are done. For runs
    // that read the findings only at their end.
    static void setRulesSideBySide(bool on);
    // Most threads the rules of one task use side by side.
    static constexpr std::size_t RULE_THREADS = 4;
    // Empties the registry, the timers and the messages and sets the overall status UN_CHECK (tests).
    static void resetForTest();

    // ---- One task ---------------------------------------------------------------------------------

    // Re-registers the task for a new run (or refreshes a running one).
    void updateTask(const std::vector<base::util::json::FastJsonObject>& ruleList, const std::string& path,
                    const std::set<std::string>& filterRequire);
    // The run; never throws, always ends DONE or ERROR.
    void startTask();
    // Prepares the run's data: takes a new batch id and re-parses the model into it (the whole model, or
    // context.filePath only); when that went through, has the models it needs re-parsed too (writeRequire).
    // Marks the task's data ready however it ends.
    StringResult initEnv(const base::task::parser::ParserStrategy& strategy,
                         base::task::parser::ParserContext& context);
    // Re-parses into this run's batch the needed models that the manifest repository has, except those the
    // run filters out.
    void writeRequire(const base::task::parser::ParserStrategy& strategy);
    // Re-parses the model into batchId. With a run number, a second call for the same run does nothing:
    // a model that several tasks of one run need is parsed once, not again under tasks already checking.
    void updateDbData(const std::string& batchId, std::uint64_t runNumber = 0);
    // True when every needed model that has a task has its parse data ready.
    bool checkRequireDataReady(const base::task::parser::ParserStrategy& strategy);
    // The text of the failed refresh of updateDbData for the run, "" when it went through or did not run.
    std::string getRefreshFailure(std::uint64_t runNumber) const;
    // The failed preparation (initEnv) of the task in the run, naming the model; "" when it went through or
    // did not run.
    std::string getPrepareFailure(std::uint64_t runNumber) const;
    // The failed refresh or preparation of a model whose parse data the task's rules read, in this run; ""
    // when there is none.
    std::string requireRefreshFailure(const base::task::parser::ParserStrategy& strategy);
    // A parser context for the task's user and model with its current and last batch ids.
    base::task::parser::ParserContext formatParserContext(const std::string& filePath = "");
    // Forgets the file states and queueings of the context's file (every path containing it), or of all
    // files when it names none.
    void cleanStatus(const base::task::parser::ParserContext& context);
    // Queues each file the re-parse wrote with the registered rules that read the tables it wrote (file
    // state CHECKING), making the rule objects it lacks.
    void getCheckRuleByFile(const base::task::parser::ParserContext& context);
    // Makes the rule objects of the ids that have none yet.
    void initFuncClass(const std::vector<std::string>& ruleIds);
    // Feeds one rule the pages of its source rows of one file; with `pages`, pages another rule of the file
    // read from the same table are taken from there. With `pending`, the pages' findings are added there
    // for storeFindings instead of being stored page by page.
    void startCheckStrategy(const std::string& ruleId, base::task::parser::ParserBase& parser,
                            base::task::parser::ParserContext& context, const std::string& filePath,
                            const IgnoreMap& ignoreMap, SourcePages* pages = nullptr,
                            PendingFindings* pending = nullptr);
    // One rule over one page; throws only when the page's findings could not be stored.
    void check(strategy::CheckBase& rule, CheckContext& context, const std::vector<base::util::domain::SqlRow>& rows,
               const IgnoreMap& ignoreMap, PendingFindings* pending = nullptr);
    // Stores the pending pages in order in one transaction, then marks their files done, and empties them.
    // A page that cannot be stored fails the run as a page of startCheckStrategy does, and the later pages
    // of its rule are dropped with it, as they would not have been checked.
    void storeFindings(PendingFindings& pending);
    // The number of the file's last queueing; 0 when it was never queued.
    std::uint64_t queuedAt(const std::string& filePath) const;
    // Marks a known file DONE.
    void changeFilePathStatus(const std::string& filePath);
    // Replaces the rule contexts and rule ids with those built from the rule definitions.
    void formatContext(const std::vector<base::util::json::FastJsonObject>& ruleList);
    // The run context of one rule definition; throws for a bad definition.
    RuleContext formatRuleContext(const base::util::json::FastJsonObject& definition) const;

    // Finding storage: one page of findings in one transaction; the ignore marks of the task's model.
    StringResult writeResult(const CheckContext& context, const IgnoreMap& ignoreMap);
    // The rows writeResult stores for the context's findings.
    base::util::domain::SqlContext findingRows(const CheckContext& context, const IgnoreMap& ignoreMap) const;
    // Unique code -> "1" of the model's findings marked ignored (below path, else of the task's rules),
    // with the remembered ignores of the run.
    IgnoreMap getIgnoreData(const std::string& path);

    // ---- Read access --------------------------------------------------------------------------------

    const std::string& getModelName() const { return modelName_; }
    TaskStatus getStatus() const { return modelStatus_.load(); }
    // The failure message of the task's last run.
    std::string getTaskMsg() const;
    bool isDataReady() const { return dataReady_.load(); }
    // The batch the run writes its parse rows and findings under, and the batch before it.
    std::string getBatchId() const;
    std::string getLastBatchId() const;
    // The file or folder the run is limited to; "" for the whole model.
    std::string getPath() const;
    // The ids of the registered rules.
    std::set<std::string> getRuleIds() const;
    // The needed models the run does not re-parse.
    std::set<std::string> getFilterRequire() const;
    // Per queued file, CHECKING until its rules are done, then DONE.
    std::map<std::string, TaskStatus> getFileStatusMap() const;
    // The ids of the rules whose objects have been made.
    std::vector<std::string> getCheckBaseIds() const;
    // The rule's run context, or null.
    std::shared_ptr<CheckContext> getCheckContext(const std::string& ruleId) const;

  private:
    // The result table the findings are stored in (setFindingsFile).
    base::dao::check_result::ConsistencyResultDao findingsDao() const;
    // Both wake the waits of the engine.
    void setStatus(TaskStatus value);
    void setDataReady(bool value);
    void setTaskMsg(const std::string& text);
    // runChecks with the rules side by side, from the file queue as it stands.
    void runChecksByRule(const base::task::parser::ParserStrategy& strategy,
                         const base::task::parser::ParserContext& context, const IgnoreMap& ignoreMap);
    // Stores the pending pages in one transaction; answers the texts of what could not be stored, and with
    // `stored`, per page whether it was.
    std::vector<std::string> storePages(const PendingFindings& pending, std::vector<bool>* stored = nullptr);
    // A page that could not be read, checked or stored: the run is to end ERROR with its text.
    void notePageFailure(const std::exception& e);
    // A rule that threw on a row of the file: the run goes on with the next row, and ends ERROR naming the
    // rule and the file.
    void noteRowFailure(const std::string& ruleId, const std::string& filePath, const std::string& text);
    // The preparation of the run failed with `text`: kept, named by the model, before the data shows ready.
    void notePrepareFailure(const std::string& text);
    // The preparation proper (initEnv without its readiness and failure notes).
    StringResult prepareData(const base::task::parser::ParserStrategy& strategy,
                             base::task::parser::ParserContext& context);
    // Empties fileStatusMap; CHECK_INIT unless CHECKING (the registration's reset).
    void initStatus();
    void refreshRunning(const std::string& path);
    void runChecks(const base::task::parser::ParserStrategy& strategy, base::task::parser::ParserContext& context);
    bool waitForRequire(const base::task::parser::ParserStrategy& strategy);
    void finishRun(TaskStatus status);

    base::common::users::User& user_;
    const std::string modelName_;
    base::dao::check_result::ConsistencyResultDao resultDao_;
    base::util::threads::KestrelQueue<FileRuleClass> fileQueue_;

    // Guards everything below up to the atomics.
    mutable std::mutex taskMtx_;
    std::set<std::string> filterRequire_;
    std::set<std::string> ruleIds_;
    std::string taskMsg_;
    std::string lastBatchId_;
    std::string batchId_;
    std::string path_;
    std::map<std::string, std::shared_ptr<CheckContext>> checkContextMap_;
    std::map<std::string, TaskStatus> fileStatusMap_;
    std::map<std::string, std::shared_ptr<strategy::CheckBase>> checkBaseMap_;
    // Per queued file, the number of its last queueing: a file queued again by a refresh while its check
    // waited to be stored is not marked done by that older check.
    std::map<std::string, std::uint64_t> fileQueuedAt_;
    std::uint64_t queueCount_ = 0;
    // Set when a page of the current run failed; the run then ends ERROR with pageMsg_.
    bool pageFailed_ = false;
    std::string pageMsg_;
    // The last refresh of updateDbData that failed, and its run number.
    std::string refreshFailure_;
    std::uint64_t refreshFailedRun_ = 0;
    // The last preparation that failed (its text naming the model), and its run number.
    std::string prepareFailure_;
    std::uint64_t prepareFailedRun_ = 0;
    // Per (rule id, file) of the current run, the first failure of the rule on a row of the file.
    std::map<std::pair<std::string, std::string>, std::string> rowFailures_;

    std::atomic<bool> dataReady_{false};
    // The current run has its parse data and feeds its files to the rules.
    std::atomic<bool> checksStarted_{false};
    std::atomic<TaskStatus> modelStatus_{TaskStatus::UN_CHECK};
    // Serialises the re-parses of the model (updateDbData from several needing tasks).
    std::mutex dataMtx_;
    std::uint64_t parsedRun_ = 0;  // guarded by dataMtx_
};

}  // namespace base::task::consistency
