/*
 * Turns push and pull requests into git work on the user's working copies. The public push methods
 * differ just in the selector they hand to the shared pushFiles, which chooses files, looks up
 * each repository's personal remote and then commits and pushes one repository at a time. A pull
 * holds the clone task's key while it clones configured repositories that are absent and then
 * fetches and rebases or resets those already present. A bad request throws before anything is
 * committed, whereas trouble with one repository is added to a MessageBuilder and the others go
 * on.
 */
#include "server/model/repo_remote_operation.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_object.h"
#include "base/common/repos/repo_path_util.h"
#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/constant/messages_ch.h"
#include "base/util/domain/message_builder.h"
#include "base/util/files/file_walk.h"
#include "base/util/git/git_branch_name.h"
#include "base/util/git/git_remote.h"
#include "base/util/git/git_runner.h"
#include "base/util/git/git_sync.h"
#include "base/util/process/cmd_util.h"
#include "base/util/string_util.h"
#include "server/model/repo_remotes_model.h"

namespace server::model {

namespace fs = std::filesystem;
using base::common::http::BadRequestException;
using base::common::repos::RepoInstance;
using base::common::users::SessionController;
using base::constant::MessagesCh;
using base::util::domain::MessageBuilder;
using base::util::git::GitRemote;
using base::util::json::FastJsonObject;

namespace {

// Maps an item name of the request to its path inside the app's repository. pushMdsFiles skips a
// name that is not in this table, so a new item kind can be pushed only after it is added here.
const std::map<std::string, std::string>& mdsItems() {
    static const std::map<std::string, std::string> ITEMS = {{"service", "mds/service.json"},
                                                             {"model", "mds/model.json"},
                                                             {"ipmi", "mds/ipmi.json"},
                                                             {"types", "mds/types.json"}};
    return ITEMS;
}

// An app's file a commit may take: a regular file, or with `deletedToo` one deleted since the last commit that
// git still knows. A link (at the file or on the way), a FIFO or a folder is refused before anything is staged:
// git would commit the link, or every file below the folder.
void requireFileToPush(const std::string& workspace, const std::string& app, const std::string& folder,
                       const std::string& file, bool deletedToo) {
    const fs::path path = base::common::repo_manager::RepoManager::repoFilePath(folder, file);
    base::common::repo_manager::RepoManager::refuseNonRegularFile(path, workspace);
    std::error_code ec;
    // symlink_status does not follow a link, so a link to a regular file does not count as one.
    // With the error code a path that does not exist gives "not found" instead of an exception,
    // and gitHasFile then decides whether it is a deletion git can commit.
    if (!fs::is_regular_file(fs::symlink_status(path, ec)) &&
        !(deletedToo && base::util::git::gitHasFile(folder, file))) {
        throw BadRequestException(std::string(MessagesCh::FILE_NOT_EXISTS), {app + "/" + file});
    }
}

}  // namespace

// Folders are worked through before file ids, because a folder id can select a whole repository
// and later picks inside it must then be dropped. A repository ends up either in wholeRepos or in
// files, not in both; otherwise pushFiles would submit it twice.
PushSelection RepoRemoteOperation::getFilesToPush(base::common::users::User& user,
                                                  const std::vector<RepoInstance>& repos,
                                                  const FastJsonObject& body) const {
    PushSelection selection;
    const bool hasDirs = body.hasKey("directories");
    const bool hasIds = body.hasKey("ids");
    if (hasDirs) {
        for (const std::string& dir : body.getStringArray("directories")) {
            const std::vector<std::string> segments = base::common::repos::splitPathDropEmpty(dir);
            const RepoInstance repo = manager_.matchRepoInstance(repos, segments);
            const std::string folder = manager_.getParentDir(repo, body, segments);
            // An empty folder stands for the repository itself. Files collected for it by earlier
            // ids are erased: if the first id adds two files of a repository and the second names
            // the repository, just the wholeRepos entry remains.
            if (folder.empty()) {
                selection.wholeRepos.insert(repo.name);
                selection.files.erase(repo.name);
                continue;
            }
            // The opposite order: the repository is already taken whole, so a folder inside it
            // adds nothing.
            if (selection.wholeRepos.count(repo.name) > 0) {
                continue;
            }
            // The entry in selection.files comes into being inside the callback, so a folder
            // without a matching file leaves no key. The check for an empty selection at the end
            // relies on this.
            repo.traverseDirectory(folder, [&](const fs::directory_entry& entry) {
                std::string file = fs::relative(entry.path(), repo.path).generic_string();
                // The commit refuses such a name; refused here, before anything is staged, as a file id is.
                base::common::http::withRequestErrors(
                    [&file] { base::util::process::checkShellSpecialCharacters(file); });
                selection.files[repo.name].push_back(std::move(file));
            });
        }
    }
    if (hasIds) {
        for (const std::string& id : body.getStringArray("ids")) {
            // Each id names one file, checked before anything is staged: a folder would commit every file below
            // it, a link what it points to.
            const auto [repo, relPath] = manager_.getExistingFileOwner(user, repos, id);
            // A file of the kind, as a folder's selection takes them: a private note beside it is no model file.
            const std::string& suffix = repo.genre->validateFilePath(relPath).fileSuffix;
            // An empty suffix means the kind sets no file extension, so the comparison is skipped.
            if (!suffix.empty() && base::util::files::fileExtension(relPath) != suffix) {
                throw BadRequestException(std::string(MessagesCh::REPO_FILEPATH_UNACCEPTABLE), {relPath});
            }
            // The id has been checked in full even when its repository is already taken whole; a
            // bad id is refused either way.
            if (selection.wholeRepos.count(repo.name) == 0) {
                selection.files[repo.name].push_back(relPath);
            }
        }
    }
    // Only when both keys are absent does the push take every repository. A body whose "ids" is an
    // empty list has the key, so it does not widen to everything but fails in the check below.
    if (!hasDirs && !hasIds) {
        for (const RepoInstance& repo : repos) {
            selection.wholeRepos.insert(repo.name);
        }
    }
    // Nothing would be pushed, and the push would fail without a word: the keys that named nothing are said.
    if (selection.wholeRepos.empty() && selection.files.empty() && (hasDirs || hasIds)) {
        throw BadRequestException(hasDirs && hasIds ? "Invalid 'ids' and 'directories' in request body: they name "
                                                      "no file to push"
                                  : hasIds          ? "Invalid 'ids' in request body: it names no file to push"
                                           : "Invalid 'directories' in request body: it names no file to push");
    }
    return selection;
}

// The selector holds `this` and the request by reference. That is sound because the overload it is
// passed to calls it before returning and does not keep it.
std::pair<bool, std::string> RepoRemoteOperation::pushFiles(const httplib::Request& req,
                                                            const FastJsonObject& body) const {
    return pushFiles(req, body, [this, &req](const auto&, const auto& repos, const auto& b) {
        return getFilesToPush(SessionController::getUser(req), repos, b);
    });
}

// The keys of "items" are repository names, and the files come from the fixed table, so no path
// from the request reaches git. With "model" and an unknown "abc" listed for an app, only
// mds/model.json is selected.
std::pair<bool, std::string> RepoRemoteOperation::pushMdsFiles(const httplib::Request& req,
                                                               const FastJsonObject& body) const {
    return pushFiles(req, body, [&req](const auto& paths, const auto&, const FastJsonObject& b) {
        const std::string workspace = SessionController::getUserWorkspacePath(req);
        PushSelection selection;
        const FastJsonObject items = b.getChild("items");
        for (const std::string& app : items.getKeys()) {
            if (paths.count(app) == 0) {
                throw BadRequestException(std::string(MessagesCh::REPO_NOT_EXISTS), {app});
            }
            for (const std::string& item : items.getStringArray(app)) {
                if (const auto file = mdsItems().find(item); file != mdsItems().end()) {
                    // Deleted files are accepted here, so the removal of an item can be pushed
                    // like a change to it.
                    requireFileToPush(workspace, app, paths.at(app), file->second, true);
                    selection.files[app].push_back(file->second);
                }
            }
        }
        // An app gets a key in files only when one of its items was found in the table. Apps with
        // empty lists or unknown names alone therefore count as nothing to push.
        if (selection.files.empty()) {
            throw BadRequestException("Invalid 'items' in request body: it names no MDS file to push");
        }
        return selection;
    });
}

// Pushes one fixed file for each app named in "ids". A deleted factory file is refused here,
// unlike a deleted item in pushMdsFiles.
std::pair<bool, std::string> RepoRemoteOperation::pushMdsFactoryFiles(const httplib::Request& req,
                                                                      const FastJsonObject& body) const {
    return pushFiles(req, body, [&req](const auto& paths, const auto&, const FastJsonObject& b) {
        const std::string workspace = SessionController::getUserWorkspacePath(req);
        PushSelection selection;
        const std::vector<std::string> ids = b.getStringArray("ids");
        base::common::http::requireItems(ids.size(), "ids");
        for (const std::string& app : ids) {
            const auto found = paths.find(app);
            if (found == paths.end()) {
                throw BadRequestException(std::string(MessagesCh::REPO_NOT_EXISTS), {app});
            }
            requireFileToPush(workspace, app, found->second, "mds/factory.json", false);
            // Assigned rather than appended, so an app listed twice still has its file once.
            selection.files[app] = {"mds/factory.json"};
        }
        return selection;
    });
}

// The steps run in a fixed order: check the message, let the selector choose, resolve the remotes
// of all chosen repositories, then submit. The selector may throw, and at that point no repository
// has been committed to.
std::pair<bool, std::string> RepoRemoteOperation::pushFiles(const httplib::Request& req, const FastJsonObject& body,
                                                            const PushSelector& selector) const {
    const std::string message = body.getString("message");
    // The commit step refuses these characters; refusing first leaves every repository untouched.
    base::util::process::checkShellSpecialCharacters(message);
    base::common::users::User& user = SessionController::getUser(req);
    const std::vector<RepoInstance> repos = manager_.getRepoInstances(user);
    const std::map<std::string, std::string> paths = base::common::repo_manager::RepoManager::getRepoPaths(repos);
    const PushSelection selection = selector(paths, repos, body);
    const RepoRemotesModel remotes(req);
    MessageBuilder messages;
    std::map<std::string, GitRemote> targets;
    // Names from both parts of the selection, whole repositories first, so that remotes are
    // resolved in one loop. Each name must be a key of `paths`, since paths.at throws otherwise;
    // the selectors take their names from the same repositories.
    std::vector<std::string> order(selection.wholeRepos.begin(), selection.wholeRepos.end());
    for (const auto& [name, files] : selection.files) {
        order.push_back(name);
    }
    for (const std::string& name : order) {
        std::string refusal;
        const auto found = remotes.getRepoRemotes(name, paths.at(name), refusal);
        if (!found) {
            // A repository without a usable remote gets a message and no entry in `targets`. The
            // submit loops below look names up there and so pass over it.
            messages.add(MessagesCh::REPO_PUSH_ERROR, {name, refusal});
            continue;
        }
        const base::dao::workspace::RepoRemotes& settings = *found;
        if (settings.personAddress.empty()) {
            messages.add(MessagesCh::REPO_PERSON_URL_EMPTY, {name});
            continue;
        }
        // A branch stored before names were checked is not pushed to.
        if (!base::util::git::isValidGitBranchName(settings.personBranch)) {
            messages.add(MessagesCh::REPO_PUSH_ERROR,
                         {name, base::util::git::invalidBranchNameMessage(settings.personBranch)});
            continue;
        }
        targets[name] = GitRemote(RepoRemotesModel::PERSON, settings.personAddress, settings.personBranch);
    }
    // Begins with every repository that has a target, and `handle` takes out those whose submit
    // fails. What is left has been pushed.
    std::set<std::string> pushed;
    for (const auto& [name, target] : targets) {
        pushed.insert(name);
    }
    // Shared by both submit loops; git's output is translated before it goes into the message.
    const auto handle = [&](const base::util::git::GitResult& result, const std::string& name) {
        if (!result.success) {
            messages.add(MessagesCh::REPO_PUSH_ERROR, {name, base::util::git::translateGitError(result.text)});
            pushed.erase(name);
        }
    };
    for (const std::string& name : selection.wholeRepos) {
        if (const auto target = targets.find(name); target != targets.end()) {
            handle(base::util::git::gitSubmitAll(paths.at(name), target->second, message), name);
        }
    }
    for (const auto& [name, files] : selection.files) {
        if (const auto target = targets.find(name); target != targets.end()) {
            handle(base::util::git::gitSubmitFiles(paths.at(name), files, target->second, message), name);
        }
    }
    // True when at least one repository was pushed. With three chosen, one lacking a personal
    // address, one refused by git and one pushed, the answer is true together with two messages,
    // so callers must show the text on success too.
    return {!pushed.empty(), messages.toString()};
}

// An empty name becomes an empty list, which the other overload reads as "all". A list holding one
// empty string would instead match no repository.
PullResult RepoRemoteOperation::pullRepos(const httplib::Request& req, const std::string& repoName,
                                          bool overwrite) const {
    return pullRepos(req, repoName.empty() ? std::vector<std::string>{} : std::vector<std::string>{repoName},
                     overwrite);
}

namespace {

// The repositories of the workspace's folders that the pull takes: all, or the wanted ones.
std::map<std::string, std::string> reposToPull(const std::map<std::string, std::string>& paths,
                                               const std::set<std::string>& wanted) {
    std::map<std::string, std::string> toPull;
    for (const auto& [name, path] : paths) {
        // An empty `wanted` takes everything. A wanted name that has no folder is left out without
        // a message here.
        if (wanted.empty() || wanted.count(name) > 0) {
            toPull[name] = path;
        }
    }
    return toPull;
}

// Brings one working copy up to its trunk: fetched, then reset onto it (overwrite) or rebased. What
// fails goes to `messages`; `results` gets the repository's entry. True when the copy was updated.
bool pullOneRepo(const RepoRemotesModel& remotes, const std::string& name, const std::string& path, bool overwrite,
                 MessageBuilder& messages, std::map<std::string, bool>& results) {
    std::string refusal;
    const auto found = remotes.getRepoRemotes(name, path, refusal);
    if (!found) {
        messages.add(MessagesCh::REPO_PULL_ERROR, {name, refusal});
        results[name] = false;
        return false;
    }
    const base::dao::workspace::RepoRemotes& settings = *found;
    if (settings.trunkAddress.empty()) {
        // A false entry with a message marks a repository that was not updated. Each early return
        // in this function leaves both.
        results[name] = false;
        messages.add(MessagesCh::REPO_TRUNK_URL_EMPTY, {name});
        return false;
    }
    // Checked before the fetch, so a stored branch name git would not accept never reaches a git
    // command.
    if (!base::util::git::isValidGitBranchName(settings.trunkBranch)) {
        messages.add(MessagesCh::REPO_PULL_ERROR,
                     {name, base::util::git::invalidBranchNameMessage(settings.trunkBranch)});
        results[name] = false;
        return false;
    }
    const GitRemote trunk(RepoRemotesModel::TRUNK, settings.trunkAddress, settings.trunkBranch);
    // Rebase and reset work on what has been fetched, so a failed fetch ends here instead of
    // moving the copy onto an old state of the trunk.
    const base::util::git::GitResult fetched = base::util::git::gitFetch(path, RepoRemotesModel::TRUNK);
    if (!fetched.success) {
        messages.add(MessagesCh::REPO_PULL_ERROR, {name, base::util::git::translateGitError(fetched.text)});
        results[name] = false;
        return false;
    }
    if (overwrite) {
        const base::util::git::GitResult reset = base::util::git::gitResetHard(path, trunk);
        if (!reset.success) {
            messages.add(MessagesCh::REPO_PULL_ERROR, {name, base::util::git::translateGitError(reset.text)});
            results[name] = false;
            return false;
        }
        // After a successful reset the repository has no entry in `results` at all.
        results.erase(name);
        return true;
    }
    // The entry is true when the rebase did not succeed, so true does not mean success here. A
    // clean rebase gives false, as the failures above do, but those also leave a message.
    results[name] = !base::util::git::gitRebase(path, trunk).success;
    return true;
}

}  // namespace

bool RepoRemoteOperation::cloneMissingRepos(const RepoRemotesModel& remotes,
                                            base::common::users::RepoPathMap& userRepos,
                                            const std::string& workspacePath, const std::set<std::string>& wanted,
                                            MessageBuilder& messages, std::map<std::string, bool>& results) const {
    // Passes over settings whose name fits no kind of this manager, repositories already in the
    // workspace, and names that were not asked for.
    bool ok = true;
    for (auto& [name, setting] : remotes.getDbRepoRemotes()) {
        if (manager_.matchRepoGenre(name) == nullptr || userRepos.count(name) > 0 ||
            (!wanted.empty() && wanted.count(name) == 0)) {
            continue;
        }
        // Entered before the clone, under the configured name, so the repository shows up in the
        // results even if the clone fails or renames it.
        results[name] = false;
        // A copy of its own, because cloneRepo changes the record's name when the component turns
        // out to be called something else.
        base::dao::workspace::RepoRemotes item = setting;
        // The call stands left of &&, so a failure does not stop the remaining clones.
        ok = remotes.cloneRepo(userRepos, workspacePath, item, messages) && ok;
    }
    return ok;
}

PullResult RepoRemoteOperation::pullRepos(const httplib::Request& req, const std::vector<std::string>& repoNames,
                                          bool overwrite) const {
    base::common::users::User& user = SessionController::getUser(req);
    const std::string key = base::constant::TASK_CLONE_REPOS;
    // A clone body still at work (also after its time-out) keeps pulls out, like a running task.
    if (RepoRemotesModel::cloneBodyActive() ||
        !user.tasks.tryCreateTask(key, std::make_shared<base::common::users::UserTask>())) {
        // The pull takes the same task key as the clone, so a pull and a clone, or two pulls,
        // cannot work on the workspace at once.
        throw BadRequestException(std::string(MessagesCh::REPO_CLONE_TASK_CONFLICT));
    }
    // Has to run on every way out once the task exists: a key left behind would refuse each later
    // pull and clone. An error while refreshing the paths is swallowed for that reason, so that
    // removeTask is still reached.
    const auto finish = [&user, &key]() {
        try {
            user.refreshRepoPaths();
        } catch (const std::exception&) {
        }
        user.tasks.removeTask(key);
    };
    try {
        const RepoRemotesModel remotes(req);
        base::common::users::RepoPathMap userRepos = user.getRepoPaths();
        const std::string workspacePath = SessionController::getUserWorkspacePath(req);
        const std::vector<RepoInstance> repos = manager_.getRepoInstances(user, false);
        // Taken before the clones below, so a repository cloned by this request is not pulled
        // again right afterwards.
        const std::map<std::string, std::string> paths = base::common::repo_manager::RepoManager::getRepoPaths(repos);
        const std::set<std::string> wanted(repoNames.begin(), repoNames.end());
        MessageBuilder messages;
        std::map<std::string, bool> results;
        bool ok = cloneMissingRepos(remotes, userRepos, workspacePath, wanted, messages, results);
        const std::map<std::string, std::string> toPull = reposToPull(paths, wanted);
        if (toPull.empty()) {
            finish();
            // No copy to pull and nothing that was to be cloned: the request did nothing, which is
            // an error. If clones were tried, their outcome is the answer.
            if (results.empty()) {
                throw BadRequestException(std::string(MessagesCh::REPO_PULL_NO_TRUNK));
            }
            return {ok, results, messages.toString()};
        }
        MessageBuilder pullMessages;
        bool anyUpdated = false;
        for (const auto& [name, path] : toPull) {
            // The call stands left of ||; the other way round, the first updated copy would keep
            // the rest from being pulled.
            anyUpdated = pullOneRepo(remotes, name, path, overwrite, pullMessages, results) || anyUpdated;
        }
        if (!pullMessages.isEmpty()) {
            messages.add(pullMessages.toString());
        }
        // Every clone must have worked and at least one present copy must have been updated. Of
        // two copies, one updated and one without a trunk address, the result is still true, with
        // a message for the second.
        ok = ok && anyUpdated;
        finish();
        return {ok, results, messages.toString()};
    } catch (...) {
        finish();
        throw;
    }
}

}  // namespace server::model
