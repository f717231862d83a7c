/*
 * Runs a task in a fixed order: parse the model's own data, refresh the models it needs, wait
 * until those show ready, then queue the files and check them. Files go either one by one through
 * their rules on this thread, or rule by rule on several threads; both ways collect findings in
 * PendingFindings and write them in batches. Throughout, a result's errorCode is true on success
 * and false on failure. taskMtx_ guards the task's maps, messages and batch ids, while status and
 * data readiness are atomics whose changes wake waiting tasks. Failures are noted along the way,
 * and finishRun turns them into the final state and message.
 */
#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/common/repos/repo_discovery.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/task/consistency/consistency_engine.h"
#include "base/task/consistency/consistency_task.h"
#include "base/task/consistency/round_findings.h"
#include "base/task/consistency/strategy/default_check.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/file_path_resolver.h"
#include "base/task/parser/parse_refresh.h"
#include "base/util/domain/sql_context.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "base/util/threads/side_by_side.h"

// The run of one consistency task: preparation (its model's parse), the wait for the models it needs,
// the file queue through the rules page by page, and the storage of the findings.
namespace base::task::consistency {

using base::task::parser::DefaultParser;
using base::task::parser::ParserBase;
using base::task::parser::ParserContext;
using base::task::parser::ParserStrategy;
using base::util::domain::SqlRow;
using base::util::json::FastJsonObject;
using detail::Engine;
using detail::engine;
using detail::failureText;
using detail::TaskPtr;
using strategy::DefaultCheck;

namespace {

std::string storeFailure(const std::string& ruleId, const std::string& message) {
    return "failed to store the findings of " + ruleId + ": " + message;
}

// The failure of a model's parse, as the refresh of a needed model names it.
constexpr char PARSE_FAILURE[] = "Failed to refresh the parse data of ";

// The needed models' refreshes run on at most this many threads.
constexpr std::size_t REQUIRE_WORKERS = 3;

// At most this many (rule, file) pairs are named in a task's message; the rest are counted.
constexpr std::size_t ROW_FAILURES_NAMED = 20;

// The models whose parse data the model's rules read. The parser needs fewer for the grammar check, but
// the mds rules also look up the factory rules, the mapping flows and the CSR syncs.
std::vector<std::string> requiredData(const ParserStrategy& strategy, const std::string& modelName) {
    // A copy of the strategy's list, so the additions below stay out of the strategy. A model
    // already listed is not added again: a list of only "csr" becomes "csr", "factory",
    // "interface_mapping".
    std::vector<std::string> required = strategy.getRequire();
    if (modelName == "mds") {
        for (const char* model : {"factory", "interface_mapping", "csr"}) {
            if (std::find(required.begin(), required.end(), model) == required.end()) {
                required.emplace_back(model);
            }
        }
    }
    return required;
}

}  // namespace

// ---- One task ------------------------------------------------------------------------------------------

ConsistencyTask::ConsistencyTask(const std::string& modelName, const std::vector<FastJsonObject>& ruleList,
                                 const std::string& path, const std::set<std::string>& filterRequire)
    : user_(base::common::users::SessionController::defaultUser()),
      modelName_(modelName),
      resultDao_(user_),
      filterRequire_(filterRequire),
      path_(path) {
    // Runs after the initialisers because formatContext reads path_ and batchId_ for the contexts
    // it builds.
    formatContext(ruleList);
}

void ConsistencyTask::updateTask(const std::vector<FastJsonObject>& ruleList, const std::string& path,
                                 const std::set<std::string>& filterRequire) {
    // Replaces the rule contexts at once, also under a running task. Rules already at work hold
    // their context through a shared_ptr and finish with it; the next lookup in startCheckStrategy
    // finds the new ones.
    formatContext(ruleList);
    // Read once, so that the filter handling and the branch below act on the same answer even if
    // the run ends in between.
    const bool running = getStatus() == TaskStatus::CHECKING;
    {
        // A running task keeps the models of its own run too; a new run knows only this registration's.
        std::lock_guard<std::mutex> lock(taskMtx_);
        if (!running) {
            filterRequire_.clear();
        }
        filterRequire_.insert(filterRequire.begin(), filterRequire.end());
    }
    if (running) {
        // Files already queued stay queued; the refresh adds the registration's files.
        refreshRunning(path);
        return;
    }
    // A new run starts from an empty queue, because runChecks takes whatever it finds there.
    fileQueue_.cleanQueue();
    {
        std::lock_guard<std::mutex> lock(taskMtx_);
        batchId_ = base::util::getTimeStamp();
        path_ = path;
    }
    // Readiness is withdrawn before the status changes, so a task that waits for this model does
    // not take the data of the run before for the new run's.
    setDataReady(false);
    setStatus(TaskStatus::CHECK_INIT);
}

void ConsistencyTask::initStatus() {
    // A running task keeps its status, but its file maps are emptied all the same. storeFindings
    // needs an entry in both maps, so files already taken from the queue are then not put back as
    // done.
    if (getStatus() != TaskStatus::CHECKING) {
        setStatus(TaskStatus::CHECK_INIT);
    }
    std::lock_guard<std::mutex> lock(taskMtx_);
    fileStatusMap_.clear();
    fileQueuedAt_.clear();
}

// Parses the given path while the task's rules are running, then queues the files that parse
// touched. It works on the caller's thread; the running loop picks the files up from fileQueue_.
void ConsistencyTask::refreshRunning(const std::string& path) {
    ParserContext context = formatParserContext(path);
    const StringResult refreshed = base::task::parser::refreshParseData(user_, context);
    if (!refreshed.errorCode) {
        // The running rules would read half-filled tables: the run ends ERROR with the parser's text.
        DEBUG_LOG_ERROR(modelName_ + " consistency refresh failed: " + refreshed.msg);
        std::lock_guard<std::mutex> lock(taskMtx_);
        // The first failure stays in pageMsg_, while taskMsg_ takes the latest. The flag is what
        // makes startTask end the run with ERROR after its checks.
        if (!pageFailed_) {
            pageFailed_ = true;
            pageMsg_ = refreshed.msg;
        }
        taskMsg_ = refreshed.msg;
        return;
    }
    try {
        getCheckRuleByFile(context);
    } catch (const std::exception& e) {
        DEBUG_LOG_ERROR(modelName_ + " consistency refresh failed: " + failureText(e));
    }
}

void ConsistencyTask::startTask() {
    // Lowered before the status shows CHECKING, so a reader that sees the new run does not see the
    // started flag of the last one.
    checksStarted_ = false;
    setStatus(TaskStatus::CHECKING);
    // Kept for the whole call, so the failure looked up after the preparation is the one noted
    // under this run's number.
    const std::uint64_t run = engine().runNumber.load();
    std::shared_ptr<base::util::domain::RunInputs> inputs;
    {
        std::lock_guard<std::mutex> lock(engine().registryMtx);
        // Only the pointer is copied under the registry lock. The shared ownership keeps the
        // inputs alive for this run even if the engine moves on to others.
        inputs = engine().runInputs;
    }
    // The run's reads on this timer thread are the run's inputs.
    const base::util::domain::RunInputs::Bind bindInputs(std::move(inputs));
    {
        std::lock_guard<std::mutex> lock(taskMtx_);
        pageFailed_ = false;
        pageMsg_.clear();
        rowFailures_.clear();
        // The message is the failure of this run: an earlier run's would outlive the run that mended it.
        taskMsg_.clear();
    }
    try {
        ParserContext context = formatParserContext(getPath());
        ParserStrategy strategy = DefaultParser::findStrategy(modelName_);
        // Starts as a failure, so that nothing but a successful initEnv lets the run go on.
        StringResult prepared(false, "");
        try {
            prepared = initEnv(strategy, context);
        } catch (const std::exception& e) {
            prepared = StringResult(false, failureText(e));
        }
        if (!prepared.errorCode) {
            // The noted text is preferred to prepared.msg because it names the model whose parse
            // failed, which may be a needed model and not this one. The plain message is the
            // fallback when nothing was noted under this run number.
            const std::string failure = getPrepareFailure(run);
            DEBUG_LOG_ERROR(modelName_ + " consistency task failed: " + failure);
            setTaskMsg(failure.empty() ? prepared.msg : failure);
            finishRun(TaskStatus::ERROR);
            return;
        }
        bool hasRules = false;
        {
            std::lock_guard<std::mutex> lock(taskMtx_);
            // A model registered without rules is still parsed above, since other models may read
            // its tables. It has nothing to check, so it ends DONE without waiting for anyone.
            hasRules = !checkContextMap_.empty();
        }
        if (!hasRules) {
            finishRun(TaskStatus::DONE);
            return;
        }
        // Must come after initEnv: that call has already marked this task's own data ready, so two
        // models that need each other do not both wait for the full limit.
        if (!waitForRequire(strategy)) {
            std::string needed;
            for (const std::string& model : requiredData(strategy, modelName_)) {
                needed += needed.empty() ? model : ", " + model;
            }
            setTaskMsg("timed out waiting for the parse data of: " + needed);
            finishRun(TaskStatus::ERROR);
            return;
        }
        // Asked only after the wait, because a model shows ready whether its parse succeeded or
        // failed. Readiness alone says that the attempt is over.
        if (std::string failure = requireRefreshFailure(strategy); !failure.empty()) {
            // Rules reading a needed model's half-filled tables would report a clean run.
            setTaskMsg(failure);
            finishRun(TaskStatus::ERROR);
            return;
        }
        checksStarted_ = true;
        // checksStarted_ is changed without setStatus, so those waiting for a change have to be
        // woken here.
        detail::notifyChange();
        runChecks(strategy, context);
        bool failed = false;
        {
            // A failed page does not stop runChecks, so its normal return says nothing about
            // success; the flag does.
            std::lock_guard<std::mutex> lock(taskMtx_);
            failed = pageFailed_;
        }
        finishRun(failed ? TaskStatus::ERROR : TaskStatus::DONE);
    } catch (const std::exception& e) {
        const std::string text = failureText(e);
        DEBUG_LOG_ERROR(modelName_ + " consistency task failed: " + text);
        setTaskMsg(text);
        finishRun(TaskStatus::ERROR);
    } catch (...) {
        setTaskMsg(modelName_ + " consistency task failed");
        finishRun(TaskStatus::ERROR);
    }
}

void ConsistencyTask::runChecks(const ParserStrategy& strategy, ParserContext& context) {
    // Each file's pages are found by the paths of the source table, resolved once per table for the run's files.
    context.filePathResolver = std::make_shared<base::task::parser::FilePathResolver>();
    // Old file states go before getCheckRuleByFile enters the new ones; in the other order the
    // files just queued would lose their state and number.
    cleanStatus(context);
    getCheckRuleByFile(context);
    // No parsed file has a registered rule, so the ignore marks need not be read either. startTask
    // then ends the run as DONE unless a failure was noted.
    if (fileQueue_.isEmpty()) {
        return;
    }
    {
        // The rule contexts carry the batch of this run.
        std::lock_guard<std::mutex> lock(taskMtx_);
        // formatContext built these contexts before prepareData drew this run's batch id, so until
        // now they hold the id of an earlier time.
        for (auto& [ruleId, ruleContext] : checkContextMap_) {
            ruleContext->currentBatchId = batchId_;
        }
    }
    // Read once and shared by all the rules of the run. A mark set in the database while the run
    // is going does not reach the findings of this run.
    const IgnoreMap ignoreMap = getIgnoreData(getPath());
    if (engine().rulesSideBySide.load()) {
        runChecksByRule(strategy, context, ignoreMap);
        return;
    }
    // One parser and one context serve all files here, as this loop runs on a single thread.
    std::unique_ptr<ParserBase> parser = strategy.getFunc(user_);
    PendingFindings pending;
    // Whatever ends the loop, what was checked is stored.
    struct StoreOnExit {
        ConsistencyTask& task;
        PendingFindings& pending;
        ~StoreOnExit() { task.storeFindings(pending); }
    } storeOnExit{*this, pending};
    while (true) {
        std::optional<FileRuleClass> item;
        try {
            item = fileQueue_.get();  // the test for an item and its taking are one step
        } catch (const std::runtime_error&) {
            break;
        }
        // Read right after the file is taken. If a refresh queues the same file again during the
        // check, its number grows, and storeFindings can tell that this check is not the latest.
        const std::uint64_t queued = queuedAt(item->filePath);
        // Lives for one file: the rules of the file that read the same source table share the
        // pages, and the memory is given back before the next file.
        SourcePages pages;
        for (const std::string& ruleId : item->strategyList) {
            if (ruleId != "default") {
                startCheckStrategy(ruleId, *parser, context, item->filePath, ignoreMap, &pages, &pending);
            }
        }
        // The file shows done once its findings are stored: a reader that sees it done sees them.
        pending.fileChecked(item->filePath, queued);
        // Findings of several files are gathered into one transaction. A file therefore stays
        // CHECKING for a while after its rules are through.
        if (pending.due()) {
            storeFindings(pending);
        }
    }
}

// Works in rounds: empty the queue, let each rule walk through the round's files on its own
// thread, then mark the files done. It returns when a round finds the queue empty, and an
// exception from a round is thrown on to startTask.
void ConsistencyTask::runChecksByRule(const ParserStrategy& strategy, const ParserContext& context,
                                      const IgnoreMap& ignoreMap) {
    // A refresh of the running task may queue more files meanwhile: they are taken in the next round.
    while (true) {
        std::vector<FileRuleClass> items;
        // Runs parallel to items: queued[i] is the queue number of items[i]. Both must grow
        // together.
        std::vector<std::uint64_t> queued;
        while (true) {
            std::optional<FileRuleClass> item;
            try {
                item = fileQueue_.get();
            } catch (const std::runtime_error&) {
                break;
            }
            // Comes before the move below, which takes the path out of the item.
            queued.push_back(queuedAt(item->filePath));
            items.push_back(std::move(*item));
        }
        if (items.empty()) {
            return;
        }
        // The rules in the order they are first met.
        std::vector<std::string> rules;
        // Files listing R1, R2 and then R3, R1 give the order R1, R2, R3.
        for (const FileRuleClass& item : items) {
            for (const std::string& ruleId : item.strategyList) {
                if (ruleId != "default" && std::find(rules.begin(), rules.end(), ruleId) == rules.end()) {
                    rules.push_back(ruleId);
                }
            }
        }
        // A rule keeps what it learnt from earlier files, so each rule takes its files one after another,
        // in queue order, on one thread. Each stores its findings as it goes, also when it cannot go on; of
        // findings with one unique code, the one a run file by file, rule by rule stores last stays.
        RoundFindings round;
        // Holds an exception until the round is closed, so that it can be thrown again after the
        // threads are finished and their findings stored.
        std::exception_ptr failed;
        try {
            base::util::threads::sideBySide(rules.size(), RULE_THREADS, [&](std::size_t r) {
                const std::string& ruleId = rules[r];
                // Each rule needs its own parser and its own copy of the context:
                // startCheckStrategy writes the table, file path and offset into the context, and
                // rules on other threads would overwrite them.
                std::unique_ptr<ParserBase> parser = strategy.getFunc(user_);
                ParserContext ruleContext = context;
                // Gathers one rule's findings across the files of the round, with the place of
                // each page beside them. It is used by a single thread; only round and the task
                // are shared with other rules.
                struct Found {
                    ConsistencyTask& task;
                    RoundFindings& round;
                    PendingFindings pending;
                    // The file and rule the pages come from, and the place of the next page among theirs.
                    RoundFindings::Place next;
                    std::vector<RoundFindings::Place> places;
                    // Gives the pages found since the last call the place of `next`.
                    void place() {
                        // places[p] belongs to pending.pages()[p], so the loop fills just the
                        // missing end. With 2 places, 5 pages and next at page 2 of its file, the
                        // three new pages get the numbers 2, 3 and 4.
                        for (std::size_t p = places.size(); p < pending.pages().size(); ++p, ++next.page) {
                            places.push_back(next);
                        }
                    }
                    void store() {
                        // The pages found since the last call must have a place before they are
                        // handed over, otherwise the two lists differ in length.
                        place();
                        // The callback does the writing and answers with one flag for each page it
                        // was given, so round learns which pages really reached the table.
                        round.store(pending, places, [this](const PendingFindings& kept) {
                            std::vector<bool> stored;
                            for (const std::string& failure : task.storePages(kept, &stored)) {
                                // A storage failure is noted and not thrown, so the rule goes on
                                // with its remaining files, and the run still ends with ERROR.
                                task.notePageFailure(std::runtime_error(failure));
                            }
                            return stored;
                        });
                        // place() counts from the size of this list, so it has to start again from
                        // zero for the next batch.
                        places.clear();
                    }
                    // What the rule found before it failed is stored too.
                    ~Found() {
                        // An exception that left a destructor would end the whole process, hence
                        // the catch; the failure is noted like that of a page.
                        try {
                            store();
                        } catch (const std::exception& e) {
                            task.notePageFailure(e);
                        }
                    }
                } found{*this, round, {}, {}, {}};
                // Stored as they come, in batches across files and within one: a big file's findings are never
                // all held.
                found.pending.whenFull([&found] { found.store(); });
                for (std::size_t i = 0; i < items.size(); ++i) {
                    const std::vector<std::string>& list = items[i].strategyList;
                    for (std::size_t k = 0; k < list.size(); ++k) {
                        if (list[k] != ruleId) {
                            continue;
                        }
                        found.place();  // the pages of the file before take its place
                        // Holds the file's index, the rule's index in that file's list, and page
                        // 0. Together they give the position the page would have in a run file by
                        // file.
                        found.next = {i, k, 0};
                        // Without a page store each rule reads its pages from the parser itself,
                        // since the rules are at different files at the same time.
                        startCheckStrategy(ruleId, *parser, ruleContext, items[i].filePath, ignoreMap, nullptr,
                                           &found.pending);
                    }
                }
            });
        } catch (...) {
            failed = std::current_exception();
        }
        // The files show done once every rule has stored what it found in them.
        PendingFindings checked;
        // After a failure the loop adds nothing, so the files of this round stay CHECKING and do
        // not pass for checked.
        for (std::size_t i = 0; i < items.size() && !failed; ++i) {
            checked.fileChecked(items[i].filePath, queued[i]);
        }
        // The list holds files but no pages, so this call only changes file states. The queue
        // numbers still protect a file that was queued again during the round.
        storeFindings(checked);
        if (failed) {
            std::rethrow_exception(failed);
        }
    }
}

// Settles the message and status of a run and drops what belonged to it alone. startTask calls it
// on each of its ways out after the preparation has begun.
void ConsistencyTask::finishRun(TaskStatus status) {
    {
        std::lock_guard<std::mutex> lock(taskMtx_);
        // A message set for this run wins; the first page failure fills in only when there is
        // none.
        if (status == TaskStatus::ERROR && pageFailed_ && taskMsg_.empty()) {
            taskMsg_ = pageMsg_;
        }
        if (!rowFailures_.empty()) {
            // The rows after a failed one were checked, but the rule did not judge that one.
            std::string named;
            std::size_t count = 0;
            for (const auto& [key, text] : rowFailures_) {
                // With 23 failures the loop names 20 and stops when count reaches 21; the text
                // then ends in "; and 3 more".
                if (++count > ROW_FAILURES_NAMED) {
                    break;
                }
                named += (named.empty() ? "" : "; ") + key.first + " failed on " + key.second + ": " + text;
            }
            if (rowFailures_.size() > ROW_FAILURES_NAMED) {
                named += "; and " + std::to_string(rowFailures_.size() - ROW_FAILURES_NAMED) + " more";
            }
            // On a run that already failed, the row failures are added behind its reason.
            // Otherwise they become the whole message.
            taskMsg_ = status == TaskStatus::ERROR && !taskMsg_.empty() ? taskMsg_ + "; " + named : named;
            // A row that a rule could not judge fails the run, even when all pages were read and
            // stored.
            status = TaskStatus::ERROR;
            rowFailures_.clear();
        }
        // The rule objects keep what they learnt from the files of this run. Dropping them makes
        // initFuncClass build new ones for the next.
        checkBaseMap_.clear();
        path_.clear();
        filterRequire_.clear();
        // The next parser context receives this as lastBatchId, beside the new batch id of its own
        // run.
        lastBatchId_ = batchId_;
    }
    // Published last: readers that see the final state see the run's end.
    setStatus(status);
}

bool ConsistencyTask::waitForRequire(const ParserStrategy& strategy) {
    Engine& e = engine();
    // Set once before the loop, so changes that wake the wait do not extend the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(e.requireWaitLimitMs.load());
    while (true) {
        // Taken before the look: a model that gets ready after it ends the wait at once.
        const std::uint64_t seen = detail::changeCount();
        if (checkRequireDataReady(strategy)) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        // Tested after the look at the data, so a model that gets ready just at the deadline still
        // counts, and a limit of zero still looks once.
        if (now >= deadline) {
            return false;
        }
        const std::chrono::nanoseconds poll = std::chrono::milliseconds(e.pollPeriodMs.load());
        // Sleeps until something changes, but no longer than one poll period or the time that is
        // left. With a poll of 500 ms and 120 ms to go it waits at most 120 ms.
        detail::waitChange(seen, std::min<std::chrono::nanoseconds>(poll, deadline - now));
    }
}

// Wraps prepareData so that the data shows ready on every way out, failures included. Otherwise a
// task that needs this model would wait until its limit before it learnt of the failure.
StringResult ConsistencyTask::initEnv(const ParserStrategy& strategy, ParserContext& context) {
    struct ReadyOnExit {
        ConsistencyTask& task;
        ~ReadyOnExit() { task.setDataReady(true); }
    } ready{*this};
    // The failure is kept before the data shows ready: a task waiting for it then finds it.
    try {
        StringResult prepared = prepareData(strategy, context);
        if (!prepared.errorCode) {
            notePrepareFailure(prepared.msg);
        }
        return prepared;
    } catch (const std::exception& e) {
        notePrepareFailure(failureText(e));
        // The guard's destructor runs only while this exception leaves the function, so the
        // failure is noted before the data shows ready.
        throw;
    }
}

void ConsistencyTask::notePrepareFailure(const std::string& text) {
    // A text that already begins with the prefix comes from a needed model's refresh and names
    // that model. Adding this model's name in front would blame the wrong parse.
    const std::string named = text.starts_with(PARSE_FAILURE) ? text : PARSE_FAILURE + modelName_ + ": " + text;
    // The number ties the text to its run, so getPrepareFailure does not hand an old failure to a
    // later run.
    const std::uint64_t run = engine().runNumber.load();
    std::lock_guard<std::mutex> lock(taskMtx_);
    prepareFailure_ = named;
    prepareFailedRun_ = run;
}

std::string ConsistencyTask::getPrepareFailure(std::uint64_t runNumber) const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    return prepareFailedRun_ == runNumber ? prepareFailure_ : std::string();
}

// Draws a new batch id, parses the model's own files under it and then has the needed models
// refreshed. An exception from a parser or a needed model passes through to initEnv.
StringResult ConsistencyTask::prepareData(const ParserStrategy& strategy, ParserContext& context) {
    std::string batchId;
    try {
        batchId = base::util::getTimeStamp();
    } catch (const std::exception& e) {
        const std::string text = failureText(e);
        DEBUG_LOG_ERROR(text);
        return {false, text};
    }
    {
        std::lock_guard<std::mutex> lock(taskMtx_);
        batchId_ = batchId;
    }
    // The context was made before this id existed, so it has to be given the new one by hand; the
    // rows are written under it.
    context.currentBatchId = batchId;
    std::unique_ptr<ParserBase> parser = strategy.getFunc(user_);
    // The third argument tells whether the parse covers the whole model, which is the case when no
    // path was given.
    StringResult written = base::task::parser::ParseMemo::track(
        user_.currentWorkspaceDbPath(), modelName_, context.filePath.empty(),
        [&parser, &context] {
            StringResult cleaned = parser->cleanData(context);
            // Writing after a failed clean would mix new rows with old ones, so the parse stops
            // here with the cleaning error.
            if (!cleaned.errorCode) {
                return cleaned;
            }
            return parser->writeData(context);
        },
        true, &context);
    // The needed models are refreshed only after this model's own parse succeeded; after a failure
    // the run ends anyway.
    if (written.errorCode) {
        writeRequire(strategy);
    }
    return written;
}

void ConsistencyTask::writeRequire(const ParserStrategy& strategy) {
    std::vector<std::string> required = requiredData(strategy, modelName_);
    if (required.empty()) {
        return;
    }
    const std::set<std::string> filter = getFilterRequire();
    // Models named by the registration are not refreshed here. checkRequireDataReady goes through
    // the unfiltered list, so they are still waited for.
    std::erase_if(required, [&filter](const std::string& model) { return filter.contains(model); });
    const std::vector<std::string> present = base::common::repos::getModelByRepo(user_, base::constant::MANIFEST_REPO);
    // A needed model that the manifest repository does not have is dropped, as there is nothing of
    // it to parse.
    std::erase_if(required, [&present](const std::string& model) {
        return std::find(present.begin(), present.end(), model) == present.end();
    });
    // The needed models are refreshed under this task's batch id.
    const std::string batchId = getBatchId();
    // Each model's parser writes only its own tables: the needed models are parsed side by side (their writes
    // still take turns), their reads noted as this thread's are.
    const std::shared_ptr<base::util::domain::RunInputs> inputs = base::util::domain::RunInputs::current();
    // A failure is passed on as the first failing model in the list order names it, whichever ends first.
    std::vector<std::exception_ptr> failures(required.size());
    base::util::threads::sideBySide(required.size(), REQUIRE_WORKERS, [&](std::size_t i) {
        const base::util::domain::RunInputs::Bind bind(inputs);
        try {
            updateData(required[i], batchId);
        } catch (...) {
            // Kept instead of thrown, so one failing model does not cut short the refresh of the
            // others.
            failures[i] = std::current_exception();
        }
    });
    // If "factory" and "csr" both fail and "csr" fails first in time, the one earlier in the list
    // is still thrown, which keeps the message the same from run to run.
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// Refreshes this model's parse data on behalf of a task that needs it. dataMtx_ is held
// throughout, so a second caller in the same run waits for the first and then returns at the check
// below. Run number 0 turns that check off and parses each time.
void ConsistencyTask::updateDbData(const std::string& batchId, std::uint64_t runNumber) {
    std::lock_guard<std::mutex> dataLock(dataMtx_);
    if (runNumber != 0 && parsedRun_ == runNumber) {
        return;
    }
    // Set before the parse, so a failed refresh is not tried again within the run; later callers
    // learn of it through getRefreshFailure.
    parsedRun_ = runNumber;
    ParserStrategy strategy = DefaultParser::findStrategy(modelName_);
    // The default strategy means that no parser is known for the model name, so there is nothing
    // to refresh.
    if (strategy == ParserStrategy(ParserStrategy::default_)) {
        return;
    }
    // A task that is running or about to run keeps its own batch and state.
    const TaskStatus current = getStatus();
    // In these two states the batch id belongs to the task's own run, and changing it would
    // separate its findings from its parse rows.
    const bool own = current != TaskStatus::CHECKING && current != TaskStatus::CHECK_INIT;
    if (own) {
        std::lock_guard<std::mutex> lock(taskMtx_);
        batchId_ = batchId;
        lastBatchId_ = batchId;
    }
    ParserContext context = formatParserContext();
    // For a task with its own run, formatParserContext fills in that run's batch id; this refresh
    // has to write under the caller's.
    context.currentBatchId = batchId;
    setDataReady(false);
    struct ReadyOnExit {
        ConsistencyTask& task;
        ~ReadyOnExit() { task.setDataReady(true); }
    } ready{*this};
    if (own) {
        // DONE is shown before the refresh has begun. Whether the tables can be read is told by
        // the ready flag, which stays down until this function returns.
        setStatus(TaskStatus::DONE);
    }
    const StringResult refreshed = base::task::parser::refreshParseData(user_, context);
    if (!refreshed.errorCode) {
        DEBUG_LOG_ERROR(modelName_ + " parse data update failed: " + refreshed.msg);
    }
    // Declared after the guard, so it is released before the guard marks the data ready. A waiting
    // task then finds the failure already stored, and the wake-up happens without taskMtx_.
    std::lock_guard<std::mutex> lock(taskMtx_);
    // Success stores an empty text, which also wipes the failure of an earlier refresh.
    refreshFailure_ = refreshed.errorCode ? std::string() : refreshed.msg;
    refreshFailedRun_ = runNumber;
}

std::string ConsistencyTask::getRefreshFailure(std::uint64_t runNumber) const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    return refreshFailedRun_ == runNumber ? refreshFailure_ : std::string();
}

// Returns the first failure among the needed models in this run, or an empty text when there is
// none. Models without a task are passed over, and so is this task itself.
std::string ConsistencyTask::requireRefreshFailure(const ParserStrategy& strategy) {
    const std::uint64_t run = engine().runNumber.load();
    for (const std::string& model : requiredData(strategy, modelName_)) {
        if (TaskPtr task = findTask(model); task && task.get() != this) {
            if (std::string failure = task->getRefreshFailure(run); !failure.empty()) {
                return failure;
            }
            // A needed model registered in the run prepares its own data; when that failed, its tables hold
            // nothing of this run, and the rules would report what they miss there.
            if (std::string failure = task->getPrepareFailure(run); !failure.empty()) {
                return failure;
            }
        }
    }
    return "";
}

bool ConsistencyTask::checkRequireDataReady(const ParserStrategy& strategy) {
    for (const std::string& model : requiredData(strategy, modelName_)) {
        TaskPtr task = findTask(model);
        // A needed model without a task counts as ready, since nobody would ever raise its flag.
        if (task && !task->isDataReady()) {
            return false;
        }
    }
    return true;
}

// The two batch ids are read under one lock, so the context does not pair the new id of one run
// with the last id of another.
ParserContext ConsistencyTask::formatParserContext(const std::string& filePath) {
    ParserContext context(user_);
    std::lock_guard<std::mutex> lock(taskMtx_);
    context.currentBatchId = batchId_;
    context.lastBatchId = lastBatchId_;
    context.modelName = modelName_;
    context.filePath = filePath;
    return context;
}

void ConsistencyTask::cleanStatus(const ParserContext& context) {
    std::lock_guard<std::mutex> lock(taskMtx_);
    // An empty path stands for the whole model, so all file states go. Otherwise only those of the
    // given path are dropped, and the rest keep their result.
    if (context.filePath.empty()) {
        fileStatusMap_.clear();
        fileQueuedAt_.clear();
        return;
    }
    const auto below = [&context](const auto& entry) {
        // The path may stand anywhere in the file's path: "a/b" matches "a/b/c.xml" and also
        // "x/a/b.xml".
        return entry.first.find(context.filePath) != std::string::npos;
    };
    std::erase_if(fileStatusMap_, below);
    // Both maps are cut with the same test, because storeFindings looks for a file in both.
    std::erase_if(fileQueuedAt_, below);
}

// Turns the tables the parse has written, with the files behind each, into queue items: one item
// per file with the rules that read one of its tables. It serves both the start of a run and a
// refresh during it.
void ConsistencyTask::getCheckRuleByFile(const ParserContext& context) {
    if (context.fileInsertDao.empty()) {
        return;
    }
    const std::set<std::string> registered = getRuleIds();
    // File -> its rule ids, in the order first met.
    std::map<std::string, std::vector<std::string>> fileRules;
    for (const auto& [daoName, record] : context.fileInsertDao) {
        std::vector<std::string> ids = DefaultCheck::findStrategyByDao(daoName, user_);
        // A table may be read by rules this task was not given; those are dropped before any rule
        // object is built.
        std::erase_if(ids, [&registered](const std::string& id) { return !registered.contains(id); });
        if (ids.empty()) {
            continue;
        }
        // Must happen before the files are queued: startCheckStrategy silently skips a rule that
        // has no object yet, and a running loop may take a file at once.
        initFuncClass(ids);
        for (const std::string& file : record.fileList) {
            // If a file fed two tables, one read by R1 and R2, the other by R2 and R3, its list
            // becomes R1, R2, R3, so R2 checks the file once.
            std::vector<std::string>& rules = fileRules[file];
            for (const std::string& id : ids) {
                if (std::find(rules.begin(), rules.end(), id) == rules.end()) {
                    rules.push_back(id);
                }
            }
        }
    }
    for (auto& [file, rules] : fileRules) {
        FileRuleClass item;
        item.filePath = file;
        item.strategyList = std::move(rules);
        // State, number and queue entry are set under one lock. queuedAt takes the same lock, so
        // it cannot see the file between these steps.
        std::lock_guard<std::mutex> lock(taskMtx_);
        fileStatusMap_[file] = TaskStatus::CHECKING;
        fileQueuedAt_[file] = ++queueCount_;
        // Put after its number: the run that takes it reads the number of this queueing.
        fileQueue_.put(std::move(item));
    }
}

void ConsistencyTask::initFuncClass(const std::vector<std::string>& ruleIds) {
    for (const std::string& id : ruleIds) {
        {
            std::lock_guard<std::mutex> lock(taskMtx_);
            // A rule that exists is kept, since it may hold what it learnt from the files before;
            // a refresh of a running task must not reset it.
            if (checkBaseMap_.contains(id)) {
                continue;
            }
        }
        std::shared_ptr<strategy::CheckBase> rule = DefaultCheck::findStrategyById(id).getFunc(user_);
        // The rule was built without the lock, so another thread may have been faster. emplace
        // then leaves the first object in place and drops this one.
        std::lock_guard<std::mutex> lock(taskMtx_);
        checkBaseMap_.emplace(id, std::move(rule));
    }
}

// Takes one rule through one file, page by page, until a page comes back empty. An error ends this
// rule's work on this file only: it is noted, and the caller goes on with the next rule or file.
void ConsistencyTask::startCheckStrategy(const std::string& ruleId, ParserBase& parser, ParserContext& context,
                                         const std::string& filePath, const IgnoreMap& ignoreMap, SourcePages* pages,
                                         PendingFindings* pending) {
    std::shared_ptr<CheckContext> checkContext;
    std::shared_ptr<strategy::CheckBase> rule;
    {
        std::lock_guard<std::mutex> lock(taskMtx_);
        auto contextIt = checkContextMap_.find(ruleId);
        auto ruleIt = checkBaseMap_.find(ruleId);
        // updateTask can replace the registered rules during a run, so a queued rule may be gone
        // by now. It is skipped without an error.
        if (contextIt == checkContextMap_.end() || ruleIt == checkBaseMap_.end()) {
            return;
        }
        // The shared pointers keep both objects alive after the lock is released, even if the maps
        // are replaced during the check.
        checkContext = contextIt->second;
        rule = ruleIt->second;
    }
    try {
        context.searchDao = DefaultCheck::findStrategyById(ruleId).getDao(user_);
        context.filePath = filePath;
        context.forgetReads();
        // The loop reads until a page is empty, so the total each page could also answer is never needed.
        context.countRows = false;
        // Only a table of its own class: the plain class stands for the parser's own table.
        const base::dao::BaseDao* source = pages != nullptr ? context.searchTable() : nullptr;
        for (std::int64_t page = 0;; ++page) {
            if (source != nullptr) {
                if (const std::vector<SqlRow>* kept = pages->find(*source, page)) {
                    // A kept empty page marks the end of the rows, just as an empty read does.
                    if (kept->empty()) {
                        return;
                    }
                    check(*rule, *checkContext, *kept, ignoreMap, pending);
                    continue;
                }
            }
            context.pageSize = DATA_READ_SIZE;
            // Pages follow each other without a gap: page 0 starts at row 0, page 2 at twice
            // DATA_READ_SIZE.
            context.offSet = page * DATA_READ_SIZE;
            // Taken before the read. If the table is written to during the read, the page is kept
            // under the older version and does not pass for the newer state.
            const std::uint64_t version = source != nullptr ? base::dao::BaseDao::tableVersion(source->tableName) : 0;
            base::util::KestrelResult<SqlRow> rows = parser.readData(context);
            if (!rows.errorCode) {
                // A read that fails is a failed page, not the end of the file's rows.
                throw std::runtime_error(rows.msg);
            }
            if (source != nullptr) {
                // The empty last page is kept too, which spares the next rule of this file the
                // read that finds the end.
                pages->keep(*source, page, version, rows.data);
            }
            if (rows.data.empty()) {
                return;
            }
            check(*rule, *checkContext, rows.data, ignoreMap, pending);
        }
    } catch (const std::exception& e) {
        notePageFailure(e);
    }
}

void ConsistencyTask::notePageFailure(const std::exception& e) {
    const std::string text = failureText(e);
    DEBUG_LOG_ERROR(text);
    std::lock_guard<std::mutex> lock(taskMtx_);
    // pageMsg_ holds the first failure of the run and is not overwritten, while taskMsg_ follows
    // the latest one.
    if (!pageFailed_) {
        pageFailed_ = true;
        pageMsg_ = text;
    }
    taskMsg_ = text;
}

void ConsistencyTask::noteRowFailure(const std::string& ruleId, const std::string& filePath, const std::string& text) {
    std::lock_guard<std::mutex> lock(taskMtx_);
    // emplace keeps the first text of a rule and file pair, so a rule that fails on a thousand
    // rows of a file counts once. finishRun makes the message from these.
    rowFailures_.emplace(std::make_pair(ruleId, filePath), text);
}

namespace {

// Makes the map a copy of the row. The rows of a page have the same columns: the map's entries are then
// given the row's values instead of being made again.
void installRow(const SqlRow& row, RowMap& map) {
    // Equal size, and each column of the row found in the map, mean the same set of columns as
    // long as the row names each column once.
    if (map.size() == row.size()) {
        bool same = true;
        for (const auto& [column, value] : row) {
            const auto entry = map.find(column);
            if (entry == map.end()) {
                // With a map of A and B and a row of A and C, A is already overwritten when C is
                // missed. The rebuild below replaces the whole map, so no mixture remains.
                same = false;
                break;
            }
            entry->second = value;
        }
        if (same) {
            return;
        }
    }
    map = RowMap(row.begin(), row.end());
}

}  // namespace

void ConsistencyTask::check(strategy::CheckBase& rule, CheckContext& context, const std::vector<SqlRow>& rows,
                            const IgnoreMap& ignoreMap, PendingFindings* pending) {
    // The context is used again for each page. Without a fresh list the findings of earlier pages
    // would be stored again with this one.
    context.resultContext = std::vector<CheckResultContext>();
    // Stands outside the try: an error here concerns the whole page and ends the rule's work on
    // the file, unlike an error on a single row.
    rule.preparePage(context, rows);
    for (const SqlRow& row : rows) {
        rule.cleanHistory();
        installRow(row, context.dataMap);
        try {
            // Each step decides about the next: doExecute runs only if preExecute succeeded, and
            // postExecute only if both did.
            if (rule.preExecute(context).errorCode && rule.doExecute(context).errorCode) {
                rule.postExecute(context);
            }
        } catch (const std::exception& e) {
            const std::string text = failureText(e);
            DEBUG_LOG_ERROR(text);
            const auto file = row.find("FilePath");
            noteRowFailure(context.ruleContext.ruleId, file == row.end() ? std::string() : file->second, text);
        }
    }
    if (context.resultContext.empty()) {
        return;
    }
    if (pending != nullptr) {
        // The findings are turned into rows now, because the next page replaces resultContext.
        // Errors in storing them show up later, in storePages.
        pending->add(context.ruleContext.ruleId, findingRows(context, ignoreMap), context.resultContext.size());
        return;
    }
    StringResult stored = writeResult(context, ignoreMap);
    if (!stored.errorCode) {
        // Caught by startCheckStrategy, which notes it as a page failure.
        throw std::runtime_error(storeFailure(context.ruleContext.ruleId, stored.msg));
    }
}

// Writes the collected pages and then marks their files done. A storage failure does not hold the
// files back from DONE; it is noted and makes the run itself end with ERROR.
void ConsistencyTask::storeFindings(PendingFindings& pending) {
    if (pending.empty()) {
        return;
    }
    std::vector<std::string> failures;
    if (!pending.pages().empty()) {
        failures = storePages(pending);
    }
    for (const std::string& failure : failures) {
        notePageFailure(std::runtime_error(failure));
    }
    {
        std::lock_guard<std::mutex> lock(taskMtx_);
        for (const PendingFindings::File& file : pending.files()) {
            auto queued = fileQueuedAt_.find(file.path);
            auto state = fileStatusMap_.find(file.path);
            // A file taken under number 4 and queued again under 9 does not match, so it stays
            // CHECKING until the check of number 9 is stored.
            if (state != fileStatusMap_.end() && queued != fileQueuedAt_.end() && queued->second == file.queued) {
                state->second = TaskStatus::DONE;
            }
        }
    }
    // Cleared after a failed write as well, so the same pages are not tried a second time.
    pending.clear();
}

// Writes all pages in one transaction and returns the failure texts. When stored is given, it
// receives one flag per page, true for those that were written and committed.
std::vector<std::string> ConsistencyTask::storePages(const PendingFindings& pending, std::vector<bool>* stored) {
    std::vector<std::string> failures;
    std::vector<bool> written(pending.pages().size(), false);
    try {
        std::set<std::string> failedRules;
        const base::dao::check_result::ConsistencyResultDao dao = findingsDao();
        base::dao::runInTransaction(dao.databasePath(), {dao.tableName}, [&](sqlite3*) {
            for (std::size_t p = 0; p < pending.pages().size(); ++p) {
                const PendingFindings::Page& page = pending.pages()[p];
                // After one failed insert the later pages of that rule are skipped, so it is
                // reported once. If R1 fails on page 0 and R2 succeeds on page 1, a page 2 of R1
                // is left out and the flags are false, true, false.
                if (failedRules.contains(page.ruleId)) {
                    continue;
                }
                StringResult inserted = dao.insert(page.rows);
                written[p] = inserted.errorCode;
                if (!inserted.errorCode) {
                    failedRules.insert(page.ruleId);
                    failures.push_back(storeFailure(page.ruleId, inserted.msg));
                }
            }
        });
    } catch (const std::exception& e) {
        // The commit failed: none of the pages were stored.
        written.assign(written.size(), false);
        // Rule failures met before the commit stay in the list in front of this one.
        failures.push_back(std::string("failed to store the findings of the checked files: ") + e.what());
    }
    if (stored != nullptr) {
        *stored = std::move(written);
    }
    return failures;
}

std::uint64_t ConsistencyTask::queuedAt(const std::string& filePath) const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    auto it = fileQueuedAt_.find(filePath);
    // 0 stands for a file without a queue entry. storeFindings leaves such a file alone, because
    // it looks for the entry itself before it compares.
    return it != fileQueuedAt_.end() ? it->second : 0;
}

void ConsistencyTask::changeFilePathStatus(const std::string& filePath) {
    std::lock_guard<std::mutex> lock(taskMtx_);
    auto it = fileStatusMap_.find(filePath);
    // A path that is not known is left out and not added, so the map holds just files that were
    // queued.
    if (it != fileStatusMap_.end()) {
        it->second = TaskStatus::DONE;
    }
}

void ConsistencyTask::formatContext(const std::vector<FastJsonObject>& ruleList) {
    std::string batchId;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(taskMtx_);
        batchId = batchId_;
        path = path_;
    }
    // Built without the lock and swapped in at the end, so a run can go on looking up rules in the
    // old map meanwhile.
    std::map<std::string, std::shared_ptr<CheckContext>> contexts;
    std::set<std::string> ids;
    for (const FastJsonObject& definition : ruleList) {
        auto context = std::make_shared<CheckContext>(user_);
        context->ruleContext = formatRuleContext(definition);
        context->currentBatchId = batchId;
        context->targetFilePath = path;
        // A rule id given twice ends up once here and once in contexts, where the later definition
        // replaces the earlier.
        ids.insert(context->ruleContext.ruleId);
        contexts[context->ruleContext.ruleId] = std::move(context);
    }
    // Contexts and ids change under one lock, so no reader finds an id of the new list beside the
    // contexts of the old one.
    std::lock_guard<std::mutex> lock(taskMtx_);
    checkContextMap_ = std::move(contexts);
    ruleIds_ = std::move(ids);
}

RuleContext ConsistencyTask::formatRuleContext(const FastJsonObject& definition) const {
    return detail::buildRuleContext(definition, modelName_);
}

// ---- Finding storage ------------------------------------------------------------------------------------

StringResult ConsistencyTask::writeResult(const CheckContext& context, const IgnoreMap& ignoreMap) {
    if (context.resultContext.empty()) {
        // An empty list counts as a failure here, so callers have to test for findings first, as
        // check does.
        return {false, "data nil"};
    }
    return findingsDao().insert(findingRows(context, ignoreMap));
}

base::dao::check_result::ConsistencyResultDao ConsistencyTask::findingsDao() const {
    std::string file;
    {
        Engine& e = engine();
        std::lock_guard<std::mutex> lock(e.registryMtx);
        file = e.findingsDb;
    }
    // When the engine names a findings database, the rows go there, otherwise to the task's own.
    // The name is read for each write, so a change takes effect from the next one.
    return file.empty() ? resultDao_ : base::dao::check_result::ConsistencyResultDao(file);
}

// Makes one row per finding. Model, alarm, influence and the CI flag come from the rule's
// definition; the rest comes from the finding.
base::util::domain::SqlContext ConsistencyTask::findingRows(const CheckContext& context,
                                                            const IgnoreMap& ignoreMap) const {
    const RuleContext& rule = context.ruleContext;
    base::util::domain::SqlContext sql;
    for (const CheckResultContext& finding : context.resultContext) {
        auto ignored = ignoreMap.find(finding.uniqueCode);
        SqlRow row;
        row.putNew("RuleId", finding.ruleId);
        row.putNew("ModelId", std::to_string(rule.modelId));
        row.putNew("AlarmId", std::to_string(rule.alarmId));
        row.putNew("ErrorInfluence", rule.errorInfluence);
        row.putNew("UniqueCode", finding.uniqueCode);
        row.putNew("ErrorMsg", finding.errorMsg);
        row.putNew("FilePath", finding.filePath);
        row.putNew("FileType", finding.fileType);
        row.putNew("RepairSugJson", finding.repairSugJson.toJsonString());
        row.putNew("ModelName", finding.modelName);
        row.putNew("Category", finding.getCategory());
        row.putNew("RepairSugString", finding.repairSugString);
        row.putNew("CiEnabled", base::util::domain::sqlBoolToString(rule.ciEnabled));
        // A finding whose unique code has no mark is stored as "0". One that was ignored before
        // takes its mark along, so the choice survives a new run.
        row.putNew("DataIgnore", ignored == ignoreMap.end() ? std::string("0") : ignored->second);
        row.putNew("RepairJson", finding.repairJson.toJsonString());
        sql.appendInsert(std::move(row));
    }
    return sql;
}

IgnoreMap ConsistencyTask::getIgnoreData(const std::string& path) {
    base::util::domain::SqlContext sql;
    base::util::domain::WhereData equal{{"ModelName", modelName_}, {"DataIgnore", "1"}};
    base::util::domain::WhereInData in;
    base::util::domain::WhereLikeData like;
    // A run of the whole model selects the marks by its rules. A run on a path selects them by
    // file paths that contain it, whatever rule they belong to.
    if (path.empty()) {
        const std::set<std::string> ids = getRuleIds();
        in.put("RuleId", std::vector<std::string>(ids.begin(), ids.end()));
    } else {
        like.put("FilePath", {base::util::domain::WhereLikeEnum::any, path});
    }
    sql.appendWhere(equal, in, "AND", like);
    IgnoreMap ignoreMap;
    RememberedIgnores remembered;
    {
        Engine& e = engine();
        std::lock_guard<std::mutex> lock(e.registryMtx);
        // The function is copied under the lock and called after its release, so its work does not
        // hold up others that need the registry.
        remembered = e.rememberedIgnores;
    }
    if (remembered) {
        // Entered before the database rows, so a row with the same code has the last word.
        for (const std::string& code : remembered()) {
            ignoreMap[code] = "1";
        }
    }
    base::util::KestrelResult<SqlRow> rows = resultDao_.getData(sql);
    // A failed read does not stop the run: it goes on with the remembered codes alone, and other
    // findings count as not ignored.
    if (!rows.errorCode) {
        return ignoreMap;
    }
    for (const SqlRow& row : rows.data) {
        auto code = row.find("UniqueCode");
        auto mark = row.find("DataIgnore");
        ignoreMap[code == row.end() ? std::string() : code->second] = mark == row.end() ? std::string() : mark->second;
    }
    return ignoreMap;
}

// ---- Read access ----------------------------------------------------------------------------------------

void ConsistencyTask::setStatus(TaskStatus value) {
    // The exchange sets the value and tells the old one in a single step. Waiting tasks are woken
    // only when the value really changed.
    if (modelStatus_.exchange(value) != value) {
        detail::notifyChange();
    }
}

void ConsistencyTask::setDataReady(bool value) {
    if (dataReady_.exchange(value) != value) {
        detail::notifyChange();
    }
}

void ConsistencyTask::setTaskMsg(const std::string& text) {
    std::lock_guard<std::mutex> lock(taskMtx_);
    taskMsg_ = text;
}

std::string ConsistencyTask::getTaskMsg() const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    return taskMsg_;
}

std::string ConsistencyTask::getBatchId() const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    return batchId_;
}

std::string ConsistencyTask::getLastBatchId() const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    return lastBatchId_;
}

std::string ConsistencyTask::getPath() const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    return path_;
}

std::set<std::string> ConsistencyTask::getRuleIds() const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    return ruleIds_;
}

std::set<std::string> ConsistencyTask::getFilterRequire() const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    return filterRequire_;
}

std::map<std::string, TaskStatus> ConsistencyTask::getFileStatusMap() const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    // A copy, as with the other maps and sets handed out here: the caller can walk through it
    // while the run goes on changing the original.
    return fileStatusMap_;
}

std::vector<std::string> ConsistencyTask::getCheckBaseIds() const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    std::vector<std::string> ids;
    // Lists the rules that have an object right now, so it is empty again once finishRun has
    // dropped them.
    for (const auto& [id, rule] : checkBaseMap_) {
        ids.push_back(id);
    }
    return ids;
}

std::shared_ptr<CheckContext> ConsistencyTask::getCheckContext(const std::string& ruleId) const {
    std::lock_guard<std::mutex> lock(taskMtx_);
    auto it = checkContextMap_.find(ruleId);
    // Null for a rule that is not registered. The context itself is shared and not copied, and
    // check writes to it during a run without holding taskMtx_.
    return it == checkContextMap_.end() ? nullptr : it->second;
}

}  // namespace base::task::consistency
