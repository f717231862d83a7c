/*
 * Turns the ids and bodies of file requests into a repository plus a path inside it, then lists,
 * reads, writes, moves, compares, reverts or deletes there. A request passes through
 * getRepoInstances, then getOldFileOwner for an id or getNewFileOwner for "dirs", then the genre's
 * path checks and the refusal of what is no regular file; only after that is the disk touched.
 * Creating, updating and deleting end with gitAdd on the repository folder. Derived managers hook
 * in through the empty virtual methods, which getFileContent and getRepoFilesResult call. The
 * methods share just two settings, the genres and multiRepo, the latter deciding whether ids begin
 * with a repository name.
 */
#include "base/common/repo_manager/repo_manager.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <set>
#include <system_error>

#include "base/common/http/request_exception.h"
#include "base/common/http/request_object.h"
#include "base/common/users/session_controller.h"
#include "base/common/users/user.h"
#include "base/constant/messages_ch.h"
#include "base/util/files/file_operate.h"
#include "base/util/git/git_local.h"
#include "base/util/git/git_runner.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/cmd_util.h"
#include "base/util/string_util.h"

namespace base::common::repo_manager {

namespace fs = std::filesystem;
using constant::MessagesCh;
using util::files::FileOperate;
using util::json::FastJsonObject;

namespace {

// Marked noreturn so that matchRepoInstance may end with this call instead of a return value.
[[noreturn]] void throwRepoMissing() {
    throw http::BadRequestException(std::string(MessagesCh::MODEL_REPO_MISSING));
}

// Empty parts are kept: "vpd/" gives {"vpd", ""}, "a//b" gives {"a", "", "b"} and "" gives {""}.
// The result therefore has at least one element, which getOldFileOwner relies on when it erases
// the first.
std::vector<std::string> splitKeepEmpty(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

std::string bracketList(const std::vector<std::string>& entries) {
    std::string out(1, '[');
    out.append(util::stringConcat(entries, ", "));
    out.push_back(']');
    return out;
}

// A repository-relative file path as git and the file system should see it: one trailing "/" dropped.
// The repository root itself is never a file.
std::string normaliseFileRelPath(const std::string& relPath) {
    // Works on the text alone, so no link is followed and the file need not exist: "a/./b/../c"
    // becomes "a/c". A trailing slash survives this step, hence the loop after it.
    std::string rel = fs::path(relPath).lexically_normal().generic_string();
    while (!rel.empty() && rel.back() == '/') {
        rel.pop_back();
    }
    // After normalisation a ".." that could not be resolved stands at the front, so testing the
    // beginning is enough to catch a path that leaves the repository. The path "/" was emptied by
    // the loop and is refused here too.
    if (rel.empty() || rel == "." || rel.starts_with("../") || rel == "..") {
        throw http::BadRequestException(std::string(MessagesCh::REPO_FILEPATH_UNACCEPTABLE), {relPath});
    }
    return rel;
}

// Renames a folder only when nothing exists at the target (no silent merge or replacement).
void renameDirNoReplace(const fs::path& source, const fs::path& target) {
    // The kernel checks the target and renames in one step, so a folder that appears between the
    // caller's own check and this call is still not replaced.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    // Copied at once, because later library calls may overwrite errno.
    const int err = errno;
    if (err == EEXIST) {
        throw http::BadRequestException("Target directory already exists");
    }
    // ENOSYS means the kernel lacks the call and EINVAL that the file system lacks the flag; these
    // two go on to the plain rename below. Other errors are real failures and are thrown with both
    // paths.
    if (err != ENOSYS && err != EINVAL) {
        throw fs::filesystem_error("rename folder", source, target, std::error_code(err, std::generic_category()));
    }
    // File systems without the no-replace flag: the existence check before the call has to do.
    fs::rename(source, target);
}

// symlink_status looks at the last path component itself, so a link to a regular file gives false.
// With the error_code overload a missing or unreadable path also gives false instead of throwing.
bool isRegularFileNoFollow(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// A link to a folder gives false, which keeps renameFolder and deleteFile from working on a folder
// through a link in its place.
bool isDirectoryNoFollow(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// The "ids" of a body, each a string: an item of another kind is the client's mistake, named by its place.
std::vector<std::string> bodyIds(const FastJsonObject& reqBody) {
    std::vector<std::string> ids;
    for (const util::json::JsonValue& element : *reqBody.getArray("ids")) {
        // The number of ids collected so far is the index of the element under test, so a wrong
        // third element is reported as "ids[2]".
        http::requireBodyKind(element, util::json::JsonKind::String, "ids[" + std::to_string(ids.size()) + "]");
        ids.push_back(element.asString());
    }
    return ids;
}

// A link whose target is missing still counts as existing. Following it would make the name look
// free to createFile, updateFile and renameFolder.
bool existsNoFollow(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Ids name files; a known folder, an ancestor of one or any existing folder is refused.
void refuseFolder(const std::string& relPath, const fs::path& fullPath) {
    // The first test looks at the path alone, so a known folder is refused even where it has not
    // been created; the second needs the folder on disk.
    if (repos::isKnownSubDirOrAncestor(relPath) || isDirectoryNoFollow(fullPath)) {
        throw http::BadRequestException(std::string(MessagesCh::REPO_FILEPATH_UNACCEPTABLE), {relPath});
    }
}

// The id of a repository alone ("vpd", "vpd/" of a multi-repository manager) names no file: refused naming what
// was sent, not the empty path inside the repository.
void refuseRepositoryAlone(const std::string& relPath, const std::string& id) {
    if (relPath.empty()) {
        throw http::BadRequestException(std::string(MessagesCh::REPO_FILEPATH_UNACCEPTABLE), {id});
    }
}

// RepoManager::refuseNonRegularFile for the user's workspace, asked for only when refusing.
void refuseNonRegular(users::User& user, const fs::path& file) {
    if (RepoManager::holdsNoRegularFile(file)) {
        throw http::BadRequestException(RepoManager::notRegularFileMessage(file, user.currentWorkspacePath()));
    }
}

}  // namespace

// The genres are held as plain pointers and not owned, so they must outlive the manager. Their
// order matters: the matchRepoGenre methods return the first genre that fits.
RepoManager::RepoManager(std::vector<const repos::RepoGenre*> genres, bool multiRepo)
    : genres(std::move(genres)), multiRepo(multiRepo) {}

// Accepts everything by default. There is no return value, so an override refuses content by
// throwing; getFileContent calls it before the caller writes anything.
void RepoManager::validateJsonContent(users::User& /*user*/, const std::string& /*relPath*/,
                                      const FastJsonObject& /*content*/, const std::string& /*oldPath*/) const {}

void RepoManager::validateTextContent(users::User& /*user*/, const std::string& /*relPath*/,
                                      const std::string& /*content*/, const std::string& /*oldPath*/) const {}

// Runs before validateJsonContent and may change the content in place, so what it leaves is both
// what gets validated and what gets written. The last argument is the full path of the file being
// updated, or "" on create.
void RepoManager::dropListedMembers(const std::string& /*relPath*/, FastJsonObject& /*content*/,
                                    const std::string& /*replaced*/) const {}

// Called by getRepoFilesResult with the items whose JSON parsed. The plain item listings do not
// call it, so their records carry no validation unless the caller asks for it.
void RepoManager::fillValidationInfo(users::User& /*user*/, std::vector<repos::RepoFileItem>& /*items*/) const {}

// ---- Repositories ------------------------------------------------------------------------------------

std::vector<repos::RepoInstance> RepoManager::getRepoInstances(users::User& user, bool requireExists) const {
    // Keeps the order of the user's repository map. With requireExists an empty result is refused,
    // so a caller that sets it gets at least one instance; without it the caller has to handle an
    // empty list.
    std::vector<repos::RepoInstance> instances;
    for (const auto& [name, path] : user.getRepoPaths()) {
        const repos::RepoGenre* genre = matchRepoGenre(name, path);
        if (genre == nullptr) {
            continue;
        }
        instances.emplace_back(name, path, *genre, multiRepo);
        // A manager of a single repository takes the first match and ignores further ones, which
        // is why matchRepoInstance can later return the front element without looking at names.
        if (!multiRepo) {
            break;
        }
    }
    if (instances.empty() && requireExists) {
        throwRepoMissing();
    }
    return instances;
}

// Judges by name alone and gives nullptr when no genre fits, so the result has to be tested before
// use.
const repos::RepoGenre* RepoManager::matchRepoGenre(const std::string& repoName) const {
    for (const repos::RepoGenre* genre : genres) {
        if (genre->nameMatcher(repoName)) {
            return genre;
        }
    }
    return nullptr;
}

// Name and path are both tried for one genre before the next is looked at, so an earlier genre
// that fits by path wins over a later one that fits by name.
const repos::RepoGenre* RepoManager::matchRepoGenre(const std::string& repoName, const std::string& repoPath) const {
    for (const repos::RepoGenre* genre : genres) {
        if (genre->nameMatcher(repoName) || genre->pathMatcher(repoPath)) {
            return genre;
        }
    }
    return nullptr;
}

// Genres may share a folder kind. Each kind is kept once, at its first place, so that a listing
// built from the result does not go through the same folder twice.
std::vector<repos::RepoSubDir> RepoManager::getAllSubDirs() const {
    std::vector<repos::RepoSubDir> all;
    for (const repos::RepoGenre* genre : genres) {
        for (const repos::RepoSubDirInfo& info : genre->subDirsInfo) {
            if (std::find(all.begin(), all.end(), info.entry) == all.end()) {
                all.push_back(info.entry);
            }
        }
    }
    return all;
}

std::map<std::string, std::string> RepoManager::getRepoPaths(const std::vector<repos::RepoInstance>& instances) {
    std::map<std::string, std::string> paths;
    for (const repos::RepoInstance& repo : instances) {
        // When two instances bear the same name, the later one's path replaces the earlier one's.
        paths[repo.name] = repo.path;
    }
    return paths;
}

std::string RepoManager::getRepoPathByName(const httplib::Request& req, const std::string& targetName) {
    const users::RepoPathMap paths = users::SessionController::getUserRepoPaths(req);
    const auto it = paths.find(targetName);
    std::error_code ec;
    // Unlike the NoFollow helpers above, this test follows links, so a repository folder that is
    // itself a link to a folder is accepted. An entry in the map whose folder is gone is reported
    // like an unknown name.
    if (it == paths.end() || !fs::is_directory(it->second, ec)) {
        throw http::BadRequestException(std::string(MessagesCh::REPO_NOT_EXISTS), {targetName});
    }
    return it->second;
}

// An exception of pathJoin goes through to the caller, which suits a request for one file.
// Listings use listedRepoFilePath, which turns it into an empty result.
std::string RepoManager::repoFilePath(const std::string& repoFolder, const std::string& relPath) {
    return FileOperate::pathJoin({repoFolder, relPath});
}

std::optional<std::string> RepoManager::listedRepoFilePath(const std::string& repoFolder, const std::string& relPath) {
    // One path that cannot be used must not end a whole listing, so the error becomes a warning in
    // the log and the caller skips the entry. Only runtime errors are treated this way.
    try {
        return repoFilePath(repoFolder, relPath);
    } catch (const std::runtime_error& e) {
        DEBUG_LOG_WARN("ignoring " + (fs::path(repoFolder) / relPath).string() + ": " + e.what());
        return std::nullopt;
    }
}

std::optional<std::string> RepoManager::listedRepoFile(const std::string& repoFolder, const std::string& relPath) {
    std::optional<std::string> path = listedRepoFilePath(repoFolder, relPath);
    // Two cases end here with no path: a file that is simply not there is passed over in silence,
    // while a link, folder or FIFO in its place is logged, since someone may be looking for it.
    if (path && !FileOperate::isRegularFileNoFollow(*path)) {
        if (existsNoFollow(*path)) {
            DEBUG_LOG_WARN("ignoring " + *path + ": " + FileOperate::NOT_REGULAR_FILE);
        }
        return std::nullopt;
    }
    return path;
}

namespace {

// `file` relative to the workspace folder (by its name alone when it lies elsewhere), control characters escaped.
std::string shownInWorkspace(const fs::path& file, const std::string& workspace) {
    // With the workspace "/w", "/w/vpd/mds/a.json" is shown as "vpd/mds/a.json". For "/x/a.json"
    // the relative path begins with "..", and an empty one results when the two cannot be related;
    // both cases fall back to the file name, so the message does not show a folder outside the
    // workspace.
    const fs::path rel = file.lexically_normal().lexically_relative(fs::path(workspace).lexically_normal());
    const std::string shown = !rel.empty() && *rel.begin() != ".." ? rel.generic_string() : file.filename().string();
    return util::escapeControlCharacters(shown);
}

// The first entry on the way from repoFolder to relPath that is there and is no folder (a file, a FIFO).
std::optional<fs::path> nonFolderOnTheWay(const std::string& repoFolder, const std::string& relPath) {
    fs::path at(repoFolder);
    // Only the parents are walked: for "a/b/c.json" the entries "a" and "a/b" are tested, not the
    // file itself. Links are not followed, so a link on the way counts as no folder.
    for (const fs::path& part : fs::path(relPath).parent_path()) {
        at /= part;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(at, ec);
        // Nothing can lie below an entry that does not exist, so the search ends without a
        // finding.
        if (!fs::exists(status)) {
            return std::nullopt;
        }
        if (!fs::is_directory(status)) {
            return at;
        }
    }
    return std::nullopt;
}

std::string notFolderMessage(const fs::path& entry, const std::string& workspace) {
    return "Path '" + shownInWorkspace(entry, workspace) + "' is not a folder";
}

}  // namespace

std::string RepoManager::notRegularFileMessage(const fs::path& file, const std::string& workspace) {
    return "Path '" + shownInWorkspace(file, workspace) + "' is " + FileOperate::NOT_REGULAR_FILE;
}

bool RepoManager::holdsNoRegularFile(const fs::path& file) {
    return FileOperate::linkStat(file).holdsNoRegularFile();
}

void RepoManager::refuseNonRegularFile(const fs::path& file, const std::string& workspace) {
    if (holdsNoRegularFile(file)) {
        throw http::BadRequestException(notRegularFileMessage(file, workspace));
    }
}

void RepoManager::refuseNoFolderOnTheWay(const std::string& repoFolder, const std::string& relPath,
                                         const std::string& workspace) {
    if (const auto entry = nonFolderOnTheWay(repoFolder, relPath)) {
        throw http::BadRequestException(notFolderMessage(*entry, workspace));
    }
}

// ---- Listings ----------------------------------------------------------------------------------------

std::vector<repos::RepoFileItem> RepoManager::getRepoFileItems(users::User& user, bool filter) const {
    // The shorter overloads only build the list of folder kinds and predicates; the work is done
    // in the overload that takes pairs.
    return getRepoFileItems(user, repos::toAcceptAllPairs(getAllSubDirs()), filter);
}

std::vector<repos::RepoFileItem> RepoManager::getRepoFileItems(users::User& user,
                                                               const std::vector<repos::RepoSubDir>& subDirs,
                                                               bool filter) const {
    return getRepoFileItems(user, repos::toAcceptAllPairs(subDirs), filter);
}

std::vector<repos::RepoFileItem> RepoManager::getRepoFileItems(users::User& user,
                                                               const repos::SubDirCallbackPairs& pairs,
                                                               bool filter) const {
    std::vector<repos::RepoFileItem> items;
    for (const repos::RepoInstance& repo : getRepoInstances(user)) {
        // With filter false, files whose JSON did not parse are in the result as well, marked by
        // validJson.
        std::vector<repos::RepoFileItem> found = repo.getFileItems(pairs, filter);
        items.insert(items.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return items;
}

std::vector<repos::RepoFileItem> RepoManager::getRepoFileDiffItems(users::User& user) const {
    return getRepoFileDiffItems(user, repos::toAcceptAllPairs(getAllSubDirs()));
}

std::vector<repos::RepoFileItem> RepoManager::getRepoFileDiffItems(
    users::User& user, const std::vector<repos::RepoSubDir>& subDirs) const {
    return getRepoFileDiffItems(user, repos::toAcceptAllPairs(subDirs));
}

std::vector<repos::RepoFileItem> RepoManager::getRepoFileDiffItems(users::User& user,
                                                                   const repos::SubDirCallbackPairs& pairs) const {
    std::vector<repos::RepoFileItem> items;
    for (const repos::RepoInstance& repo : getRepoInstances(user)) {
        std::vector<repos::RepoFileItem> found = repo.getFileDiffItems(pairs);
        items.insert(items.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return items;
}

RepoFilesResult RepoManager::getRepoFilesResult(users::User& user) const {
    return getRepoFilesResult(user, repos::toAcceptAllPairs(getAllSubDirs()));
}

RepoFilesResult RepoManager::getRepoFilesResult(users::User& user, const repos::ItemPredicate& callback) const {
    repos::SubDirCallbackPairs pairs;
    // The same predicate is paired with each folder kind, so it has to tell from the record alone
    // whether an item belongs in the result.
    for (const repos::RepoSubDir& subDir : getAllSubDirs()) {
        pairs.emplace_back(subDir, callback);
    }
    return getRepoFilesResult(user, pairs);
}

RepoFilesResult RepoManager::getRepoFilesResult(users::User& user,
                                                const std::vector<repos::RepoSubDir>& subDirs) const {
    return getRepoFilesResult(user, repos::toAcceptAllPairs(subDirs));
}

RepoFilesResult RepoManager::getRepoFilesResult(users::User& user, const repos::SubDirCallbackPairs& pairs) const {
    return getRepoFilesResult(user, getRepoInstances(user), pairs);
}

RepoFilesResult RepoManager::getRepoFilesResult(users::User& user, const std::vector<repos::RepoInstance>& instances,
                                                const repos::SubDirCallbackPairs& pairs) const {
    // The other getRepoFilesResult overloads end here. The instances are a parameter so that a
    // manager can leave some out first, as MdsRepoManager does; an empty list is not refused here
    // and gives a result without files.
    RepoFilesResult result;
    // Starting from the present time lets std::min find the earliest creation time among the
    // repositories.
    result.createTime = util::getTimeStamp();
    // The zero time point stands for "no valid file seen". If it is still there after the loop,
    // updateTime is left at its initial value instead of being set to 1970.
    std::chrono::system_clock::time_point latest{};
    for (const repos::RepoInstance& repo : instances) {
        result.createTime = std::min(result.createTime, repo.getCreateTime());
        // Unfiltered on purpose: files that do not parse must come back too, so that they can be
        // named in invalidFiles instead of vanishing from the answer. They take no part in the
        // update time.
        for (repos::RepoFileItem& item : repo.getFileItems(pairs, false, true)) {
            if (item.validJson) {
                latest = std::max(latest, item.updateTime);
                result.items.push_back(std::move(item));
            } else {
                result.invalidFiles.emplace_back(item.dirRelPath, item.json.getString("name", false));
            }
        }
    }
    if (latest != std::chrono::system_clock::time_point{}) {
        result.updateTime = util::getTimeStamp(std::chrono::system_clock::to_time_t(latest));
    }
    // Has to wait until the loops are done, because a check such as the unique path of
    // MdbRepoManager compares the items with one another.
    fillValidationInfo(user, result.items);
    return result;
}

RepoFileList RepoManager::getRepoFileList(users::User& user, const std::vector<repos::RepoSubDir>& subDirs,
                                          const std::string& excludeFile) const {
    RepoFileList list;
    for (const repos::RepoInstance& repo : getRepoInstances(user)) {
        // A repository without matching files still gets its entry, with an empty file list.
        list.emplace_back(repo.path, repo.getFileList(subDirs, excludeFile));
    }
    return list;
}

// ---- Owner resolution --------------------------------------------------------------------------------

repos::RepoInstance RepoManager::matchRepoInstance(const std::vector<repos::RepoInstance>& instances,
                                                   const std::vector<std::string>& segments) const {
    // Without repository names in the ids the segments say nothing about the owner, so they are
    // ignored and the one instance is taken.
    if (!multiRepo) {
        if (instances.empty()) {
            throwRepoMissing();
        }
        return instances.front();
    }
    if (!segments.empty()) {
        for (const repos::RepoInstance& repo : instances) {
            if (repo.name == segments.front()) {
                return repo;
            }
        }
    }
    // An unknown name and a missing first segment get the same error as having no repository at
    // all.
    throwRepoMissing();
}

std::pair<repos::RepoInstance, std::string> RepoManager::getOldFileOwner(
    const std::vector<repos::RepoInstance>& instances, const std::string& id) const {
    // Refused before any repository or kind is asked: "..", ".git", "/x", "a//b", backslashes.
    repos::checkRequestRelPath(id);
    // The whole id is the path inside the single repository, so nothing is split off.
    if (!multiRepo) {
        return {matchRepoInstance(instances, {}), id};
    }
    // The id "vpd/mds/model.json" gives the repository "vpd" and the path "mds/model.json". Both
    // "vpd" and "vpd/" leave an empty path, which callers refuse through refuseRepositoryAlone.
    // The name must be matched before it is erased.
    std::vector<std::string> parts = splitKeepEmpty(id);
    repos::RepoInstance repo = matchRepoInstance(instances, parts);
    parts.erase(parts.begin());
    return {std::move(repo), util::stringConcat(parts, "/")};
}

std::pair<repos::RepoInstance, std::string> RepoManager::getNewFileOwner(
    const std::vector<repos::RepoInstance>& instances, const FastJsonObject& reqBody) const {
    const std::vector<std::string> dirs = reqBody.getStringArray("dirs");
    repos::RepoInstance repo = matchRepoInstance(instances, dirs);
    // Must be worked out before the return statement, which moves the repository away. The folder
    // is relative to the repository and already carries the genre's prefix.
    std::string folder = getParentDir(repo, reqBody, dirs);
    return {std::move(repo), std::move(folder)};
}

std::string RepoManager::getParentDir(const repos::RepoInstance& repo, const FastJsonObject& reqBody,
                                      const std::vector<std::string>& dirs) const {
    // The genre's prefix comes first, then the folders sent. A multi-repository manager skips the
    // first entry because it is the repository name: {"vpd", "a", "b"} adds "a" and "b" to the
    // prefix.
    std::vector<std::string> parts{repo.genre->pathPrefixGetter(reqBody)};
    for (std::size_t i = multiRepo ? 1 : 0; i < dirs.size(); ++i) {
        // Checked entry by entry before joining, since joining could hide an entry such as "..".
        repos::checkRequestRelPath(dirs[i]);
        parts.push_back(dirs[i]);
    }
    return FileOperate::pathJoin(parts);
}

// The counterpart of getOldFileOwner: an id built here is split there into the same repository and
// path.
std::string RepoManager::getFileId(const repos::RepoInstance& repo, const std::string& relPath) const {
    return multiRepo ? repo.name + "/" + relPath : relPath;
}

// ---- File operations ---------------------------------------------------------------------------------

std::pair<bool, std::string> RepoManager::getFileContent(users::User& user, const FastJsonObject& reqBody,
                                                         const std::string& relPath, const std::string& oldPath,
                                                         const std::string& replaced, bool isJson,
                                                         bool required) const {
    // Content under the other key would be dropped unwritten: the file's own key is asked for then.
    if (!required && !reqBody.hasKey("json") && !reqBody.hasKey("content")) {
        // The false tells updateFile that no content was sent, so the file is moved as it is.
        // createFile ignores the flag and takes the text as the starting content: an empty JSON
        // object or an empty file.
        return {false, isJson ? "{}" : ""};
    }
    if (isJson) {
        FastJsonObject content = reqBody.getChild("json");
        // Members are dropped before validation, so a member that will not be written cannot cause
        // a refusal.
        dropListedMembers(relPath, content, replaced);
        validateJsonContent(user, relPath, content, oldPath);
        // The JSON is written out anew from the parsed object, so the client's own spacing is not
        // kept.
        return {true, content.toJsonString()};
    }
    std::string content = reqBody.getString("content");
    validateTextContent(user, relPath, content, oldPath);
    return {true, std::move(content)};
}

std::pair<fs::path, repos::RepoSubDirInfo> RepoManager::getFile(users::User& user, const std::string& id) const {
    const auto [repo, relPath] = getOldFileOwner(getRepoInstances(user), id);
    refuseRepositoryAlone(relPath, id);
    repos::RepoSubDirInfo info = repo.genre->validateFilePath(relPath);
    const fs::path filePath = FileOperate::pathJoin({repo.path, relPath});
    if (!isRegularFileNoFollow(filePath)) {
        // Tried first so that a link or folder at this path is described as such; only when
        // nothing is there does the message below apply.
        refuseNonRegular(user, filePath);
        throw http::BadRequestException("File '1%' does not exist", {id});
    }
    return {filePath, std::move(info)};
}

std::pair<fs::path, FastJsonObject> RepoManager::getJsonFile(users::User& user, const std::string& id) const {
    auto [filePath, info] = getFile(user, id);
    // Parsing without exceptions lets broken JSON be answered as a bad request that names the id,
    // not as an internal failure.
    auto [ok, json] = FastJsonObject::tryParse(FileOperate::readFile(filePath));
    if (!ok) {
        throw http::BadRequestException(std::string(MessagesCh::FILE_INVALID_JSON), {id});
    }
    return {filePath, std::move(json)};
}

std::string RepoManager::createFile(users::User& user, const FastJsonObject& reqBody) const {
    const auto [repo, folder] = getNewFileOwner(getRepoInstances(user), reqBody);
    const repos::RepoSubDirInfo info = repo.genre->validateRelPath(folder);
    const std::string rawName = reqBody.getString("name");
    // The name has to be a single path segment before it is joined to the folder; a slash in it
    // would otherwise move the file to another folder than the one checked.
    repos::checkRequestPathSegment(rawName);
    const std::string fileName = repos::RepoInstance::getFileName(rawName, info);
    const std::string folderPath = FileOperate::pathJoin({repo.path, folder});
    const std::string filePath = FileOperate::pathJoin({folderPath, fileName});
    const std::string relPath = FileOperate::getRelativePath(filePath, repo.path);
    // The final path must be a file of this kind as well (a CSR file may not land in "vendor").
    repo.genre->validateFilePath(relPath);
    refuseNonRegular(user, filePath);
    // Anything that is not a regular file was refused just before, so what is found here is an
    // ordinary file, and creating must not overwrite it.
    if (existsNoFollow(filePath)) {
        throw http::BadRequestException(std::string(MessagesCh::FILE_ALREADY_EXISTS));
    }
    // The body is read and validated before createDir, so a refused request leaves no empty folder
    // behind. Content is optional here.
    const std::string content = getFileContent(user, reqBody, relPath, "", "", info.isJson, false).second;

    FileOperate::createDir(folderPath);
    FileOperate::writeFileReplacing(filePath, content);
    util::git::gitAdd(repo.path);
    OPERATION_LOG_INFO("create file " + filePath + " success");
    return getFileId(repo, relPath);
}

std::string RepoManager::updateFile(users::User& user, const FastJsonObject& reqBody) const {
    // Both lookups below use the same list, so the old and the new place are judged against one
    // state of the user's repositories.
    const std::vector<repos::RepoInstance> instances = getRepoInstances(user);
    const auto [repo, newFolder] = getNewFileOwner(instances, reqBody);
    const auto [oldRepo, rawOldPath] = getOldFileOwner(instances, reqBody.getString("id"));
    refuseRepositoryAlone(rawOldPath, reqBody.getString("id"));
    // A move stays within one repository; the paths and the gitAdd below all use the new owner's
    // folder. In a single-repository manager both lookups give the same instance, so this cannot
    // trigger.
    if (oldRepo.name != repo.name) {
        throw http::BadRequestException("Repository changed from '" + oldRepo.name + "' to '" + repo.name + "'");
    }
    repo.genre->validateFilePath(rawOldPath);
    const repos::RepoSubDirInfo info = repo.genre->validateRelPath(newFolder);
    // Brought to one spelling because the old and new paths are later compared as plain strings to
    // decide whether the file moves.
    const std::string oldPath = normaliseFileRelPath(rawOldPath);

    const std::string rawName = reqBody.getString("name");
    repos::checkRequestPathSegment(rawName);
    const std::string fileName = repos::RepoInstance::getFileName(rawName, info);
    const std::string folderPath = FileOperate::pathJoin({repo.path, newFolder});
    const std::string filePath = FileOperate::pathJoin({folderPath, fileName});
    const std::string relPath = FileOperate::getRelativePath(filePath, repo.path);
    repo.genre->validateFilePath(relPath);
    const std::string oldFilePath = FileOperate::pathJoin({repo.path, oldPath});
    // True for a new name, a new folder or both. It also decides whether content is required:
    // saving in place without content would have nothing to do.
    const bool moved = filePath != oldFilePath;
    // Neither replaced nor moved: what is there is no file of the kind.
    refuseNonRegular(user, oldFilePath);
    if (moved) {
        refuseNonRegular(user, filePath);
        // Checked only for a move, since in a save in place the file is expected to be there.
        if (existsNoFollow(filePath)) {
            throw http::BadRequestException(std::string(MessagesCh::FILE_ALREADY_EXISTS));
        }
    }
    // A save in place needs its content; a rename or move may go without.
    auto [found, content] = getFileContent(user, reqBody, relPath, oldPath, oldFilePath, info.isJson, !moved);
    // A rename or move needs its source; reporting success for a file that is not there would be wrong.
    if (!found && !isRegularFileNoFollow(oldFilePath)) {
        // Reached only for a move without content. When content was sent, the new file can be
        // written even if the old one is gone.
        throw http::BadRequestException("File '1%' does not exist", {reqBody.getString("id")});
    }
    if (found && info.isJson) {
        // Takes the old file's path, so it has to run before the write and the delete below change
        // what lies there.
        content = FileOperate::keepFinalNewline(oldFilePath, std::move(content));
    }

    // The first change to the disk; the checks above have passed by now.
    FileOperate::createDir(folderPath);
    if (found) {
        // The new file is written before the old one is deleted, so a failed write leaves the old
        // file in place.
        FileOperate::writeFileReplacing(filePath, content);
        if (moved) {
            FileOperate::deleteFile(oldFilePath);
        }
    } else if (moved) {
        // No content was sent, so the file keeps its bytes. The case of neither content nor move
        // does not arise, because getFileContent demands content when the file stays where it is.
        FileOperate::moveFile(oldFilePath, filePath);
    }
    util::git::gitAdd(repo.path);
    OPERATION_LOG_INFO("update file " + filePath + " success");
    return getFileId(repo, relPath);
}

std::pair<std::string, std::string> RepoManager::compareFile(users::User& user, const std::string& id) const {
    const auto [repo, rawRelPath] = getOldFileOwner(getRepoInstances(user), id);
    refuseRepositoryAlone(rawRelPath, id);
    repo.genre->validateFilePath(rawRelPath);
    const std::string relPath = normaliseFileRelPath(rawRelPath);
    const fs::path filePath = FileOperate::pathJoin({repo.path, relPath});
    if (repos::isKnownSubDirOrAncestor(relPath)) {
        throw http::BadRequestException(std::string(MessagesCh::REPO_FILEPATH_UNACCEPTABLE), {relPath});
    }
    refuseNonRegular(user, filePath);
    // A file deleted from the working folder compares as empty text, so its last committed state
    // can still be shown.
    std::string working = isRegularFileNoFollow(filePath) ? FileOperate::readFile(filePath) : std::string();
    std::string committed = util::git::gitShowFileBeforeChange(repo.path, relPath);
    // The committed text comes first, the working text second.
    return {std::move(committed), std::move(working)};
}

// Unlike getFile, this accepts a file that is gone from the disk as long as git knows its path,
// which lets a deletion be reverted. The path returned is the normalised one, fit to be handed to
// git.
std::pair<repos::RepoInstance, std::string> RepoManager::getExistingFileOwner(
    users::User& user, const std::vector<repos::RepoInstance>& instances, const std::string& id) const {
    auto [repo, rawRelPath] = getOldFileOwner(instances, id);
    refuseRepositoryAlone(rawRelPath, id);
    repo.genre->validateFilePath(rawRelPath);
    std::string relPath = normaliseFileRelPath(rawRelPath);
    // Files only: git would take a folder for every file below it.
    const std::string filePath = FileOperate::pathJoin({repo.path, relPath});
    refuseFolder(relPath, filePath);
    // A link or a FIFO stays as it is, whatever git knows of the path.
    refuseNonRegular(user, filePath);
    // A file deleted since the last commit is git's to put back or to commit as deleted; nothing there that git
    // does not know either is no file.
    if (!isRegularFileNoFollow(filePath) && !util::git::gitHasFile(repo.path, relPath)) {
        throw http::BadRequestException("File '1%' does not exist", {id});
    }
    return {std::move(repo), std::move(relPath)};
}

void RepoManager::refuseRevokeIn(const std::string& repoName, const std::string& repoPath) {
    // An empty reason means that git accepts the folder.
    if (const std::string reason = util::git::gitRefusal(repoPath); !reason.empty()) {
        throw http::BadRequestException(std::string(MessagesCh::REPO_REVOKE_ERROR), {repoName, reason});
    }
}

void RepoManager::revokeFile(users::User& user, const FastJsonObject& reqBody) const {
    const std::vector<repos::RepoInstance> instances = getRepoInstances(user);
    const std::vector<std::string> ids = bodyIds(reqBody);
    // Every id is checked before the first one is reverted.
    std::vector<std::pair<std::string, std::string>> targets;  // (repository folder, path inside it)
    // Holds the repository folders already asked about, so git is asked once for each repository,
    // not once for each id. The insertion reports true only the first time a folder is seen.
    std::set<std::string> workable;
    for (const std::string& id : ids) {
        // A repository git refuses is named with git's reason before git is asked about its files.
        const repos::RepoInstance owner = getOldFileOwner(instances, id).first;
        if (workable.insert(owner.path).second) {
            refuseRevokeIn(owner.name, owner.path);
        }
        const auto [repo, relPath] = getExistingFileOwner(user, instances, id);
        // The workspace is asked for only when refusing.
        if (const auto entry = nonFolderOnTheWay(repo.path, relPath)) {
            throw http::BadRequestException(notFolderMessage(*entry, user.currentWorkspacePath()));
        }
        // Each id adds exactly one target or ends the request, so targets and ids share their
        // indexes; the loop below uses that to report the id as it was sent.
        targets.emplace_back(repo.path, relPath);
    }
    std::vector<std::string> reverted;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Files are reverted one after another. If one throws, the earlier ones stay reverted, the
        // later ones are untouched and the success line is not logged.
        http::withRequestErrors([&target = targets[i]] { util::git::gitDiscardChanges(target.first, target.second); });
        reverted.push_back(ids[i]);
    }
    OPERATION_LOG_INFO("revoke file success, revoked files:" + bracketList(reverted));
}

void RepoManager::renameFolder(users::User& user, const FastJsonObject& reqBody) const {
    const std::string path = reqBody.getString("path");
    const std::string newName = reqBody.getString("newName");
    repos::checkRequestRelPath(path);
    const std::vector<std::string> parts = splitKeepEmpty(path);
    const repos::RepoInstance repo = matchRepoInstance(getRepoInstances(user), parts);
    // In a multi-repository manager getParentDir leaves out the first part, the repository name,
    // so the result is the folder inside the repository including the genre's prefix.
    const std::string folder = getParentDir(repo, reqBody, parts);
    // Known folders (and their ancestors, the repository root among them) keep their names. The root is named as
    // it was sent.
    if (repos::isKnownSubDirOrAncestor(folder)) {
        throw http::BadRequestException(std::string(MessagesCh::REPO_FILEPATH_UNACCEPTABLE),
                                        {folder.empty() ? path : folder});
    }
    repo.genre->validateRelPath(folder);
    http::withRequestErrors([&newName] { util::process::checkShellSpecialCharacters(newName); });
    // A single segment keeps the target beside the source: with the new name "c", the folder "a/b"
    // can become "a/c" but not end up elsewhere.
    repos::checkRequestPathSegment(newName);

    const std::string source = FileOperate::pathJoin({repo.path, folder});
    if (!isDirectoryNoFollow(source)) {
        OPERATION_LOG_INFO("rename folder " + source + " failed: Source directory does not exist");
        throw http::BadRequestException("Source directory does not exist");
    }
    const fs::path parent = fs::path(source).parent_path();
    if (parent.empty()) {
        throw http::InternalErrorException("Failed to get parent directory");
    }
    const std::string target = FileOperate::pathJoin({parent.string(), newName});
    const std::string relTarget = FileOperate::getRelativePath(target, repo.path);
    // The new name is held to the same rule as the old one: a renamed folder may not take the
    // place of a known folder.
    if (repos::isKnownSubDirOrAncestor(relTarget)) {
        throw http::BadRequestException(std::string(MessagesCh::REPO_FILEPATH_UNACCEPTABLE), {relTarget});
    }
    repo.genre->validateRelPath(relTarget);
    const std::string alreadyExists = "Target directory already exists";
    // Gives the clear answer in the usual case, including a new name equal to the old one. For
    // file systems without the no-replace flag it is the check that guards the target.
    if (existsNoFollow(target)) {
        OPERATION_LOG_INFO("rename folder from " + source + " to " + target + " failed: " + alreadyExists);
        throw http::BadRequestException(alreadyExists);
    }
    try {
        renameDirNoReplace(source, target);
    } catch (const http::BadRequestException&) {
        // Reached when the target appeared after the check above. It is logged like that case and
        // passed on; other errors leave without this line.
        OPERATION_LOG_INFO("rename folder from " + source + " to " + target + " failed: " + alreadyExists);
        throw;
    }
    OPERATION_LOG_INFO("rename folder from " + source + " to " + target + " success");
}

std::vector<std::string> RepoManager::deleteFile(users::User& user, const FastJsonObject& reqBody) const {
    const std::vector<repos::RepoInstance> instances = getRepoInstances(user);

    // Everything is resolved and checked first, so a refused entry leaves the repositories untouched.
    struct Target {
        // Kept beside the full path because staging is done for the repository, not for the file.
        std::string repoPath;
        std::string path;  // absolute
        // What the caller gets back and the log shows: the id as sent, or the folder with a
        // closing slash.
        std::string entry;
        bool isDir;
    };
    std::vector<Target> targets;

    if (!reqBody.hasKey("directory") && !reqBody.hasKey("ids")) {
        throw http::BadRequestException("Missing 'ids' or 'directory' in request body");
    }
    const std::string given = reqBody.hasKey("directory") ? reqBody.getString("directory") : "";
    // The text as sent is kept for error messages, while this copy loses one closing slash:
    // "vpd/a/" is worked on as "vpd/a", and "/" becomes empty.
    std::string value = given;
    if (value.ends_with('/')) {
        value.pop_back();
    }
    // An empty folder ("" or "/") names none: the ids alone say what goes.
    if (!value.empty()) {
        repos::checkRequestRelPath(value);
        const std::vector<std::string> parts = splitKeepEmpty(value);
        const repos::RepoInstance repo = matchRepoInstance(instances, parts);
        const std::string folder = getParentDir(repo, reqBody, parts);
        if (repos::isKnownSubDirOrAncestor(folder)) {
            throw http::BadRequestException(std::string(MessagesCh::REPO_SUBDIR_DELETE_ERROR), {folder});
        }
        repo.genre->validateRelPath(folder);
        std::string dirPath = FileOperate::pathJoin({repo.path, folder});
        // Deleting nothing is no success: the folder may be named from the wrong place.
        if (!isDirectoryNoFollow(dirPath)) {
            throw http::BadRequestException("Directory '1%' does not exist", {given});
        }
        // The slash added to the entry lets the reader of the result tell a deleted folder from a
        // deleted file.
        targets.push_back({repo.path, std::move(dirPath), value + "/", true});
    }
    const std::vector<std::string> ids = reqBody.hasKey("ids") ? bodyIds(reqBody) : std::vector<std::string>();
    // A delete that would delete nothing is no success either.
    if (targets.empty() && ids.empty()) {
        // Chooses the message by what was sent: without "directory" the empty "ids" is named,
        // otherwise the "directory" value, which was empty or "/".
        if (!reqBody.hasKey("directory")) {
            http::requireItems(0, "ids");
        }
        throw http::BadRequestException("Directory '1%' names no folder to delete", {given});
    }
    for (const std::string& id : ids) {
        const auto [repo, rawRelPath] = getOldFileOwner(instances, id);
        refuseRepositoryAlone(rawRelPath, id);
        repo.genre->validateFilePath(rawRelPath);
        const std::string relPath = normaliseFileRelPath(rawRelPath);
        std::string filePath = FileOperate::pathJoin({repo.path, relPath});
        refuseFolder(relPath, filePath);
        targets.push_back({repo.path, std::move(filePath), id, false});
    }

    std::vector<std::string> deleted;
    std::set<std::string> touched;
    std::vector<std::string> touchedOrder;
    for (const Target& target : targets) {
        if (target.isDir) {
            FileOperate::deleteDir(target.path);
        } else {
            FileOperate::deleteFile(target.path);
        }
        // The set tells whether a repository is new, the vector keeps the order of first use. Ten
        // files of one repository lead to a single gitAdd.
        if (touched.insert(target.repoPath).second) {
            touchedOrder.push_back(target.repoPath);
        }
        deleted.push_back(target.entry);
    }
    // Staging waits until the deletions are done, so one run for a repository covers them
    // together.
    for (const std::string& repoPath : touchedOrder) {
        util::git::gitAdd(repoPath);
    }
    OPERATION_LOG_INFO("delete file success, deleted files:" + bracketList(deleted));
    return deleted;
}

}  // namespace base::common::repo_manager
