/*
 * Builds the record and sort key of one listed file or sub-directory folder, and splits an MDB
 * interface file into its parts. A file item takes its state from a single lstat result, its text
 * and parsed content from DocumentStore, and its folder names from the path relative to the
 * sub-directory's prefix. File items are finished by fillRepoInfo, which must run after
 * construction because the kind's type getter receives the half-built item and may read its
 * record. Both kinds of item fill the sections that compareItemSections orders by.
 */
#include "base/common/repos/repo_file_item.h"

#include <stdexcept>
#include <system_error>

#include "base/common/repos/repo_genre.h"
#include "base/common/repos/repo_instance.h"
#include "base/common/repos/repo_path_util.h"
#include "base/util/files/file_operate.h"
#include "base/util/json/document_store.h"
#include "base/util/string_util.h"

namespace base::common::repos {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lowerAll(const std::vector<std::string>& parts) {
    std::vector<std::string> out;
    out.reserve(parts.size());
    for (const std::string& part : parts) {
        out.push_back(util::toLower(part));
    }
    return out;
}

std::string joined(const std::string& a, const std::string& b) {
    return util::stringConcat({a, b}, "/", true);
}

// The epoch of file_clock is left to the implementation, so the value has to pass through to_sys
// before it can be counted from the Unix epoch.
std::chrono::system_clock::time_point toSystemTime(fs::file_time_type fileTime) {
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(fileTime));
}

}  // namespace

RepoFileItem::RepoFileItem(const RepoSubDirInfo& subDir, const fs::path& filePath, const RepoInstance& repo)
    : RepoFileItem(subDir, filePath, util::files::FileOperate::linkStat(filePath), repo) {}

RepoFileItem::RepoFileItem(const RepoSubDirInfo& subDir, const fs::path& filePath, const util::files::LinkStat& stat,
                           const RepoInstance& repo)
    : filePath(filePath), subDir(subDir), repoName(repo.name), repoPath(repo.path), multiRepo(repo.multiRepo) {
    // Links are never read through: the walks do not offer them, and a changed link counts as gone.
    if (!stat.isRegular()) {
        // Same keys in the same order as for an existing file, so readers need no special case.
        // updateTime keeps its default, which makes "lastModified" 0 below.
        json.put("content", "");
        if (subDir.isJson) {
            json.put("json", util::json::FastJsonObject());
        }
        json.put("size", 0);
        deleted = true;
    } else {
        const fs::file_time_type modified = stat.modifiedOrThrow(filePath);
        updateTime = toSystemTime(modified);
        // One read and one parse per file and run: later listings of the run share the document.
        const std::uintmax_t size = stat.size;
        const std::shared_ptr<const util::json::StoredDocument> document =
            util::json::DocumentStore::read(filePath, size, modified, subDir.isJson);
        unreadable = document->unreadable;
        json.put("content", document->content);
        if (subDir.isJson) {
            validJson = document->validJson;
            // A document that failed to parse is given as an empty object, so only validJson tells
            // it apart from a file that really holds {}.
            json.put("json", validJson ? document->json : util::json::FastJsonObject());
        }
        json.put("size", static_cast<std::int64_t>(size));
    }
    json.put("lastModified",
             static_cast<std::int64_t>(
                 std::chrono::duration_cast<std::chrono::seconds>(updateTime.time_since_epoch()).count()));

    // Example: prefix "json/intf/mdb" and file "json/intf/mdb/bmc/Fan.json" give rel
    // "bmc/Fan.json", dir "bmc" and dirRelPath "json/intf/mdb/bmc".
    const std::string prefixDir = util::files::FileOperate::pathJoin({repo.path, subDir.pathPrefix});
    const std::string rel = util::files::FileOperate::getRelativePath(filePath, prefixDir);
    std::size_t slash = rel.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : rel.substr(0, slash);
    dirRelPath = joined(subDir.pathPrefix, dir);
    if (repo.multiRepo) {
        // dirRelPath is built from dir before the repository name goes in front of dir; the other
        // way round, the name would end up between the prefix and the folder.
        dir = joined(repo.name, dir);
        dirRelPath = joined(repo.name, dirRelPath);
    }

    std::string name = filePath.filename().string();
    if (!subDir.fileSuffix.empty()) {
        const std::string dotSuffix = "." + subDir.fileSuffix;
        // Only the sub-directory's own suffix is cut: with "json", "a.b.json" becomes "a.b", while
        // "a.lua" stays whole.
        if (name.ends_with(dotSuffix)) {
            name.resize(name.size() - dotSuffix.size());
        }
    }
    std::vector<std::string> dirs = splitPathDropEmpty(dir);
    json.put("name", name);
    json.put("path", dir);
    json.put("dirs", dirs);
    // Only the sort key is lower-cased; the record keeps the spelling on disk. With multiRepo the
    // first section is the repository name, so files group by repository.
    sections = lowerAll(dirs);
    sections.push_back(util::toLower(name));
}

RepoFileItem::RepoFileItem(const RepoSubDirInfo& subDir, const RepoInstance& repo)
    : subDir(subDir), repoName(repo.name), repoPath(repo.path), multiRepo(repo.multiRepo) {
    json.put("webkitRelativePath", repo.name + "/" + subDir.path);
    std::string p;
    if (subDir.pathPrefix.empty()) {
        p = subDir.path;
    } else if (subDir.path != subDir.pathPrefix) {
        // The comparison includes the "/", so prefix "a/b" is cut from "a/b/c" but not from
        // "a/bc". A path equal to its prefix never gets here and leaves p empty.
        p = subDir.path.compare(0, subDir.pathPrefix.size() + 1, subDir.pathPrefix + "/") == 0
                ? subDir.path.substr(subDir.pathPrefix.size() + 1)
                : subDir.path;
    }
    if (repo.multiRepo) {
        p = joined(repo.name, p);
    }
    std::vector<std::string> dirs = splitPathDropEmpty(p);
    json.put("dirs", dirs);
    json.put("path", p);
    // No name is appended, so the key is a prefix of the keys of the files below the folder and
    // the folder sorts ahead of them.
    sections = lowerAll(dirs);
}

void RepoFileItem::fillRepoInfo(const RepoInstance& repo) {
    const std::string rel = util::files::FileOperate::getRelativePath(filePath, repo.path);
    json.put("id", repo.multiRepo ? repo.name + "/" + rel : rel);
    json.put("webkitRelativePath", repo.name + "/" + rel);
    // Comes after the constructor's work because a type getter may look at filePath, the deleted
    // flag or the parsed "json". repo.genre must be set, as it is dereferenced here.
    setType(repo.genre->typeGetter(*this));
}

void RepoFileItem::setType(const std::string& typeStr) {
    if (!typeStr.empty()) {
        json.put("type", typeStr);
    }
}

bool compareItemSections(const RepoFileItem& a, const RepoFileItem& b) {
    // Comparing by section keeps a folder together: {"a", "z"} comes before {"a-b"}, although
    // "a-b" is less than "a/z" as plain text. Names that differ only in letter case compare equal.
    return a.sections < b.sections;
}

InterfaceInfo::InterfaceInfo(const util::json::FastJsonObject& interfaceJson) {
    for (const auto& [key, value] : interfaceJson.getFields()) {
        if (key == "defs") {
            content.put("defs", value);
        } else if (!key.empty()) {
            // Whichever non-empty key is not "defs" names the interface. If there are several, the
            // last one visited gives interfaceName. A value that is not an object counts as an
            // empty interface.
            interfaceName = key;
            util::json::FastJsonObject member =
                value.isObject() ? util::json::FastJsonObject(value) : util::json::FastJsonObject();
            content.put("properties", member.getChild("properties", false));
            content.put("methods", member.getChild("methods", false));
        }
    }
}

util::json::FastJsonObject InterfaceInfo::toJson(const std::string& includeStr) {
    if (includeStr.empty()) {
        // This writes to the member itself, so the added "defs" is still in content after the
        // call.
        content.putIfAbsent("defs", util::json::FastJsonObject());
        return content;
    }
    util::json::FastJsonObject out;
    if (content.hasKey(includeStr, util::json::JsonKind::Object)) {
        util::json::FastJsonObject member = content.getChild(includeStr);
        if (!member.isEmpty()) {
            out.put(includeStr, member);
        }
    }
    return out;
}

}  // namespace base::common::repos
