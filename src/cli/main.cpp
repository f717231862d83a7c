// Entry of kestrel-check.
//
// Exit status: 0 when the command ran completely (whatever it found), 1 when it failed (the message goes
// to standard error and the debug log), 2 when it ran but part of the check did not complete (issues.json
// is still written).
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/common/users/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/db_init.h"
#include "base/sqlite/db_connections.h"
#include "base/task/grammar/init_process.h"
#include "base/task/grammar/python_script.h"
#include "base/util/args/arg_parser.h"
#include "base/util/domain/unread_inputs.h"
#include "base/util/files/file_lock.h"
#include "base/util/files/file_operate.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/stop_signals.h"
#include "cli/closed_output.h"
#include "cli/command/base_cmd.h"
#include "cli/command/check.h"
#include "cli/user_report.h"

namespace cli {

namespace fs = std::filesystem;
using base::util::files::KestrelPath;
using base::util::logging::LogLevel;

namespace {

constexpr int EXIT_COMPLETE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_INCOMPLETE = 2;

// The parser ignores what it does not know; a misspelled option must not pass for a run with it.
void reportIgnored(const std::vector<base::util::args::IgnoredArgument>& ignored) {
    using Kind = base::util::args::IgnoredArgument::Kind;
    for (const base::util::args::IgnoredArgument& arg : ignored) {
        const char* what = arg.kind == Kind::UNKNOWN_OPTION  ? "ignored unknown option: "
                           : arg.kind == Kind::MISSING_VALUE ? "ignored option without a value: "
                                                             : "ignored surplus argument: ";
        std::cerr << what << arg.text << std::endl;
        DEBUG_LOG_WARN(what + arg.text);
    }
}

constexpr std::size_t OUTPUT_COUNT = 2;

// The run's outputs.
std::array<fs::path, OUTPUT_COUNT> outputFiles() {
    return {command::Check::issuesFile(), command::Check::consistencyFile()};
}

// A failed run leaves no output: an earlier run's would pass for its own. Called with the cli_data lock
// held, so no other run is writing or reading them meanwhile.
void removeOutputs(bool toDebugLog = true) {
    for (const fs::path& file : outputFiles()) {
        std::error_code ec;
        // A folder of that name is nobody's output.
        if (!fs::is_directory(fs::symlink_status(file, ec)) && !fs::remove(file, ec) && ec) {
            reportToUser("cannot remove " + file.string() + ": " + ec.message(), LogLevel::ERROR, toDebugLog);
        }
    }
}

// Everything a run keeps under cli_data shares the stem "check_XXXXXX": the lock that says the run is
// alive (".lock", held until the process ends), its database (".db" and SQLite's side files) and the
// folder of its helper-script temp files (".tmp"). A run killed half-way leaves them behind; the next
// run removes them once their lock is free.
constexpr char RUN_PREFIX[] = "check_";
constexpr const char* RUN_DB_SUFFIXES[] = {".db", ".db-journal", ".db-wal", ".db-shm"};

void removeRunFiles(const std::string& stem) {
    std::error_code ec;
    for (const char* suffix : RUN_DB_SUFFIXES) {
        fs::remove(stem + suffix, ec);
    }
    fs::remove_all(stem + ".tmp", ec);
}

// Removes the files of runs that are no longer alive. Called with the cli_data lock held, so no run
// is creating its files meanwhile.
void removeStaleRunFiles() {
    std::error_code ec;
    std::vector<std::string> stems;
    for (fs::directory_iterator it(KestrelPath::cliDataDir(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Half-written outputs of a run killed while it replaced them (only a lock holder writes them).
        const std::string issues = std::string(base::util::files::FileOperate::REPLACING_TEMP_PREFIX) +
                                   command::Check::issuesFile().filename().string() + ".";
        const std::string task = std::string(base::util::files::FileOperate::REPLACING_TEMP_PREFIX) +
                                 command::Check::consistencyFile().filename().string() + ".";
        if (name.starts_with(issues) || name.starts_with(task)) {
            std::error_code removeEc;
            fs::remove(it->path(), removeEc);
            continue;
        }
        if (!name.starts_with(RUN_PREFIX)) {
            continue;
        }
        const std::size_t dot = name.find('.');
        if (dot == std::string::npos) {
            continue;
        }
        const std::string stem = (KestrelPath::cliDataDir() / name.substr(0, dot)).string();
        if (std::find(stems.begin(), stems.end(), stem) == stems.end()) {
            stems.push_back(stem);
        }
    }
    base::util::files::removeUnlockedRuns(stems, ".lock", [](const std::string& stem) {
        removeRunFiles(stem);
        DEBUG_LOG_INFO("removed the files of an ended run: " + stem);
    });
}

// Last-chance clean-up of a run that ends abnormally (a stop signal, once the programs the run started are
// ended; std::terminate): the outputs, as for any failed run, its database files and then its lock are
// unlinked. A stop also removes the helper-script folder (tens of MB on a big workspace) before the lock;
// std::terminate unlinks alone and leaves the folder to the next run, which removes it once the lock is free.
class AbnormalExitCleanup {
  public:
    // Once the run holds the cli_data lock: the outputs.
    static void armOutputs() {
        change([] {
            std::size_t i = 0;
            for (const fs::path& output : outputFiles()) {
                copy(files()[i++], output.string());
            }
        });
        installHandlers();
    }
    // Once the run has its own files: those as well.
    static void arm(const std::string& stem) {
        change([&stem] {
            std::size_t i = 0;
            for (const fs::path& output : outputFiles()) {
                copy(files()[i++], output.string());
            }
            for (const char* suffix : RUN_DB_SUFFIXES) {
                copy(files()[i++], stem + suffix);
            }
            copy(files()[i], stem + ".lock");
            copy(scriptFolder(), stem + ".tmp");
        });
        installHandlers();
    }
    // Once the run's own files go, whose names may serve another run when the lock file has gone: the outputs
    // alone, which only this process writes until it ends (it holds the cli_data lock).
    static void armOutputsOnly() {
        change([] {
            for (std::size_t i = OUTPUT_COUNT; i < FILE_COUNT; ++i) {
                files()[i][0] = '\0';
            }
            scriptFolder()[0] = '\0';
        });
    }
    static void disarm() {
        base::util::process::StopSignals::unlessStopped([] { armed().store(false); });
    }

  private:
    static constexpr std::size_t FILE_COUNT = OUTPUT_COUNT + std::size(RUN_DB_SUFFIXES) + 1;
    using Name = std::array<char, PATH_MAX>;

    static std::array<Name, FILE_COUNT>& files() {
        static std::array<Name, FILE_COUNT> names{};
        return names;
    }
    // Its own name: the folder is removed on a stop alone.
    static Name& scriptFolder() {
        static Name name{};
        return name;
    }
    static void installHandlers() {
        // On a stop signal the programs the run started are ended first, so none writes on after it. Every
        // signal that would end the run and that it can catch (not a fault of its own) is one.
        static const std::vector<int> ALSO_STOPPING = [] {
            std::vector<int> signals{SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                     SIGPROF, SIGPOLL, SIGPWR,  SIGXCPU, SIGSTKFLT};
            for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
                signals.push_back(signal);
            }
            return signals;
        }();
        base::util::process::StopSignals::install(onStop, ALSO_STOPPING);
        std::set_terminate(onTerminate);
    }
    // Changes the names while no stop is unlinking them, and none once a stop has come; std::terminate's
    // unlinking never meets a half-copied name either.
    static void change(const std::function<void()>& names) {
        base::util::process::StopSignals::unlessStopped([&names] {
            armed().store(false);
            names();
            armed().store(true);
        });
    }
    static std::atomic<bool>& armed() {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static void copy(Name& to, const std::string& from) {
        const std::size_t n = std::min(from.size(), to.size() - 1);
        // A name too long to keep whole is not kept at all.
        to[n == from.size() ? n : 0] = '\0';
        if (n == from.size()) {
            std::memcpy(to.data(), from.data(), n);
        }
    }
    // `withFolder` on the stopping thread alone, an ordinary thread: the tree walk may allocate.
    static void unlinkAll(bool withFolder) noexcept {
        if (!armed().exchange(false)) {
            return;
        }
        for (std::size_t i = 0; i < FILE_COUNT; ++i) {
            // The folder takes a while: the run's threads go on meanwhile, and may still add a file to it or
            // open the database anew, so the quick unlinks come after it.
            if (i == OUTPUT_COUNT && withFolder && scriptFolder()[0] != '\0') {
                removeFolder(scriptFolder().data());
            }
            if (files()[i][0] != '\0') {
                ::unlink(files()[i].data());
            }
        }
    }
    static void removeFolder(const char* folder) noexcept {
        constexpr int ATTEMPTS = 5;
        std::error_code ec;
        for (int i = 0; i < ATTEMPTS && fs::exists(fs::symlink_status(folder, ec)); ++i) {
            fs::remove_all(folder, ec);
        }
    }
    static void onStop() { unlinkAll(true); }
    [[noreturn]] static void onTerminate() {
        unlinkAll(false);
        std::abort();
    }
};

// The parse tables and findings of one run live in a database of their own under cli_data, never in the
// user's databases: a check must not disturb the server's data nor share tables with a parallel run.
class RunDatabase {
  public:
    RunDatabase() {
        std::string lockName = (KestrelPath::cliDataDir() / "check_XXXXXX.lock").string();
        const int fd = ::mkostemps(lockName.data(), 5, O_CLOEXEC);
        if (fd < 0) {
            throw std::runtime_error("cannot create the run database in " + KestrelPath::cliDataDir().string());
        }
        alive_ = base::util::files::FileLock(lockName);
        ::close(fd);
        stem_ = lockName.substr(0, lockName.size() - 5);
        AbnormalExitCleanup::arm(stem_);
        const std::string name = stem_ + ".db";
        const int dbFd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (dbFd < 0) {
            AbnormalExitCleanup::armOutputsOnly();
            removeRunFiles(stem_);
            throw std::runtime_error("cannot create the run database in " + KestrelPath::cliDataDir().string());
        }
        ::close(dbFd);
        path_ = name;
        base::sqlite::DbConnections::markScratch(path_);
        try {
            base::dao::createWorkspaceDb(path_);
        } catch (...) {
            remove(true);
            throw;
        }
        base::common::users::SessionController::defaultUser().setWorkspaceDbPathOverride(path_);
        base::task::grammar::setScriptTempRoot(stem_ + ".tmp");
    }
    ~RunDatabase() { removeFiles(); }
    RunDatabase(const RunDatabase&) = delete;
    RunDatabase& operator=(const RunDatabase&) = delete;

    // Threads that may still use the connection: the files are unlinked but the connection stays open.
    void keepConnectionOpen() { closeOnExit_ = false; }

    void removeFiles() {
        if (!path_.empty()) {
            remove(closeOnExit_);
            path_.clear();
        }
    }

  private:
    void remove(bool closeConnection) {
        // With threads still running the override stays, so they never turn to the user's databases.
        if (closeConnection) {
            base::common::users::SessionController::defaultUser().setWorkspaceDbPathOverride("");
            base::sqlite::DbConnections::close(path_);
        }
        AbnormalExitCleanup::armOutputsOnly();
        removeRunFiles(stem_);
        // The lock file goes last: until then the files above belong to a live run.
        std::error_code ec;
        fs::remove(stem_ + ".lock", ec);
    }

    base::util::files::FileLock alive_;
    std::string stem_;
    std::string path_;
    bool closeOnExit_ = true;
};

}  // namespace

// Builds the parser with every command, parses the arguments and runs the selected command.
int parseArgs(const std::vector<std::string>& args) {
    base::util::args::ArgParser parser("", "");
    parser.addNameSpace(base::util::args::ArgType::POSITION, 0, "", "");
    for (const auto& cmd : command::subCommands()) {
        cmd->registerCmd(parser);
    }
    base::util::args::ParseContext context = parser.parseArgument(args);
    reportIgnored(context.ignored());
    if (!context.hasFunc()) {
        AbnormalExitCleanup::disarm();
        return EXIT_COMPLETE;
    }
    RunDatabase runDb;
    base::util::KestrelResult<std::string> result(true, "");
    try {
        result = context.function()(context.argObj());
    } catch (const std::exception& e) {
        // Reported as the command's failure once the engine is stopped and the run's files are gone.
        result = base::util::KestrelResult<std::string>(false, e.what());
    }
    // The engine's threads must not outlive the data they work on, nor race the exit.
    bool engineStopped = true;
    for (const auto& cmd : command::subCommands()) {
        engineStopped = cmd->shutdown() && engineStopped;
    }
    if (!engineStopped) {
        runDb.keepConnectionOpen();
    }
    int status = EXIT_COMPLETE;
    if (!result.errorCode) {
        reportToUser(result.msg, LogLevel::ERROR);
        removeOutputs();
        status = EXIT_FAILED;
    } else if (!result.data.empty()) {
        for (const std::string& reason : result.data) {
            std::cerr << reason << std::endl;
        }
        status = EXIT_INCOMPLETE;
    }
    runDb.removeFiles();
    // Detached threads of the engines may still be winding down: leave without running static destructors
    // under them. Every file is closed by now and the logs are written unbuffered.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // A run a stop signal has reached ends by that signal, its outputs removed, not with this status.
    base::util::process::StopSignals::beforeExit();
    std::_Exit(status);
}

namespace {

bool isHelpOption(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// The help of every command for no arguments, "--help" or "-h"; a command's own for "<command> --help"
// or "<command> -h". Empty when the arguments ask for no help.
std::string requestedHelp(const std::vector<std::string>& args) {
    std::string help;
    for (const auto& cmd : command::subCommands()) {
        if (args.empty() || isHelpOption(args[0]) ||
            (args.size() == 2 && args[0] == cmd->name && isHelpOption(args[1]))) {
            help += cmd->help();
        }
    }
    return help;
}

}  // namespace

int entry(const std::vector<std::string>& args) {
    // Before any set-up: asking for help creates nothing.
    if (const std::string help = requestedHelp(args); !help.empty()) {
        std::cout << help << std::endl;
        return EXIT_COMPLETE;
    }
    try {
        // The mask first: it applies to every file and folder the process creates.
        base::util::files::setProcessUmask();
        const fs::path data = KestrelPath::cliDataDir();
        fs::create_directories(data);
        // One run at a time per data folder, until the process ends: a parallel run would read, replace or
        // remove the outputs under it. The earlier run's outputs stay until this run replaces them with
        // its own, or removes them when it fails, so a reader of them right after that run finds them.
        // The kernel drops the lock when the process ends, however it ends.
        const base::util::files::FileLock dataLock(
            data, [&data] { std::cerr << "另一个检查正在使用 " << data.string() << "，等待其结束" << std::endl; });
        AbnormalExitCleanup::armOutputs();
        try {
            // A bad log level fails the run here, before this run has created any file.
            base::util::logging::initLoggersOrThrow();
        } catch (const std::exception& e) {
            // Without loggers the failure goes to standard error alone.
            reportToUser(e.what(), LogLevel::ERROR, false);
            removeOutputs(false);
            return EXIT_FAILED;
        }
        try {
            removeStaleRunFiles();
            base::task::grammar::initProcess();
            base::util::domain::UnreadInputs::enable();
            return parseArgs(args);
        } catch (const std::exception& e) {
            reportToUser(e.what(), LogLevel::ERROR);
            removeOutputs();
            return EXIT_FAILED;
        }
    } catch (const std::exception& e) {
        // Without the lock the outputs belong to whoever holds it.
        reportToUser(e.what(), LogLevel::ERROR);
        return EXIT_FAILED;
    }
}

}  // namespace cli

namespace {

constexpr int MALLOC_ARENAS = 8;

}  // namespace

int main(int argc, char** argv) {
    cli::ignoreClosedOutput();
    // The run's threads share a few malloc arenas: an arena per thread would each keep its freed room, and
    // the run's peak memory with it; fewer would have the threads queue for their locks.
    ::mallopt(M_ARENA_MAX, MALLOC_ARENAS);
    const int status = cli::entry(std::vector<std::string>(argv + 1, argv + argc));
    base::util::process::StopSignals::beforeExit();
    return status;
}
