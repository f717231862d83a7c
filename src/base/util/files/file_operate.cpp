#include "base/util/files/file_operate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/util/domain/input_log.h"
#include "base/util/domain/unread_inputs.h"
#include "base/util/json/document_store.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/string_util.h"
#include "base/util/utf8.h"
#include "base/util/util_error.h"

namespace base::util::files {

namespace fs = std::filesystem;

namespace {

// Replacing writes whose temporary file is older than this come from an earlier process.
const fs::file_time_type PROCESS_START = fs::file_time_type::clock::now();

constexpr char CHILD_NOT_STANDARD[] = "Child path is not standard.";
constexpr char PATH_NOT_SAFE[] = "File path contains symbolic link or path traversal.";
// Upper bound of the up-front reservation of readToEnd; a declared length is only a hint.
constexpr std::int64_t MAX_RESERVE = 16 * 1024 * 1024;

[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Path components split at "/", without empty and "." components.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string_view::npos) {
            next = path.size();
        }
        std::string_view comp = path.substr(pos, next - pos);
        if (!comp.empty() && comp != ".") {
            out.push_back(comp);
        }
        pos = next + 1;
    }
    return out;
}

// True when `child` equals `parent` or lies below it, compared by whole components.
bool isWithin(const fs::path& child, const fs::path& parent) {
    auto c = child.begin();
    for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
        if (p->empty()) {
            continue;  // trailing separator of parent
        }
        if (c == child.end() || *c != *p) {
            return false;
        }
    }
    return true;
}

// Refuses a destination equal to or inside the source (copying or moving a folder into itself).
void requireOutside(const fs::path& srcDir, const fs::path& destDir) {
    std::error_code ec;
    fs::path src = fs::weakly_canonical(srcDir, ec);
    if (ec) {
        return;
    }
    fs::path dest = fs::weakly_canonical(destDir, ec);
    if (ec) {
        return;
    }
    if (isWithin(dest, src)) {
        throw std::runtime_error("Destination " + destDir.string() + " lies inside " + srcDir.string());
    }
}

bool existsNoFollow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Recursive copy that overwrites files and keeps symbolic links as links (never follows them out of the tree).
void copyTree(const fs::path& src, const fs::path& dest) {
    std::error_code ec;
    if (!fs::is_directory(dest, ec)) {
        fs::create_directories(dest);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(src)) {
        fs::path target = dest / entry.path().filename();
        fs::file_status st = entry.symlink_status();
        if (fs::is_symlink(st)) {
            fs::file_status tst = fs::symlink_status(target, ec);
            if (fs::is_symlink(tst) || fs::is_regular_file(tst)) {
                fs::remove(target);
            }
            fs::copy_symlink(entry.path(), target);
        } else if (fs::is_directory(st)) {
            copyTree(entry.path(), target);
        } else if (fs::is_regular_file(st)) {
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        }
    }
}

// The longest file name the folder takes (NAME_MAX where the file system does not say).
std::size_t nameLimit(const fs::path& dir) {
    const long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
}

// A sibling's name made of `prefix`, the file's name and `suffix`, within the folder's name limit: the
// file's name is cut (at a character boundary) where the whole would be longer. Only the prefix and the
// suffix make such a name what it is.
std::string siblingName(const fs::path& file, const std::string& prefix, const std::string& suffix) {
    std::string name = file.filename().string();
    const std::size_t fixed = prefix.size() + suffix.size();
    const std::size_t limit = nameLimit(file.parent_path());
    const std::size_t room = limit > fixed ? limit - fixed : 0;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U) {
            --cut;  // not inside a UTF-8 sequence
        }
        name.resize(cut);
    }
    std::string out;
    out.reserve(fixed + name.size());
    out.append(prefix).append(name).append(suffix);
    return out;
}

// A name next to `p` that nothing uses yet, for parking a destination while it is replaced.
fs::path parkingName(const fs::path& p) {
    for (int i = 0;; ++i) {
        const fs::path candidate =
            p.parent_path() / siblingName(p, "", ".replaced-" + std::to_string(::getpid()) + "-" + std::to_string(i));
        if (!existsNoFollow(candidate)) {
            return candidate;
        }
    }
}

// "." and six random characters, the end of a temporary name.
std::string randomTag() {
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 engine(
        std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32U) ^
        static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    std::string tag(7, '.');
    for (std::size_t i = 1; i < tag.size(); ++i) {
        tag[i] = LETTERS[engine() % (sizeof LETTERS - 1)];
    }
    return tag;
}

void renameOrCopy(const fs::path& src, const fs::path& dest, bool isDir) {
    std::error_code ec;
    fs::rename(src, dest, ec);
    if (!ec) {
        return;
    }
    if (ec != std::errc::cross_device_link) {
        throw fs::filesystem_error("cannot move", src, dest, ec);
    }
    if (isDir) {
        copyTree(src, dest);
        fs::remove_all(src);
    } else {
        fs::copy_file(src, dest, fs::copy_options::overwrite_existing);
        fs::remove(src);
    }
}

}  // namespace

// ---- content -----------------------------------------------------------------------------------

FileTooLargeError::FileTooLargeError(const std::string& path, std::int64_t size)
    : std::runtime_error(path + " is " + std::to_string(size) + " bytes, over the limit of " +
                         std::to_string(base::constant::READ_FILE_MAX_SIZE) + " bytes."),
      path_(path),
      size_(size) {}

namespace {

// The unread-input reason of a file above the limit; the report names the file itself.
std::string tooLargeReason(std::int64_t size) {
    return std::to_string(size) + " bytes, over the limit of " + std::to_string(base::constant::READ_FILE_MAX_SIZE) +
           " bytes";
}

}  // namespace

fs::file_time_type LinkStat::modifiedOrThrow(const fs::path& path) const {
    if (timeTooLarge) {
        throw fs::filesystem_error("cannot get file time", path, std::make_error_code(std::errc::value_too_large));
    }
    return modified;
}

LinkStat FileOperate::linkStat(const fs::path& path, std::error_code& ec) {
    LinkStat out;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        const int err = errno;
        ec.assign(err, std::generic_category());
        if (err == ENOENT || err == ENOTDIR) {
            out.type = fs::file_type::not_found;
        }
        return out;
    }
    ec.clear();
    if (S_ISREG(st.st_mode)) {
        out.type = fs::file_type::regular;
    } else if (S_ISDIR(st.st_mode)) {
        out.type = fs::file_type::directory;
    } else if (S_ISLNK(st.st_mode)) {
        out.type = fs::file_type::symlink;
    } else if (S_ISFIFO(st.st_mode)) {
        out.type = fs::file_type::fifo;
    } else if (S_ISSOCK(st.st_mode)) {
        out.type = fs::file_type::socket;
    } else if (S_ISCHR(st.st_mode)) {
        out.type = fs::file_type::character;
    } else if (S_ISBLK(st.st_mode)) {
        out.type = fs::file_type::block;
    } else {
        out.type = fs::file_type::unknown;
    }
    out.size = static_cast<std::uintmax_t>(st.st_size);
    // As the standard library converts: seconds and nanoseconds of the system clock, then the file clock.
    const std::time_t seconds = st.st_mtim.tv_sec;
    if (seconds >= static_cast<double>(std::chrono::nanoseconds::max().count()) / 1e9) {
        out.timeTooLarge = true;
    } else {
        out.modified = std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
            std::chrono::seconds(seconds) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    }
    return out;
}

LinkStat FileOperate::linkStat(const fs::path& path) {
    std::error_code ec;
    return linkStat(path, ec);
}

bool FileOperate::isRegularFileNoFollow(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::is_regular_file(status)) {
        return true;
    }
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        domain::UnreadInputs::addUnreadable(path.string(), ec.message());
    } else if (!ec && fs::exists(status)) {
        domain::UnreadInputs::addUnreadable(path.string(), notRegularReason(status));
    }
    return false;
}

std::string FileOperate::readFile(const fs::path& filePath) {
    domain::InputLog::noteFile(filePath);
    std::error_code ec;
    const fs::file_status status = fs::status(filePath, ec);
    if (!fs::is_regular_file(status)) {
        // A file that is there but cannot be looked at (a path too long, a folder without search
        // permission), or is no regular file (a FIFO is never opened: it would block), is unread input,
        // not a missing file.
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
            domain::UnreadInputs::addUnreadable(filePath.string(), ec.message());
        } else if (!ec && fs::exists(status)) {
            domain::UnreadInputs::addUnreadable(filePath.string(), NOT_REGULAR_FILE);
        }
        throw std::runtime_error(filePath.string() + " file does not exist.");
    }
    const int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        domain::UnreadInputs::addUnreadable(filePath.string(), std::strerror(errno));
        throwErrno("cannot open file", filePath);
    }
    const struct CloseOnExit {
        int fd;
        ~CloseOnExit() { ::close(fd); }
    } closeOnExit{fd};
    // The size of what was opened, asked of the descriptor: no second walk of the path.
    struct stat st {};
    const std::int64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
    if (size > base::constant::READ_FILE_MAX_SIZE) {
        domain::UnreadInputs::addUnreadable(filePath.string(), tooLargeReason(size));
        throw FileTooLargeError(filePath.string(), size);
    }
    // Read straight into the text, at most one byte past the limit, so a file that grows meanwhile is
    // refused too. Room for one byte more than the size: the read that finds the end needs somewhere to go.
    // The size is the descriptor's own and within the limit: a big file's text is not grown by doubling,
    // which kept up to twice its size.
    std::string content(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)) + 1, '\0');
    std::size_t filled = 0;
    constexpr auto maxRead = static_cast<std::size_t>(base::constant::READ_FILE_MAX_SIZE) + 1;
    for (;;) {
        if (filled == content.size()) {
            content.resize(std::min(content.size() * 2, maxRead));
        }
        const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            domain::UnreadInputs::addUnreadable(filePath.string(), std::strerror(errno));
            throwErrno("cannot read file", filePath);
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
        if (filled > static_cast<std::size_t>(base::constant::READ_FILE_MAX_SIZE)) {
            const auto read = static_cast<std::int64_t>(filled);
            domain::UnreadInputs::addUnreadable(filePath.string(), tooLargeReason(read));
            throw FileTooLargeError(filePath.string(), read);
        }
    }
    content.resize(filled);
    if (content.capacity() - filled > static_cast<std::size_t>(MAX_RESERVE)) {
        content.shrink_to_fit();  // the file shrank while it was read, or it grew past its size
    }
    if (!isValidUtf8(content)) {
        domain::UnreadInputs::addUnparsable(filePath.string(), "not valid UTF-8");
        throw std::runtime_error(filePath.string() + " is not valid UTF-8.");
    }
    return content;
}

std::string FileOperate::readFile(std::istream& file) {
    std::string content = readToEnd(file);
    if (!isValidUtf8(content)) {
        throw std::runtime_error("file content is not valid UTF-8.");
    }
    return content;
}

namespace {

// A file written within the file time's granularity of an earlier read may keep its size and time, so
// the store of the request or run that writes it must not serve the old document, whether or not the
// write completes.
struct ForgetStoredOnExit {
    const fs::path& path;
    ~ForgetStoredOnExit() { json::DocumentStore::forget(path); }
};

// A killed write leaves its temporary file beside its target; the next write into that folder in a
// later process removes it.
void removeLeftoversOnce(const fs::path& dir) {
    static std::mutex mtx;
    static std::unordered_set<std::string> done;
    {
        std::lock_guard lock(mtx);
        if (!done.insert(dir.string()).second) {
            return;
        }
    }
    FileOperate::removeReplacingLeftovers(dir, false);
}

}  // namespace

void FileOperate::writeFile(const fs::path& filePath, const std::string& content, std::ios_base::openmode option) {
    const ForgetStoredOnExit forget{filePath};
    std::ofstream out(filePath, option | std::ios_base::out | std::ios_base::binary);
    if (!out) {
        throwErrno("cannot open file for writing", filePath);
    }
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
        throwErrno("cannot write file", filePath);
    }
}

namespace {

// A source of batches that gives `parts` once.
std::function<std::span<const std::string>()> givenOnce(std::span<const std::string> parts) {
    return [parts, given = false]() mutable -> std::span<const std::string> {
        if (given) {
            return {};
        }
        given = true;
        return parts;
    };
}

}  // namespace

void FileOperate::writeFileReplacing(const fs::path& filePath, const std::string& content) {
    writeReplacing(filePath, givenOnce(std::span<const std::string>(&content, 1)));
}

void FileOperate::writeFileReplacing(const fs::path& filePath, const std::vector<std::string>& parts) {
    writeReplacing(filePath, givenOnce(parts));
}

void FileOperate::writeFileReplacing(const fs::path& filePath,
                                     const std::function<bool(std::vector<std::string>&)>& next) {
    std::vector<std::string> batch;
    writeReplacing(filePath, [&batch, &next]() -> std::span<const std::string> {
        batch.clear();
        while (batch.empty()) {  // a batch of no parts is no end
            if (!next(batch)) {
                return {};
            }
        }
        return batch;
    });
}

namespace {

// Writes all of parts to fd: up to IOV_MAX parts per call; a call that writes less goes on where it stopped.
// False when a call failed (errno tells why).
bool writeAll(int fd, std::span<const std::string> parts) {
    std::size_t next = 0;
    std::size_t offset = 0;  // into parts[next]
    std::vector<iovec> batch;
    while (next < parts.size()) {
        batch.clear();
        for (std::size_t p = next; p < parts.size() && batch.size() < IOV_MAX; ++p) {
            const std::size_t skip = p == next ? offset : 0;
            if (parts[p].size() > skip) {
                batch.push_back({const_cast<char*>(parts[p].data() + skip), parts[p].size() - skip});
            }
        }
        if (batch.empty()) {
            break;
        }
        const ssize_t n = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        auto written = static_cast<std::size_t>(n);
        while (written > 0 && next < parts.size()) {
            const std::size_t left = parts[next].size() - offset;
            if (written < left) {
                offset += written;
                written = 0;
            } else {
                written -= left;
                ++next;
                offset = 0;
            }
        }
    }
    return true;
}

}  // namespace

void FileOperate::writeReplacing(const fs::path& filePath, const std::function<std::span<const std::string>()>& next) {
    const ForgetStoredOnExit forget{filePath};
    removeLeftoversOnce(filePath.parent_path());
    // A file replaced keeps its permission bits (a script its exec bit); a new one gets 0666 less the
    // process's file-creation mask, as the kernel applies it to the temporary file.
    struct stat old {};
    const bool replacing = ::lstat(filePath.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = (filePath.parent_path() / siblingName(filePath, REPLACING_TEMP_PREFIX, randomTag())).string();
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        // Named after the file being written: the temporary name means nothing to the user.
        throw fs::filesystem_error("cannot create file", filePath, temp,
                                   std::error_code(errno, std::generic_category()));
    }
    bool ok = true;
    try {
        while (ok) {
            const std::span<const std::string> parts = next();
            if (parts.empty()) {
                break;
            }
            ok = writeAll(fd, parts);
        }
    } catch (...) {
        // What makes the text failed: no half file is left.
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // The first call that failed names the cause.
    int err = ok ? 0 : errno;
    const auto failed = [&ok, &err] {
        if (ok) {
            err = errno;
        }
        ok = false;
    };
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
        failed();
    }
    if (::close(fd) != 0) {
        failed();
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = err;
        throwErrno("cannot write file", filePath);
    }
    if (::rename(temp.c_str(), filePath.c_str()) != 0) {
        const int renameErr = errno;
        ::unlink(temp.c_str());
        errno = renameErr;
        throwErrno("cannot replace file", filePath);
    }
}

std::string FileOperate::keepFinalNewline(const fs::path& filePath, std::string text) {
    if (text.ends_with('\n')) {
        return text;
    }
    // Not blocking on a FIFO, never through a link.
    const int fd = ::open(filePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    struct stat st {};
    char last = 0;
    const bool endsInNewline = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                               ::pread(fd, &last, 1, st.st_size - 1) == 1 && last == '\n';
    ::close(fd);
    if (endsInNewline) {
        text.push_back('\n');
    }
    return text;
}

std::size_t FileOperate::removeReplacingLeftovers(const fs::path& dir, bool recursive) {
    std::size_t removed = 0;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        return 0;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            break;
        }
        std::error_code entryEc;
        const fs::file_status status = it->symlink_status(entryEc);
        const std::string name = it->path().filename().string();
        if (entryEc) {
            continue;
        }
        if (fs::is_directory(status)) {
            if (recursive && name != ".git") {
                removed += removeReplacingLeftovers(it->path(), true);
            }
            continue;
        }
        if (!fs::is_regular_file(status) || !name.starts_with(REPLACING_TEMP_PREFIX)) {
            continue;
        }
        const fs::file_time_type modified = it->last_write_time(entryEc);
        if (entryEc || modified >= PROCESS_START) {
            continue;
        }
        if (fs::remove(it->path(), entryEc)) {
            ++removed;
            DEBUG_LOG_INFO("removed " + it->path().string() + ", left by an interrupted write");
        }
    }
    return removed;
}

std::string FileOperate::readToEnd(std::istream& input, std::int64_t reservedSize) {
    std::string out;
    out.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(reservedSize, 0, MAX_RESERVE)));
    char block[base::constant::BUFFER_SIZE];
    while (input) {
        input.read(block, sizeof block);
        std::streamsize n = input.gcount();
        if (n <= 0) {
            break;
        }
        out.append(block, static_cast<std::size_t>(n));
    }
    return out;
}

// ---- files and folders -------------------------------------------------------------------------

std::optional<fs::path> FileOperate::createDir(const fs::path& dirPath) {
    std::error_code ec;
    if (fs::is_directory(dirPath, ec)) {
        return std::nullopt;
    }
    fs::create_directories(dirPath);
    return dirPath;
}

void FileOperate::deleteFile(const fs::path& filePath) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(filePath, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st)) {
        return;
    }
    fs::remove(filePath);
}

void FileOperate::deleteDir(const fs::path& dirPath) {
    std::error_code ec;
    if (!fs::is_directory(dirPath, ec)) {
        return;
    }
    // remove_all does not follow links: a link to a folder goes, its target stays.
    fs::remove_all(dirPath);
    KLOG_DEBUG(logging::debugLogger(), "delete dir " + dirPath.string() + " success");
}

std::optional<fs::path> FileOperate::resetDir(const fs::path& dirPath) {
    deleteDir(dirPath);
    return createDir(dirPath);
}

void FileOperate::copyDir(const fs::path& srcDir, const fs::path& destDir) {
    std::error_code ec;
    if (!fs::is_directory(srcDir, ec)) {
        return;
    }
    requireOutside(srcDir, destDir);
    copyTree(srcDir, destDir);
    KLOG_DEBUG(logging::debugLogger(), "copy dir " + srcDir.string() + " to " + destDir.string() + " success");
}

void FileOperate::moveDir(const fs::path& srcDir, const fs::path& destDir) {
    std::error_code ec;
    if (!fs::is_directory(srcDir, ec)) {
        return;
    }
    requireOutside(srcDir, destDir);
    // The old destination is parked, not deleted, until the move has worked.
    std::optional<fs::path> parked;
    if (existsNoFollow(destDir)) {
        parked = parkingName(destDir);
        fs::rename(destDir, *parked);
    }
    try {
        renameOrCopy(srcDir, destDir, true);
    } catch (...) {
        if (parked) {
            fs::remove_all(destDir, ec);
            fs::rename(*parked, destDir, ec);
        }
        throw;
    }
    if (parked) {
        fs::remove_all(*parked, ec);
    }
    KLOG_DEBUG(logging::debugLogger(), "move dir " + srcDir.string() + " to " + destDir.string() + " success");
}

void FileOperate::moveFile(const fs::path& srcFile, const fs::path& destFile) {
    std::error_code ec;
    if (!fs::is_regular_file(srcFile, ec)) {
        return;
    }
    if (fs::equivalent(srcFile, destFile, ec)) {
        return;
    }
    const ForgetStoredOnExit forget{destFile};
    renameOrCopy(srcFile, destFile, false);
    KLOG_DEBUG(logging::debugLogger(), "move file " + srcFile.string() + " to " + destFile.string() + " success");
}

bool FileOperate::copyDirNoOverwrite(const fs::path& srcDir, const fs::path& destDir) {
    std::error_code ec;
    if (!fs::is_directory(srcDir, ec)) {
        return false;
    }
    createDir(destDir);
    for (const fs::directory_entry& entry : fs::directory_iterator(srcDir)) {
        fs::path target = destDir / entry.path().filename();
        if (entry.is_regular_file(ec)) {
            if (!fs::is_regular_file(target, ec)) {
                fs::copy_file(entry.path(), target, fs::copy_options::skip_existing);
                KLOG_DEBUG(logging::debugLogger(),
                           "copy file from conan cache " + entry.path().string() + " to " + target.string());
            }
        } else if (entry.is_directory(ec)) {
            if (!fs::is_directory(target, ec)) {
                copyDir(entry.path(), target);
                KLOG_DEBUG(logging::debugLogger(),
                           "copy directory from conan cache " + entry.path().string() + " to " + target.string());
            }
        }
    }
    return true;
}

fs::path FileOperate::createTempFile(const std::string& parentDir) {
    std::string tmpl = (fs::path(parentDir) / "kestrel_XXXXXX").string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        throwErrno("cannot create temporary file", parentDir);
    }
    ::close(fd);
    return tmpl;
}

// ---- listing and paths -------------------------------------------------------------------------

std::vector<fs::directory_entry> FileOperate::listFiles(const fs::path& dirPath) {
    domain::InputLog::noteFolder(dirPath);
    std::vector<fs::directory_entry> out;
    for (const fs::directory_entry& entry : fs::directory_iterator(dirPath)) {
        std::error_code ec;
        if (entry.is_regular_file(ec)) {
            out.push_back(entry);
        }
    }
    return out;
}

std::vector<fs::directory_entry> FileOperate::listFolders(const fs::path& dirPath) {
    domain::InputLog::noteFolder(dirPath);
    std::vector<fs::directory_entry> out;
    for (const fs::directory_entry& entry : fs::directory_iterator(dirPath)) {
        std::error_code ec;
        if (entry.is_directory(ec)) {
            out.push_back(entry);
        }
    }
    return out;
}

std::string FileOperate::getRelativePath(const fs::path& filePath, const fs::path& dirPath) {
    const std::string file = filePath.string();
    const std::string dir = dirPath.string();
    if (file == dir) {
        return "";
    }
    std::string prefix = dir;
    if (prefix.empty() || prefix.back() != '/') {
        prefix += '/';
    }
    if (file.size() < prefix.size() || file.compare(0, prefix.size(), prefix) != 0) {
        throw std::runtime_error("File path '" + file + "' not under directory path '" + dir + "'");
    }
    return file.substr(prefix.size());
}

LinkedPathError::LinkedPathError(std::filesystem::path link)
    : std::runtime_error(PATH_NOT_SAFE), link_(std::move(link)) {}

namespace {

// The first component of `path` below the absolute `base` that is a symbolic link, when there is
// one; nothing for a relative base or a path not lexically below it.
std::optional<std::string> firstLinkBelow(const std::string& path, const std::string& base) {
    if (base.empty() || base.front() != '/') {
        return std::nullopt;
    }
    const std::vector<std::string_view> head = components(base);
    const std::vector<std::string_view> all = components(path);
    if (all.size() <= head.size() || !std::equal(head.begin(), head.end(), all.begin())) {
        return std::nullopt;
    }
    std::string current = base;
    struct stat st {};
    for (std::size_t i = head.size(); i < all.size() && all[i] != ".."; ++i) {
        if (current.back() != '/') {
            current += '/';
        }
        current.append(all[i]);
        if (::lstat(current.c_str(), &st) != 0) {
            return std::nullopt;
        }
        if (S_ISLNK(st.st_mode)) {
            return current;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string FileOperate::pathJoin(const std::vector<std::string>& inputArgs) {
    if (inputArgs.empty()) {
        return "";
    }
    const std::string& base = inputArgs.front();
    std::vector<std::string_view> parts;
    for (std::size_t i = 1; i < inputArgs.size(); ++i) {
        if (!inputArgs[i].empty()) {
            parts.emplace_back(inputArgs[i]);
        }
    }
    if (parts.empty()) {
        return base;
    }
    if (base.find('\0') != std::string::npos) {
        throw std::runtime_error(CHILD_NOT_STANDARD);
    }
    std::string joined = base;
    for (std::string_view part : parts) {
        if (part == "/" || part.find('\0') != std::string_view::npos) {
            throw std::runtime_error(CHILD_NOT_STANDARD);
        }
        if (part.front() == '/') {
            // An absolute part may only hang below a non-empty base, and only with one leading slash.
            if (base.empty() || part.size() < 2 || part[1] == '/') {
                throw std::runtime_error(CHILD_NOT_STANDARD);
            }
            part.remove_prefix(1);
        }
        if (!joined.empty() && joined.back() != '/') {
            joined += '/';
        }
        joined.append(part);
    }
    // Names and paths the kernel refuses are the request's mistake, said as such (the lstat of validatePath
    // would fail on them as if they passed through a link); a path that climbs out is refused as such.
    const std::vector<std::string_view> names = components(joined);
    if (std::find(names.begin(), names.end(), "..") == names.end()) {
        for (std::string_view part : parts) {
            for (std::string_view name : components(part)) {
                checkNameLength(name);
            }
        }
        if (joined.size() > PATH_MAX_BYTES) {
            const std::string_view children = trimView(std::string_view(joined).substr(base.size()), "/");
            throw UtilError::refused("Path '" + shownValue(children) + "' is longer than the limit of " +
                                     std::to_string(PATH_MAX_BYTES) + " bytes (" + std::to_string(joined.size()) +
                                     " bytes with the folder it lies in)");
        }
    }
    // Child parts made only of "." would name the base itself (a workspace "." is the workspaces folder).
    if (!validatePath(joined, base) || names.size() == components(base).size()) {
        if (std::optional<std::string> link = firstLinkBelow(joined, base)) {
            throw LinkedPathError(*link);
        }
        throw std::runtime_error(PATH_NOT_SAFE);
    }
    return joined;
}

bool FileOperate::validatePath(const std::string& inputPath, const std::string& pathHeader) {
    if (inputPath.find('\0') != std::string::npos || pathHeader.find('\0') != std::string::npos) {
        return false;
    }
    const bool absoluteBase = !pathHeader.empty() && pathHeader.front() == '/';
    const bool absoluteInput = !inputPath.empty() && inputPath.front() == '/';
    if (absoluteBase != absoluteInput) {
        return false;
    }
    std::vector<std::string_view> head = components(pathHeader);
    std::vector<std::string_view> all = components(inputPath);
    if (all.size() < head.size() || !std::equal(head.begin(), head.end(), all.begin())) {
        return false;
    }
    for (std::size_t i = head.size(); i < all.size(); ++i) {
        if (all[i] == "..") {
            return false;
        }
    }
    if (!absoluteBase) {
        return true;  // relative joins are checked lexically only
    }
    // The kernel refuses paths this long (so did the canonical comparison this check once made).
    if (inputPath.size() >= PATH_MAX || pathHeader.size() >= PATH_MAX) {
        return false;
    }
    struct stat st {};
    if (all.size() == head.size()) {
        // Nothing below the base: the base only has to resolve (it may lie behind links).
        return ::stat(pathHeader.c_str(), &st) == 0 || errno == ENOENT || errno == ENOTDIR;
    }

    // One lstat per component below the base, on every call: none may be a symbolic link. Below real
    // folders and without "..", the path resolves inside the base wherever the base itself resolves, so
    // neither needs resolving as a whole. Nothing is remembered between calls: a folder replaced by a link
    // is refused by the next call.
    std::string current = pathHeader;
    for (std::size_t i = head.size(); i < all.size(); ++i) {
        if (current.back() != '/') {
            current += '/';
        }
        current.append(all[i]);
        if (::lstat(current.c_str(), &st) != 0) {
            // A missing component (or one below a file): nothing deeper exists, a new name is fine.
            return errno == ENOENT || errno == ENOTDIR;
        }
        if (S_ISLNK(st.st_mode)) {
            return false;
        }
    }
    return true;
}

static_assert(FileOperate::NAME_MAX_BYTES == NAME_MAX && FileOperate::PATH_MAX_BYTES + 1 == PATH_MAX);

void FileOperate::checkNameLength(std::string_view name) {
    if (name.size() > NAME_MAX_BYTES) {
        throw UtilError::refused("File name '" + shownValue(name) + "' is longer than the limit of " +
                                 std::to_string(NAME_MAX_BYTES) + " bytes");
    }
}

bool FileOperate::validateFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace base::util::files
