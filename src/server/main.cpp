// Entry of kestrel-server.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/task/grammar/init_process.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "base/util/process/build_tool_cmd.h"
#include "base/util/process/stop_signals.h"
#include "server/controller/workspace_controller.h"
#include "server/http_server.h"
#include "server/service/service_init.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // First: a stop signal ends the programs the server started before it ends itself.
    base::util::process::StopSignals::install();
    try {
        base::task::grammar::initProcess();
        // The build tool's configuration normally lives in /etc; a test run points at its own copy.
        if (const char* conf = std::getenv("KESTREL_PLINTH_CONF"); conf != nullptr && *conf != '\0') {
            base::util::process::BuildToolSettings settings = base::util::process::getBuildToolSettings();
            settings.partnerConfPath = conf;
            base::util::process::setBuildToolSettings(settings);
        }
        server::controller::WorkspaceController::initDefaultUserWorkspaceName();
        server::service::initTask();
        server::HttpServer httpServer(args);
        return httpServer.run();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        base::util::logging::debugLogger().error("main", __LINE__, e.what());
        return 1;
    }
}
