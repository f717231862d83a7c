#include "base/util/logging/bmc_kestrel_logger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// Opens the log file for appending (created 0640 whatever the mask); returns the descriptor and size.
std::pair<int, std::int64_t> openAppend(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, constant::LOG_FILE_MODE);
    if (fd < 0 && errno == ENOENT) {
        // The log folder was removed while the process ran; bring it back.
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, constant::LOG_FILE_MODE);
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

// One call, one line: a CR or LF inside a message (a file name, a command's output) is written as
// the two characters \r or \n, so no message can add a line of its own.
std::string escapeLineBreaks(std::string text) {
    if (text.find_first_of("\r\n") == std::string::npos) {
        return text;
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out.push_back(c);
        }
    }
    return out;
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
        if (hasScheme && authEnd > authStart) {
            std::string_view authority = text.substr(authStart, authEnd - authStart);
            std::size_t at = authority.rfind('@');
            if (at != std::string_view::npos && at > 0) {
                std::string_view userInfo = authority.substr(0, at);
                std::size_t colon = userInfo.find(':');
                out.append(text.substr(copied, authStart - copied));
                // user:password keeps the user; a lone user part may be a token, so it goes whole.
                if (colon != std::string_view::npos) {
                    out.append(userInfo.substr(0, colon + 1));
                }
                out.append("***");
                copied = authStart + at;
            }
        }
        pos = text.find("://", authEnd > authStart ? authEnd : authStart);
    }
    out.append(text.substr(copied));
    return out;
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
void BMCKestrelLogger::ensureCurrentFile() {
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
    }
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
    std::string safeMsg = escapeLineBreaks(redactUrlCredentials(msg));
    std::string line;
    if (level == LogLevel::ALL) {
        line.reserve(safeMsg.size() + 1);
        line.append(safeMsg);
    } else {
        std::string time = rfc3339Now();
        std::string_view levelText = level.toString();
        std::string lineNo = std::to_string(lineNo_);
        line.reserve(time.size() + levelText.size() + classFile_.size() + lineNo.size() + safeMsg.size() + 12);
        line.append("[").append(time).append("] [").append(levelText).append("] [").append(
            escapeLineBreaks(classFile_));
        line.append("] [").append(lineNo).append("] ").append(safeMsg);
    }
    line.push_back('\n');

    ensureCurrentFile();
    FileLockRelease release{lockFd_};
    if (writeAll(fd_, line.data(), line.size())) {
        currLogFileSize.fetch_add(static_cast<std::int64_t>(line.size()));
    }
    if (currLogFileSize.load() > fileSizeThreshold_) {
        trimLocked();
    }
    return line;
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
    std::int64_t pos = bakLen > keep ? bakLen - keep : 0;
    char block[constant::BUFF_TEMP_LEN];
    std::int64_t start = -1;
    while (pos < bakLen && start < 0) {
        ssize_t n = preadFull(bakFd, block, sizeof block, static_cast<off_t>(pos));
        if (n < 0) {
            throwErrno("cannot read log backup", bakPath);
        }
        if (n == 0) {
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (block[i] == '\n') {
                start = pos + i + 1;
                break;
            }
        }
        pos += n;
    }
    if (start >= 0) {
        for (pos = start;;) {
            ssize_t n = preadFull(bakFd, block, sizeof block, static_cast<off_t>(pos));
            if (n < 0) {
                throwErrno("cannot read log backup", bakPath);
            }
            if (n == 0) {
                break;
            }
            if (!writeAll(fd_, block, static_cast<std::size_t>(n))) {
                throwErrno("cannot write log file", logPath_);
            }
            pos += n;
        }
    }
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
