#pragma once
// Depth-first walks of folder trees: every file below a folder (optionally of one suffix), a repository's
// files with ".git" passed whole, and a search that stops at the first accepted file. Linked folders are
// entered, but a link back to a folder being walked is not.
#include <filesystem>
#include <functional>
#include <string>

namespace base::util::files {

using FileCallback = std::function<void(const std::filesystem::directory_entry&)>;
using FileFinder = std::function<bool(const std::filesystem::directory_entry&)>;

// Text after the last "." of the entry's name ("" without one).
std::string fileExtension(const std::filesystem::path& path);

// Depth-first walk; folders (also linked ones) are entered, every other entry is passed to callback.
// Nothing happens when `directory` is not a folder. A link back to a folder being walked is not entered.
void traverseFiles(const std::string& directory, const FileCallback& callback);
void traverseFiles(const std::string& directory, const std::string& fileSuffix, const FileCallback& callback);
// Like traverseFiles, but an entry named ".git" is passed to callback instead of being entered.
void traverseRepoFiles(const std::string& directory, const FileCallback& callback);
// Depth-first search; true as soon as callback accepts a file. A missing folder throws.
bool findFile(const std::string& directory, const FileFinder& callback);
bool findFile(const std::string& directory, const std::string& fileSuffix, const FileFinder& callback);

}  // namespace base::util::files
