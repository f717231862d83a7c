// Entry of kestrel-server.
#include <malloc.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/common/http/body_memory_budget.h"
#include "base/task/grammar/init_process.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/stop_signals.h"
#include "server/bounded_server.h"
#include "server/controller/workspace_controller.h"
#include "server/data_folder_lock.h"
#include "server/http_server.h"
#include "server/model/manifest_status.h"
#include "server/service/service_init.h"

namespace {

// glibc's starting thresholds for blocks of their own mapping and for giving back an arena's free top.
constexpr int MALLOC_THRESHOLD = 128 * 1024;

// Sets up the server and serves until it fails; its exit status.
int serve(const std::vector<std::string>& args) {
    try {
        const server::DataFolderLock dataFolder;
        base::task::grammar::initProcess();
        // The build tool's configuration normally lives in /etc; a test run points at its own copy.
        if (const char* conf = std::getenv("KESTREL_PLINTH_CONF"); conf != nullptr && *conf != '\0') {
            base::util::process::BuildToolSettings settings = base::util::process::getBuildToolSettings();
            settings.partnerConfPath = conf;
            base::util::process::setBuildToolSettings(settings);
        }
        // A test run may shorten or lengthen the manifest status's recomputation interval and the
        // server's waits for a request, and set the memory request bodies may take together.
        server::model::ManifestStatus::readUpdateIntervalFromEnvironment();
        server::BoundedServer::readWaitsFromEnvironment();
        base::common::http::BodyMemoryBudget::readFromEnvironment();
        server::controller::WorkspaceController::initDefaultUserWorkspaceName();
        server::service::initTask();
        server::HttpServer httpServer(args);
        return httpServer.run();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        DEBUG_LOG_ERROR(e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // glibc raises both thresholds as a process frees large blocks (to 32 and 64 MB). A worker's arena then
    // keeps the top of what a large request body took, which malloc_trim does not give back, and the
    // server has many workers: bodies one after another would each leave up to 64 MB behind. Kept where
    // they start, large blocks are mapped of their own (and unmapped when freed) and a free top is given back.
    ::mallopt(M_MMAP_THRESHOLD, MALLOC_THRESHOLD);
    ::mallopt(M_TRIM_THRESHOLD, MALLOC_THRESHOLD);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // First: a stop signal ends the programs the server started before it ends itself.
    base::util::process::StopSignals::install();
    const int status = serve(args);
    // A server a stop signal has reached ends by that signal, not with this status.
    base::util::process::StopSignals::beforeExit();
    return status;
}
