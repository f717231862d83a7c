#pragma once
// The factory rules of the MDS applications of the current workspace: the app file "mds/factory.json",
// one working copy per (app, class) below the temporary-copy folder and one row per (app, class) in
// table mds_factory with the hash of the class data last written.
//
// The app file is the truth: a working copy counts only while its class data equals the app file's, so
// edits always start from the app file and a stale copy (pull, discarded changes, hand edits) is simply
// rewritten. Every writer of one app holds the app's lock from first read to last write. Folders and the
// database file are taken when the model is built, with its hold on the workspace and in one step that no
// switch comes between, so background work keeps writing into the workspace it started in and holds.
//
// Defined in mds_factory_model.cpp (folders, locks, the stored files), mds_factory_model_refresh.cpp (the
// refreshes from the app files), mds_factory_model_edit.cpp (rule editing and search) and
// mds_factory_model_diff.cpp (classes and differences).
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "base/util/kestrel_result.h"
#include "server/model/base_model.h"
#include "server/model/workspace_runs.h"

namespace server::model {

using StringResult = base::util::KestrelResult<std::string>;

class MdsFactoryModel : public BaseModel {
  public:
    // Refused (400 WORKSPACE_NOT_EXISTS) while the current workspace is being deleted.
    explicit MdsFactoryModel(const httplib::Request& req);

    std::string toString() const override { return "MdsFactoryModel"; }

    // Unix seconds of the last whole-workspace refresh that passed the throttle; 0 at process start.
    static std::int64_t lastRefreshTime();
    // Replaces the clock of the throttle (Unix seconds); an empty function restores the system clock.
    static void setClock(std::function<std::int64_t()> clock);
    // Forgets the last refresh (as at process start).
    static void resetRefreshTime();

    // Rebuilds the working copies of every app in the background, one app after another on one task; at most
    // one start per 5 seconds, and none while the last one's task still runs.
    StringResult refreshAppFactory();
    // Drops the app's copies and rows and rebuilds them from its app file in the background.
    StringResult refreshAppFactory(const std::string& appName);
    StringResult deleteTempByApp(const std::string& appName);

    std::pair<bool, std::string> readAppFile(const std::string& appName) const;
    StringResult writeAppFile(const base::util::json::FastJsonObject& json, const std::string& appName) const;
    std::pair<bool, std::string> readTempFile(const std::string& appName, const std::string& className) const;
    StringResult mkLocalFile(const std::string& appName, const std::string& className,
                             const base::util::json::FastJsonObject& json) const;
    StringResult rmTempFile(const std::string& appName, const std::string& className) const;
    // Starts the background rebuild of the copies and rows of every class of `json` (a whole app file), on the
    // one task that runs these rebuilds one app after another; an app already waiting for one gets this `json`.
    void saveAppFactory(const base::util::json::FastJsonObject& json, const std::string& appName, bool saveWorkPath);
    // saveToWrokspace on a task of its own; waits for it and passes its result (or failure) on.
    StringResult saveWithThread(const std::string& appName, const std::string& className,
                                const base::util::json::FastJsonObject& json) const;
    StringResult saveToWrokspace(const std::string& appName, const std::string& className,
                                 const base::util::json::FastJsonObject& json) const;

    // Rule editing.
    StringResult addFactory(const base::util::json::FastJsonObject& requestBody, const std::string& appName,
                            const std::string& className, bool saveWorkPath = true);
    StringResult updateFactory(const base::util::json::FastJsonObject& requestBody, const std::string& appName,
                               const std::string& className, std::int64_t index, bool saveWorkPath = true);
    StringResult updateFactoryBatch(const base::util::json::FastJsonObject& requestBody, const std::string& appName);
    StringResult deleteRule(const std::string& appName, const std::string& className, std::int64_t index);
    base::util::KestrelResult<base::util::json::FastJsonObject> getRule(const std::string& appName,
                                                                        const std::string& className,
                                                                        const std::vector<std::string>& indexList);
    base::util::KestrelResult<std::int64_t> getRuleList(const std::string& appName, const std::string& className,
                                                        const std::string& query);

    // Classes and differences.
    StringResult getClassList(const std::string& appName) const;
    base::util::KestrelResult<base::util::json::FastJsonObject> getClassProperties(const std::string& appName,
                                                                                   const std::string& className) const;
    base::util::KestrelResult<base::util::json::FastJsonObject> getDiffList() const;
    base::util::KestrelResult<base::util::json::FastJsonObject> getDiffCompare(const std::string& appName) const;
    StringResult setDiffCancel(const std::vector<std::string>& appList);

    // The search over one class's rules (positions in ascending order).
    static std::vector<std::int64_t> filterFactoryRule(const base::util::json::FastJsonObject& object,
                                                       const std::string& className, const std::string& query);

  private:
    // What background work needs of the request, taken when the model is built, and the work's hold on its
    // workspace: a deletion of the workspace with its data waits until every copy of the model is gone.
    struct Scope {
        std::string workspacePath;
        std::string dbPath;
        base::common::users::RepoPathMap workRepos;
        base::common::users::RepoPathMap tempRepos;
        std::shared_ptr<const WorkspaceRuns::Work> work;
    };

    MdsFactoryModel(const httplib::Request& req, std::shared_ptr<const Scope> scope);

    std::string workFolder(const std::string& appName) const;
    std::string tempFolder(const std::string& appName) const;
    // "Path '<file>' is not a regular file", the file shown below the model's workspace (background work has
    // no request to ask).
    std::string notRegularFileMessage(const std::filesystem::path& file) const;
    // The refusal text of a class name whose working copy would leave the temporary-copy folder, or that no
    // file can bear (a "/", too long), else "".
    std::string copyPathRefusal(const std::string& appName, const std::string& className) const;
    // "Directory '<app>/mds' does not exist" when the app's folder lacks the folder of its factory file (an app
    // file could never be written there), else "".
    std::string appFolderRefusal(const std::string& appName) const;
    // The lock of one app of this model's workspace.
    std::shared_ptr<std::recursive_mutex> appLock(const std::string& appName) const;

    StringResult findAppClassName(const base::util::json::FastJsonObject& requestBody, const std::string& appName,
                                  const std::string& className) const;
    // findAppClassName for an edit: also fails without the class's data in the body or when its working copy
    // would leave the temporary-copy folder.
    StringResult writableAppClassName(const base::util::json::FastJsonObject& requestBody, const std::string& appName,
                                      const std::string& className) const;
    // An edit of one class: the names checked as writableAppClassName does, then under the app's lock the
    // body merged at `index` (-1: appended) and handed to `write` with the app's and the class's names.
    using MergedWrite =
        std::function<StringResult(const base::util::json::FastJsonObject&, const std::string&, const std::string&)>;
    StringResult editClass(const base::util::json::FastJsonObject& requestBody, const std::string& appName,
                           const std::string& className, std::int64_t index, const MergedWrite& write);
    std::pair<bool, std::string> getFactoryApp(const std::string& className) const;
    // The app file's class data (nothing when the file or the class is missing or unreadable).
    std::optional<base::util::json::JsonValue> appClassData(const std::string& appName,
                                                            const std::string& className) const;
    // The working copy's class data when it has exactly the app file's text.
    bool copyIsCurrent(const std::string& appName, const std::string& className) const;
    base::util::json::FastJsonObject mergeJson(const base::util::json::FastJsonObject& requestBody,
                                               const std::string& appName, const std::string& className,
                                               std::int64_t index) const;
    StringResult updateOrAddFile(const base::util::json::FastJsonObject& merged, const std::string& appName,
                                 const std::string& className, bool saveWorkPath) const;
    StringResult updateAction(const base::util::json::FastJsonObject& merged, const std::string& appName,
                              const std::string& className, bool saveWorkPath) const;
    StringResult deleteJson(const std::string& appName, const std::string& className, std::int64_t index,
                            base::util::json::FastJsonObject& changed) const;
    StringResult deleteFromFactory(const std::string& appName, const std::string& className) const;
    base::util::KestrelResult<base::util::json::FastJsonObject> getRuleFromObj(
        const std::string& text, const std::string& className, const std::vector<std::string>& indexList) const;
    base::util::KestrelResult<std::int64_t> getIndexFromTemp(const std::string& appName, const std::string& className,
                                                             const std::string& query) const;
    base::util::KestrelResult<std::int64_t> getIndexFromApp(const std::string& appName, const std::string& className,
                                                            const std::string& query);
    StringResult getAppModel(const std::string& appName) const;
    // Writes the copy and the row of one class exactly as given (the rebuild and the batch).
    void writeCopyAndRow(const std::string& appName, const std::string& className,
                         const base::util::json::JsonValue& classData) const;
    // Under the app's lock: drops its copies and rows and reads its factory file anew; the parsed file, or none
    // with `failure` saying why.
    std::optional<base::util::json::FastJsonObject> dropAndReadApp(const std::string& appName, StringResult& failure);
    // One app refresh without taking the throttle; caller-independent.
    StringResult refreshOneApp(const std::string& appName);
    // The same for a background task: the copies and rows are rebuilt on the calling thread, under the app's
    // lock throughout, and the rows change in one transaction.
    StringResult refreshOneAppHere(const std::string& appName);
    // The rebuild task's body, under the app's lock per class.
    void rebuild(const base::util::json::FastJsonObject& json, const std::string& appName) const;
    // The rebuilds' task: runs the ones asked for until none is left.
    static void runRebuilds();

    std::shared_ptr<const Scope> scope_;
};

}  // namespace server::model
