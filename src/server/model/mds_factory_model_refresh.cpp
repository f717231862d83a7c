#include "server/model/mds_factory_model.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <stdexcept>

#include "base/common/repo_manager/repo_manager.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/dao/parse_table/mds_factory_dao.h"
#include "base/task/grammar/unique_code.h"
#include "base/util/domain/message_builder.h"
#include "base/util/domain/sql_context.h"
#include "base/util/files/file_operate.h"
#include "base/util/git/git_local.h"
#include "base/util/git/git_runner.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "base/util/threads/task_thread.h"
#include "base/util/utf8.h"
#include "server/model/mds_factory_support.h"

namespace server::model {

using namespace mds_factory;

namespace {

constexpr std::int64_t REFRESH_INTERVAL = 5;

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Throttle {
    std::mutex mtx;
    std::int64_t last = 0;
    std::function<std::int64_t()> clock;

    std::int64_t now() { return clock ? clock() : systemSeconds(); }
};

Throttle& throttle() {
    static Throttle t;
    return t;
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
    std::vector<std::string> apps;
    for (const auto& [name, path] : scope_->workRepos) {
        (void)path;
        apps.push_back(name);
    }
    auto self = std::make_shared<MdsFactoryModel>(*this);
    base::util::threads::spawnTask([self, apps] {
        for (const std::string& app : apps) {
            // One app that cannot be read (its files behind a link, say) leaves the others to refresh.
            try {
                self->refreshOneApp(app);
            } catch (const std::exception& e) {
                DEBUG_LOG_WARN("factory refresh of " + app + " skipped: " + e.what());
            }
        }
    });
    t.last = t.now();
    lock.unlock();
    DEBUG_LOG_DEBUG("refreshAppFactory end!");
    return ok();
}

StringResult MdsFactoryModel::refreshAppFactory(const std::string& appName) {
    return refreshOneApp(appName);
}

StringResult MdsFactoryModel::refreshOneApp(const std::string& appName) {
    DEBUG_LOG_DEBUG("refreshAppFactory start!");
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    deleteTempByApp(appName);
    const auto [found, text] = readAppFile(appName);
    if (!found) {
        return fail(text);
    }
    const auto parsed = parseObject(text);
    if (!parsed) {
        return fail(base::util::domain::MessageBuilder::formatMessage(MessagesCh::FILE_INVALID_JSON,
                                                                      {appName + "/" + FACTORY_JSON}));
    }
    saveAppFactory(*parsed, appName, false);
    DEBUG_LOG_DEBUG("refreshAppFactory end!");
    return ok();
}

void MdsFactoryModel::saveAppFactory(const FastJsonObject& json, const std::string& appName, bool saveWorkPath) {
    (void)saveWorkPath;  // the rebuild never writes the app file
    auto self = std::make_shared<MdsFactoryModel>(*this);
    const FastJsonObject copy(json.asObject() ? JsonValue(json.asObject()).deepCopy() : JsonValue::newObject());
    base::util::threads::spawnTask([self, copy, appName] { self->rebuild(copy, appName); });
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
