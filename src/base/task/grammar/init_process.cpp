#include "base/task/grammar/init_process.h"

#include "base/common/repos/repo_discovery.h"
#include "base/common/users/session_controller.h"
#include "base/dao/db_init.h"
#include "base/task/grammar/python_script.h"
#include "base/task/grammar/rule_loader.h"
#include "base/util/files/kestrel_path.h"

namespace base::task::grammar {

// No memory limit is set: an address-space limit would also bind git, python3 and conan, which the
// process starts and which inherit it.
void initProcess() {
    // Before anything is created, so every file and folder of the process gets it.
    util::files::setProcessUmask();
    common::repos::installRepoDiscovery();
    common::users::SessionController::installDbOwners();
    util::files::KestrelPath::createDirs();
    ::base::dao::initDatabase();
    // Reads the extension-rule file that createDirs seeds.
    loadRules();
    // The helper scripts run with the python3 found now, not whatever PATH holds later.
    PythonScript::resolvePython3();
}

}  // namespace base::task::grammar
