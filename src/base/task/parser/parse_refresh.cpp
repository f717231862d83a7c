/*
 * Runs a model's parser, unless an earlier whole-model refresh in the same run still holds.
 * refreshParseData picks the parser and hands its refreshData to ParseMemo::track, which lets one
 * refresh per database and model run at a time and records what it read and wrote. The records
 * live in one process-wide memo that exists only while a RunScope is open. One mutex guards the
 * pointer to the memo and a second one its entries; neither is held while a refresh runs or while
 * inputs are compared with the files.
 */
#include "base/task/parser/parse_refresh.h"

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "base/sqlite/db_connections.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_base.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/domain/input_log.h"

namespace base::task::parser {

namespace {

// Per database and model: whether a refresh runs, and what the last one read.
struct Memo {
    // What a refresh read, and the files it wrote per table and could not parse.
    struct Filled {
        util::domain::InputLog inputs;
        std::map<std::string, FileInsertDao> written;
        std::map<std::string, std::string> failed;
    };
    struct Tables {
        bool busy = false;
        // Empty when nothing can be relied on: before the first refresh, and after one that failed
        // or covered only some files.
        std::optional<Filled> filled;
    };
    std::mutex mutex;
    std::condition_variable freed;
    std::map<std::string, Tables> tables;
};

std::mutex& runMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Memo>& runMemo() {
    static std::shared_ptr<Memo> memo;
    return memo;
}

// Hands out a shared pointer, so a caller still working with the memo keeps it alive after the
// scope has closed.
std::shared_ptr<Memo> currentMemo() {
    std::lock_guard<std::mutex> lock(runMutex());
    return runMemo();
}

std::string keyOf(const std::string& dbPath, const std::string& model) {
    return base::sqlite::DbConnections::cacheKey(dbPath) + '\n' + model;
}

}  // namespace

util::KestrelResult<std::string> refreshParseData(base::common::users::User& user, ParserContext& context) {
    const std::string model = context.modelName;
    auto failed = [&model](const std::string& text) {
        return util::KestrelResult<std::string>(false, "Failed to refresh the parse data of " + model + ": " + text);
    };
    try {
        const ParserStrategy strategy = DefaultParser::findStrategy(model);
        if (strategy == ParserStrategy::default_) {
            return failed("ParserStrategy not found for " + model);
        }
        std::unique_ptr<ParserBase> parser = strategy.getFunc(user);
        // An empty file filter marks a whole-model refresh, the only kind that is skipped or
        // remembered. The context goes along so that a skipped run still receives the file lists.
        util::KestrelResult<std::string> refreshed = ParseMemo::track(
            user.currentWorkspaceDbPath(), model, context.filePath.empty(),
            [&parser, &context] { return parser->refreshData(context); }, true, &context);
        if (!refreshed.errorCode) {
            return failed(refreshed.msg);
        }
    } catch (const std::exception& e) {
        return failed(e.what());
    }
    return {true, "success"};
}

ParseMemo::RunScope::RunScope() {
    std::lock_guard<std::mutex> lock(runMutex());
    // Scopes do not nest. The second constructor throws, so its destructor never runs and the open
    // memo stays in place.
    if (runMemo()) {
        throw std::logic_error("a parse memo is already open");
    }
    runMemo() = std::make_shared<Memo>();
}

ParseMemo::RunScope::~RunScope() {
    std::lock_guard<std::mutex> lock(runMutex());
    runMemo().reset();
}

bool ParseMemo::current(const std::string& dbPath, const std::string& model) {
    const std::shared_ptr<Memo> memo = currentMemo();
    if (!memo) {
        return false;
    }
    std::optional<util::domain::InputLog> inputs;
    {
        std::lock_guard<std::mutex> lock(memo->mutex);
        const auto it = memo->tables.find(keyOf(dbPath, model));
        if (it == memo->tables.end() || it->second.busy || !it->second.filled) {
            return false;
        }
        // Copied out so that the comparison below runs without the lock.
        inputs = it->second.filled->inputs;
    }
    return inputs->unchanged();
}

util::KestrelResult<std::string> ParseMemo::track(const std::string& dbPath, const std::string& model, bool wholeModel,
                                                  const std::function<util::KestrelResult<std::string>()>& refresh,
                                                  bool skipCurrent, ParserContext* context) {
    const std::shared_ptr<Memo> memo = currentMemo();
    if (!memo) {
        return refresh();
    }
    const std::string key = keyOf(dbPath, model);
    std::optional<Memo::Filled> earlier;
    {
        std::unique_lock<std::mutex> lock(memo->mutex);
        // The subscript creates a missing entry with busy false, so a first refresh does not wait.
        memo->freed.wait(lock, [&memo, &key] { return !memo->tables[key].busy; });
        Memo::Tables& tables = memo->tables[key];
        tables.busy = true;
        if (skipCurrent && wholeModel) {
            earlier = tables.filled;
        }
        if (!earlier) {
            tables.filled.reset();
        }
    }
    // Stays empty on an exception, a failure or a partial refresh, so the next whole-model call
    // runs in full.
    std::optional<Memo::Filled> filled;
    // Frees the tables, and remembers `filled` when it is set.
    struct Finish {
        Memo& memo;
        const std::string& key;
        std::optional<Memo::Filled>& filled;
        // Done in a destructor so that an exception from refresh also clears busy; otherwise later
        // callers for this key would wait forever.
        ~Finish() {
            {
                std::lock_guard<std::mutex> lock(memo.mutex);
                Memo::Tables& tables = memo.tables[key];
                tables.busy = false;
                tables.filled = std::move(filled);
            }
            // Wakes all waiters because they share one condition variable but may wait for
            // different keys.
            memo.freed.notify_all();
        }
    } finish{*memo, key, filled};
    // Checked while busy is set, so no other tracked refresh can change these tables before the
    // answer is given.
    if (earlier && earlier->inputs.unchanged()) {
        if (context != nullptr) {
            context->fileInsertDao = earlier->written;
            context->failedFiles = earlier->failed;
        }
        filled = std::move(earlier);
        return {true, "success"};
    }
    util::domain::InputLog inputs;
    util::KestrelResult<std::string> result(false, "");
    {
        const util::domain::InputLog::Scope logging(inputs);
        result = refresh();
    }
    if (wholeModel && result.errorCode) {
        filled = Memo::Filled{std::move(inputs), {}, {}};
        if (context != nullptr) {
            filled->written = context->fileInsertDao;
            filled->failed = context->failedFiles;
        }
    }
    return result;
}

}  // namespace base::task::parser
