#include "server/model/mds_factory_model.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

#include "base/common/repo_manager/repo_manager.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/dao/base_dao.h"
#include "base/dao/parse_table/mds_factory_dao.h"
#include "base/task/grammar/unique_code.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/sql_context.h"
#include "base/util/files/file_operate.h"
#include "base/util/git/git_local.h"
#include "base/util/git/git_runner.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/scope_exit.h"
#include "base/util/string_util.h"
#include "base/util/threads/task_thread.h"
#include "base/util/utf8.h"
#include "server/model/mds_factory_support.h"

namespace server::model {

using namespace mds_factory;

namespace {

constexpr std::int64_t REFRESH_INTERVAL = 5;
constexpr char REFRESH_RUNNING[] =
    "Factory data is being refreshed: you can refresh it again once that refresh has ended!";

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Throttle {
    std::mutex mtx;
    std::int64_t last = 0;
    // A whole-workspace refresh task has not yet ended: the next one waits for it, so that refreshes that
    // take longer than the throttle's interval never pile up.
    bool running = false;
    std::function<std::int64_t()> clock;

    std::int64_t now() { return clock ? clock() : systemSeconds(); }
};

Throttle& throttle() {
    static Throttle t;
    return t;
}

// The rebuilds the rule reads' app-file fallbacks start, one app after another on one task: each such read
// would otherwise start a thread of its own, as many at once as reads came, each writing every class of its
// app. An app asked for again before its rebuild began is rebuilt once, from the latest app file read.
struct Rebuilds {
    struct Pending {
        std::shared_ptr<const MdsFactoryModel> model;
        FastJsonObject json;
        std::string appName;
    };
    std::mutex mtx;
    // Workspace and app -> the rebuild to run, in the order asked.
    std::map<std::string, Pending> pending;
    std::deque<std::string> order;
    bool running = false;
};

Rebuilds& rebuilds() {
    static Rebuilds r;
    return r;
}

}  // namespace

std::int64_t MdsFactoryModel::lastRefreshTime() {
    std::lock_guard lock(throttle().mtx);
    return throttle().last;
}

void MdsFactoryModel::setClock(std::function<std::int64_t()> clock) {
    std::lock_guard lock(throttle().mtx);
    throttle().clock = std::move(clock);
}

void MdsFactoryModel::resetRefreshTime() {
    std::lock_guard lock(throttle().mtx);
    throttle().last = 0;
}

StringResult MdsFactoryModel::refreshAppFactory() {
    DEBUG_LOG_DEBUG("refreshAppFactory start!");
    Throttle& t = throttle();
    std::unique_lock lock(t.mtx);
    const std::int64_t elapsed = t.now() - t.last;
    if (elapsed < REFRESH_INTERVAL) {
        return fail("You can refresh factory data after " + std::to_string(REFRESH_INTERVAL - elapsed) + " second!");
    }
    if (scope_->workRepos.empty()) {
        return fail("can't find app path!");
    }
    if (t.running) {
        return fail(REFRESH_RUNNING);
    }
    std::vector<std::string> apps;
    for (const auto& [name, path] : scope_->workRepos) {
        (void)path;
        apps.push_back(name);
    }
    auto self = std::make_shared<MdsFactoryModel>(*this);
    t.running = true;
    try {
        // One task for every app, each rebuilt on it in turn: a thread per app would have a hundred threads
        // writing at once, every few seconds while the UI polls, and the requests beside them wait.
        base::util::threads::spawnTask([self, apps] {
            const base::util::ScopeExit ended([] {
                std::lock_guard ending(throttle().mtx);
                throttle().running = false;
            });
            for (const std::string& app : apps) {
                // One app that cannot be read (its files behind a link, say) leaves the others to refresh.
                try {
                    self->refreshOneAppHere(app);
                } catch (const std::exception& e) {
                    DEBUG_LOG_WARN("factory refresh of " + app + " skipped: " + e.what());
                }
            }
            DEBUG_LOG_DEBUG("refreshAppFactory of " + std::to_string(apps.size()) + " apps done!");
        });
    } catch (...) {
        t.running = false;
        throw;
    }
    t.last = t.now();
    lock.unlock();
    DEBUG_LOG_DEBUG("refreshAppFactory end!");
    return ok();
}

void MdsFactoryModel::runRebuilds() {
    Rebuilds& r = rebuilds();
    for (;;) {
        Rebuilds::Pending next;
        {
            std::lock_guard lock(r.mtx);
            if (r.order.empty()) {
                r.running = false;
                return;
            }
            const auto it = r.pending.find(r.order.front());
            r.order.pop_front();
            next = std::move(it->second);
            r.pending.erase(it);
        }
        // One app that cannot be written leaves the others to rebuild.
        try {
            next.model->rebuild(next.json, next.appName);
        } catch (const std::exception& e) {
            DEBUG_LOG_WARN("factory rebuild of " + next.appName + " skipped: " + e.what());
        }
    }
}

StringResult MdsFactoryModel::refreshAppFactory(const std::string& appName) {
    return refreshOneApp(appName);
}

std::optional<FastJsonObject> MdsFactoryModel::dropAndReadApp(const std::string& appName, StringResult& failure) {
    deleteTempByApp(appName);
    const auto [found, text] = readAppFile(appName);
    if (!found) {
        failure = fail(text);
        return std::nullopt;
    }
    std::optional<FastJsonObject> parsed = parseObject(text);
    if (!parsed) {
        failure = fail(base::util::domain::MessageBuilder::formatMessage(MessagesCh::FILE_INVALID_JSON,
                                                                         {appName + "/" + FACTORY_JSON}));
    }
    return parsed;
}

StringResult MdsFactoryModel::refreshOneApp(const std::string& appName) {
    DEBUG_LOG_DEBUG("refreshAppFactory start!");
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    StringResult failure = ok();
    const std::optional<FastJsonObject> parsed = dropAndReadApp(appName, failure);
    if (!parsed) {
        return failure;
    }
    saveAppFactory(*parsed, appName, false);
    DEBUG_LOG_DEBUG("refreshAppFactory end!");
    return ok();
}

void MdsFactoryModel::saveAppFactory(const FastJsonObject& json, const std::string& appName, bool saveWorkPath) {
    (void)saveWorkPath;  // the rebuild never writes the app file
    auto self = std::make_shared<MdsFactoryModel>(*this);
    FastJsonObject copy(json.asObject() ? JsonValue(json.asObject()).deepCopy() : JsonValue::newObject());
    Rebuilds& r = rebuilds();
    std::lock_guard lock(r.mtx);
    const std::string key = scope_->workspacePath + '\n' + appName;
    const auto [it, added] = r.pending.try_emplace(key);
    it->second = {std::move(self), std::move(copy), appName};
    if (added) {
        r.order.push_back(key);
    }
    if (!r.running) {
        try {
            base::util::threads::spawnTask(&MdsFactoryModel::runRebuilds);
        } catch (...) {
            // Nothing runs it: left in line, it would wait for the next one asked.
            r.order.clear();
            r.pending.clear();
            throw;
        }
        r.running = true;
    }
}

void MdsFactoryModel::rebuild(const FastJsonObject& json, const std::string& appName) const {
    const auto hold = appLock(appName);
    for (const auto& [className, classData] : json.getFields()) {
        std::lock_guard lock(*hold);
        // A class edited meanwhile has moved on: only classes still as the app file holds them are written.
        const auto current = appClassData(appName, className);
        if (!current || current->dump() != classData.dump()) {
            continue;
        }
        writeCopyAndRow(appName, className, classData);
    }
}

StringResult MdsFactoryModel::refreshOneAppHere(const std::string& appName) {
    DEBUG_LOG_DEBUG("refreshAppFactory start!");
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    StringResult result = ok();
    std::exception_ptr failure;
    // The app's rows change in one commit, not one per class: readers of the workspace database wait for each.
    base::dao::runInTransaction(scope_->dbPath, {dao->tableName}, [&](sqlite3*) {
        // Committed as far as it came, as when each step committed on its own.
        try {
            const std::optional<FastJsonObject> parsed = dropAndReadApp(appName, result);
            if (!parsed) {
                return;
            }
            // The app's lock is held from the read on: every class is as the app file holds it.
            for (const auto& [className, classData] : parsed->getFields()) {
                writeCopyAndRow(appName, className, classData);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
    DEBUG_LOG_DEBUG("refreshAppFactory end!");
    return result;
}

void MdsFactoryModel::writeCopyAndRow(const std::string& appName, const std::string& className,
                                      const JsonValue& classData) const {
    FastJsonObject copy;
    copy.put(className, classData);
    if (!mkLocalFile(appName, className, copy).errorCode) {
        return;
    }
    base::util::domain::SqlContext context;
    context.appendInsert(base::util::domain::OrderedMap<std::string>{
        {"ClassName", className}, {"AppName", appName}, {"HashCode", hashText(classData.dump())}});
    dao->insert(context);
}

StringResult MdsFactoryModel::deleteTempByApp(const std::string& appName) {
    DEBUG_LOG_DEBUG("deleteTempByApp start!");
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    deleteDbByApp(appName);
    const std::string temp = tempFolder(appName);
    if (temp.empty()) {
        return fail("can't find " + base::util::shownValue(appName) + " cache path!");
    }
    try {
        FileOperate::deleteDir(temp);
    } catch (const std::exception& e) {
        return fail(failureText(e));
    }
    DEBUG_LOG_DEBUG("deleteTempByApp end!");
    return ok();
}

}  // namespace server::model
