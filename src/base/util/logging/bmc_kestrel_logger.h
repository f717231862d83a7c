#pragma once
// The three log files under var/log of the data directory, with size-triggered trimming.
//
// A log call never fails its caller once the logger is made: a line the file cannot take (a folder in the
// file's place, a full disk) still reaches standard output, standard error says once that the file cannot be
// written, and each later line tries the file again.
//
// Call sites log through the macros at the bottom so that each line carries its own file and line:
//     KLOG_DEBUG(base::util::debugLogger(), "checkStart start");
//     DEBUG_LOG_ERROR("save failed: " + reason);
// A helper that logs for its caller takes a defaulted `std::source_location at` and passes it on:
//     KLOG_AT(base::util::logging::debugLogger(), base::util::logging::LogLevel::INFO, at, text);
#include <sys/types.h>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <source_location>
#include <string>
#include <string_view>

namespace base::util::logging {

class LogLevel {
  public:
    enum Value : int { OFF = 1, ERROR = 2, WARN = 3, INFO = 4, DEBUG = 5, TRACE = 6, ALL = 7 };

    constexpr LogLevel(Value v) : value_(v) {}  // NOLINT: implicit on purpose (LogLevel::INFO)

    // Exactly "OFF", "ERROR", "WARN", "INFO", "DEBUG" or "TRACE"; anything else throws std::runtime_error.
    static LogLevel fromString(std::string_view text);
    std::string_view toString() const;
    constexpr int number() const { return static_cast<int>(value_); }
    constexpr Value value() const { return value_; }

    friend constexpr bool operator==(LogLevel a, LogLevel b) { return a.value_ == b.value_; }
    friend constexpr bool operator<(LogLevel a, LogLevel b) { return a.value_ < b.value_; }

  private:
    Value value_;
};

class LoggerEnum {
  public:
    enum Value : int { OPERATION, DEBUG, EXTEND_RULES };

    constexpr LoggerEnum(Value v) : value_(v) {}  // NOLINT: implicit on purpose

    std::string toString() const;           // file name without ".log"
    std::string getLogLevelEnvKey() const;  // environment variable holding the level
    std::int64_t getMaxSize() const;        // size that triggers a trim
    LogLevel getDefaultLogLevel() const;
    constexpr Value value() const { return value_; }

    friend constexpr bool operator==(LoggerEnum a, LoggerEnum b) { return a.value_ == b.value_; }
    friend constexpr bool operator!=(LoggerEnum a, LoggerEnum b) { return a.value_ != b.value_; }

  private:
    Value value_;
};

// Replaces the password (or a lone token) in the user part of every URL: scheme://user:***@host, also when
// the password holds an unencoded "/", "?" or "#" (up to the last "@" of the URL).
std::string redactUrlCredentials(std::string_view text);

// The same for one address that is a whole value (a stored remote address), not a URL inside a text: when a
// ":" follows the "://" before the address's last "@", everything between that ":" and that "@" is the
// password, whatever it holds (also a quote, a blank or a backslash, which end a URL in a text).
std::string redactAddressCredentials(std::string_view address);

// "src/base/util/files/file_operate.cpp" -> "file_operate"; used by the logging macros.
constexpr std::string_view sourceFileStem(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    if (slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    std::size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos && dot != 0) {
        path = path.substr(0, dot);
    }
    return path;
}

class BMCKestrelLogger {
  public:
    // Level from the logger's environment variable (default INFO); throws on an invalid value.
    explicit BMCKestrelLogger(LoggerEnum logEnum);
    BMCKestrelLogger(LoggerEnum logEnum, LogLevel level);
    BMCKestrelLogger(LoggerEnum logEnum, LogLevel level, std::int64_t fileSizeThreshold,
                     const std::string& logFileName);
    ~BMCKestrelLogger();

    BMCKestrelLogger(const BMCKestrelLogger&) = delete;
    BMCKestrelLogger& operator=(const BMCKestrelLogger&) = delete;

    // Record the caller's file and line, then write the line.
    void error(std::string_view classFile, std::int64_t lineNo, std::string_view msg);
    void warn(std::string_view classFile, std::int64_t lineNo, std::string_view msg);
    void info(std::string_view classFile, std::int64_t lineNo, std::string_view msg);
    void debug(std::string_view classFile, std::int64_t lineNo, std::string_view msg);
    void trace(std::string_view classFile, std::int64_t lineNo, std::string_view msg);
    void all(std::string_view classFile, std::int64_t lineNo, std::string_view msg);

    // Write with the file and line recorded by the last call above.
    void error(std::string_view msg);
    void warn(std::string_view msg);
    void info(std::string_view msg);
    void debug(std::string_view msg);
    void trace(std::string_view msg);
    void all(std::string_view msg);
    // OFF throws std::runtime_error("nil log level").
    void log(LogLevel level, std::string_view msg);
    // Records the file and line, then writes at `level` (OFF throws as above).
    void log(LogLevel level, std::string_view classFile, std::int64_t lineNo, std::string_view msg);

    LogLevel level() const { return level_.load(); }
    void setLevel(LogLevel level) { level_.store(level); }
    // Kept for the logger interface; lines always go to the log file and standard output.
    void setOutput(std::ostream& out);
    BMCKestrelLogger& setClassFlie(std::string_view className);
    BMCKestrelLogger& secFuncName(std::string_view funcName);
    std::string getLogPath() const { return logPath_; }

    // Cuts the file back to its last lines (about a third); returns the status of removing the ".bak" file.
    std::int32_t cleanLogFile();

    // Bytes counted since the file was (re)opened.
    std::atomic<std::int64_t> currLogFileSize{0};

  private:
    void initialise(LoggerEnum logEnum, LogLevel level, std::int64_t threshold, const std::string& fileName);
    void record(std::string_view classFile, std::int64_t lineNo);
    void emit(LogLevel level, std::string_view classFile, std::int64_t lineNo, std::string_view msg);
    void emit(LogLevel level, std::string_view msg);
    std::string writeLocked(LogLevel level, std::string_view msg);
    void openLogFile();
    // Holds the lock file and has fd_ on the file at the log's path; returns that file's size.
    std::int64_t ensureCurrentFile();
    std::int32_t trimLocked();
    // Tells standard error that the file cannot be written, once until a line is written again.
    void sayUnwritable(std::string_view reason);

    LoggerEnum logEnum_;
    std::atomic<LogLevel> level_{LogLevel::INFO};
    std::string logPath_;
    std::string classFile_;
    std::int64_t lineNo_ = 0;
    std::string funcName_;
    std::int64_t fileSizeThreshold_ = 0;
    int fd_ = -1;
    int lockFd_ = -1;
    pid_t fdPid_ = 0;
    // The last line could not be written to the file (under mutex_).
    bool unwritable_ = false;
    std::recursive_mutex mutex_;
};

// The three process-wide loggers, created together (operation, debug, extend_rules) on first use.
// A start-up failure (HOME, level variables, log folder) prints its message and ends the process.
BMCKestrelLogger& operationLogger();
BMCKestrelLogger& debugLogger();
BMCKestrelLogger& extendRulesLogger();
// Creates the three loggers now (same failure handling as above).
void initLoggers();
// Creates the three loggers now; a start-up failure throws its message instead, and the next use of a
// logger tries again.
void initLoggersOrThrow();

}  // namespace base::util::logging

#define KESTREL_SOURCE_FILE (::base::util::logging::sourceFileStem(__FILE__))

#define KLOG_ERROR(logger, msg) (logger).error(KESTREL_SOURCE_FILE, __LINE__, (msg))
#define KLOG_WARN(logger, msg) (logger).warn(KESTREL_SOURCE_FILE, __LINE__, (msg))
#define KLOG_INFO(logger, msg) (logger).info(KESTREL_SOURCE_FILE, __LINE__, (msg))
#define KLOG_DEBUG(logger, msg) (logger).debug(KESTREL_SOURCE_FILE, __LINE__, (msg))
#define KLOG_TRACE(logger, msg) (logger).trace(KESTREL_SOURCE_FILE, __LINE__, (msg))
// At `level` (a LogLevel) with the file and line of `at`, a std::source_location: a caller's, for a helper
// that logs for it.
#define KLOG_AT(logger, level, at, msg) \
    (logger).log((level), ::base::util::logging::sourceFileStem((at).file_name()), (at).line(), (msg))

#define OPERATION_LOG_ERROR(msg) KLOG_ERROR(::base::util::logging::operationLogger(), msg)
#define OPERATION_LOG_WARN(msg) KLOG_WARN(::base::util::logging::operationLogger(), msg)
#define OPERATION_LOG_INFO(msg) KLOG_INFO(::base::util::logging::operationLogger(), msg)
#define OPERATION_LOG_DEBUG(msg) KLOG_DEBUG(::base::util::logging::operationLogger(), msg)

#define DEBUG_LOG_ERROR(msg) KLOG_ERROR(::base::util::logging::debugLogger(), msg)
#define DEBUG_LOG_WARN(msg) KLOG_WARN(::base::util::logging::debugLogger(), msg)
#define DEBUG_LOG_INFO(msg) KLOG_INFO(::base::util::logging::debugLogger(), msg)
#define DEBUG_LOG_DEBUG(msg) KLOG_DEBUG(::base::util::logging::debugLogger(), msg)

#define EXTEND_RULES_LOG_ERROR(msg) KLOG_ERROR(::base::util::logging::extendRulesLogger(), msg)
#define EXTEND_RULES_LOG_WARN(msg) KLOG_WARN(::base::util::logging::extendRulesLogger(), msg)
#define EXTEND_RULES_LOG_INFO(msg) KLOG_INFO(::base::util::logging::extendRulesLogger(), msg)
#define EXTEND_RULES_LOG_DEBUG(msg) KLOG_DEBUG(::base::util::logging::extendRulesLogger(), msg)
