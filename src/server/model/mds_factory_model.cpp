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
#include "base/common/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/dao/mds_factory_dao.h"
#include "base/task/grammar/unique_code.h"
#include "base/util/bmc_kestrel_logger.h"
#include "base/util/file_operate.h"
#include "base/util/git_local.h"
#include "base/util/git_runner.h"
#include "base/util/message_builder.h"
#include "base/util/sql_context.h"
#include "base/util/string_util.h"
#include "base/util/task_thread.h"
#include "base/util/utf8.h"

namespace server::model {

namespace fs = std::filesystem;
using base::common::SessionController;
using base::common::repo_manager::RepoManager;
using base::constant::FACTORY_JSON;
using base::constant::MessagesCh;
using base::util::FastJsonObject;
using base::util::FileOperate;
using base::util::JsonValue;
using base::util::KestrelResult;

namespace {

constexpr char SOURCE[] = "mds_factory_model";
constexpr char MODEL_JSON[] = "mds/model.json";
constexpr std::int64_t REFRESH_INTERVAL = 5;

base::util::BMCKestrelLogger& log() {
    return base::util::debugLogger();
}

StringResult ok() {
    return StringResult(true, "success");
}

StringResult fail(const std::string& msg) {
    return StringResult(false, msg);
}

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

struct AppLocks {
    std::mutex mtx;
    std::map<std::string, std::shared_ptr<std::recursive_mutex>> locks;
};

AppLocks& appLocks() {
    static AppLocks l;
    return l;
}

// The failure's text as "<kind>: <message>".
std::string failureText(const std::exception& e) {
    return base::util::exceptionClassName(e) + ": " + e.what();
}

std::string hashText(const std::string& compact) {
    return base::task::grammar::formatUniqueCode(compact);
}

bool isMatch(const FastJsonObject& object, const std::string& key, const std::string& query) {
    const auto value = object.get(key);
    return value && base::util::toLower(value->dump()).find(base::util::toLower(query)) != std::string::npos;
}

bool matchProperties(const FastJsonObject& object, const std::string& query) {
    const auto props = object.get("Properties");
    if (!props || !props->isObject()) {
        return false;
    }
    const std::string lowered = base::util::unicodeLower(query);
    for (const auto& [key, value] : props->objectRef()) {
        (void)key;
        if (base::util::unicodeLower(value.dump()).find(lowered) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool matchInterface(const FastJsonObject& object, const std::string& query) {
    const auto intfs = object.get("Interfaces");
    if (!intfs || !intfs->isArray()) {
        return false;
    }
    for (const JsonValue& item : intfs->arrayRef()) {
        if (!item.isObject()) {
            continue;
        }
        const FastJsonObject intf(item.asObject());
        if (isMatch(intf, "Name", query) || (intf.hasKey("Properties") && matchProperties(intf, query))) {
            return true;
        }
    }
    return false;
}

bool matchRule(const JsonValue& create, const std::string& query) {
    if (!create.isObject() || create.objectRef().empty()) {
        return false;
    }
    const FastJsonObject object(create.asObject());
    return isMatch(object, "Path", query) || isMatch(object, "ObjectName", query) ||
           (object.hasKey("Interfaces") && matchInterface(object, query)) ||
           (object.hasKey("Properties") && matchProperties(object, query));
}

std::optional<FastJsonObject> parseObject(const std::string& text) {
    auto [ok, json] = FastJsonObject::tryParse(text);
    if (!ok) {
        return std::nullopt;
    }
    return json;
}

// Text that should be JSON: anything else is an internal failure.
FastJsonObject parseRequired(const std::string& text) {
    return FastJsonObject(text);
}

std::int64_t parseIndex(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("invalid rule index: " + text);
    }
    return value;
}

}  // namespace

MdsFactoryModel::MdsFactoryModel(const httplib::Request& req) : MdsFactoryModel(req, nullptr) {}

MdsFactoryModel::MdsFactoryModel(const httplib::Request& req, std::shared_ptr<const Scope> scope) : BaseModel(req) {
    if (!scope) {
        auto s = std::make_shared<Scope>();
        base::common::User& user = SessionController::getUser(req);
        s->workRepos = SessionController::getUserRepoPaths(req);
        s->tempRepos = user.tempPaths();
        s->workspacePath = user.currentWorkspacePath();
        s->dbPath = user.currentWorkspaceDbPath();
        scope = std::move(s);
    }
    scope_ = std::move(scope);
    dao = std::make_shared<base::dao::MdsFactoryDao>(req, scope_->dbPath);
}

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

std::string MdsFactoryModel::workFolder(const std::string& appName) const {
    const auto it = scope_->workRepos.find(appName);
    return it != scope_->workRepos.end() ? it->second : std::string();
}

std::string MdsFactoryModel::tempFolder(const std::string& appName) const {
    const auto it = scope_->tempRepos.find(appName);
    return it != scope_->tempRepos.end() ? it->second : std::string();
}

std::string MdsFactoryModel::copyPathRefusal(const std::string& appName, const std::string& className) const {
    const std::string temp = tempFolder(appName);
    if (temp.empty()) {
        return {};
    }
    try {
        FileOperate::pathJoin({temp, "mds", "factory", className + ".json"});
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

std::shared_ptr<std::recursive_mutex> MdsFactoryModel::appLock(const std::string& appName) const {
    AppLocks& all = appLocks();
    std::lock_guard lock(all.mtx);
    auto& slot = all.locks[scope_->workspacePath + '\n' + appName];
    if (!slot) {
        slot = std::make_shared<std::recursive_mutex>();
    }
    return slot;
}

// ---- refreshes -------------------------------------------------------------------------------------

StringResult MdsFactoryModel::refreshAppFactory() {
    log().debug(SOURCE, __LINE__, "refreshAppFactory start!");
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
    base::util::spawnTask([self, apps] {
        for (const std::string& app : apps) {
            // One app that cannot be read (its files behind a link, say) leaves the others to refresh.
            try {
                self->refreshOneApp(app);
            } catch (const std::exception& e) {
                log().warn(SOURCE, __LINE__, "factory refresh of " + app + " skipped: " + e.what());
            }
        }
    });
    t.last = t.now();
    lock.unlock();
    log().debug(SOURCE, __LINE__, "refreshAppFactory end!");
    return ok();
}

StringResult MdsFactoryModel::refreshAppFactory(const std::string& appName) {
    return refreshOneApp(appName);
}

StringResult MdsFactoryModel::refreshOneApp(const std::string& appName) {
    log().debug(SOURCE, __LINE__, "refreshAppFactory start!");
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    deleteTempByApp(appName);
    const auto [found, text] = readAppFile(appName);
    if (!found) {
        return fail(text);
    }
    const auto parsed = parseObject(text);
    if (!parsed) {
        return fail(
            base::util::MessageBuilder::formatMessage(MessagesCh::FILE_INVALID_JSON, {appName + "/" + FACTORY_JSON}));
    }
    saveAppFactory(*parsed, appName, false);
    log().debug(SOURCE, __LINE__, "refreshAppFactory end!");
    return ok();
}

void MdsFactoryModel::saveAppFactory(const FastJsonObject& json, const std::string& appName, bool saveWorkPath) {
    (void)saveWorkPath;  // the rebuild never writes the app file
    auto self = std::make_shared<MdsFactoryModel>(*this);
    const FastJsonObject copy(json.asObject() ? JsonValue(json.asObject()).deepCopy() : JsonValue::newObject());
    base::util::spawnTask([self, copy, appName] { self->rebuild(copy, appName); });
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
    base::util::SqlContext context;
    context.appendInsert(base::util::OrderedMap<std::string>{
        {"ClassName", className}, {"AppName", appName}, {"HashCode", hashText(classData.dump())}});
    dao->insert(context);
}

StringResult MdsFactoryModel::deleteTempByApp(const std::string& appName) {
    log().debug(SOURCE, __LINE__, "deleteTempByApp start!");
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    deleteDbByApp(appName);
    const std::string temp = tempFolder(appName);
    if (temp.empty()) {
        return fail("can't find " + appName + " cache path!");
    }
    try {
        FileOperate::deleteDir(temp);
    } catch (const std::exception& e) {
        return fail(failureText(e));
    }
    log().debug(SOURCE, __LINE__, "deleteTempByApp end!");
    return ok();
}

// ---- storage ---------------------------------------------------------------------------------------

std::pair<bool, std::string> MdsFactoryModel::readAppFile(const std::string& appName) const {
    const std::string folder = workFolder(appName);
    if (folder.empty()) {
        return {false, "can't find " + appName + " path!"};
    }
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
    }
    const fs::path file = RepoManager::repoFilePath(folder, FACTORY_JSON);
    if (!fs::exists(file)) {
        return {false, appName + " factory.json does not exists!"};
    }
    std::string text = FileOperate::readFile(file);
    if (text.empty()) {
        return {false, appName + " factory.json is empty!"};
    }
    return {true, std::move(text)};
}

StringResult MdsFactoryModel::writeAppFile(const FastJsonObject& json, const std::string& appName) const {
    const std::string folder = workFolder(appName);
    if (folder.empty()) {
        return fail("can't find " + appName + " path!");
    }
    base::util::FileOperate::writeFileReplacing(RepoManager::repoFilePath(folder, FACTORY_JSON), json.toJsonString());
    return ok();
}

std::pair<bool, std::string> MdsFactoryModel::readTempFile(const std::string& appName,
                                                           const std::string& className) const {
    const std::string temp = tempFolder(appName);
    if (temp.empty()) {
        return {false, "can't find " + appName + " cache path!"};
    }
    std::string text;
    try {
        text = FileOperate::readFile(FileOperate::pathJoin({temp, "mds", "factory", className + ".json"}));
    } catch (const std::exception& e) {
        return {false, failureText(e)};
    }
    if (text.empty()) {
        return {false, "can't find " + appName + " model factory is empty!"};
    }
    return {true, std::move(text)};
}

StringResult MdsFactoryModel::mkLocalFile(const std::string& appName, const std::string& className,
                                          const FastJsonObject& json) const {
    const std::string temp = tempFolder(appName);
    if (temp.empty()) {
        return fail("can't find " + appName + " path!");
    }
    try {
        FileOperate::createDir(fs::path(temp) / "mds" / "factory");
        const std::string file = FileOperate::pathJoin({temp, "mds", "factory", className + ".json"});
        base::util::FileOperate::writeFileReplacing(file, json.toJsonString());
    } catch (const std::runtime_error& e) {
        return fail(e.what());
    }
    return ok();
}

StringResult MdsFactoryModel::rmTempFile(const std::string& appName, const std::string& className) const {
    const std::string temp = tempFolder(appName);
    if (temp.empty()) {
        return fail("can't find " + appName + " cache path!");
    }
    try {
        FileOperate::deleteFile(FileOperate::pathJoin({temp, "mds", "factory", className + ".json"}));
    } catch (const std::exception& e) {
        return fail(failureText(e));
    }
    return ok();
}

StringResult MdsFactoryModel::saveToWrokspace(const std::string& appName, const std::string& className,
                                              const FastJsonObject& json) const {
    const auto data = json.get(className);
    if (!data) {
        return fail(className + " data does not exists!");
    }
    const auto [found, text] = readAppFile(appName);
    if (!found) {
        writeAppFile(json, appName);
        return ok();
    }
    FastJsonObject app = parseRequired(text);
    const auto current = app.get(className);
    if (current && current->dump() == data->dump()) {
        return ok();
    }
    app.put(className, *data);
    return writeAppFile(app, appName);
}

StringResult MdsFactoryModel::saveWithThread(const std::string& appName, const std::string& className,
                                             const FastJsonObject& json) const {
    // The caller holds the app's lock for the whole save; the task takes none of its own.
    std::promise<StringResult> promise;
    auto future = promise.get_future();
    base::util::spawnTask([this, &promise, &appName, &className, &json] {
        try {
            promise.set_value(saveToWrokspace(appName, className, json));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    });
    return future.get();
}

// ---- editing ---------------------------------------------------------------------------------------

StringResult MdsFactoryModel::findAppClassName(const FastJsonObject& requestBody, const std::string& appName,
                                               const std::string& className) const {
    std::string cls = className;
    if (cls.empty()) {
        for (const std::string& key : requestBody.getKeys()) {
            if (!key.empty()) {
                cls = key;
                break;
            }
        }
        if (cls.empty()) {
            return fail("nuil request data");
        }
    }
    std::string app = appName;
    if (app.empty()) {
        const auto [found, name] = getFactoryApp(cls);
        if (!found) {
            return fail(name);
        }
        app = name;
    }
    return StringResult(true, "success", {app, cls});
}

std::pair<bool, std::string> MdsFactoryModel::getFactoryApp(const std::string& className) const {
    for (const auto& [name, folder] : scope_->workRepos) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            continue;
        }
        const std::optional<std::string> checked = RepoManager::listedRepoFilePath(folder, MODEL_JSON);
        if (!checked) {
            continue;
        }
        const fs::path model = *checked;
        if (!fs::is_regular_file(model, ec)) {
            if (ec) {
                log().error(SOURCE, __LINE__, ec.message());
            }
            continue;
        }
        const std::string text = FileOperate::readFile(model);
        if (text.empty()) {
            continue;
        }
        if (parseRequired(text).hasKey(className)) {
            return {true, name};
        }
    }
    return {false, "can't find app!"};
}

std::optional<JsonValue> MdsFactoryModel::appClassData(const std::string& appName, const std::string& className) const {
    const auto [found, text] = readAppFile(appName);
    if (!found) {
        return std::nullopt;
    }
    const auto parsed = parseObject(text);
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->get(className);
}

bool MdsFactoryModel::copyIsCurrent(const std::string& appName, const std::string& className) const {
    const auto [found, text] = readTempFile(appName, className);
    if (!found) {
        return false;
    }
    const auto copy = parseObject(text);
    const auto app = appClassData(appName, className);
    const auto copyData = copy ? copy->get(className) : std::nullopt;
    return app && copyData && app->dump() == copyData->dump();
}

FastJsonObject MdsFactoryModel::mergeJson(const FastJsonObject& requestBody, const std::string& appName,
                                          const std::string& className, std::int64_t index) const {
    // Edits start from the app file's class data; only a class the app file lacks takes the body's.
    const auto base = appClassData(appName, className);
    if (!base) {
        return requestBody;
    }
    const JsonValue bodyRules = requestBody.getChild(className).getJsonVal("rules");
    if (!bodyRules.isArray() || bodyRules.arrayRef().empty()) {
        throw std::runtime_error(className + " rules of the request are empty");
    }
    const JsonValue rule = bodyRules.arrayRef()[0];
    FastJsonObject merged;
    FastJsonObject classData(base->deepCopy());
    merged.put(className, classData);
    const auto rules = classData.get("rules");
    if (!rules || !rules->isArray()) {
        classData.put("rules", bodyRules.deepCopy());
        return merged;
    }
    const std::string ruleText = rule.dump();
    auto& items = rules->arrayRef().items();
    for (const JsonValue& existing : items) {
        if (existing.dump() == ruleText) {
            return merged;
        }
    }
    if (index < 0) {
        items.push_back(rule.deepCopy());
    } else {
        items.at(static_cast<std::size_t>(index)) = rule.deepCopy();
    }
    return merged;
}

StringResult MdsFactoryModel::updateOrAddFile(const FastJsonObject& merged, const std::string& appName,
                                              const std::string& className, bool saveWorkPath) const {
    const std::string text = merged.getJsonVal(className).dump();
    const auto rows = dao->select({{"ClassName", className}, {"AppName", appName}, {"HashCode", hashText(text)}});
    if (rows.errorCode && !rows.data.empty()) {
        const auto [found, copyText] = readTempFile(appName, className);
        const auto copy = found ? parseObject(copyText) : std::nullopt;
        const auto copyData = copy ? copy->get(className) : std::nullopt;
        if (copyData && copyData->dump() == text) {
            return fail(appName + " " + className + " data has been set!");
        }
    }
    if (saveWorkPath) {
        const StringResult saved = saveWithThread(appName, className, merged);
        if (!saved.errorCode) {
            return saved;
        }
    }
    FastJsonObject copy;
    copy.put(className, merged.getJsonVal(className));
    return mkLocalFile(appName, className, copy);
}

StringResult MdsFactoryModel::writableAppClassName(const FastJsonObject& requestBody, const std::string& appName,
                                                   const std::string& className) const {
    const StringResult names = findAppClassName(requestBody, appName, className);
    if (!names.errorCode) {
        log().error(SOURCE, __LINE__, names.msg);
        return names;
    }
    const std::string& cls = names.data[1];
    if (!requestBody.hasKey(cls)) {
        return fail(cls + " data is nuil!");
    }
    if (const std::string refused = copyPathRefusal(names.data[0], cls); !refused.empty()) {
        log().error(SOURCE, __LINE__, refused);
        return fail(refused);
    }
    return names;
}

StringResult MdsFactoryModel::addFactory(const FastJsonObject& requestBody, const std::string& appName,
                                         const std::string& className, bool saveWorkPath) {
    log().debug(SOURCE, __LINE__, "addFactory start!");
    const StringResult names = writableAppClassName(requestBody, appName, className);
    if (!names.errorCode) {
        return names;
    }
    const std::string& app = names.data[0];
    const std::string& cls = names.data[1];
    const auto hold = appLock(app);
    std::lock_guard lock(*hold);
    const FastJsonObject merged = mergeJson(requestBody, app, cls, -1);
    StringResult written = updateOrAddFile(merged, app, cls, saveWorkPath);
    if (!written.errorCode) {
        log().error(SOURCE, __LINE__, written.msg);
        return written;
    }
    base::util::SqlContext context;
    context.appendInsert(base::util::OrderedMap<std::string>{
        {"ClassName", cls}, {"AppName", app}, {"HashCode", hashText(merged.getJsonVal(cls).dump())}});
    StringResult inserted = dao->insert(context);
    log().debug(SOURCE, __LINE__, "addFactory end!");
    return inserted.errorCode ? ok() : inserted;
}

StringResult MdsFactoryModel::updateFactory(const FastJsonObject& requestBody, const std::string& appName,
                                            const std::string& className, std::int64_t index, bool saveWorkPath) {
    log().debug(SOURCE, __LINE__, "updateFactory start!");
    const StringResult names = writableAppClassName(requestBody, appName, className);
    if (!names.errorCode) {
        return names;
    }
    const std::string& app = names.data[0];
    const std::string& cls = names.data[1];
    const auto hold = appLock(app);
    std::lock_guard lock(*hold);
    const FastJsonObject merged = mergeJson(requestBody, app, cls, index);
    StringResult result = updateAction(merged, app, cls, saveWorkPath);
    log().debug(SOURCE, __LINE__, "updateFactory end!");
    return result;
}

StringResult MdsFactoryModel::updateAction(const FastJsonObject& merged, const std::string& appName,
                                           const std::string& className, bool saveWorkPath) const {
    const StringResult written = updateOrAddFile(merged, appName, className, saveWorkPath);
    if (!written.errorCode) {
        log().error(SOURCE, __LINE__, written.msg);
        return written;
    }
    const StringResult updated = dao->update(
        {{"UpdateTime", base::util::rfc3339Now()}, {"HashCode", hashText(merged.getJsonVal(className).dump())}},
        {{"ClassName", className}, {"AppName", appName}});
    return updated.errorCode ? ok() : updated;
}

StringResult MdsFactoryModel::updateFactoryBatch(const FastJsonObject& requestBody, const std::string& appName) {
    log().debug(SOURCE, __LINE__, "updateFactoryBatch start!");
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    const auto [found, text] = readAppFile(appName);
    if (found) {
        const auto current = parseObject(text);
        if (current && current->toString() == requestBody.toString()) {
            return fail(appName + " data has been set!");
        }
    }
    const StringResult written = writeAppFile(requestBody, appName);
    if (!written.errorCode) {
        return written;
    }
    // Copies and rows follow the new file exactly; classes it no longer holds lose theirs.
    const auto rows = dao->select({{"AppName", appName}});
    std::set<std::string> stale;
    for (const auto& row : rows.data) {
        stale.insert(base::util::getColValue(row, "ClassName"));
    }
    const std::string temp = tempFolder(appName);
    std::error_code ec;
    if (!temp.empty() && fs::is_directory(fs::path(temp) / "mds" / "factory", ec)) {
        for (const auto& entry : fs::directory_iterator(fs::path(temp) / "mds" / "factory", ec)) {
            if (entry.path().extension() == ".json") {
                stale.insert(entry.path().stem().string());
            }
        }
    }
    for (const auto& [className, classData] : requestBody.getFields()) {
        stale.erase(className);
        writeCopyAndRow(appName, className, classData);
    }
    for (const std::string& className : stale) {
        rmTempFile(appName, className);
        dao->deleteData({{"ClassName", className}, {"AppName", appName}});
    }
    log().debug(SOURCE, __LINE__, "updateFactoryBatch end!");
    return ok();
}

StringResult MdsFactoryModel::deleteJson(const std::string& appName, const std::string& className, std::int64_t index,
                                         FastJsonObject& changed) const {
    const auto base = appClassData(appName, className);
    if (!base || !base->isObject()) {
        return fail("file does't exists");
    }
    FastJsonObject classData(base->deepCopy());
    const auto rules = classData.get("rules");
    if (!rules || !rules->isArray()) {
        return fail("file does't exists");
    }
    auto& items = rules->arrayRef().items();
    if (index < 0 || index >= static_cast<std::int64_t>(items.size())) {
        return fail("factory rule index does't exists");
    }
    items.erase(items.begin() + index);
    changed = FastJsonObject();
    changed.put(className, classData);
    return StringResult(true, "success", {}, static_cast<std::int64_t>(items.size()));
}

StringResult MdsFactoryModel::deleteFromFactory(const std::string& appName, const std::string& className) const {
    const auto [found, text] = readAppFile(appName);
    if (!found) {
        return fail(text);
    }
    FastJsonObject app = parseRequired(text);
    if (!app.hasKey(className)) {
        return fail(className + " not in " + appName + " factory.json");
    }
    app.remove(className);
    if (!app.isEmpty()) {
        writeAppFile(app, appName);
    } else {
        FileOperate::deleteFile(RepoManager::repoFilePath(workFolder(appName), FACTORY_JSON));
    }
    return ok();
}

StringResult MdsFactoryModel::deleteRule(const std::string& appName, const std::string& className, std::int64_t index) {
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    if (const std::string refused = copyPathRefusal(appName, className); !refused.empty()) {
        return fail(refused);
    }
    FastJsonObject changed;
    const StringResult removed = deleteJson(appName, className, index, changed);
    if (!removed.errorCode) {
        log().error(SOURCE, __LINE__, removed.msg);
        return removed;
    }
    if (removed.count > 0) {
        return updateAction(changed, appName, className, true);
    }
    rmTempFile(appName, className);
    const StringResult gone = deleteFromFactory(appName, className);
    if (!gone.errorCode) {
        log().error(SOURCE, __LINE__, gone.msg);
        return gone;
    }
    const StringResult deleted = dao->deleteData({{"ClassName", className}, {"AppName", appName}});
    return deleted.errorCode ? ok() : deleted;
}

KestrelResult<FastJsonObject> MdsFactoryModel::getRuleFromObj(const std::string& text, const std::string& className,
                                                              const std::vector<std::string>& indexList) const {
    const FastJsonObject parsed = parseRequired(text);
    const FastJsonObject classData = parsed.getChild(className);
    const auto rules = classData.get("rules");
    if (!rules) {
        return KestrelResult<FastJsonObject>(false, className + " rules is nuil");
    }
    FastJsonObject picked;
    for (const std::string& key : indexList) {
        const std::int64_t index = parseIndex(key);
        picked.put(key, rules->arrayRef().items().at(static_cast<std::size_t>(index)));
    }
    return KestrelResult<FastJsonObject>(true, "success", {picked});
}

KestrelResult<FastJsonObject> MdsFactoryModel::getRule(const std::string& appName, const std::string& className,
                                                       const std::vector<std::string>& indexList) {
    log().debug(SOURCE, __LINE__, "getRule start!");
    const auto hold = appLock(appName);
    std::unique_lock lock(*hold);
    if (copyIsCurrent(appName, className)) {
        const auto [found, text] = readTempFile(appName, className);
        auto picked = getRuleFromObj(text, className, indexList);
        if (picked.errorCode) {
            return picked;
        }
        log().warn(SOURCE, __LINE__, picked.msg);
    }
    const auto [found, text] = readAppFile(appName);
    if (!found) {
        return KestrelResult<FastJsonObject>(false, text);
    }
    auto picked = getRuleFromObj(text, className, indexList);
    lock.unlock();
    refreshOneApp(appName);
    log().debug(SOURCE, __LINE__, "getRule end!");
    return picked;
}

KestrelResult<std::int64_t> MdsFactoryModel::getIndexFromTemp(const std::string& appName, const std::string& className,
                                                              const std::string& query) const {
    const auto rows = dao->select({{"AppName", appName}, {"ClassName", className}});
    if (!rows.errorCode || rows.data.empty()) {
        return KestrelResult<std::int64_t>(false, "temp data is null");
    }
    const auto [found, text] = readTempFile(appName, className);
    if (!found) {
        return KestrelResult<std::int64_t>(false, text);
    }
    if (!copyIsCurrent(appName, className)) {
        return KestrelResult<std::int64_t>(false, "temp data is null");
    }
    return KestrelResult<std::int64_t>(true, "success", filterFactoryRule(parseRequired(text), className, query));
}

KestrelResult<std::int64_t> MdsFactoryModel::getIndexFromApp(const std::string& appName, const std::string& className,
                                                             const std::string& query) {
    const auto [found, text] = readAppFile(appName);
    if (!found) {
        return KestrelResult<std::int64_t>(false, text);
    }
    const auto parsed = parseObject(text);
    if (!parsed) {
        return KestrelResult<std::int64_t>(false, base::util::MessageBuilder::formatMessage(
                                                      MessagesCh::FILE_INVALID_JSON, {appName + "/" + FACTORY_JSON}));
    }
    saveAppFactory(*parsed, appName, false);
    return KestrelResult<std::int64_t>(true, "success", filterFactoryRule(*parsed, className, query));
}

KestrelResult<std::int64_t> MdsFactoryModel::getRuleList(const std::string& appName, const std::string& className,
                                                         const std::string& query) {
    log().debug(SOURCE, __LINE__, "getFactoryByName start!");
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    auto fromTemp = getIndexFromTemp(appName, className, query);
    if (fromTemp.errorCode) {
        return fromTemp;
    }
    log().warn(SOURCE, __LINE__, fromTemp.msg);
    log().debug(SOURCE, __LINE__, "getFactoryByName end!");
    return getIndexFromApp(appName, className, query);
}

std::vector<std::int64_t> MdsFactoryModel::filterFactoryRule(const FastJsonObject& object, const std::string& className,
                                                             const std::string& query) {
    std::vector<std::int64_t> positions;
    const auto classData = object.get(className);
    if (!classData || !classData->isObject()) {
        return positions;
    }
    const auto rules = FastJsonObject(classData->asObject()).get("rules");
    if (!rules || !rules->isArray()) {
        return positions;
    }
    std::int64_t position = 0;
    for (const JsonValue& rule : rules->arrayRef()) {
        bool listed = query.empty();
        if (!listed && rule.isObject()) {
            const FastJsonObject r(rule.asObject());
            if (const auto create = r.get("create"); create && matchRule(*create, query)) {
                listed = true;
            } else if (const auto creates = r.get("creates"); creates && creates->isArray()) {
                for (const JsonValue& item : creates->arrayRef()) {
                    if (item.isObject()) {
                        const auto inner = FastJsonObject(item.asObject()).get("create");
                        if (inner && matchRule(*inner, query)) {
                            listed = true;
                            break;
                        }
                    }
                }
            }
        }
        if (listed) {
            positions.push_back(position);
        }
        ++position;
    }
    return positions;
}

// ---- classes and differences -------------------------------------------------------------------------

StringResult MdsFactoryModel::getAppModel(const std::string& appName) const {
    const std::string folder = workFolder(appName);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        return fail("can't find app path!");
    }
    const fs::path model = RepoManager::repoFilePath(folder, MODEL_JSON);
    if (!fs::exists(model, ec)) {
        return fail("can't find app path!");
    }
    std::string text = FileOperate::readFile(model);
    if (text.empty()) {
        return fail("file data is empty");
    }
    return StringResult(true, "success", {std::move(text)});
}

StringResult MdsFactoryModel::getClassList(const std::string& appName) const {
    log().debug(SOURCE, __LINE__, "getClassList start!");
    StringResult model = getAppModel(appName);
    if (!model.errorCode) {
        return model;
    }
    std::vector<std::string> keys = parseRequired(model.data[0]).getKeys();
    std::sort(keys.begin(), keys.end());
    log().debug(SOURCE, __LINE__, "getClassList end!");
    return StringResult(true, "success", std::move(keys));
}

KestrelResult<FastJsonObject> MdsFactoryModel::getClassProperties(const std::string& appName,
                                                                  const std::string& className) const {
    log().debug(SOURCE, __LINE__, "getClassProperties start!");
    const StringResult model = getAppModel(appName);
    if (!model.errorCode) {
        return KestrelResult<FastJsonObject>(false, model.msg);
    }
    const auto parsed = parseObject(model.data[0]);
    if (!parsed) {
        return KestrelResult<FastJsonObject>(false, base::util::MessageBuilder::formatMessage(
                                                        MessagesCh::FILE_INVALID_JSON, {appName + "/mds/model.json"}));
    }
    const auto cls = parsed->get(className);
    if (!cls) {
        return KestrelResult<FastJsonObject>(false, appName + " model.json does not have " + className + " class!");
    }
    FastJsonObject answer;
    if (cls->isObject()) {
        const FastJsonObject object(cls->asObject());
        if (const auto props = object.get("properties"); props && props->isObject() && !props->objectRef().empty()) {
            answer.put("properties", *props);
        }
        if (const auto intfs = object.get("interfaces"); intfs && intfs->isObject() && !intfs->objectRef().empty()) {
            answer.put("interfaces", *intfs);
            if (const auto path = object.get("path")) {
                answer.put("path", *path);
            }
        }
    }
    log().debug(SOURCE, __LINE__, "getClassProperties end!");
    return KestrelResult<FastJsonObject>(true, "success", {answer});
}

KestrelResult<FastJsonObject> MdsFactoryModel::getDiffList() const {
    if (scope_->workRepos.empty()) {
        return KestrelResult<FastJsonObject>(false, "work repo path is nuil");
    }
    FastJsonObject answer;
    for (const auto& [name, folder] : scope_->workRepos) {
        std::error_code ec;
        if (!fs::exists(folder, ec)) {
            continue;
        }
        const auto changed = base::util::getGitChangedFiles(folder);
        const auto it = changed.find(FACTORY_JSON);
        if (it != changed.end()) {
            answer.put(name, it->second.toString());
        }
    }
    return KestrelResult<FastJsonObject>(true, "success", {answer});
}

KestrelResult<FastJsonObject> MdsFactoryModel::getDiffCompare(const std::string& appName) const {
    const std::string folder = workFolder(appName);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        return KestrelResult<FastJsonObject>(false, "can't find app path!");
    }
    const fs::path file = RepoManager::repoFilePath(folder, FACTORY_JSON);
    const std::string newText = fs::exists(file, ec) ? FileOperate::readFile(file) : std::string();
    const std::string oldText = base::util::gitShowFileBeforeChange(folder, FACTORY_JSON);
    if (oldText == newText) {
        return KestrelResult<FastJsonObject>(false, appName + " factory.json is not modified!");
    }
    FastJsonObject answer;
    answer.put("old", oldText);
    answer.put("new", newText);
    return KestrelResult<FastJsonObject>(true, "success", {answer});
}

StringResult MdsFactoryModel::setDiffCancel(const std::vector<std::string>& appList) {
    auto self = std::make_shared<MdsFactoryModel>(*this);
    base::util::spawnTask([self, appList] {
        for (const std::string& app : appList) {
            const std::string folder = self->workFolder(app);
            std::error_code ec;
            if (folder.empty() || !fs::is_directory(folder, ec) ||
                !RepoManager::listedRepoFilePath(folder, FACTORY_JSON)) {
                continue;
            }
            {
                const auto hold = self->appLock(app);
                std::lock_guard lock(*hold);
                base::util::gitDiscardChanges(folder, FACTORY_JSON);
            }
            self->refreshOneApp(app);
        }
    });
    return ok();
}

}  // namespace server::model
