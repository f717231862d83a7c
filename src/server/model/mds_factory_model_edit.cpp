/*
 * Edits, deletes, reads and searches the factory rules of an app's classes. A single-class edit
 * settles the app and class names, takes the app's lock, merges the request into the app file's
 * class data, and then writes the files before the table row with the new hash. Reads try the
 * working copy first and use it only while copyIsCurrent holds; otherwise they answer from the app
 * file and start a rebuild of the copies. Rule indexes are array positions, so a deletion shifts
 * the later ones.
 */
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

#include "base/common/http/request_exception.h"
#include "base/common/http/request_object.h"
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

// Searches the JSON text of the value without regard to case, so numbers and nested objects can
// match as well as strings. A missing key is no match.
bool isMatch(const FastJsonObject& object, const std::string& key, const std::string& query) {
    const auto value = object.get(key);
    return value && base::util::toLower(value->dump()).find(base::util::toLower(query)) != std::string::npos;
}

// Only the values are searched, not the property names: with {"Speed": {"Max": 90}} the query max
// matches, being part of the value's text, while speed does not.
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

// Takes the object under a rule's create key, where one hit in any of the four places is enough.
// An empty or non-object create matches nothing.
bool matchRule(const JsonValue& create, const std::string& query) {
    if (!create.isObject() || create.objectRef().empty()) {
        return false;
    }
    const FastJsonObject object(create.asObject());
    return isMatch(object, "Path", query) || isMatch(object, "ObjectName", query) ||
           (object.hasKey("Interfaces") && matchInterface(object, query)) ||
           (object.hasKey("Properties") && matchProperties(object, query));
}

// The whole text has to be one decimal number: 12 passes, while 12a, +3, an empty text or a value
// beyond 64 bits throws. A minus sign is accepted, so range checks are left to the user of the
// value.
std::int64_t parseIndex(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("invalid rule index: " + text);
    }
    return value;
}

}  // namespace

// Fills in what the caller left out: an empty class name becomes the first non-empty key of the
// body, an empty app name the app whose model knows that class. The class comes first because the
// app search needs it. On success data[0] is the app and data[1] the class, the order that
// editClass relies on.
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

// Returns the first app, in the map's order, whose model.json has the class as a top-level key.
// Apps without a usable model file are skipped, and on failure the second member holds the message
// instead of a name.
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
                DEBUG_LOG_ERROR(ec.message());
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

// Both sides are parsed and dumped again before comparing, so indentation in the files makes no
// difference. A class missing on either side, or on both, counts as not current.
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

// Builds the data to be written but writes nothing itself. When the app file has the class, only
// the rules of the body count: the first one is appended or replaces an existing rule, and the
// whole array is taken only if the class has no rules array yet. Faults in the body are thrown,
// not returned.
FastJsonObject MdsFactoryModel::mergeJson(const FastJsonObject& requestBody, const std::string& appName,
                                          const std::string& className, std::int64_t index) const {
    // Edits start from the app file's class data; only a class the app file lacks takes the body's.
    const auto base = appClassData(appName, className);
    if (!base) {
        return requestBody;
    }
    // The body is the client's: its class and rules are refused naming them, as the request readers do.
    const JsonValue& bodyClass = requestBody.getJsonVal(className);
    base::common::http::requireBodyKind(bodyClass, base::util::json::JsonKind::Object, className);
    const FastJsonObject classBody(bodyClass.asObject());
    if (!classBody.hasKey("rules")) {
        throw base::common::http::BadRequestException("Missing '1%.rules' in request body", {className});
    }
    const JsonValue& bodyRules = classBody.getJsonVal("rules");
    base::common::http::requireBodyKind(bodyRules, base::util::json::JsonKind::Array, className + ".rules");
    if (bodyRules.arrayRef().empty()) {
        throw base::common::http::BadRequestException("1% rules of the request are empty", {className});
    }
    const JsonValue rule = bodyRules.arrayRef()[0];
    FastJsonObject merged;
    FastJsonObject classData(base->deepCopy());
    // The steps below change classData and its rules after this put and count on merged sharing
    // that data.
    merged.put(className, classData);
    const auto rules = classData.get("rules");
    if (!rules || !rules->isArray()) {
        classData.put("rules", bodyRules.deepCopy());
        return merged;
    }
    const std::string ruleText = rule.dump();
    auto& items = rules->arrayRef().items();
    // A rule already present anywhere in the array leaves the data as it is, which updateOrAddFile
    // can then report as already set. Sending the second of two rules again for index 0 changes
    // nothing.
    for (const JsonValue& existing : items) {
        if (existing.dump() == ruleText) {
            return merged;
        }
    }
    // With three rules, -1 makes the new rule index 3, and 1 overwrites the second. An index past
    // the end makes at throw, before anything is written.
    if (index < 0) {
        items.push_back(rule.deepCopy());
    } else {
        items.at(static_cast<std::size_t>(index)) = rule.deepCopy();
    }
    return merged;
}

// Writes the app file first and the copy after it, so a failed app write leaves the old copy in
// place. With saveWorkPath false only the copy is written. The table row is left to the callers,
// which set it once this succeeds.
StringResult MdsFactoryModel::updateOrAddFile(const FastJsonObject& merged, const std::string& appName,
                                              const std::string& className, bool saveWorkPath) const {
    const std::string text = merged.getJsonVal(className).dump();
    // A row with the right hash is not enough to call the data already set: the copy may be gone
    // or changed by hand, so its text has to agree too. If it does not, the write goes on and
    // restores it.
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
    // When the app file lacks the class, merged is the whole request body and may hold other
    // classes; the copy gets this one only.
    FastJsonObject copy;
    copy.put(className, merged.getJsonVal(className));
    return mkLocalFile(appName, className, copy);
}

// A class name given by the caller has not been compared with the body yet, so its key is looked
// for here. The checks run before the lock and the merge, so a refused name changes nothing.
StringResult MdsFactoryModel::writableAppClassName(const FastJsonObject& requestBody, const std::string& appName,
                                                   const std::string& className) const {
    const StringResult names = findAppClassName(requestBody, appName, className);
    if (!names.errorCode) {
        DEBUG_LOG_ERROR(names.msg);
        return names;
    }
    const std::string& cls = names.data[1];
    if (!requestBody.hasKey(cls)) {
        return fail(cls + " data is nuil!");
    }
    if (const std::string refused = copyPathRefusal(names.data[0], cls); !refused.empty()) {
        DEBUG_LOG_ERROR(refused);
        return fail(refused);
    }
    if (const std::string refused = appFolderRefusal(names.data[0]); !refused.empty()) {
        return fail(refused);
    }
    return names;
}

// Passes index -1, which makes mergeJson append the rule. The row is inserted only after the files
// are written, so a failed write leaves the table as it was.
StringResult MdsFactoryModel::addFactory(const FastJsonObject& requestBody, const std::string& appName,
                                         const std::string& className, bool saveWorkPath) {
    DEBUG_LOG_DEBUG("addFactory start!");
    return editClass(
        requestBody, appName, className, -1,
        [&](const FastJsonObject& merged, const std::string& app, const std::string& cls) {
            StringResult written = updateOrAddFile(merged, app, cls, saveWorkPath);
            if (!written.errorCode) {
                DEBUG_LOG_ERROR(written.msg);
                return written;
            }
            base::util::domain::SqlContext context;
            context.appendInsert(base::util::domain::OrderedMap<std::string>{
                {"ClassName", cls}, {"AppName", app}, {"HashCode", hashText(merged.getJsonVal(cls).dump())}});
            StringResult inserted = dao->insert(context);
            DEBUG_LOG_DEBUG("addFactory end!");
            return inserted.errorCode ? ok() : inserted;
        });
}

// The lock belongs to the resolved app name, so the names are settled first. Merge and write run
// under one hold of it, so no other edit can slip in between reading the app file and writing it.
// write is called before this returns, which lets the callers' lambdas capture by reference.
StringResult MdsFactoryModel::editClass(const FastJsonObject& requestBody, const std::string& appName,
                                        const std::string& className, std::int64_t index, const MergedWrite& write) {
    const StringResult names = writableAppClassName(requestBody, appName, className);
    if (!names.errorCode) {
        return names;
    }
    const std::string& app = names.data[0];
    const std::string& cls = names.data[1];
    const auto hold = appLock(app);
    std::lock_guard lock(*hold);
    return write(mergeJson(requestBody, app, cls, index), app, cls);
}

StringResult MdsFactoryModel::updateFactory(const FastJsonObject& requestBody, const std::string& appName,
                                            const std::string& className, std::int64_t index, bool saveWorkPath) {
    DEBUG_LOG_DEBUG("updateFactory start!");
    return editClass(requestBody, appName, className, index,
                     [&](const FastJsonObject& merged, const std::string& app, const std::string& cls) {
                         StringResult result = updateAction(merged, app, cls, saveWorkPath);
                         DEBUG_LOG_DEBUG("updateFactory end!");
                         return result;
                     });
}

// Its callers hold the app's lock. The row is found by class and app, since its stored hash is the
// old one, and gets the new hash only after the files took the data.
StringResult MdsFactoryModel::updateAction(const FastJsonObject& merged, const std::string& appName,
                                           const std::string& className, bool saveWorkPath) const {
    const StringResult written = updateOrAddFile(merged, appName, className, saveWorkPath);
    if (!written.errorCode) {
        DEBUG_LOG_ERROR(written.msg);
        return written;
    }
    const StringResult updated = dao->update(
        {{"UpdateTime", base::util::rfc3339Now()}, {"HashCode", hashText(merged.getJsonVal(className).dump())}},
        {{"ClassName", className}, {"AppName", appName}});
    return updated.errorCode ? ok() : updated;
}

// Replaces the app file with the body as a whole, without merging, then brings copies and rows in
// line under the same hold of the lock. A body equal to the current file is refused; a missing or
// unparsable file does not stop the write.
StringResult MdsFactoryModel::updateFactoryBatch(const FastJsonObject& requestBody, const std::string& appName) {
    DEBUG_LOG_DEBUG("updateFactoryBatch start!");
    // Every class gets a working copy of its name: one that no file can bear is refused before the app file
    // takes it.
    for (const std::string& className : requestBody.getKeys()) {
        if (const std::string refused = copyPathRefusal(appName, className); !refused.empty()) {
            DEBUG_LOG_ERROR(refused);
            return fail(refused);
        }
    }
    if (const std::string refused = appFolderRefusal(appName); !refused.empty()) {
        return fail(refused);
    }
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    const auto [found, text] = readAppFile(appName);
    if (found) {
        const auto current = parseObject(text);
        if (current && current->toString() == requestBody.toString()) {
            return fail(appName + " data has been set!");
        }
    }
    // The app file goes first: if this fails, copies and rows still belong to the old file.
    const StringResult written = writeAppFile(requestBody, appName);
    if (!written.errorCode) {
        return written;
    }
    // Copies and rows follow the new file exactly; classes it no longer holds lose theirs.
    const auto rows = dao->select({{"AppName", appName}});
    // Names come from the rows and from the copy files, since either can exist without the other.
    // With rows Fan and Board, copy files Board and Disk, and a body holding Board, Board is
    // rewritten while Fan and Disk are dropped.
    std::set<std::string> stale;
    for (const auto& row : rows.data) {
        stale.insert(base::util::domain::getColValue(row, "ClassName"));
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
    DEBUG_LOG_DEBUG("updateFactoryBatch end!");
    return ok();
}

// Writes nothing: the class data without the rule comes back in changed, the number of rules left
// in count. Deleting index 1 of three rules gives count 2, and the former index 2 becomes 1. On
// failure changed stays as it was.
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
    // erase does not check its position, so both ends are tested here: with two rules only 0 and 1
    // pass.
    if (index < 0 || index >= static_cast<std::int64_t>(items.size())) {
        return fail("factory rule index does't exists");
    }
    items.erase(items.begin() + index);
    changed = FastJsonObject();
    changed.put(className, classData);
    return StringResult(true, "success", {}, static_cast<std::int64_t>(items.size()));
}

// Takes the whole class out of the app file. If it was the last class, the file itself is deleted
// instead of being left with an empty object.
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

// Deleting one of several rules is an update of the class. Deleting the last one removes the class
// from the copies, the app file and the table, in that order, so no empty rules array is written.
StringResult MdsFactoryModel::deleteRule(const std::string& appName, const std::string& className, std::int64_t index) {
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    if (const std::string refused = copyPathRefusal(appName, className); !refused.empty()) {
        return fail(refused);
    }
    FastJsonObject changed;
    const StringResult removed = deleteJson(appName, className, index, changed);
    if (!removed.errorCode) {
        DEBUG_LOG_ERROR(removed.msg);
        return removed;
    }
    if (removed.count > 0) {
        return updateAction(changed, appName, className, true);
    }
    rmTempFile(appName, className);
    const StringResult gone = deleteFromFactory(appName, className);
    if (!gone.errorCode) {
        DEBUG_LOG_ERROR(gone.msg);
        return gone;
    }
    const StringResult deleted = dao->deleteData({{"ClassName", className}, {"AppName", appName}});
    return deleted.errorCode ? ok() : deleted;
}

// Serves the text of a copy as well as of an app file, since both keep the class under its name at
// the top level. The answer is keyed by the index texts as sent.
KestrelResult<FastJsonObject> MdsFactoryModel::getRuleFromObj(const std::string& text, const std::string& className,
                                                              const std::vector<std::string>& indexList) const {
    const FastJsonObject parsed = parseRequired(text);
    const FastJsonObject classData = parsed.getChild(className);
    const auto rules = classData.get("rules");
    if (!rules) {
        return KestrelResult<FastJsonObject>(false, base::util::shownValue(className) + " rules is nuil");
    }
    FastJsonObject picked;
    for (const std::string& key : indexList) {
        const std::int64_t index = parseIndex(key);
        // parseIndex lets negative numbers through; the cast turns -1 into a huge position, which
        // at rejects by throwing, as it does an index past the end.
        picked.put(key, rules->arrayRef().items().at(static_cast<std::size_t>(index)));
    }
    return KestrelResult<FastJsonObject>(true, "success", {picked});
}

// Answers from the working copy while it is current. Otherwise, or when the copy yields no rules,
// the rules are picked from the app file before the refresh starts, so the answer does not depend
// on the refresh or its result.
KestrelResult<FastJsonObject> MdsFactoryModel::getRule(const std::string& appName, const std::string& className,
                                                       const std::vector<std::string>& indexList) {
    DEBUG_LOG_DEBUG("getRule start!");
    const auto hold = appLock(appName);
    std::unique_lock lock(*hold);
    if (copyIsCurrent(appName, className)) {
        const auto [found, text] = readTempFile(appName, className);
        auto picked = getRuleFromObj(text, className, indexList);
        if (picked.errorCode) {
            return picked;
        }
        DEBUG_LOG_WARN(picked.msg);
    }
    const auto [found, text] = readAppFile(appName);
    if (!found) {
        return KestrelResult<FastJsonObject>(false, text);
    }
    auto picked = getRuleFromObj(text, className, indexList);
    // Released first because the rebuild runs on a task of its own and takes the app's lock for
    // each class.
    lock.unlock();
    refreshOneApp(appName);
    DEBUG_LOG_DEBUG("getRule end!");
    return picked;
}

// Needs a row, a copy and agreement of the copy with the app file. A failure here does not reach
// the client: getRuleList logs it and turns to getIndexFromApp.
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

// One parse serves both the background rebuild and the search, so the positions are returned
// without waiting for the copies. saveWorkPath is false, as the data has just come from the app
// file.
KestrelResult<std::int64_t> MdsFactoryModel::getIndexFromApp(const std::string& appName, const std::string& className,
                                                             const std::string& query) {
    const auto [found, text] = readAppFile(appName);
    if (!found) {
        return KestrelResult<std::int64_t>(false, text);
    }
    const auto parsed = parseObject(text);
    if (!parsed) {
        return KestrelResult<std::int64_t>(false, base::util::domain::MessageBuilder::formatMessage(
                                                      MessagesCh::FILE_INVALID_JSON, {appName + "/" + FACTORY_JSON}));
    }
    saveAppFactory(*parsed, appName, false);
    return KestrelResult<std::int64_t>(true, "success", filterFactoryRule(*parsed, className, query));
}

// The lock is held over both attempts, so a rebuild started by getIndexFromApp cannot write copies
// until the positions are worked out.
KestrelResult<std::int64_t> MdsFactoryModel::getRuleList(const std::string& appName, const std::string& className,
                                                         const std::string& query) {
    DEBUG_LOG_DEBUG("getFactoryByName start!");
    const auto hold = appLock(appName);
    std::lock_guard lock(*hold);
    auto fromTemp = getIndexFromTemp(appName, className, query);
    if (fromTemp.errorCode) {
        return fromTemp;
    }
    DEBUG_LOG_WARN(fromTemp.msg);
    DEBUG_LOG_DEBUG("getFactoryByName end!");
    return getIndexFromApp(appName, className, query);
}

// Returns positions in the full rules array: with five rules of which the second and fifth match,
// the answer is 1 and 4. These are the indexes that getRule, updateFactory and deleteRule take. A
// missing class or rules array gives an empty list, and an empty query lists every rule.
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
            // The creates array is tried also when a create key exists but does not match; its
            // first matching entry is enough.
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

}  // namespace server::model
