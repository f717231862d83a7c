/*
 * Walks folder trees recursively, guarding against link loops with a stack of the device and inode
 * pairs of the folders on the current path. The public functions put the start folder on the
 * stack, then hand over to walk, which visits the whole tree, or to search, which unwinds at the
 * first accepted entry. Callers cut the stack back after each folder, so one reached through two
 * separate links is walked twice, while a loop ends.
 */
#include "base/util/files/file_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "base/util/domain/input_log.h"

namespace base::util::files {

namespace fs = std::filesystem;

namespace {

using DirStack = std::vector<std::pair<dev_t, ino_t>>;

bool pushDir(const fs::path& dir, DirStack& stack) {
    // stat follows links, so a link and its target folder give the same pair.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        return true;  // let the listing report the problem
    }
    auto id = std::make_pair(st.st_dev, st.st_ino);
    if (std::find(stack.begin(), stack.end(), id) != stack.end()) {
        return false;  // a link back to a folder being walked
    }
    stack.push_back(id);
    return true;
}

void walk(const fs::path& dir, bool repo, const FileCallback& visit, DirStack& stack) {
    domain::InputLog::noteFolder(dir);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        // Tested before the folder check, so a ".git" that is a plain file is passed on too.
        if (repo && entry.path().filename() == ".git") {
            visit(entry);
            continue;
        }
        std::error_code ec;
        // With ec a failed look counts as no folder: a dangling link goes to visit instead of
        // throwing.
        if (entry.is_directory(ec)) {
            std::size_t depth = stack.size();
            if (pushDir(entry.path(), stack)) {
                walk(entry.path(), repo, visit, stack);
                // Not pop_back: pushDir adds nothing when stat fails, and popping would then drop
                // the parent's pair.
                stack.resize(depth);
            }
            continue;
        }
        visit(entry);
    }
}

bool search(const fs::path& dir, const FileFinder& accept, DirStack& stack) {
    domain::InputLog::noteFolder(dir);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::error_code ec;
        if (entry.is_directory(ec)) {
            std::size_t depth = stack.size();
            if (pushDir(entry.path(), stack)) {
                bool found = search(entry.path(), accept, stack);
                stack.resize(depth);
                if (found) {
                    return true;
                }
            }
            continue;
        }
        if (accept(entry)) {
            return true;
        }
    }
    return false;
}

void traverse(const std::string& directory, bool repo, const FileCallback& visit) {
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) {
        return;
    }
    DirStack stack;
    pushDir(directory, stack);
    walk(directory, repo, visit, stack);
}

}  // namespace

std::string fileExtension(const fs::path& path) {
    std::string name = path.filename().string();
    // "a.tar.gz" gives "gz" and, unlike path::extension, ".profile" gives "profile".
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

void traverseFiles(const std::string& directory, const FileCallback& callback) {
    traverse(directory, false, callback);
}

void traverseFiles(const std::string& directory, const std::string& fileSuffix, const FileCallback& callback) {
    traverse(directory, false, [&](const fs::directory_entry& entry) {
        // The suffix is compared without its dot: "json" matches "a.json", ".json" matches
        // nothing.
        if (fileExtension(entry.path()) == fileSuffix) {
            callback(entry);
        }
    });
}

void traverseRepoFiles(const std::string& directory, const FileCallback& callback) {
    traverse(directory, true, callback);
}

bool findFile(const std::string& directory, const FileFinder& callback) {
    DirStack stack;
    pushDir(directory, stack);
    // No folder check as in traverse, so the directory iterator throws for a missing start folder.
    return search(directory, callback, stack);
}

bool findFile(const std::string& directory, const std::string& fileSuffix, const FileFinder& callback) {
    DirStack stack;
    pushDir(directory, stack);
    return search(
        directory,
        [&](const fs::directory_entry& entry) { return fileExtension(entry.path()) == fileSuffix && callback(entry); },
        stack);
}

}  // namespace base::util::files
