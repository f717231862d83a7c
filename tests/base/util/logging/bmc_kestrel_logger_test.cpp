#include "base/util/logging/bmc_kestrel_logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <source_location>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/regex.h"
#include "base/util/utf8.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::util::files::KestrelPath;
using base::util::logging::BMCKestrelLogger;
using base::util::logging::LoggerEnum;
using base::util::logging::LogLevel;

namespace {

const char INVALID_LEVEL[] =
    "init logger failed, the value of envirunment variable [OPERATION_LOG_LEVEL, DEBUG_LOG_LEVEL, "
    "EXTEND_RULES_LOG_LEVEL] should in ['OFF', 'ERROR', 'WARN', 'INFO', 'DEBUG', 'TRACE']";

// Sends standard output to /dev/null while alive (the loggers echo every line).
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

  private:
    int saved_;
};

// Sends standard error to a file while alive.
class CapturedStderr {
  public:
    CapturedStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int file = ::open(file_.path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~CapturedStderr() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    std::string text() const { return test::readFile(file_.path()); }

  private:
    struct File {
        test::TempDir dir;
        fs::path path() const { return dir.path() / "stderr.txt"; }
    } file_;
    int saved_;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override { KestrelPath::init(home_.path()); }
    void TearDown() override { KestrelPath::reset(); }

    fs::path logFile(const std::string& name) const { return home_.path() / "bmc_kestrel/var/log" / (name + ".log"); }
    std::string contents(const std::string& name) const { return test::readFile(logFile(name)); }

    test::TempDir home_;
};

TEST_F(LoggerTest, LineCarriesTimeLevelFileLineAndMessage) {
    BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::DEBUG);
    logger.debug("file_operate", 214, "delete dir /tmp/x success");
    const std::string text = contents("debug");
    // RFC 3339 local time: fraction only when non-zero and without trailing zeros; Z or a numeric offset.
    base::util::Regex line(R"(\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{0,8}[1-9])?(Z|[+-]\d{2}:\d{2}(:\d{2})?)\] )"
                           R"(\[DEBUG\] \[file_operate\] \[214\] delete dir /tmp/x success\n)");
    EXPECT_TRUE(line.fullMatch(text)) << text;
    EXPECT_EQ(logger.currLogFileSize.load(), static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(logger.getLogPath(), logFile("debug").string());
}

TEST_F(LoggerTest, EdgeMessagesKeepTheirShape) {
    BMCKestrelLogger logger(LoggerEnum::OPERATION, LogLevel::ALL);
    logger.info("", 99, "empty file field");
    logger.info("x", 1, "two\nlines");
    logger.all("ignored", 5, "bare");
    logger.info("y", 2, std::string("\xff\xfe\x00 bytes", 9));
    logger.info("z", 3, "");
    std::vector<std::string> lines = splitLines(contents("operation"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("] [INFO] [] [0] empty file field"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("] [x] [1] two\\nlines"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "bare");
    // Bytes that are no UTF-8 stay; a NUL is a control byte, written as \x00.
    EXPECT_NE(lines[3].find("] [y] [2] \xff\xfe\\x00 bytes"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4].substr(lines[4].size() - 10), "] [z] [3] ");
}

// Nor can any other control byte act on the terminal that shows the console's copy: erase the line before,
// move the cursor, set the window's title.
TEST_F(LoggerTest, LineBreaksInAMessageCannotForgeALine) {
    struct Case {
        std::string msg;
        std::string written;
    };
    const Case cases[] = {
        {"vendor/a\n[2026-01-01T00:00:00+00:00] [INFO] [forged] [1] ok.dds",
         "vendor/a\\n[2026-01-01T00:00:00+00:00] [INFO] [forged] [1] ok.dds"},
        {"cr\rlf\r\n", "cr\\rlf\\r\\n"},
        {"\n", "\\n"},
        {"back\\slash stays", "back\\slash stays"},
        {"R1\x1b[1A\x1b[2KFAKE", "R1\\x1b[1A\\x1b[2KFAKE"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"a\x01\tb\x7f", "a\\x01\\x09b\\x7f"},
    };
    for (const auto& c : cases) {
        fs::remove(logFile("forge"));
        {
            QuietStdout quiet;
            BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::ALL, 1 << 20, "forge");
            logger.info("f.cpp", 4, c.msg);
            logger.all("", 0, c.msg);
        }
        const std::string text = contents("forge");
        SCOPED_TRACE(text);
        ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
        EXPECT_EQ(
            std::count_if(text.begin(), text.end(),
                          [](char ch) { return (static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7f; }),
            0);
        const std::vector<std::string> lines = splitLines(text);
        EXPECT_NE(lines[0].find("] [INFO] [f.cpp] [4] " + c.written), std::string::npos);
        EXPECT_EQ(lines[1], c.written);
    }
}

TEST_F(LoggerTest, OneArgumentFormsReuseTheRecordedPosition) {
    BMCKestrelLogger logger(LoggerEnum::OPERATION, LogLevel::INFO);
    logger.info("model", 7, "first");
    logger.warn("second");
    logger.setClassFlie("other").error("third");
    std::vector<std::string> lines = splitLines(contents("operation"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("[WARN] [model] [7] second"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("[ERROR] [other] [7] third"), std::string::npos) << lines[2];
    EXPECT_THROW(logger.log(LogLevel::OFF, "x"), std::runtime_error);
    logger.log(LogLevel::WARN, "via log");
    EXPECT_NE(contents("operation").find("[WARN] [other] [7] via log"), std::string::npos);
}

TEST_F(LoggerTest, MacrosPassTheCallersFileAndLine) {
    BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::INFO);
    const int line = __LINE__ + 1;
    KLOG_INFO(logger, "from macro");
    EXPECT_NE(contents("debug").find("[INFO] [bmc_kestrel_logger_test] [" + std::to_string(line) + "] from macro"),
              std::string::npos)
        << contents("debug");
    static_assert(base::util::logging::sourceFileStem("src/base/util/files/file_operate.cpp") == "file_operate");
    static_assert(base::util::logging::sourceFileStem("plain") == "plain");
    static_assert(base::util::logging::sourceFileStem("a.b/.hidden") == ".hidden");
}

// A helper that logs for its caller, as the programs' helpers do.
void logForCaller(BMCKestrelLogger& logger, LogLevel level, const std::string& msg,
                  std::source_location at = std::source_location::current()) {
    KLOG_AT(logger, level, at, msg);
}

// Each line carries the caller's file and line and the level it was given; OFF is no level to write at.
TEST_F(LoggerTest, KlogAtPassesTheGivenPlaceAndLevel) {
    BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::DEBUG);
    const struct {
        LogLevel level;
        const char* name;
    } cases[] = {
        {LogLevel::ERROR, "ERROR"}, {LogLevel::WARN, "WARN"}, {LogLevel::INFO, "INFO"}, {LogLevel::DEBUG, "DEBUG"}};
    for (const auto& c : cases) {
        const int line = __LINE__ + 1;
        logForCaller(logger, c.level, std::string("for ") + c.name);
        const std::string expected =
            test::cat("[", c.name, "] [bmc_kestrel_logger_test] [", std::to_string(line), "] for ", c.name);
        EXPECT_NE(contents("debug").find(expected), std::string::npos) << contents("debug");
    }
    logForCaller(logger, LogLevel::TRACE, "below the threshold");
    EXPECT_EQ(contents("debug").find("below the threshold"), std::string::npos);
    EXPECT_THROW(logForCaller(logger, LogLevel::OFF, "x"), std::runtime_error);
    // The one-argument forms go on with the place recorded last.
    const int line = __LINE__ + 1;
    logForCaller(logger, LogLevel::INFO, "recorded");
    logger.warn("after");
    EXPECT_NE(contents("debug").find("[WARN] [bmc_kestrel_logger_test] [" + std::to_string(line) + "] after"),
              std::string::npos)
        << contents("debug");
}

TEST_F(LoggerTest, ThresholdFiltersLines) {
    const struct {
        LogLevel threshold;
        const char* written;  // one letter per call: e w i d t
    } cases[] = {
        {LogLevel::OFF, ""},       {LogLevel::ERROR, "e"},     {LogLevel::WARN, "ew"},    {LogLevel::INFO, "ewi"},
        {LogLevel::DEBUG, "ewid"}, {LogLevel::TRACE, "ewidt"}, {LogLevel::ALL, "ewidta"},
    };
    for (const auto& c : cases) {
        const std::string name = "levels_" + std::string(c.threshold.toString());
        BMCKestrelLogger logger(LoggerEnum::OPERATION, c.threshold, 1 << 20, name);
        logger.error("f", 1, "e");
        logger.warn("f", 1, "w");
        logger.info("f", 1, "i");
        logger.debug("f", 1, "d");
        logger.trace("f", 1, "t");
        logger.all("f", 1, "a");
        std::string got;
        for (const std::string& l : splitLines(contents(name))) {
            got += l.back();
        }
        EXPECT_EQ(got, c.written) << c.threshold.toString();
        // The file exists with its bits even when nothing was written.
        struct stat st {};
        ASSERT_EQ(::stat(logFile(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_EQ(logger.currLogFileSize.load(), static_cast<std::int64_t>(fs::file_size(logFile(name))));
    }
}

TEST_F(LoggerTest, LevelComesFromTheEnvironment) {
    const struct {
        const char* value;  // nullptr: unset
        bool valid;
        LogLevel level;
    } cases[] = {
        {nullptr, true, LogLevel::INFO},  {"OFF", true, LogLevel::OFF},    {"TRACE", true, LogLevel::TRACE},
        {"DEBUG", true, LogLevel::DEBUG}, {"debug", false, LogLevel::OFF}, {"ALL", false, LogLevel::OFF},
        {"", false, LogLevel::OFF},       {" INFO", false, LogLevel::OFF},
    };
    for (LoggerEnum kind : {LoggerEnum::OPERATION, LoggerEnum::DEBUG, LoggerEnum::EXTEND_RULES}) {
        for (const auto& c : cases) {
            test::ScopedEnv env(kind.getLogLevelEnvKey(), c.value);
            if (c.valid) {
                BMCKestrelLogger logger(kind);
                EXPECT_EQ(logger.level(), c.level) << kind.toString();
            } else {
                try {
                    BMCKestrelLogger logger(kind);
                    ADD_FAILURE() << "accepted " << c.value;
                } catch (const std::runtime_error& e) {
                    EXPECT_EQ(std::string(e.what()), INVALID_LEVEL);
                }
            }
        }
    }
}

TEST(LoggerEnumTest, PropertiesOfTheThreeLogs) {
    const struct {
        LoggerEnum kind;
        const char* file;
        const char* env;
        std::int64_t size;
    } cases[] = {
        {LoggerEnum::OPERATION, "operation", "OPERATION_LOG_LEVEL", 10485760},
        {LoggerEnum::DEBUG, "debug", "DEBUG_LOG_LEVEL", 52428800},
        {LoggerEnum::EXTEND_RULES, "extend_rules", "EXTEND_RULES_LOG_LEVEL", 52428800},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind.toString(), c.file);
        EXPECT_EQ(c.kind.getLogLevelEnvKey(), c.env);
        EXPECT_EQ(c.kind.getMaxSize(), c.size);
        EXPECT_EQ(c.kind.getDefaultLogLevel(), LogLevel::INFO);
    }
    EXPECT_TRUE(LoggerEnum(LoggerEnum::DEBUG) != LoggerEnum::OPERATION);
    EXPECT_TRUE(LogLevel(LogLevel::ERROR) < LogLevel::WARN);
}

TEST(RedactTest, CredentialsInUrlsAreMasked) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"clone https://user:secret@host/r.git", "clone https://user:***@host/r.git"},
        {"https://ghp_token123@host/x", "https://***@host/x"},
        {"ssh://git@host:22/r", "ssh://***@host:22/r"},
        {"https://u:p@ss@host/", "https://u:***@host/"},
        {"'https://a:b@h/' and \"http://c:d@e\"", "'https://a:***@h/' and \"http://c:***@e\""},
        {"https://user:@host", "https://user:***@host"},
        {"https://host/path?mail=a@b", "https://host/path?mail=a@b"},
        {"https://host", "https://host"},
        {"plain text, mail a@b.c", "plain text, mail a@b.c"},
        {"://x:y@z", "://x:y@z"},
        {"https://", "https://"},
        {"", ""},
        {"\xff\xfe https://a:b@c", "\xff\xfe https://a:***@c"},
        // A password holding "/", "?" or "#" unencoded: a URL parser would end the authority inside it.
        {"https://user:pa/ss@host/r.git", "https://user:***@host/r.git"},
        {"https://user:pa#ss@host/r.git", "https://user:***@host/r.git"},
        {"https://user:pa?ss@host/r.git", "https://user:***@host/r.git"},
        {"https://u:p@s/s#x@host:8443/r.git", "https://u:***@host:8443/r.git"},
        {"fatal: unable to access 'http://u:s3/cr3t@127.0.0.1:1/r.git/': bad",
         "fatal: unable to access 'http://u:***@127.0.0.1:1/r.git/': bad"},
        {"https://a:b/c@h/x https://d:e#f@k/y", "https://a:***@h/x https://d:***@k/y"},
        {"https://a:b/c@h/x,https://d@k", "https://a:***@h/x,https://***@k"},
        {"https://user:pa/ss@", "https://user:***@"},
        // A port and an "@" in the path look the same: masked rather than risk a password.
        {"https://host:8080/p@x", "https://host:***@x"},
        {"https://host:8080/p/q", "https://host:8080/p/q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::util::logging::redactUrlCredentials(c.in), c.out) << c.in;
    }
}

// An address that is a whole value: its password runs to the last "@", whatever it holds.
TEST(RedactTest, CredentialsInAWholeAddressAreMasked) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"http://user:pa\"ss@host/r.git", "http://user:***@host/r.git"},
        {"http://user:pa'ss@host/r.git", "http://user:***@host/r.git"},
        {"http://user:pa\\ss@host/r.git", "http://user:***@host/r.git"},
        {"http://user:pa ss@host/r.git", "http://user:***@host/r.git"},
        {"http://user:p<a>`s\tt@host:8443/r.git", "http://user:***@host:8443/r.git"},
        {"https://user:pa/s#s?@host/r.git", "https://user:***@host/r.git"},
        {"https://user:@host", "https://user:***@host"},
        // Without a ":" before the "@" as a text is masked: a lone token goes whole.
        {"https://ghp_token123@host/x", "https://***@host/x"},
        {"https://host/r.git", "https://host/r.git"},
        {"https://host:8080/p@x", "https://host:***@x"},
        {"/srv/git/r.git", "/srv/git/r.git"},
        {"git@host:r.git", "git@host:r.git"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::util::logging::redactAddressCredentials(c.in), c.out) << c.in;
    }
}

TEST_F(LoggerTest, LoggedLinesNeverShowTheSecret) {
    BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::ALL);
    logger.error("git", 3, "fatal: Authentication failed for 'https://bob:hunter2@example.test/r.git/'");
    logger.all("git", 4, "remote https://tok9@example.test");
    const std::string text = contents("debug");
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("tok9"), std::string::npos) << text;
    EXPECT_NE(text.find("https://bob:***@example.test/r.git/"), std::string::npos);
}

// No line is longer than LOG_LINE_MAX_BYTES with its line feed: a message as long as a request body would
// fill the log alone. The start is kept whole characters, then the message's length; standard output gets
// the same line.
TEST_F(LoggerTest, LongMessagesAreCutToBoundedLines) {
    const std::size_t max = static_cast<std::size_t>(base::constant::LOG_LINE_MAX_BYTES);
    std::string chinese;
    for (int i = 0; i < 100000; ++i) {
        chinese += "名";
    }
    std::string breaks;
    for (int i = 0; i < 50000; ++i) {
        breaks += "a\n";
    }
    // The credentials run past the cut; their "@" comes far behind it.
    const std::string url = std::string(max - 100, 'x') + "https://bob:SECRET" + std::string(200000, 'y') + "@h/";
    const struct {
        std::string msg;
        std::string start;  // of the line written at level ALL (the message alone)
        std::string end;
        std::string infoEnd;  // of the line with the time, level, file and line in front
    } cases[] = {
        {std::string(max - 1, 'a'), std::string(max - 1, 'a'), "a", "a… (65535 bytes)"},
        {std::string(max, 'a'), std::string(max - 1 - 32, 'a'), "a… (65536 bytes)", "a… (65536 bytes)"},
        {std::string(204800, 'b'), "bbb", "b… (204800 bytes)", "b… (204800 bytes)"},
        {chinese, "名名名", "名… (300000 bytes)", "名… (300000 bytes)"},
        {breaks, "a\\na\\n", "… (100000 bytes)", "… (100000 bytes)"},
        {url, std::string(max - 100, 'x') + "https://bob:***@h/", "@h/", "@h/"},
    };
    for (const auto& c : cases) {
        fs::remove(logFile("long"));
        ::testing::internal::CaptureStdout();
        {
            BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::ALL, 1 << 30, "long");
            logger.all("", 0, c.msg);
            logger.info("f.cpp", 9, c.msg);
        }
        const std::string echoed = ::testing::internal::GetCapturedStdout();
        const std::string text = contents("long");
        EXPECT_EQ(echoed, text);
        const std::vector<std::string> lines = splitLines(text);
        ASSERT_EQ(lines.size(), 2u) << c.end;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size() + 1, max) << c.end;
            EXPECT_TRUE(base::util::isValidUtf8(line)) << c.end;
            EXPECT_EQ(line.find("SECRET"), std::string::npos);
        }
        EXPECT_TRUE(lines[0].ends_with(c.end))
            << lines[0].substr(lines[0].size() - std::min<std::size_t>(60, lines[0].size()));
        EXPECT_TRUE(lines[1].ends_with(c.infoEnd))
            << lines[1].substr(lines[1].size() - std::min<std::size_t>(60, lines[1].size()));
        EXPECT_TRUE(lines[0].starts_with(c.start)) << c.end;
        EXPECT_NE(lines[1].find("] [INFO] [f.cpp] [9] "), std::string::npos);
    }
}

// ---- trimming -----------------------------------------------------------------------------------

TEST_F(LoggerTest, TrimStartsAtTheLimitPlusOne) {
    QuietStdout quiet;
    BMCKestrelLogger logger(LoggerEnum::OPERATION, LogLevel::ALL, 100, "trim");
    // Bare lines are exactly the message plus a line feed: ten lines of 10 bytes reach the limit.
    for (int i = 0; i < 10; ++i) {
        logger.all("", 0, "line-" + std::to_string(i) + "...");
    }
    EXPECT_EQ(fs::file_size(logFile("trim")), 100u);
    EXPECT_EQ(logger.currLogFileSize.load(), 100);
    logger.all("", 0, "x");  // 102 bytes counted: keep 33, cut at 69
    EXPECT_EQ(contents("trim"), "line-7...\nline-8...\nline-9...\nx\n");
    EXPECT_EQ(logger.currLogFileSize.load(), 0);
    EXPECT_FALSE(fs::exists(logFile("trim").string() + ".bak"));
}

TEST_F(LoggerTest, TrimOfFullSizeOperationLogKeepsLastThird) {
    QuietStdout quiet;
    // Prefill so that one more 21-byte line brings the count to 10485761.
    const std::string tail = "the trigger line ...";  // 20 bytes + line feed
    std::string prefill;
    const std::size_t target = 10485761 - (tail.size() + 1);
    for (int i = 0; prefill.size() + 200 < target; ++i) {
        prefill += "entry " + std::to_string(i) + " " + std::string(80, 'p') + "\n";
    }
    // Whole lines: a last line cut short would be ended first, one byte more.
    prefill += std::string(target - prefill.size() - 1, 'p') + "\n";
    ASSERT_EQ(prefill.size(), target);
    home_.write("bmc_kestrel/var/log/operation.log", prefill);

    BMCKestrelLogger logger(LoggerEnum::OPERATION, LogLevel::ALL);
    EXPECT_EQ(logger.currLogFileSize.load(), static_cast<std::int64_t>(target));
    logger.all("", 0, tail);

    const std::string before = prefill + tail + "\n";
    // 10485761 * 0.33 in single precision truncates to 3460301.
    const std::size_t cut = before.size() - 3460301;
    const std::string expected = before.substr(before.find('\n', cut) + 1);
    const std::string after = contents("operation");
    EXPECT_EQ(after.size(), expected.size());
    EXPECT_TRUE(after == expected);
    EXPECT_EQ(after.substr(after.size() - tail.size() - 1), tail + "\n");
}

TEST_F(LoggerTest, TrimWithoutLineFeedInLastThirdEmptiesTheLog) {
    QuietStdout quiet;
    home_.write("bmc_kestrel/var/log/flat.log", "");
    BMCKestrelLogger logger(LoggerEnum::OPERATION, LogLevel::ALL, 100, "flat");
    logger.all("", 0, std::string(300, 'q'));  // the only line feed is the very last byte
    EXPECT_EQ(contents("flat"), "");
}

// A trim that fails (here its backup name is taken by a folder) fails no log call, which may be a destructor's
// or a failure handler's: the lines stay in the file, which grows on.
TEST_F(LoggerTest, ATrimThatFailsFailsNoLogCall) {
    QuietStdout quiet;
    home_.write("bmc_kestrel/var/log/stuck.log.bak/inside", "x");
    BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::ALL, 100, "stuck");
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        const std::string line = "line " + std::to_string(i) + " " + std::string(20, 'l');
        EXPECT_NO_THROW(logger.all("", 0, line)) << i;
        expected += line + "\n";
    }
    EXPECT_EQ(contents("stuck"), expected);
}

// A log file replaced by a folder while the program runs fails no log call, whose caller may be a destructor
// or a failure handler: standard error says once that the file cannot be written, not once per line, and once
// the folder has gone the file takes the lines again.
TEST_F(LoggerTest, ALogFileThatCannotBeOpenedFailsNoLogCall) {
    QuietStdout quiet;
    BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::ALL, 1 << 20, "swapped");
    logger.all("", 0, "before");
    fs::remove(logFile("swapped"));
    fs::create_directories(logFile("swapped") / "inside");
    {
        const CapturedStderr err;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NO_THROW(logger.all("", 0, "lost " + std::to_string(i))) << i;
        }
        std::fflush(stderr);
        EXPECT_EQ(
            occurrences(err.text(), "kestrel: the log file " + logFile("swapped").string() + " cannot be written"), 1u)
            << err.text();
    }
    fs::remove_all(logFile("swapped"));
    logger.all("", 0, "after");
    EXPECT_EQ(contents("swapped"), "after\n");
}

// A last line cut short (a full disk, a killed writer) is ended before the next line: glued to it, the next
// line would go with it when a trim cuts it, here within the kept third.
TEST_F(LoggerTest, ALineCutShortIsEndedBeforeTheNextOne) {
    QuietStdout quiet;
    struct Case {
        std::string name;
        std::string before;
        std::int64_t limit;
        std::string expected;
    };
    const std::string cutShort(100 * 1024, 'c');
    const std::string cutShortKept =
        std::string(static_cast<std::size_t>(base::constant::LOG_LINE_MAX_BYTES) - 1 - 32, 'c') + "… (" +
        std::to_string(cutShort.size()) + " bytes)\n";
    const std::vector<Case> cases = {
        {"short", "earlier\ncut sh", 1 << 20, "earlier\ncut sh\nnew line\n"},
        {"trimmed", std::string(200 * 1024, 'o') + "\n" + cutShort, 256 * 1024, cutShortKept + "new line\n"},
        {"whole", "earlier\n", 1 << 20, "earlier\nnew line\n"},
    };
    for (const Case& c : cases) {
        home_.write("bmc_kestrel/var/log/" + c.name + ".log", c.before);
        BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::ALL, c.limit, c.name);
        logger.all("", 0, "new line");
        EXPECT_TRUE(contents(c.name) == c.expected) << c.name << ": " << contents(c.name).size() << " bytes";
    }
}

// A log over its limit whose end is one line longer than any the logger writes (an older program's, as long
// as a request body) keeps its other lines: each line counts as at most LOG_LINE_MAX_BYTES, and the long one
// is kept cut, so a trim keeps at least as many lines as its kept third holds of the longest lines.
TEST_F(LoggerTest, TrimKeepsTheOtherLinesBesideAHugeOne) {
    QuietStdout quiet;
    const std::int64_t limit = 1 << 20;
    std::string earlier;
    for (int i = 0; i < 2000; ++i) {
        earlier += "entry " + std::to_string(i) + " " + std::string(40, 'e') + "\n";
    }
    struct Case {
        std::string name;
        std::string before;  // the file before the trigger line
        std::string expected;
    };
    const std::string huge(3 * 1024 * 1024, 'h');
    const std::string hugeCut =
        std::string(static_cast<std::size_t>(base::constant::LOG_LINE_MAX_BYTES) - 1 - 32, 'h') + "… (" +
        std::to_string(huge.size()) + " bytes)\n";
    std::string manyBefore;
    for (int i = 0; i < 60000; ++i) {
        manyBefore += "old " + std::to_string(i) + " " + std::string(30, 'o') + "\n";
    }
    const std::string lastEntry = "entry 1999 " + std::string(40, 'e') + "\n";
    const std::vector<Case> cases = {
        // The line that passed the limit is the huge one: everything before it stays.
        {"huge last", earlier + huge + "\n", earlier + hugeCut},
        // Within the kept third, the huge line is kept cut; the third counts it as a line of the longest size.
        {"huge inside", manyBefore + huge + "\n" + earlier, ""},
    };
    for (const Case& c : cases) {
        home_.write("bmc_kestrel/var/log/" + c.name + ".log", c.before);
        BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::ALL, limit, c.name);
        logger.all("", 0, "trigger");
        const std::string after = contents(c.name);
        EXPECT_EQ(logger.currLogFileSize.load(), 0) << c.name;
        ASSERT_TRUE(after.ends_with("trigger\n")) << c.name;
        if (!c.expected.empty()) {
            EXPECT_TRUE(after == c.expected + "trigger\n") << c.name << ": " << after.size() << " bytes";
            continue;
        }
        EXPECT_NE(after.find("\n" + hugeCut + earlier + "trigger\n"), std::string::npos) << c.name;
        EXPECT_EQ(after.find(std::string(70000, 'h')), std::string::npos) << c.name;
        // The lines before the huge one fill the third as the huge one counted 64 KiB.
        const std::size_t keep = static_cast<std::size_t>(
            static_cast<float>(c.before.size() + std::string("trigger\n").size()) * base::constant::LOG_FILE_KEEP_RATE);
        const std::size_t counted =
            after.size() - hugeCut.size() + static_cast<std::size_t>(base::constant::LOG_LINE_MAX_BYTES);
        EXPECT_LT(counted, keep) << c.name;
        EXPECT_GE(counted + 41, keep) << c.name;  // the next earlier line did not fit
        EXPECT_EQ(splitLines(after).back(), "trigger");
        EXPECT_NE(after.find(lastEntry), std::string::npos);
    }
}

TEST_F(LoggerTest, CleanLogFileReportsDeletionOfBackup) {
    QuietStdout quiet;
    BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::ALL, 1 << 20, "manual");
    for (int i = 0; i < 9; ++i) {
        logger.all("", 0, "row " + std::to_string(i) + "...");  // 9 bytes each
    }
    EXPECT_EQ(logger.cleanLogFile(), 0);
    // 81 counted: keep 26, cut at 55 lands inside row 6.
    EXPECT_EQ(contents("manual"), "row 7...\nrow 8...\n");
    EXPECT_FALSE(fs::exists(logFile("manual").string() + ".bak"));
    struct stat st {};
    ASSERT_EQ(::stat(logFile("manual").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// ---- concurrent writers ---------------------------------------------------------------------------

// Each writer's lines that survive in the file must be a gap-free run ending at its last line: a trim
// keeps a suffix of the file, so a gap or a missing last line means a line was lost.
void expectNoLostLines(const std::string& text, const std::vector<std::string>& writers, int perWriter) {
    std::map<std::string, std::vector<int>> seen;
    for (const std::string& line : splitLines(text)) {
        std::size_t sep = line.find(' ');
        ASSERT_NE(sep, std::string::npos) << "torn line: " << line;
        std::string who = line.substr(0, sep);
        std::string rest = line.substr(sep + 1);
        ASSERT_EQ(rest.size(), 30u) << "torn line: " << line;
        seen[who].push_back(std::stoi(rest));
    }
    bool anySurvivor = false;
    for (const std::string& w : writers) {
        const std::vector<int>& got = seen[w];
        if (got.empty()) {
            continue;
        }
        anySurvivor = true;
        EXPECT_EQ(got.back(), perWriter - 1) << w;
        for (std::size_t i = 1; i < got.size(); ++i) {
            ASSERT_EQ(got[i], got[i - 1] + 1) << w << " lost a line after " << got[i - 1];
        }
    }
    EXPECT_TRUE(anySurvivor);
}

std::string numbered(const std::string& who, int i) {
    std::string n = std::to_string(i);
    return who + " " + std::string(30 - n.size(), '0') + n;
}

constexpr int LINES = 3000;
constexpr std::int64_t SMALL_LIMIT = 8192;

TEST_F(LoggerTest, ThreadsSharingOneLoggerLoseNoLinesAcrossTrims) {
    QuietStdout quiet;
    BMCKestrelLogger logger(LoggerEnum::DEBUG, LogLevel::ALL, SMALL_LIMIT, "threads");
    std::vector<std::string> names = {"a", "b", "c", "d"};
    std::vector<std::thread> threads;
    for (const std::string& n : names) {
        threads.emplace_back([&logger, n] {
            for (int i = 0; i < LINES; ++i) {
                logger.all("", 0, numbered(n, i));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    expectNoLostLines(contents("threads"), names, LINES);
}

TEST_F(LoggerTest, TwoLoggersOnOneFileLoseNoLinesAcrossTrims) {
    // Two objects open the file separately, as the two programs do.
    QuietStdout quiet;
    BMCKestrelLogger first(LoggerEnum::DEBUG, LogLevel::ALL, SMALL_LIMIT, "shared");
    BMCKestrelLogger second(LoggerEnum::DEBUG, LogLevel::ALL, SMALL_LIMIT, "shared");
    std::thread a([&] {
        for (int i = 0; i < LINES; ++i) {
            first.all("", 0, numbered("a", i));
        }
    });
    std::thread b([&] {
        for (int i = 0; i < LINES; ++i) {
            second.all("", 0, numbered("b", i));
        }
    });
    a.join();
    b.join();
    expectNoLostLines(contents("shared"), {"a", "b"}, LINES);
}

TEST_F(LoggerTest, ForkedWriterLosesNoLinesAcrossTrims) {
    const struct {
        const char* name;
        bool childOpensItsOwn;
    } cases[] = {{"inherited", false}, {"own", true}};
    for (const auto& c : cases) {
        QuietStdout quiet;
        auto logger = std::make_unique<BMCKestrelLogger>(LoggerEnum::DEBUG, LogLevel::ALL, SMALL_LIMIT, c.name);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (c.childOpensItsOwn) {
                BMCKestrelLogger own(LoggerEnum::DEBUG, LogLevel::ALL, SMALL_LIMIT, c.name);
                for (int i = 0; i < LINES; ++i) {
                    own.all("", 0, numbered("child", i));
                }
            } else {
                for (int i = 0; i < LINES; ++i) {
                    logger->all("", 0, numbered("child", i));
                }
            }
            std::fflush(stdout);
            ::_exit(0);
        }
        for (int i = 0; i < LINES; ++i) {
            logger->all("", 0, numbered("parent", i));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        expectNoLostLines(contents(c.name), {"parent", "child"}, LINES);
        EXPECT_FALSE(fs::exists(logFile(c.name).string() + ".bak")) << c.name;
    }
}

// ---- the process-wide loggers (each case in a fresh child process) ----------------------------

class GlobalLoggerDeathTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GlobalLoggerDeathTest, StartUpFailuresPrintTheirTextAndExit) {
    // The child process re-runs this body, so the paths must not depend on fresh temp folders.
    const char* current = std::getenv("HOME");
    const std::string home = current != nullptr ? current : "/tmp";
    const std::string missing = "/nonexistent/kestrel-home";
    const struct {
        const char* home;
        const char* variable;
        const char* value;
        std::string message;
    } cases[] = {
        {nullptr, "DEBUG_LOG_LEVEL", nullptr, "Failed to get home directory"},
        {missing.c_str(), "DEBUG_LOG_LEVEL", nullptr, "Home directory " + missing + " does not exist"},
        {home.c_str(), "DEBUG_LOG_LEVEL", "verbose", "should in \\['OFF'"},
        {home.c_str(), "EXTEND_RULES_LOG_LEVEL", "ALL", "init logger failed"},
    };
    for (const auto& c : cases) {
        test::ScopedEnv h("HOME", c.home);
        test::ScopedEnv v(c.variable, c.value);
        EXPECT_EXIT(base::util::logging::debugLogger().info("x", 1, "never"), ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(GlobalLoggerDeathTest, AThrowingStartUpLeavesTheNextUseToTryAgain) {
    const char* current = std::getenv("HOME");
    const std::string home = current != nullptr ? current : "/tmp";
    test::ScopedEnv h("HOME", home.c_str());
    test::ScopedEnv v("DEBUG_LOG_LEVEL", "verbose");
    EXPECT_EXIT(
        {
            try {
                base::util::logging::initLoggersOrThrow();
                std::_Exit(2);  // a bad level must not start the loggers
            } catch (const std::exception& e) {
                if (std::string(e.what()).find("init logger failed") == std::string::npos) {
                    std::_Exit(3);
                }
            }
            // Once the level is mended, the loggers start.
            ::setenv("DEBUG_LOG_LEVEL", "OFF", 1);
            base::util::logging::initLoggersOrThrow();
            base::util::logging::debugLogger().info("x", 1, "dropped");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Still the same level: a later use ends the process as any start-up failure does.
    EXPECT_EXIT(
        {
            try {
                base::util::logging::initLoggersOrThrow();
            } catch (const std::exception&) {
            }
            base::util::logging::debugLogger().info("x", 1, "never");
        },
        ::testing::ExitedWithCode(1), "init logger failed");
}

TEST_F(GlobalLoggerDeathTest, GlobalsAreCreatedLazilyInOrder) {
    test::TempDir tmp;
    test::ScopedEnv h("HOME", tmp.str().c_str());
    test::ScopedEnv v("OPERATION_LOG_LEVEL", "OFF");
    const fs::path logDir = tmp.path() / "bmc_kestrel/var/log";
    EXPECT_EXIT(
        {
            if (fs::exists(tmp.path() / "bmc_kestrel")) {
                std::_Exit(2);  // something was created before first use
            }
            KLOG_INFO(base::util::logging::operationLogger(), "dropped");
            KLOG_INFO(base::util::logging::extendRulesLogger(), "kept");
            struct stat st {};
            bool ok = fs::file_size(logDir / "operation.log") == 0 && fs::file_size(logDir / "debug.log") == 0 &&
                      test::readFile(logDir / "extend_rules.log").find("] [INFO] [bmc_kestrel_logger_test] [") !=
                          std::string::npos &&
                      ::stat(logDir.c_str(), &st) == 0 && (st.st_mode & 0007) == 0 &&
                      ::stat((tmp.path() / "bmc_kestrel").c_str(), &st) == 0 && (st.st_mode & 0007) == 0;
            std::error_code ec;
            fs::remove_all(tmp.path(), ec);
            std::_Exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
