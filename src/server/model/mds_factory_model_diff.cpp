/*
 * Answers questions about an app's model.json and about how its factory.json differs from what git
 * holds, and discards such differences. Both class queries read through getAppModel, which turns a
 * missing, irregular or empty model into a failure result. The difference queries go from the work
 * folder to git and the file without taking the app's lock. setDiffCancel checks the listed apps
 * on the caller's thread, then discards and rebuilds on a background task.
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

// Hands back the raw text in data[0]; errorCode is true on success, here and in the other results.
// The checks run from the folder to the file to its kind before the read, and an empty text is a
// failure, so callers can parse data[0] without testing for emptiness.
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
    // A FIFO would block its reader and a folder has no text: the client is told what lies there.
    if (!FileOperate::isRegularFileNoFollow(model)) {
        return fail(notRegularFileMessage(model));
    }
    std::string text = FileOperate::readFile(model);
    if (text.empty()) {
        return fail("file data is empty");
    }
    return StringResult(true, "success", {std::move(text)});
}

StringResult MdsFactoryModel::getClassList(const std::string& appName) const {
    DEBUG_LOG_DEBUG("getClassList start!");
    StringResult model = getAppModel(appName);
    if (!model.errorCode) {
        return model;
    }
    std::vector<std::string> keys = parseRequired(model.data[0]).getKeys();
    std::sort(keys.begin(), keys.end());
    DEBUG_LOG_DEBUG("getClassList end!");
    return StringResult(true, "success", std::move(keys));
}

// A model that does not parse or lacks the class is a failure, but a class whose value is no
// object, or has nothing to show, succeeds with an empty answer.
KestrelResult<FastJsonObject> MdsFactoryModel::getClassProperties(const std::string& appName,
                                                                  const std::string& className) const {
    DEBUG_LOG_DEBUG("getClassProperties start!");
    const StringResult model = getAppModel(appName);
    if (!model.errorCode) {
        return KestrelResult<FastJsonObject>(false, model.msg);
    }
    const auto parsed = parseObject(model.data[0]);
    if (!parsed) {
        return KestrelResult<FastJsonObject>(false, base::util::domain::MessageBuilder::formatMessage(
                                                        MessagesCh::FILE_INVALID_JSON, {appName + "/mds/model.json"}));
    }
    const auto cls = parsed->get(className);
    if (!cls) {
        return KestrelResult<FastJsonObject>(
            false, appName + " model.json does not have " + base::util::shownValue(className) + " class!");
    }
    FastJsonObject answer;
    if (cls->isObject()) {
        const FastJsonObject object(cls->asObject());
        if (const auto props = object.get("properties"); props && props->isObject() && !props->objectRef().empty()) {
            answer.put("properties", *props);
        }
        // The path goes along only with non-empty interfaces: a class with a path and properties
        // but no interfaces is answered with its properties alone.
        if (const auto intfs = object.get("interfaces"); intfs && intfs->isObject() && !intfs->objectRef().empty()) {
            answer.put("interfaces", *intfs);
            if (const auto path = object.get("path")) {
                answer.put("path", *path);
            }
        }
    }
    DEBUG_LOG_DEBUG("getClassProperties end!");
    return KestrelResult<FastJsonObject>(true, "success", {answer});
}

// Maps app names to git's status text for changed factory files. Unchanged apps and work folders
// that do not exist are left out, so success with an empty object means that no difference was
// found.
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
        const auto changed = base::util::git::getGitChangedFiles(folder);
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
    RepoManager::refuseNonRegularFile(file, scope_->workspacePath);
    // A deleted factory file counts as empty text, so its removal shows as the old text against an
    // empty new one.
    const std::string newText = fs::exists(file, ec) ? FileOperate::readFile(file) : std::string();
    const std::string oldText = base::util::git::gitShowFileBeforeChange(folder, FACTORY_JSON);
    if (oldText == newText) {
        return KestrelResult<FastJsonObject>(false, appName + " factory.json is not modified!");
    }
    FastJsonObject answer;
    answer.put("old", oldText);
    answer.put("new", newText);
    return KestrelResult<FastJsonObject>(true, "success", {answer});
}

StringResult MdsFactoryModel::setDiffCancel(const std::vector<std::string>& appList) {
    // A FIFO or a folder in the place of a factory file, or a file in the place of its folder, stays as it is: git
    // would put the committed file there. Refused before anything is discarded; a file behind a link is passed over
    // as ever.
    const auto factoryFile = [this](const std::string& app) -> std::optional<std::string> {
        const std::string folder = workFolder(app);
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(folder, ec)) {
            return std::nullopt;
        }
        return RepoManager::listedRepoFilePath(folder, FACTORY_JSON);
    };
    for (const std::string& app : appList) {
        if (const auto file = factoryFile(app)) {
            RepoManager::refuseNonRegularFile(*file, scope_->workspacePath);
            RepoManager::refuseNoFolderOnTheWay(workFolder(app), FACTORY_JSON, scope_->workspacePath);
        }
    }
    // The task can outlive this model, so it works on a copy; the copy shares scope_, and with it
    // the hold that makes a deletion of the workspace wait until the task is done.
    auto self = std::make_shared<MdsFactoryModel>(*this);
    base::util::threads::spawnTask([self, appList] {
        for (const std::string& app : appList) {
            const std::string folder = self->workFolder(app);
            std::error_code ec;
            // Looked at again because the folder or file may have changed since the checks above;
            // such an app is skipped and the rest go on.
            if (folder.empty() || !fs::is_directory(folder, ec) ||
                !RepoManager::listedRepoFilePath(folder, FACTORY_JSON)) {
                continue;
            }
            {
                // The mutex has to outlive its guard, so hold is declared first. The block ends
                // before refreshOneAppHere, which takes the app's lock itself.
                const auto hold = self->appLock(app);
                std::lock_guard lock(*hold);
                base::util::git::gitDiscardChanges(folder, FACTORY_JSON);
            }
            // Comes after the discard so that copies and rows are rebuilt from the restored file.
            self->refreshOneAppHere(app);
        }
    });
    // Returned without waiting for the task: success means that the discard was started, not that
    // it is finished.
    return ok();
}

}  // namespace server::model
