/*
 * Stores the factory data of an app: one app file in its work repository and one working copy per
 * class in its temp folder. Folders come from a Scope taken at construction or handed in, not from
 * the user at each call, so an operation keeps to the same paths throughout. Expected failures
 * such as an unknown app come back as a message in the result, while some file errors still travel
 * as exceptions. A save runs through saveWithThread and saveToWrokspace, which reads the app file,
 * replaces one class and writes it back. The caller must hold the mutex from appLock across that
 * whole sequence.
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
#include "base/common/repo_manager/repo_manager.h"
#include "base/common/repos/repo_genre.h"
#include "base/common/users/session_controller.h"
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

// mtx guards only the map. The mutexes inside it guard the work on one app each, and shared
// ownership lets a caller keep using one without holding mtx.
struct AppLocks {
    std::mutex mtx;
    std::map<std::string, std::shared_ptr<std::recursive_mutex>> locks;
};

AppLocks& appLocks() {
    // A function-local static is initialised once even under concurrent first calls. It has to be
    // shared by the whole process, because each model object would otherwise lock against nobody
    // but itself.
    static AppLocks l;
    return l;
}

}  // namespace

MdsFactoryModel::MdsFactoryModel(const httplib::Request& req) : MdsFactoryModel(req, nullptr) {}

MdsFactoryModel::MdsFactoryModel(const httplib::Request& req, std::shared_ptr<const Scope> scope) : BaseModel(req) {
    // Without a scope the constructor registers current work for the user and lets the callback
    // fill in the paths. A scope that is handed in is shared as it is, and no new work is begun.
    if (!scope) {
        auto s = std::make_shared<Scope>();
        base::common::users::User& user = SessionController::getUser(req);
        std::string workspace;
        s->work = WorkspaceRuns::instance().beginCurrentWork(user, "factory", workspace, [&s, &user]() {
            s->workRepos = user.getRepoPaths();
            s->tempRepos = user.tempPaths();
            s->workspacePath = user.currentWorkspacePath();
            s->dbPath = user.currentWorkspaceDbPath();
        });
        // No work handle means there is no workspace to work in, so construction fails before any
        // path is used.
        if (!s->work) {
            throw base::common::http::BadRequestException(std::string(MessagesCh::WORKSPACE_NOT_EXISTS), {workspace});
        }
        scope = std::move(s);
    }
    scope_ = std::move(scope);
    // Must follow the assignment of scope_, and must read from the member: the parameter has been
    // moved from and is null by now.
    dao = std::make_shared<base::dao::parse_table::MdsFactoryDao>(req, scope_->dbPath);
}

// An empty string stands for an app the scope does not know. Callers test for it before building a
// path.
std::string MdsFactoryModel::workFolder(const std::string& appName) const {
    const auto it = scope_->workRepos.find(appName);
    return it != scope_->workRepos.end() ? it->second : std::string();
}

std::string MdsFactoryModel::tempFolder(const std::string& appName) const {
    const auto it = scope_->tempRepos.find(appName);
    return it != scope_->tempRepos.end() ? it->second : std::string();
}

// Returns the reason why a class name cannot serve as the name of its working copy, or an empty
// string when it can. Meant to be asked before the app file is changed.
std::string MdsFactoryModel::copyPathRefusal(const std::string& appName, const std::string& className) const {
    const std::string temp = tempFolder(appName);
    if (!temp.empty()) {
        try {
            // The joined path is not used; the call is made for the exception it may throw.
            // Without a temp folder this step is skipped, but the name check below still applies.
            FileOperate::pathJoin({temp, "mds", "factory", className + ".json"});
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }
    // The working copy bears the class's name: a name that no file can bear would fail only once the app
    // file holds the class.
    const std::string copyName = className + ".json";
    // The limit covers the suffix as well: ".json" takes 5 bytes, so a class name may have at most
    // NAME_MAX_BYTES - 5 bytes. Bytes are counted, not characters.
    if (!FileOperate::validateFileName(copyName) || copyName.size() > FileOperate::NAME_MAX_BYTES) {
        return "Invalid class name '" + base::util::shownValue(className) + "': no file can bear it";
    }
    return {};
}

// An empty answer means no refusal from here, which includes an unknown app: writeAppFile reports
// that one itself.
std::string MdsFactoryModel::appFolderRefusal(const std::string& appName) const {
    const std::string folder = workFolder(appName);
    if (folder.empty()) {
        return {};
    }
    // What is there and no folder (a file, a link) the write refuses as ever; a missing one is no fault of ours.
    const fs::path mds = (fs::path(folder) / FACTORY_JSON).parent_path();
    std::error_code ec;
    // symlink_status does not follow links, so even a link to a missing target counts as present
    // and is left to the write.
    if (fs::exists(fs::symlink_status(mds, ec))) {
        return {};
    }
    // Compares the paths as text, without touching the disk. With workspace "/w", the folder
    // "/w/repo/mds" is shown as "repo/mds", while "/x/mds" gives "../x/mds" and is shown as the
    // app name plus "/mds", so no path outside the workspace appears in the message.
    const fs::path rel = mds.lexically_normal().lexically_relative(fs::path(scope_->workspacePath).lexically_normal());
    const std::string shown = !rel.empty() && *rel.begin() != ".." ? rel.generic_string() : appName + "/mds";
    return "Directory '" + base::util::shownValue(shown) + "' does not exist";
}

// Hands out the mutex without locking it; that is up to the caller. The map's own lock ends with
// this call, so waiting for one app does not block lookups for others.
std::shared_ptr<std::recursive_mutex> MdsFactoryModel::appLock(const std::string& appName) const {
    AppLocks& all = appLocks();
    std::lock_guard lock(all.mtx);
    // The separator keeps keys apart: without it workspace "/w" with app "ab" and workspace "/wa"
    // with app "b" would both give "/wab".
    auto& slot = all.locks[scope_->workspacePath + '\n' + appName];
    if (!slot) {
        slot = std::make_shared<std::recursive_mutex>();
    }
    return slot;
}

// ---- storage ---------------------------------------------------------------------------------------

std::string MdsFactoryModel::notRegularFileMessage(const fs::path& file) const {
    return RepoManager::notRegularFileMessage(file, scope_->workspacePath);
}

// The flag tells what the string is: the file's text on true, a message on false. Callers must
// check it before parsing.
std::pair<bool, std::string> MdsFactoryModel::readAppFile(const std::string& appName) const {
    const std::string folder = workFolder(appName);
    if (folder.empty()) {
        return {false, "can't find " + base::util::shownValue(appName) + " path!"};
    }
    // Reading has a side effect here: a missing work folder is created, so a later write finds it.
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
    }
    const fs::path file = RepoManager::repoFilePath(folder, FACTORY_JSON);
    // Refused, not passed over as missing: a caller that finds no file writes a new one in its place.
    RepoManager::refuseNonRegularFile(file, scope_->workspacePath);
    if (!fs::exists(file)) {
        return {false, appName + " factory.json does not exists!"};
    }
    std::string text = FileOperate::readFile(file);
    // An empty file counts as not found, so saveToWrokspace then writes a whole new content in
    // place of merging into it.
    if (text.empty()) {
        return {false, appName + " factory.json is empty!"};
    }
    return {true, std::move(text)};
}

StringResult MdsFactoryModel::writeAppFile(const FastJsonObject& json, const std::string& appName) const {
    const std::string folder = workFolder(appName);
    if (folder.empty()) {
        return fail("can't find " + base::util::shownValue(appName) + " path!");
    }
    const fs::path file = RepoManager::repoFilePath(folder, FACTORY_JSON);
    // keepFinalNewline is evaluated before the write begins, so it still sees the old file.
    // Exceptions from either call pass to the caller.
    FileOperate::writeFileReplacing(file, FileOperate::keepFinalNewline(file, json.toJsonString()));
    return ok();
}

std::pair<bool, std::string> MdsFactoryModel::readTempFile(const std::string& appName,
                                                           const std::string& className) const {
    const std::string temp = tempFolder(appName);
    if (temp.empty()) {
        return {false, "can't find " + base::util::shownValue(appName) + " cache path!"};
    }
    std::string text;
    try {
        text = FileOperate::readFile(FileOperate::pathJoin({temp, "mds", "factory", className + ".json"}));
    } catch (const std::exception& e) {
        return {false, failureText(e)};
    }
    if (text.empty()) {
        return {false, "can't find " + base::util::shownValue(appName) + " model factory is empty!"};
    }
    return {true, std::move(text)};
}

StringResult MdsFactoryModel::mkLocalFile(const std::string& appName, const std::string& className,
                                          const FastJsonObject& json) const {
    const std::string temp = tempFolder(appName);
    if (temp.empty()) {
        return fail("can't find " + base::util::shownValue(appName) + " path!");
    }
    // The order of the handlers matters: filesystem_error derives from runtime_error, and behind
    // the general handler it would not be reached, so its text with the server's paths would go
    // into the answer.
    try {
        FileOperate::createDir(fs::path(temp) / "mds" / "factory");
        const std::string file = FileOperate::pathJoin({temp, "mds", "factory", className + ".json"});
        base::util::files::FileOperate::writeFileReplacing(file, json.toJsonString());
    } catch (const fs::filesystem_error& e) {
        // The answer names the class, not the server's folders; the log has them.
        DEBUG_LOG_ERROR(e.what());
        return fail("Cannot write the working copy of class '" + base::util::shownValue(className) +
                    "': " + e.code().message());
    } catch (const std::runtime_error& e) {
        return fail(e.what());
    }
    return ok();
}

StringResult MdsFactoryModel::rmTempFile(const std::string& appName, const std::string& className) const {
    const std::string temp = tempFolder(appName);
    if (temp.empty()) {
        return fail("can't find " + base::util::shownValue(appName) + " cache path!");
    }
    try {
        FileOperate::deleteFile(FileOperate::pathJoin({temp, "mds", "factory", className + ".json"}));
    } catch (const std::exception& e) {
        return fail(failureText(e));
    }
    return ok();
}

// Takes only className's data into an existing app file. With {"A": 1, "B": 2} on disk, json {"B":
// 3, "C": 4} and class "B", the file becomes {"A": 1, "B": 3} and C is ignored. When no text is
// found, json is written whole instead.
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
    // Equal serialised data ends the save early, so an unchanged class leaves the file untouched.
    if (current && current->dump() == data->dump()) {
        return ok();
    }
    app.put(className, *data);
    return writeAppFile(app, appName);
}

// Runs the save on a spawned task and waits for its result. A recursive mutex can be re-entered
// only by the thread that owns it, so a task locking the app again would wait for a caller that is
// itself waiting for the task.
StringResult MdsFactoryModel::saveWithThread(const std::string& appName, const std::string& className,
                                             const FastJsonObject& json) const {
    // The caller holds the app's lock for the whole save; the task takes none of its own.
    std::promise<StringResult> promise;
    auto future = promise.get_future();
    // Capturing by reference relies on the get() below: it keeps this frame and the caller's
    // arguments alive until the task has delivered its result.
    base::util::threads::spawnTask([this, &promise, &appName, &className, &json] {
        try {
            promise.set_value(saveToWrokspace(appName, className, json));
        } catch (...) {
            // Carries any exception over to the waiting thread, where get() throws it again. Left
            // uncaught, it would not reach the caller.
            promise.set_exception(std::current_exception());
        }
    });
    return future.get();
}

}  // namespace server::model
