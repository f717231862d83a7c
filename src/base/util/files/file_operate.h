#pragma once
// File-system helpers used instead of raw platform calls, and the guarded path join for request values.
//
// Every path parameter accepts text or std::filesystem::path. Failures of the file system surface as
// std::filesystem::filesystem_error; the helpers' own refusals as std::runtime_error.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ios>
#include <istream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace base::util::files {

// A file left unread because it is larger than READ_FILE_MAX_SIZE.
class FileTooLargeError : public std::runtime_error {
  public:
    FileTooLargeError(const std::string& path, std::int64_t size);
    const std::string& path() const { return path_; }
    std::int64_t size() const { return size_; }

  private:
    std::string path_;
    std::int64_t size_;
};

// pathJoin's refusal of a path that passes through a symbolic link below its base, with pathJoin's
// usual message; `link` is the first such component (absolute when the base is).
class LinkedPathError : public std::runtime_error {
  public:
    explicit LinkedPathError(std::filesystem::path link);
    const std::filesystem::path& link() const { return link_; }

  private:
    std::filesystem::path link_;
};

// What one lstat says of a path: its kind (a link is a link, never followed), size and modification time,
// the time as the standard library's file time reads it.
struct LinkStat {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    // The time does not fit a file time: reading it fails as the standard library's would.
    bool timeTooLarge = false;

    bool isRegular() const { return type == std::filesystem::file_type::regular; }
    // Something is there that is no regular file (a link, a FIFO, a folder); false when nothing is there or it
    // could not be looked at.
    bool holdsNoRegularFile() const {
        return !isRegular() && type != std::filesystem::file_type::not_found &&
               type != std::filesystem::file_type::none;
    }
    // The standard library's last_write_time of this file: throws when the time does not fit.
    std::filesystem::file_time_type modifiedOrThrow(const std::filesystem::path& path) const;
};

class FileOperate {
  public:
    FileOperate() = default;

    // One lstat of the path. A failure sets ec (as symlink_status does) and gives type not_found for a
    // missing path, none otherwise.
    static LinkStat linkStat(const std::filesystem::path& path, std::error_code& ec);
    // The same where a failure needs no cause: the path is then no regular file.
    static LinkStat linkStat(const std::filesystem::path& path);

    // Whole file as text; throws "<path> file does not exist." when missing, FileTooLargeError above
    // READ_FILE_MAX_SIZE, and on invalid UTF-8.
    static std::string readFile(const std::filesystem::path& filePath);
    // True for a regular file at `path`, a symbolic link not followed. Anything else there (a link, a FIFO,
    // a folder, a device) is unread input: noted as such, and never opened (a FIFO blocks its reader, a
    // link could lead anywhere).
    static bool isRegularFileNoFollow(const std::filesystem::path& path);
    // The reasons given for what isRegularFileNoFollow passes over.
    static constexpr const char* NOT_REGULAR_FILE = "not a regular file";
    static constexpr const char* SYMBOLIC_LINK = "a symbolic link, not followed";
    // The reason for a `status` (as symlink_status gives it) of something there that is no regular file.
    static const char* notRegularReason(const std::filesystem::file_status& status) {
        return std::filesystem::is_symlink(status) ? SYMBOLIC_LINK : NOT_REGULAR_FILE;
    }
    // Rest of an open stream as text (validated as UTF-8 like above).
    static std::string readFile(std::istream& file);
    // Writes `content`; by default creates or truncates. The parent folder must exist.
    static void writeFile(const std::filesystem::path& filePath, const std::string& content,
                          std::ios_base::openmode option = std::ios_base::out | std::ios_base::trunc);
    // Writes `content` to a hidden sibling (".kestrel-write-<name>.XXXXXX", no model suffix, so no
    // listing picks it up; <name> cut so that the whole stays within the folder's name limit) and renames
    // it over `filePath`: a reader sees the old text or the whole new one, and a failed write leaves no
    // half file. A replaced file keeps its permission bits; a new one gets 0666 less the process's
    // file-creation mask. The parent folder must exist.
    static void writeFileReplacing(const std::filesystem::path& filePath, const std::string& content);
    // The same with the parts' texts one after another as the content, never joined in memory.
    static void writeFileReplacing(const std::filesystem::path& filePath, const std::vector<std::string>& parts);
    // The same with the content made a batch of parts at a time: `next` fills the empty batch it is given
    // and answers true, or answers false once there is no more. Each batch is written before the next is
    // made, so the whole text is never held; what `next` throws leaves no file and is passed on.
    static void writeFileReplacing(const std::filesystem::path& filePath,
                                   const std::function<bool(std::vector<std::string>&)>& next);
    // `text` as it is to replace the file at `filePath`: given a final line feed when the regular file there
    // ends in one and `text` does not (the printed JSON never does), so that a save of unchanged content
    // changes no byte. Nothing is added for a new file or anything other than a regular file there.
    static std::string keepFinalNewline(const std::filesystem::path& filePath, std::string text);
    // Prefix of the temporary siblings of writeFileReplacing. A write also removes the leftovers that
    // killed writes of earlier processes left in its folder (once per folder and process).
    static constexpr const char* REPLACING_TEMP_PREFIX = ".kestrel-write-";
    // Removes the leftovers of replacing writes of processes before this one from `dir`: regular files
    // named with REPLACING_TEMP_PREFIX last modified before this process started (a running write is
    // newer). With `recursive` the whole tree, never entering ".git" nor following links. Answers how many
    // went; each is logged.
    static std::size_t removeReplacingLeftovers(const std::filesystem::path& dir, bool recursive);
    // Drains `input` in 4096-byte blocks; `reservedSize` only pre-sizes the result.
    static std::string readToEnd(std::istream& input, std::int64_t reservedSize = 4096);

    // Creates the folder with its parents; returns it when it was created, nothing when it existed.
    static std::optional<std::filesystem::path> createDir(const std::filesystem::path& dirPath);
    // Each of these quietly does nothing when the source is absent.
    static void deleteFile(const std::filesystem::path& filePath);
    static void deleteDir(const std::filesystem::path& dirPath);
    static std::optional<std::filesystem::path> resetDir(const std::filesystem::path& dirPath);
    static void copyDir(const std::filesystem::path& srcDir, const std::filesystem::path& destDir);
    static void moveDir(const std::filesystem::path& srcDir, const std::filesystem::path& destDir);
    static void moveFile(const std::filesystem::path& srcFile, const std::filesystem::path& destFile);
    // Copies the top-level entries of srcDir that destDir lacks; false when srcDir is no folder.
    static bool copyDirNoOverwrite(const std::filesystem::path& srcDir, const std::filesystem::path& destDir);
    // A new, empty, uniquely named file in parentDir.
    static std::filesystem::path createTempFile(const std::string& parentDir = "/tmp");

    // Entries of the folder that are files / folders (symbolic links followed), unsorted, not recursive.
    static std::vector<std::filesystem::directory_entry> listFiles(const std::filesystem::path& dirPath);
    static std::vector<std::filesystem::directory_entry> listFolders(const std::filesystem::path& dirPath);

    // filePath relative to dirPath; "" when equal; throws when filePath is not below dirPath.
    static std::string getRelativePath(const std::filesystem::path& filePath, const std::filesystem::path& dirPath);

    // The longest file or folder name (NAME_MAX of Linux) and the longest path (PATH_MAX less its NUL) the
    // kernel takes.
    static constexpr std::size_t NAME_MAX_BYTES = 255;
    static constexpr std::size_t PATH_MAX_BYTES = 4095;
    // Refuses (a UtilError refusal) a name longer than NAME_MAX_BYTES: "File name '<name>' is longer than the
    // limit of 255 bytes", the name shown as shownValue shows a request's value.
    static void checkNameLength(std::string_view name);

    // Joins request values onto a trusted base (the first element). With an absolute base the result must
    // stay below the base on disk, no symbolic link below the base; with a relative (or empty) base the
    // join is lexical (an empty base takes no absolute part). Parts that name the base itself (".") are
    // refused too. Throws "Child path is not standard." or "File path contains symbolic link or path traversal."
    // (a LinkedPathError when a symbolic link is the cause); a name of the parts longer than NAME_MAX_BYTES
    // (checkNameLength) and a result longer than PATH_MAX_BYTES ("Path '<parts>' is longer than the limit of
    // 4095 bytes (<n> bytes with the folder it lies in)") are UtilError refusals.
    static std::string pathJoin(const std::vector<std::string>& inputArgs);
    // True when inputPath lies below pathHeader as pathJoin requires: compared by components, then one
    // lstat per component below the base on every call (nothing is cached); the base may lie behind links.
    static bool validatePath(const std::string& inputPath, const std::string& pathHeader);
    // A plain file name: not empty, no "/", not "." or "..".
    static bool validateFileName(const std::string& name);

  private:
    // Writes the batches `next` gives (an empty one ends the text) to a temporary sibling renamed over the file.
    static void writeReplacing(const std::filesystem::path& filePath,
                               const std::function<std::span<const std::string>()>& next);
};

}  // namespace base::util::files
