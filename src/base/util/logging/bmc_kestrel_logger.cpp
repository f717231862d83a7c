#include "base/util/logging/bmc_kestrel_logger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/constant/kestrel_constant.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/string_util.h"

namespace base::util::logging {

namespace fs = std::filesystem;
namespace constant = base::constant;

namespace {

constexpr char INVALID_LEVEL_MESSAGE[] =
    "init logger failed, the value of envirunment variable "
    "[OPERATION_LOG_LEVEL, DEBUG_LOG_LEVEL, EXTEND_RULES_LOG_LEVEL] should in "
    "['OFF', 'ERROR', 'WARN', 'INFO', 'DEBUG', 'TRACE']";

[[noreturn]] void throwErrno(const char* what, const std::string& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Opens the log file for appending (created 0640 whatever the mask); returns the descriptor and size. Read too:
// a write looks at the last byte (endsMidLine).
std::pair<int, std::int64_t> openAppend(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, constant::LOG_FILE_MODE);
    if (fd < 0 && errno == ENOENT) {
        // The log folder was removed while the process ran; bring it back.
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, constant::LOG_FILE_MODE);
    }
    if (fd < 0) {
        throwErrno("cannot open log file", path);
    }
    // Another user's file may refuse this; the file is still usable.
    (void)::fchmod(fd, constant::LOG_FILE_MODE);
    struct stat st {};
    std::int64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    return {fd, size};
}

void lockFd(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void unlockFd(int fd) {
    if (fd >= 0) {
        (void)::flock(fd, LOCK_UN);
    }
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// True when the file of `size` bytes ends without a line feed: a write cut short by a full disk or a killed
// writer.
bool endsMidLine(int fd, std::int64_t size) {
    char last = '\n';
    return size > 0 && ::pread(fd, &last, 1, static_cast<off_t>(size - 1)) == 1 && last != '\n';
}

ssize_t preadFull(int fd, char* buf, std::size_t size, off_t offset) {
    for (;;) {
        ssize_t n = ::pread(fd, buf, size, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n;
    }
}

bool isSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

bool endsAuthority(char c) {
    switch (c) {
        case '/':
        case '?':
        case '#':
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '\f':
        case '\v':
        case '"':
        case '\'':
        case '<':
        case '>':
        case '`':
        case '\\':
            return true;
        default:
            return false;
    }
}

// Where the userinfo of the URL whose authority is [authStart, authEnd) of `text` ends: the offset of its "@",
// npos without one. A password holding an unencoded "/", "?" or "#" ends the authority before its "@", so a
// userinfo that starts "user:" runs to the last "@" of the URL. A port followed by an "@" in the path cannot
// be told from such a password: it is masked too.
std::size_t userInfoEnd(std::string_view text, std::size_t authStart, std::size_t authEnd) {
    const std::string_view authority = text.substr(authStart, authEnd - authStart);
    const std::size_t last = authority.rfind('@');
    const std::size_t at = last == std::string_view::npos ? last : authStart + last;
    const std::size_t colon = authority.find(':');
    if (colon == std::string_view::npos || colon > authority.find('@')) {
        return at;
    }
    // The URL ends at a blank or a quote, and at the next one's "://" at the latest: no part of a text is
    // scanned for more than one URL.
    const std::size_t limit = std::min(text.size(), text.find("://", authEnd));
    std::size_t urlEnd = authEnd;
    while (urlEnd < limit &&
           (text[urlEnd] == '/' || text[urlEnd] == '?' || text[urlEnd] == '#' || !endsAuthority(text[urlEnd]))) {
        ++urlEnd;
    }
    const std::size_t beyond = text.substr(authEnd, urlEnd - authEnd).rfind('@');
    return beyond == std::string_view::npos ? at : authEnd + beyond;
}

constexpr std::size_t LOG_LINE_MAX = static_cast<std::size_t>(constant::LOG_LINE_MAX_BYTES);

// Appends `msg` to the line begun in `line` so that, with its line feed, the line holds at most LOG_LINE_MAX
// bytes: a longer message keeps its start and says its length. A message as long as a request body
// would otherwise fill the log by itself, and a trim would then keep no other line.
void appendMessage(std::string& line, std::string_view msg) {
    // Credentials first: a cut could leave a URL's user part without the "@" that marks it.
    const std::string redacted = redactUrlCredentials(msg);
    // Escaping only lengthens a text, so no more than LOG_LINE_MAX bytes of it can be kept.
    const bool whole = redacted.size() <= LOG_LINE_MAX;
    // One call, one line, and nothing a terminal acts on: a CR or LF inside a message (a file name, a command's
    // output) is written as \r or \n, so no message can add a line of its own, and every other control byte
    // as \xNN, so none can move the console's cursor, erase a line or set the window's title.
    std::string escaped;
    const std::string_view safe =
        escapedControlBytes(whole ? std::string_view(redacted) : std::string_view(redacted).substr(0, LOG_LINE_MAX),
                            escaped, ControlEscape::HEX, true);
    const std::size_t room = LOG_LINE_MAX - 1 > line.size() ? LOG_LINE_MAX - 1 - line.size() : 0;
    if (whole && safe.size() <= room) {
        line.append(safe);
        return;
    }
    const std::size_t keep = room > CUT_MARKER_MAX_BYTES ? room - CUT_MARKER_MAX_BYTES : 0;
    line.append(safe.substr(0, utf8PrefixLength(safe, std::string_view::npos, keep))).append(cutMarker(msg.size()));
}

// Reads a file backwards in blocks: where the line feeds are, from its end towards its start.
class BackwardReader {
  public:
    BackwardReader(int fd, const std::string& path) : fd_(fd), path_(path) {}

    // The offset of the last line feed before `end`, or -1 when there is none.
    std::int64_t lastLineFeedBefore(std::int64_t end) {
        while (end > 0) {
            if (end <= from_ || end > from_ + size_) {
                from_ = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(sizeof block_));
                const ssize_t n =
                    preadFull(fd_, block_, static_cast<std::size_t>(end - from_), static_cast<off_t>(from_));
                if (n < 0) {
                    throwErrno("cannot read log backup", path_);
                }
                size_ = n;
                if (n < end - from_) {
                    end = from_ + n;  // the file shrank: what is not there holds no line feed
                    continue;
                }
            }
            const void* found = ::memrchr(block_, '\n', static_cast<std::size_t>(end - from_));
            if (found != nullptr) {
                return from_ + (static_cast<const char*>(found) - block_);
            }
            end = from_;
        }
        return -1;
    }

  private:
    int fd_;
    const std::string& path_;
    char block_[constant::BUFF_TEMP_LEN];
    std::int64_t from_ = 0;
    std::int64_t size_ = 0;
};

// Where the lines a trim keeps start: the last lines whose sizes, each counted as at most LOG_LINE_MAX bytes,
// add up to less than `keep`, and never fewer than keep / LOG_LINE_MAX lines (as many as the kept part holds
// when every line is as long as a line may be). So a line longer than any this logger writes (an older
// program's) cannot take the place of all the others. `size` when nothing is kept.
std::int64_t keptLinesStart(int fd, const std::string& path, std::int64_t size, std::int64_t keep) {
    const std::int64_t lineMax = static_cast<std::int64_t>(LOG_LINE_MAX);
    const std::int64_t minLines = keep / lineMax;
    BackwardReader reader(fd, path);
    std::int64_t start = size;
    std::int64_t counted = 0;
    for (std::int64_t lines = 0; start > 0; ++lines) {
        // The byte before the end of a line is its own line feed.
        const std::int64_t lineStart = reader.lastLineFeedBefore(start - 1) + 1;
        const std::int64_t cost = std::min(start - lineStart, lineMax);
        if (counted + cost >= keep && lines >= minLines) {
            break;
        }
        counted += cost;
        start = lineStart;
    }
    return start;
}

// Copies [start, end) of `from` to `to` line by line, each line longer than LOG_LINE_MAX cut as the logger cuts
// its messages, so that the kept part holds no line the logger could not have written.
void copyLinesCut(int from, const std::string& fromPath, std::int64_t start, std::int64_t end, int to,
                  const std::string& toPath) {
    std::string out;
    std::string line;           // the current line, or only its start when it is too long
    std::int64_t lineSize = 0;  // its size, line feed included
    const auto flush = [&] {
        if (!writeAll(to, out.data(), out.size())) {
            throwErrno("cannot write log file", toPath);
        }
        out.clear();
    };
    const auto endLine = [&](bool lineFeed) {
        if (lineSize <= static_cast<std::int64_t>(LOG_LINE_MAX)) {
            out.append(line);
        } else {
            const std::size_t keep =
                utf8PrefixLength(line, std::string_view::npos, LOG_LINE_MAX - 1 - CUT_MARKER_MAX_BYTES);
            out.append(line, 0, keep).append(cutMarker(static_cast<std::size_t>(lineSize - (lineFeed ? 1 : 0))));
            if (lineFeed) {
                out.push_back('\n');
            }
        }
        line.clear();
        lineSize = 0;
        if (out.size() >= LOG_LINE_MAX) {
            flush();
        }
    };
    char block[constant::BUFF_TEMP_LEN];
    for (std::int64_t pos = start; pos < end;) {
        const ssize_t n = preadFull(from, block, sizeof block, static_cast<off_t>(pos));
        if (n < 0) {
            throwErrno("cannot read log backup", fromPath);
        }
        if (n == 0) {
            break;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(n);) {
            const void* found = std::memchr(block + i, '\n', static_cast<std::size_t>(n) - i);
            const std::size_t segmentEnd = found != nullptr
                                               ? static_cast<std::size_t>(static_cast<const char*>(found) - block) + 1
                                               : static_cast<std::size_t>(n);
            const std::size_t length = segmentEnd - i;
            if (line.size() < LOG_LINE_MAX) {
                line.append(block + i, std::min(length, LOG_LINE_MAX - line.size()));
            }
            lineSize += static_cast<std::int64_t>(length);
            if (found != nullptr) {
                endLine(true);
            }
            i = segmentEnd;
        }
        pos += n;
    }
    if (lineSize > 0) {
        endLine(false);  // a last line without its line feed (a writer that was killed)
    }
    flush();
}

void echoToConsole(const std::string& line) {
    // Once the console's reader has gone (a closed pipe, SIGPIPE ignored), every later line would fail alike.
    static std::atomic<bool> closed{false};
    if (line.empty() || closed.load(std::memory_order_relaxed)) {
        return;
    }
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
    if (!written || std::fflush(stdout) != 0) {
        if (errno == EPIPE) {
            closed.store(true, std::memory_order_relaxed);
        }
        std::clearerr(stdout);
    }
}

}  // namespace

// ---- LogLevel / LoggerEnum ---------------------------------------------------------------------

LogLevel LogLevel::fromString(std::string_view text) {
    static constexpr std::pair<std::string_view, Value> LEVELS[] = {{"OFF", OFF},   {"ERROR", ERROR}, {"WARN", WARN},
                                                                    {"INFO", INFO}, {"DEBUG", DEBUG}, {"TRACE", TRACE}};
    for (const auto& [name, value] : LEVELS) {
        if (name == text) {
            return value;
        }
    }
    throw std::runtime_error(INVALID_LEVEL_MESSAGE);
}

std::string_view LogLevel::toString() const {
    switch (value_) {
        case OFF:
            return "OFF";
        case ERROR:
            return "ERROR";
        case WARN:
            return "WARN";
        case INFO:
            return "INFO";
        case DEBUG:
            return "DEBUG";
        case TRACE:
            return "TRACE";
        case ALL:
            return "ALL";
    }
    return "";
}

std::string LoggerEnum::toString() const {
    switch (value_) {
        case OPERATION:
            return "operation";
        case DEBUG:
            return "debug";
        case EXTEND_RULES:
            return "extend_rules";
    }
    return "";
}

std::string LoggerEnum::getLogLevelEnvKey() const {
    switch (value_) {
        case OPERATION:
            return "OPERATION_LOG_LEVEL";
        case DEBUG:
            return "DEBUG_LOG_LEVEL";
        case EXTEND_RULES:
            return "EXTEND_RULES_LOG_LEVEL";
    }
    return "";
}

std::int64_t LoggerEnum::getMaxSize() const {
    switch (value_) {
        case OPERATION:
            return constant::OPERATION_LOG_MAX_FILE_SIZE;
        case DEBUG:
            return constant::DEBUG_LOG_MAX_FILE_SIZE;
        case EXTEND_RULES:
            return constant::EXTEND_RULES_LOG_MAX_FILE_SIZE;
    }
    return 0;
}

LogLevel LoggerEnum::getDefaultLogLevel() const {
    return LogLevel::INFO;
}

// ---- redaction ---------------------------------------------------------------------------------

std::string redactUrlCredentials(std::string_view text) {
    std::size_t pos = text.find("://");
    if (pos == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    while (pos != std::string_view::npos) {
        bool hasScheme = pos > 0 && isSchemeChar(text[pos - 1]);
        std::size_t authStart = pos + 3;
        std::size_t authEnd = authStart;
        while (authEnd < text.size() && !endsAuthority(text[authEnd])) {
            ++authEnd;
        }
        std::size_t next = authEnd > authStart ? authEnd : authStart;
        if (hasScheme && authEnd > authStart) {
            const std::size_t at = userInfoEnd(text, authStart, authEnd);
            if (at != std::string_view::npos && at > authStart) {
                std::string_view userInfo = text.substr(authStart, at - authStart);
                std::size_t colon = userInfo.find(':');
                out.append(text.substr(copied, authStart - copied));
                // user:password keeps the user; a lone user part may be a token, so it goes whole.
                if (colon != std::string_view::npos) {
                    out.append(userInfo.substr(0, colon + 1));
                }
                out.append("***");
                copied = at;
                next = std::max(next, at);
            }
        }
        pos = text.find("://", next);
    }
    out.append(text.substr(copied));
    return out;
}

std::string redactAddressCredentials(std::string_view address) {
    // One whole value has no text after the URL to tell apart: its userinfo runs to the last "@", whatever the
    // password holds (a quote, a blank, a backslash that end a URL in free text).
    const std::size_t pos = address.find("://");
    const std::size_t at = address.rfind('@');
    if (pos != std::string_view::npos && at != std::string_view::npos && at > pos + 3) {
        const std::size_t colon = address.find(':', pos + 3);
        if (colon < at) {
            std::string out(address.substr(0, colon + 1));
            out.append("***");
            out.append(address.substr(at));
            return out;
        }
    }
    return redactUrlCredentials(address);
}

// ---- BMCKestrelLogger --------------------------------------------------------------------------

BMCKestrelLogger::BMCKestrelLogger(LoggerEnum logEnum) : logEnum_(logEnum) {
    const char* env = std::getenv(logEnum.getLogLevelEnvKey().c_str());
    std::string text = env != nullptr ? std::string(env) : std::string(logEnum.getDefaultLogLevel().toString());
    LogLevel level = LogLevel::fromString(text);
    initialise(logEnum, level, logEnum.getMaxSize(), logEnum.toString());
}

BMCKestrelLogger::BMCKestrelLogger(LoggerEnum logEnum, LogLevel level) : logEnum_(logEnum) {
    initialise(logEnum, level, logEnum.getMaxSize(), logEnum.toString());
}

BMCKestrelLogger::BMCKestrelLogger(LoggerEnum logEnum, LogLevel level, std::int64_t fileSizeThreshold,
                                   const std::string& logFileName)
    : logEnum_(logEnum) {
    initialise(logEnum, level, fileSizeThreshold, logFileName);
}

BMCKestrelLogger::~BMCKestrelLogger() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

void BMCKestrelLogger::initialise(LoggerEnum logEnum, LogLevel level, std::int64_t threshold,
                                  const std::string& fileName) {
    logEnum_ = logEnum;
    fileSizeThreshold_ = threshold;
    files::setProcessUmask();
    fs::path dir = files::KestrelPath::logDir();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir);
    }
    logPath_ = (dir / (fileName + ".log")).string();
    openLogFile();
    level_.store(level);
}

void BMCKestrelLogger::openLogFile() {
    auto [fd, size] = openAppend(logPath_);
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    currLogFileSize.store(size);
    if (lockFd_ < 0 || fdPid_ != ::getpid()) {
        // A forked child needs its own open of the lock file: flock locks are shared across fork.
        if (lockFd_ >= 0) {
            ::close(lockFd_);
        }
        lockFd_ = openAppend(logPath_ + ".lock").first;
    }
    fdPid_ = ::getpid();
}

// Appends and trims of every process serialise on a lock file that is never replaced, so a trim can
// swap the log file without a window in which another writer creates or trims the new one.
std::int64_t BMCKestrelLogger::ensureCurrentFile() {
    if (fdPid_ != ::getpid()) {
        openLogFile();
    }
    lockFd(lockFd_);
    struct stat mine {};
    struct stat onDisk {};
    if (::fstat(fd_, &mine) != 0 || ::stat(logPath_.c_str(), &onDisk) != 0 || mine.st_dev != onDisk.st_dev ||
        mine.st_ino != onDisk.st_ino) {
        // Another process trimmed (replaced) the file, or it was removed.
        openLogFile();
        return currLogFileSize.load();
    }
    return static_cast<std::int64_t>(mine.st_size);
}

void BMCKestrelLogger::record(std::string_view classFile, std::int64_t lineNo) {
    classFile_.clear();
    funcName_.clear();
    lineNo_ = 0;
    if (!classFile.empty()) {
        classFile_.assign(classFile);
        lineNo_ = lineNo;
    }
}

namespace {

struct FileLockRelease {
    const int& fd;
    ~FileLockRelease() { unlockFd(fd); }
};

}  // namespace

// Caller holds mutex_. Returns the bytes written (for the console echo), empty when filtered out.
std::string BMCKestrelLogger::writeLocked(LogLevel level, std::string_view msg) {
    if (level_.load().number() < level.number()) {
        return {};
    }
    std::string line;
    if (level != LogLevel::ALL) {
        line.append("[").append(rfc3339Now()).append("] [").append(level.toString()).append("] [");
        line.append(escapeControlBytes(classFile_, ControlEscape::HEX, true))
            .append("] [")
            .append(std::to_string(lineNo_))
            .append("] ");
    }
    appendMessage(line, msg);
    line.push_back('\n');

    // A log call never fails its caller (it may be a destructor or a handler of another failure): a file that
    // cannot be opened (a folder in its place) or written loses its lines, which still reach standard output,
    // and every line tries it again.
    std::int64_t size = 0;
    try {
        size = ensureCurrentFile();
    } catch (const std::exception& e) {
        unlockFd(lockFd_);
        sayUnwritable(e.what());
        return line;
    }
    FileLockRelease release{lockFd_};
    // Glued to a line cut short, the new line would go with it when a trim cuts that one.
    const bool lineFeedFirst = endsMidLine(fd_, size);
    if (lineFeedFirst) {
        line.insert(0, 1, '\n');
    }
    if (writeAll(fd_, line.data(), line.size())) {
        currLogFileSize.fetch_add(static_cast<std::int64_t>(line.size()));
        unwritable_ = false;
    } else {
        sayUnwritable(std::strerror(errno));
    }
    if (lineFeedFirst) {
        line.erase(0, 1);
    }
    if (currLogFileSize.load() > fileSizeThreshold_) {
        // A log call never fails its caller (it may be a destructor or a handler of another failure): the
        // file keeps growing until a trim succeeds.
        try {
            trimLocked();
        } catch (const std::exception& e) {
            const std::string text = std::string("kestrel: cannot trim the log file: ") + e.what() + "\n";
            (void)writeAll(STDERR_FILENO, text.data(), text.size());
        }
    }
    return line;
}

// Caller holds mutex_. Said once until a line is written again, not once per lost line.
void BMCKestrelLogger::sayUnwritable(std::string_view reason) {
    if (unwritable_) {
        return;
    }
    unwritable_ = true;
    std::string text = "kestrel: the log file " + logPath_ + " cannot be written (";
    text.append(reason).append("): its lines are shown on standard output only, until it can be written again\n");
    (void)writeAll(STDERR_FILENO, text.data(), text.size());
}

// Caller holds mutex_ and the lock file, so no other writer of any process can touch the file or the
// ".bak" file until the kept lines are in the new file.
std::int32_t BMCKestrelLogger::trimLocked() {
    const std::int64_t keep =
        static_cast<std::int64_t>(static_cast<float>(currLogFileSize.load()) * constant::LOG_FILE_KEEP_RATE);
    const std::string bakPath = logPath_ + ".bak";
    (void)::rename(logPath_.c_str(), bakPath.c_str());  // a failure shows when the .bak file is opened
    openLogFile();
    // The kept lines are not counted: the next trim comes when new lines alone pass the limit.
    currLogFileSize.store(0);

    int bakFd = ::open(bakPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (bakFd < 0) {
        throwErrno("cannot open log backup", bakPath);
    }
    struct BakClose {
        int fd;
        ~BakClose() { ::close(fd); }
    } bakClose{bakFd};

    struct stat st {};
    if (::fstat(bakFd, &st) != 0) {
        throwErrno("cannot stat log backup", bakPath);
    }
    const std::int64_t bakLen = static_cast<std::int64_t>(st.st_size);
    const std::int64_t start = keptLinesStart(bakFd, bakPath, bakLen, keep);
    copyLinesCut(bakFd, bakPath, start, bakLen, fd_, logPath_);
    return ::unlink(bakPath.c_str()) == 0 ? 0 : errno;
}

std::int32_t BMCKestrelLogger::cleanLogFile() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ensureCurrentFile();
    FileLockRelease release{lockFd_};
    return trimLocked();
}

void BMCKestrelLogger::emit(LogLevel level, std::string_view classFile, std::int64_t lineNo, std::string_view msg) {
    std::string line;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        record(classFile, lineNo);
        line = writeLocked(level, msg);
    }
    echoToConsole(line);
}

void BMCKestrelLogger::emit(LogLevel level, std::string_view msg) {
    std::string line;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        line = writeLocked(level, msg);
    }
    echoToConsole(line);
}

void BMCKestrelLogger::error(std::string_view classFile, std::int64_t lineNo, std::string_view msg) {
    emit(LogLevel::ERROR, classFile, lineNo, msg);
}
void BMCKestrelLogger::warn(std::string_view classFile, std::int64_t lineNo, std::string_view msg) {
    emit(LogLevel::WARN, classFile, lineNo, msg);
}
void BMCKestrelLogger::info(std::string_view classFile, std::int64_t lineNo, std::string_view msg) {
    emit(LogLevel::INFO, classFile, lineNo, msg);
}
void BMCKestrelLogger::debug(std::string_view classFile, std::int64_t lineNo, std::string_view msg) {
    emit(LogLevel::DEBUG, classFile, lineNo, msg);
}
void BMCKestrelLogger::trace(std::string_view classFile, std::int64_t lineNo, std::string_view msg) {
    emit(LogLevel::TRACE, classFile, lineNo, msg);
}
void BMCKestrelLogger::all(std::string_view classFile, std::int64_t lineNo, std::string_view msg) {
    emit(LogLevel::ALL, classFile, lineNo, msg);
}

void BMCKestrelLogger::error(std::string_view msg) {
    emit(LogLevel::ERROR, msg);
}
void BMCKestrelLogger::warn(std::string_view msg) {
    emit(LogLevel::WARN, msg);
}
void BMCKestrelLogger::info(std::string_view msg) {
    emit(LogLevel::INFO, msg);
}
void BMCKestrelLogger::debug(std::string_view msg) {
    emit(LogLevel::DEBUG, msg);
}
void BMCKestrelLogger::trace(std::string_view msg) {
    emit(LogLevel::TRACE, msg);
}
void BMCKestrelLogger::all(std::string_view msg) {
    emit(LogLevel::ALL, msg);
}

void BMCKestrelLogger::log(LogLevel level, std::string_view msg) {
    if (level == LogLevel::OFF) {
        throw std::runtime_error("nil log level");
    }
    emit(level, msg);
}

void BMCKestrelLogger::log(LogLevel level, std::string_view classFile, std::int64_t lineNo, std::string_view msg) {
    if (level == LogLevel::OFF) {
        throw std::runtime_error("nil log level");
    }
    emit(level, classFile, lineNo, msg);
}

void BMCKestrelLogger::setOutput(std::ostream& /*out*/) {}

BMCKestrelLogger& BMCKestrelLogger::setClassFlie(std::string_view className) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    classFile_.assign(className);
    return *this;
}

BMCKestrelLogger& BMCKestrelLogger::secFuncName(std::string_view funcName) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    funcName_.assign(funcName);
    return *this;
}

// ---- the process-wide loggers ------------------------------------------------------------------

namespace {

struct LoggerSet {
    BMCKestrelLogger operation{LoggerEnum::OPERATION};
    BMCKestrelLogger debug{LoggerEnum::DEBUG};
    BMCKestrelLogger extendRules{LoggerEnum::EXTEND_RULES};
};

// The loggers once created; never destroyed, so code running at exit can still log.
std::atomic<LoggerSet*>& currentSet() {
    static std::atomic<LoggerSet*> set{nullptr};
    return set;
}

// The loggers, created on the first call; a failure throws, and the next call tries again.
LoggerSet& createLoggers() {
    static std::mutex mtx;
    std::lock_guard<std::mutex> lock(mtx);
    LoggerSet* set = currentSet().load(std::memory_order_acquire);
    if (set == nullptr) {
        files::setProcessUmask();
        set = new LoggerSet();
        currentSet().store(set, std::memory_order_release);
    }
    return *set;
}

LoggerSet& loggers() {
    if (LoggerSet* set = currentSet().load(std::memory_order_acquire)) {
        return *set;
    }
    try {
        return createLoggers();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        std::fflush(stderr);
        // Static destructors could log again; leave at once.
        std::_Exit(EXIT_FAILURE);
    }
}

}  // namespace

BMCKestrelLogger& operationLogger() {
    return loggers().operation;
}
BMCKestrelLogger& debugLogger() {
    return loggers().debug;
}
BMCKestrelLogger& extendRulesLogger() {
    return loggers().extendRules;
}
void initLoggers() {
    (void)loggers();
}
void initLoggersOrThrow() {
    (void)createLoggers();
}

}  // namespace base::util::logging
