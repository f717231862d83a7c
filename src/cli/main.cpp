// Entry of kestrel-check.
//
// Exit status: 0 when the command ran completely (whatever it found), 1 when it failed (the message goes
// to standard error and the debug log), 2 when it ran but part of the check did not complete (issues.json
// is still written).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/common/session_controller.h"
#include "base/constant/kestrel_constant.h"
#include "base/dao/db_init.h"
#include "base/sqlite/db_connections.h"
#include "base/task/grammar/init_process.h"
#include "base/util/arg_parser.h"
#include "base/util/bmc_kestrel_logger.h"
#include "base/util/file_operate.h"
#include "base/util/kestrel_path.h"
#include "cli/command/base_cmd.h"
#include "cli/command/check.h"
#include "cli/handler/consistency_handler.h"

namespace cli {

namespace fs = std::filesystem;
using base::util::FileOperate;
using base::util::KestrelPath;

namespace {

constexpr int EXIT_COMPLETE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_INCOMPLETE = 2;

void reportFailure(const std::string& message) {
    std::cerr << message << std::endl;
    base::util::debugLogger().error("main", __LINE__, message);
}

// The parse tables and findings of one run live in a database of their own under cli_data, never in the
// user's databases: a check must not disturb the server's data nor share tables with a parallel run.
class RunDatabase {
  public:
    RunDatabase() {
        std::string name = (KestrelPath::cliDataDir() / "check_XXXXXX.db").string();
        const int fd = ::mkostemps(name.data(), 3, O_CLOEXEC);
        if (fd < 0) {
            throw std::runtime_error("cannot create the run database in " + KestrelPath::cliDataDir().string());
        }
        ::close(fd);
        path_ = name;
        try {
            base::dao::createWorkspaceDb(path_);
        } catch (...) {
            remove(true);
            throw;
        }
        base::common::SessionController::defaultUser().setWorkspaceDbPathOverride(path_);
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
            base::common::SessionController::defaultUser().setWorkspaceDbPathOverride("");
            base::sqlite::DbConnections::close(path_);
        }
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            std::error_code ec;
            fs::remove(path_ + suffix, ec);
        }
    }

    std::string path_;
    bool closeOnExit_ = true;
};

}  // namespace

// Builds the parser with every command, parses the arguments and runs the selected command.
int parseArgs(const std::vector<std::string>& args) {
    base::util::ArgParser parser("", "");
    parser.addNameSpace(base::util::ArgType::POSITION, 0, "", "");
    for (const auto& cmd : command::subCommands()) {
        cmd->registerCmd(parser);
    }
    base::util::ParseContext context = parser.parseArgument(args);
    if (!context.hasFunc()) {
        return EXIT_COMPLETE;
    }
    RunDatabase runDb;
    const base::util::KestrelResult<std::string> result = context.function()(context.argObj());
    // The engine's threads must not outlive the data they work on, nor race the exit.
    const bool engineStopped = handler::ConsistencyHandler::shutdown();
    if (!engineStopped) {
        runDb.keepConnectionOpen();
    }
    int status = EXIT_COMPLETE;
    if (!result.errorCode) {
        reportFailure(result.msg);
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
    std::_Exit(status);
}

int entry(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::string help;
        for (const auto& cmd : command::subCommands()) {
            help += cmd->help();
        }
        std::cout << help << std::endl;
        return EXIT_COMPLETE;
    }
    try {
        base::task::grammar::initProcess();
        FileOperate::createDir(KestrelPath::cliDataDir());
        // Output of an earlier run must never pass for this run's, whatever becomes of this one.
        FileOperate::deleteFile(command::Check::issuesFile());
        FileOperate::deleteFile(handler::ConsistencyHandler::taskData());
        return parseArgs(args);
    } catch (const std::exception& e) {
        reportFailure(e.what());
        return EXIT_FAILED;
    }
}

}  // namespace cli

int main(int argc, char** argv) {
    return cli::entry(std::vector<std::string>(argv + 1, argv + argc));
}
