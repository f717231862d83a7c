#include "base/common/repos/repo_instance.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <stdexcept>
#include <system_error>

#include "base/common/http/request_exception.h"
#include "base/common/repos/change_read_failures.h"
#include "base/util/domain/input_log.h"
#include "base/util/domain/unread_inputs.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/file_walk.h"
#include "base/util/git/git_runner.h"
#include "base/util/json/document_store.h"
#include "base/util/process/cmd_util.h"
#include "base/util/string_util.h"

namespace base::common::repos {

namespace fs = std::filesystem;

namespace {

// Answers true for a folder (repository-relative path) that a walk must not enter.
using FolderSkip = std::function<bool(const std::string& relFolder)>;
// A walk's finder, handed the lstat the walk made of the file: listings build their items from it.
using StatFinder = std::function<bool(const fs::directory_entry& entry, const util::files::LinkStat& stat)>;

// An empty suffix (the echo folders) takes any file.
bool hasSuffix(const fs::path& file, const std::string& suffix) {
    return suffix.empty() || util::files::fileExtension(file) == suffix;
}

// One of the kind's ignored first-level folders (their names compared lower-cased): the listings leave out
// the files below it.
bool isIgnoredFolderName(const RepoGenre& genre, const std::string& name) {
    return std::any_of(genre.ignoredFolders.begin(), genre.ignoredFolders.end(),
                       [&name](const std::string& folder) { return util::toLower(folder) == name; });
}

// The model files a walk looks for: their suffix. A walk for them names what bears a model file's name but
// is no regular file (a link, a FIFO, a device, a folder "x.dds"): unread input, never opened nor followed.
// With `found`, what it names is also kept there. Below the kind's ignored folders nothing is named: no
// model file is read from there.
struct ModelFileNames {
    std::string suffix;
    std::vector<std::pair<fs::path, util::files::LinkStat>>* found = nullptr;
    const RepoGenre* genre = nullptr;

    // The repository-relative path lies in, or is, one of the kind's ignored first-level folders.
    bool leavesOut(const std::string& relPath) const {
        return genre != nullptr && isIgnoredFolderName(*genre, relPath.substr(0, relPath.find('/')));
    }

    void noteIfModelName(const fs::directory_entry& entry, const fs::file_status& status) const {
        if (fs::is_regular_file(status) || (fs::is_directory(status) && suffix.empty()) ||
            !hasSuffix(entry.path(), suffix)) {
            return;
        }
        util::domain::UnreadInputs::addUnreadable(entry.path().string(),
                                                  util::files::FileOperate::notRegularReason(status));
        if (found != nullptr) {
            util::files::LinkStat stat;
            stat.type = status.type();
            found->emplace_back(entry.path(), stat);
        }
    }

    // A link to a folder stands where model files may be: named too, its files are not seen.
    static void noteIfFolderLink(const fs::directory_entry& entry) {
        std::error_code ec;
        if (fs::is_directory(fs::status(entry.path(), ec))) {
            util::domain::UnreadInputs::addUnreadable(entry.path().string(), util::files::FileOperate::SYMBOLIC_LINK);
        }
    }
};

bool walkTree(const fs::path& dir, const std::string& relDir, const FolderSkip& skip, const StatFinder& finder,
              const ModelFileNames* names = nullptr) {
    std::error_code ec;
    util::domain::InputLog::noteFolder(dir);
    // A folder that cannot be listed is unread input, never a folder without files.
    fs::directory_iterator it(dir, ec);
    if (ec) {
        util::domain::UnreadInputs::addUnreadable(dir.string(), ec.message());
        return false;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            util::domain::UnreadInputs::addUnreadable(dir.string(), ec.message());
            break;
        }
        const fs::directory_entry& entry = *it;
        std::error_code statEc;
        // One lstat per entry and walk: its kind, size and time serve the listing's item too.
        const util::files::LinkStat stat = util::files::FileOperate::linkStat(entry.path(), statEc);
        const fs::file_status status(stat.type);
        if (statEc) {
            util::domain::UnreadInputs::addUnreadable(entry.path().string(), statEc.message());
            continue;
        }
        if (fs::is_regular_file(status)) {
            if (finder(entry, stat)) {
                return true;
            }
            continue;
        }
        const std::string name = entry.path().filename().string();
        const std::string relChild = relDir.empty() ? name : relDir + "/" + name;
        // Named only where the walk would read model files: nothing below a folder the listings leave out,
        // nor in its place.
        const ModelFileNames* naming = names != nullptr && !names->leavesOut(relChild) ? names : nullptr;
        // A folder the walk never enters (nor a link in its place) holds none of its model files.
        const bool skipped = name == ".git" || (skip && skip(relChild));
        if (fs::is_symlink(status)) {
            if (naming != nullptr && !skipped) {
                naming->noteIfModelName(entry, status);
                ModelFileNames::noteIfFolderLink(entry);
            }
        } else if (fs::is_directory(status)) {
            if (skipped) {
                continue;
            }
            if (naming != nullptr) {
                naming->noteIfModelName(entry, status);
            }
            if (walkTree(entry.path(), relChild, skip, finder, naming)) {
                return true;
            }
        } else if (naming != nullptr) {
            naming->noteIfModelName(entry, status);
        }
    }
    return false;
}

// A folder on the way from the repository's folder to its folder relDir that is a symbolic link is named as
// unread input: the join below refuses to go through it, as a walk never follows one below. So is a folder on
// the way that cannot be looked into (no search permission): false then, there is nothing to walk.
bool noteLinkOnTheWay(const std::string& repoFolder, const std::string& relDir) {
    fs::path at(repoFolder);
    for (const fs::path& part : fs::path(relDir)) {
        at /= part;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(at, ec);
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
            util::domain::UnreadInputs::addUnreadable(at.parent_path().string(), ec.message());
            return false;
        }
        if (fs::is_symlink(status)) {
            util::domain::UnreadInputs::addUnreadable(at.string(), util::files::FileOperate::SYMBOLIC_LINK);
            return true;
        }
        if (!fs::is_directory(status)) {
            return true;
        }
    }
    return true;
}

// The walk of the repository's folder relDir; the repository's folder itself is trusted.
bool walkFrom(const std::string& repoFolder, const std::string& relDir, const FolderSkip& skip,
              const StatFinder& finder, const ModelFileNames* names = nullptr) {
    if (!noteLinkOnTheWay(repoFolder, relDir)) {
        return false;
    }
    const std::string dir = util::files::FileOperate::pathJoin({repoFolder, relDir});
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        return false;
    }
    return walkTree(dir, relDir, skip, finder, names);
}

// The root kinds' walk stays out of the folders other kinds own, as their path checks do.
FolderSkip skipFor(const RepoSubDirInfo& info) {
    if (info.entry == RepoSubDir::ROOT) {
        return [](const std::string& relFolder) { return isInsideKnownSubDir(relFolder); };
    }
    return nullptr;
}

}  // namespace

ItemPredicate acceptAllItems() {
    return [](util::json::FastJsonObject&) { return true; };
}

SubDirCallbackPairs toAcceptAllPairs(const std::vector<RepoSubDir>& subDirs) {
    SubDirCallbackPairs pairs;
    pairs.reserve(subDirs.size());
    for (const RepoSubDir& subDir : subDirs) {
        pairs.emplace_back(subDir, acceptAllItems());
    }
    return pairs;
}

void walkRepoFiles(const fs::path& directory, const RepoFileVisitor& visitor) {
    walkFrom(directory.string(), "", nullptr, [&](const fs::directory_entry& entry, const util::files::LinkStat&) {
        visitor(entry);
        return false;
    });
}

bool findRepoFile(const fs::path& directory, const RepoFileFinder& finder) {
    return walkFrom(
        directory.string(), "", nullptr,
        [&finder](const fs::directory_entry& entry, const util::files::LinkStat&) { return finder(entry); });
}

RepoInstance::RepoInstance(std::string name, std::string path, const RepoGenre& genre, bool multiRepo)
    : name(std::move(name)), path(std::move(path)), genre(&genre), multiRepo(multiRepo) {}

std::string RepoInstance::getCreateTime() const {
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &stx) == 0) {
        if ((stx.stx_mask & STATX_BTIME) != 0U) {
            return util::getTimeStamp(static_cast<std::time_t>(stx.stx_btime.tv_sec));
        }
        return util::getTimeStamp(static_cast<std::time_t>(stx.stx_mtime.tv_sec));
    }
    return util::getTimeStamp(std::time(nullptr));
}

const RepoSubDirInfo& RepoInstance::getSubDirInfo(RepoSubDir subDir) const {
    const RepoSubDirInfo* info = genre->findSubDirInfo(subDir);
    if (info == nullptr) {
        throw std::runtime_error("Invalid subDir " + subDir.toString() + " for repo '" + name + "'");
    }
    return *info;
}

void RepoInstance::traverseSubDir(RepoSubDir subDir, const RepoFileVisitor& callback) const {
    traverseSubDirStats(getSubDirInfo(subDir), [&callback](const fs::directory_entry& entry,
                                                           const util::files::LinkStat&) { callback(entry); });
}

void RepoInstance::traverseSubDirStats(const RepoSubDirInfo& info, const RepoFileStatVisitor& callback,
                                       std::vector<std::pair<fs::path, util::files::LinkStat>>* notRegular) const {
    const ModelFileNames names{info.fileSuffix, notRegular, genre};
    walkFrom(
        path, info.path, skipFor(info),
        [&](const fs::directory_entry& entry, const util::files::LinkStat& stat) {
            if (hasSuffix(entry.path(), info.fileSuffix)) {
                callback(entry, stat);
            }
            return false;
        },
        &names);
}

void RepoInstance::traverseDirectory(const std::string& directory, const RepoFileVisitor& callback) const {
    checkRequestRelPath(directory);
    std::optional<RepoSubDirInfo> info = genre->matchRepoSubDir(directory);
    if (!info || (info->entry == RepoSubDir::ROOT && isInsideKnownSubDir(directory))) {
        return;
    }
    std::string relDir = directory;
    if (!relDir.empty() && relDir.back() == '/') {
        relDir.pop_back();
    }
    const ModelFileNames names{info->fileSuffix, nullptr, genre};
    walkFrom(
        path, relDir, skipFor(*info),
        [&](const fs::directory_entry& entry, const util::files::LinkStat&) {
            if (hasSuffix(entry.path(), info->fileSuffix)) {
                callback(entry);
            }
            return false;
        },
        &names);
}

bool RepoInstance::findSubDirFile(RepoSubDir subDir, const RepoFileFinder& callback) const {
    const RepoSubDirInfo& info = getSubDirInfo(subDir);
    const ModelFileNames names{info.fileSuffix, nullptr, genre};
    return walkFrom(
        path, info.path, skipFor(info),
        [&](const fs::directory_entry& entry, const util::files::LinkStat&) {
            return hasSuffix(entry.path(), info.fileSuffix) && callback(entry);
        },
        &names);
}

std::vector<std::pair<std::string, util::json::FastJsonObject>> RepoInstance::getFileList(
    const std::vector<RepoSubDir>& subDirs, const std::string& excludeFile) const {
    const std::string excluded = util::files::FileOperate::pathJoin({path, excludeFile});
    std::vector<std::pair<std::string, util::json::FastJsonObject>> out;
    for (const RepoSubDir& subDir : subDirs) {
        traverseSubDir(subDir, [&](const fs::directory_entry& entry) {
            const std::string file = entry.path().string();
            if (file == excluded) {
                return;
            }
            std::string text;
            try {
                text = util::files::FileOperate::readFile(entry.path());
            } catch (const std::runtime_error&) {
                return;  // vanished or not text: not a JSON object either
            }
            auto [ok, parsed] = util::json::FastJsonObject::tryParse(text);
            if (ok) {
                out.emplace_back(file, parsed);
            }
        });
    }
    return out;
}

std::string RepoInstance::getFileName(const std::string& rawName, const RepoSubDirInfo& subDirInfo) {
    http::withRequestErrors([&rawName] { util::process::checkShellSpecialCharacters(rawName); });
    checkRequestPathSegment(rawName);
    if (subDirInfo.fileSuffix.empty()) {
        return rawName;
    }
    const std::string dotSuffix = "." + subDirInfo.fileSuffix;
    if (rawName.ends_with(dotSuffix)) {
        return rawName;
    }
    // The suffix may make the name too long where the name alone was not.
    checkFileNameLength(rawName + dotSuffix);
    return rawName + dotSuffix;
}

SubDirCallbackPairs RepoInstance::filterSubDirCallbacks(const SubDirCallbackPairs& pairs) const {
    SubDirCallbackPairs out;
    for (const SubDirCallbackPair& pair : pairs) {
        if (genre->findSubDirInfo(pair.first) != nullptr) {
            out.push_back(pair);
        }
    }
    return out;
}

std::vector<RepoFileItem> RepoInstance::getFileItems(const SubDirCallbackPairs& pairs, bool filter,
                                                     bool withNotRegular) const {
    std::vector<RepoFileItem> out;
    for (const SubDirCallbackPair& pair : filterSubDirCallbacks(pairs)) {
        for (RepoFileItem& item : getSubDirFileItems(pair.first, pair.second, withNotRegular)) {
            if (!filter || item.validJson) {
                out.push_back(std::move(item));
            }
        }
    }
    return out;
}

std::vector<RepoFileItem> RepoInstance::getSubDirFileItems(RepoSubDir subDir, const ItemPredicate& callback,
                                                           bool withNotRegular) const {
    const RepoSubDirInfo& info = getSubDirInfo(subDir);
    std::vector<fs::path> files;
    std::vector<util::files::LinkStat> stats;
    std::vector<std::pair<fs::path, util::files::LinkStat>> notRegular;
    traverseSubDirStats(
        info,
        [&files, &stats](const fs::directory_entry& entry, const util::files::LinkStat& stat) {
            files.push_back(entry.path());
            stats.push_back(stat);
        },
        withNotRegular ? &notRegular : nullptr);
    util::json::DocumentStore::readAhead(files, stats, info.isJson);
    const std::size_t regularCount = files.size();
    for (auto& [file, stat] : notRegular) {
        files.push_back(std::move(file));
        stats.push_back(stat);
    }
    std::vector<RepoFileItem> items;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path& file = files[i];
        RepoFileItem item(info, file, stats[i], *this);
        // Nothing there to read: named as a file whose content is no model file.
        item.validJson = item.validJson && i < regularCount;
        item.fillRepoInfo(*this);
        if (!isFileItemIgnored(item) && callback(item.json)) {
            items.push_back(std::move(item));
        }
    }
    if (genre->includeRootItem && (multiRepo || info.path != info.pathPrefix)) {
        RepoFileItem folderItem(info, *this);
        folderItem.setType(genre->typeGetter(folderItem));
        items.push_back(std::move(folderItem));
    }
    std::sort(items.begin(), items.end(), compareItemSections);
    return items;
}

bool RepoInstance::isFileItemIgnored(const RepoFileItem& item) const {
    if (genre->ignoredFolders.empty()) {
        return false;
    }
    const std::size_t index = multiRepo ? 1 : 0;
    return item.sections.size() > index && isIgnoredFolderName(*genre, item.sections[index]);
}

std::vector<RepoFileItem> RepoInstance::getFileDiffItems(const SubDirCallbackPairs& pairs) const {
    const SubDirCallbackPairs kept = filterSubDirCallbacks(pairs);
    std::vector<RepoSubDir> subDirs;
    for (const SubDirCallbackPair& pair : kept) {
        subDirs.push_back(pair.first);
    }
    std::string failure;
    const util::git::GitChangedFiles changed = util::git::getGitChangedFiles(path, &failure);
    if (!failure.empty()) {
        ChangeReadFailures::add(name, failure);
    }
    // Git's own order is lost in the map; a fixed order keeps repeated listings alike before sorting.
    const std::map<std::string, util::git::FileGitStatus> ordered(changed.begin(), changed.end());

    std::vector<RepoFileItem> items;
    for (const auto& [relPath, status] : ordered) {
        std::optional<RepoSubDir> found = RepoGenre::matchSubDir(relPath, subDirs);
        if (!found) {
            continue;
        }
        const RepoSubDirInfo& info = getSubDirInfo(*found);
        if (!hasSuffix(relPath, info.fileSuffix) || (info.entry == RepoSubDir::ROOT && isInsideKnownSubDir(relPath))) {
            continue;
        }
        std::string filePath;
        try {
            filePath = util::files::FileOperate::pathJoin({path, relPath});
        } catch (const util::files::LinkedPathError& e) {
            // A link in the file's own place is listed as what git shows it, unread; below one nothing is.
            if (e.link().lexically_normal() != (fs::path(path) / relPath).lexically_normal()) {
                continue;
            }
            filePath = e.link().string();
        } catch (const std::runtime_error&) {
            continue;
        }
        // What git shows changed is listed, also a link or a FIFO in a file's place (never read).
        const util::files::LinkStat stat = util::files::FileOperate::linkStat(filePath);
        RepoFileItem item(info, filePath, stat, *this);
        // A file whose text does not parse is left out; one too large to read (or unreadable) is listed, as the
        // listings name it, so that it can be picked for a revoke or a push.
        if (!item.validJson && !item.unreadable) {
            continue;
        }
        item.fillRepoInfo(*this);
        item.json.put("modifiedType", status.toString());
        auto callback = std::find_if(kept.begin(), kept.end(),
                                     [&](const SubDirCallbackPair& pair) { return pair.first == *found; });
        if (!callback->second(item.json)) {
            continue;
        }
        item.json.remove("json");
        item.json.remove("content");
        items.push_back(std::move(item));
    }
    std::sort(items.begin(), items.end(), compareItemSections);
    return items;
}

}  // namespace base::common::repos
