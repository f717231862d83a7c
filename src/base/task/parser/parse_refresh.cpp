#include "base/task/parser/parse_refresh.h"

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
#include "base/util/input_log.h"

namespace base::task::parser {

namespace {

// Per database and model: the refreshes under way and what the last one that ran alone read.
struct Memo {
    struct Tables {
        int running = 0;
        // Another refresh of the model ran at the same time: their rows may be mixed.
        bool overlapped = false;
        std::optional<util::InputLog> inputs;
    };
    std::mutex mutex;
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

std::shared_ptr<Memo> currentMemo() {
    std::lock_guard<std::mutex> lock(runMutex());
    return runMemo();
}

std::string keyOf(const std::string& dbPath, const std::string& model) {
    return base::sqlite::DbConnections::cacheKey(dbPath) + '\n' + model;
}

}  // namespace

util::KestrelResult<std::string> refreshParseData(base::common::User& user, ParserContext& context) {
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
        util::KestrelResult<std::string> refreshed = ParseMemo::track(
            user.currentWorkspaceDbPath(), model, context.filePath.empty(),
            [&parser, &context] { return parser->refreshData(context); });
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
    std::optional<util::InputLog> inputs;
    {
        std::lock_guard<std::mutex> lock(memo->mutex);
        const auto it = memo->tables.find(keyOf(dbPath, model));
        if (it == memo->tables.end() || it->second.running != 0 || !it->second.inputs) {
            return false;
        }
        inputs = it->second.inputs;
    }
    return inputs->unchanged();
}

util::KestrelResult<std::string> ParseMemo::track(const std::string& dbPath, const std::string& model,
                                                  bool wholeModel,
                                                  const std::function<util::KestrelResult<std::string>()>& refresh) {
    const std::shared_ptr<Memo> memo = currentMemo();
    if (!memo) {
        return refresh();
    }
    const std::string key = keyOf(dbPath, model);
    {
        std::lock_guard<std::mutex> lock(memo->mutex);
        Memo::Tables& tables = memo->tables[key];
        tables.inputs.reset();
        tables.overlapped = tables.overlapped || tables.running != 0;
        ++tables.running;
    }
    util::InputLog inputs;
    bool succeeded = false;
    struct Finish {
        Memo& memo;
        const std::string& key;
        const bool& wholeModel;
        const bool& succeeded;
        util::InputLog& inputs;
        ~Finish() {
            std::lock_guard<std::mutex> lock(memo.mutex);
            Memo::Tables& tables = memo.tables[key];
            --tables.running;
            if (tables.running == 0) {
                if (wholeModel && succeeded && !tables.overlapped) {
                    tables.inputs = std::move(inputs);
                }
                tables.overlapped = false;
            }
        }
    } finish{*memo, key, wholeModel, succeeded, inputs};
    util::KestrelResult<std::string> result(false, "");
    {
        const util::InputLog::Scope logging(inputs);
        result = refresh();
    }
    succeeded = result.errorCode;
    return result;
}

}  // namespace base::task::parser
