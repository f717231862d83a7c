#include "base/constant/kestrel_constant.h"

#include <unistd.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace base::constant {
namespace {

namespace fs = std::filesystem;

// Every shipped-file location, derived together from one root so that they never disagree.
struct ShippedPaths {
    explicit ShippedPaths(const fs::path& root)
        : workPath(root.string()),
          toolPath((root / "tools").string()),
          staticDataDir((root / "data").string()),
          resources((root / "resources").string()),
          localTempPath((root / "temp").string()),
          modelSchemaDir((fs::path(staticDataDir) / "model_schema").string()),
          grammarCheckWhitelist(fs::path(staticDataDir) / "whitelist.json"),
          complexRulesConfig(fs::path(staticDataDir) / "complex_rules.json"),
          baseRulesConfig(fs::path(staticDataDir) / "base_rules.json"),
          consCheckConfig(fs::path(staticDataDir) / "cons_check.json"),
          reposInfoConfig(fs::path(staticDataDir) / "repos_info.json"),
          initCommonDb((fs::path(resources) / "initCommonDB.sql").string()),
          initUserDb((fs::path(resources) / "initUserDB.sql").string()),
          initWorkspaceDb((fs::path(resources) / "initWorkspaceDB.sql").string()),
          yamlToJsonScript((fs::path(toolPath) / "yaml_to_json.py").string()),
          buildManifestScript((fs::path(toolPath) / "build_manifest.py").string()),
          duplicateKeyCheckScript((fs::path(toolPath) / "duplicate_key_check.py").string()),
          localPluginsPath((fs::path(toolPath) / "plugins").string()),
          modelCheckExtendScript((fs::path(localPluginsPath) / "main.py").string()) {}

    std::string workPath;
    std::string toolPath;
    std::string staticDataDir;
    std::string resources;
    std::string localTempPath;
    std::string modelSchemaDir;
    fs::path grammarCheckWhitelist;
    fs::path complexRulesConfig;
    fs::path baseRulesConfig;
    fs::path consCheckConfig;
    fs::path reposInfoConfig;
    std::string initCommonDb;
    std::string initUserDb;
    std::string initWorkspaceDb;
    std::string yamlToJsonScript;
    std::string buildManifestScript;
    std::string duplicateKeyCheckScript;
    std::string localPluginsPath;
    std::string modelCheckExtendScript;
};

fs::path executableDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty() || !exe.has_parent_path()) {
        // No fallback to the current directory: that is exactly the folder we must not trust.
        throw std::runtime_error("Failed to locate the program directory");
    }
    return exe.parent_path();
}

fs::path currentDirectory() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd;
}

// Readers take a snapshot under the lock, so a concurrent setWorkPath never leaves them a half-built set.
struct RootState {
    std::mutex mutex;
    std::shared_ptr<const ShippedPaths> shipped;
    std::shared_ptr<const std::string> startDir;
};

RootState& state() {
    static RootState s;
    return s;
}

std::shared_ptr<const ShippedPaths> shipped() {
    RootState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.shipped) {
        s.shipped = std::make_shared<const ShippedPaths>(executableDirectory());
    }
    return s.shipped;
}

std::shared_ptr<const std::string> startDir() {
    RootState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.startDir) {
        s.startDir = std::make_shared<const std::string>(currentDirectory().string());
    }
    return s.startDir;
}

}  // namespace

std::string WORK_PATH() {
    return shipped()->workPath;
}

void setWorkPath(const std::string& path) {
    auto paths = std::make_shared<const ShippedPaths>(fs::path(path));
    RootState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.shipped = std::move(paths);
}

std::string startDirectory() {
    return *startDir();
}

void setStartDirectory(const std::string& path) {
    auto dir = std::make_shared<const std::string>(path);
    RootState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.startDir = std::move(dir);
}

std::string TOOL_PATH() {
    return shipped()->toolPath;
}
std::string STATIC_DATA_DIR() {
    return shipped()->staticDataDir;
}
std::string RESOURCES() {
    return shipped()->resources;
}
std::string LOCAL_TEMP_PATH() {
    return shipped()->localTempPath;
}
std::string MODEL_SCHEMA_DIR() {
    return shipped()->modelSchemaDir;
}

std::filesystem::path GRAMMAR_CHECK_WHITELIST() {
    return shipped()->grammarCheckWhitelist;
}
std::filesystem::path COMPLEX_RULES_CONFIG() {
    return shipped()->complexRulesConfig;
}
std::filesystem::path BASE_RULES_CONFIG() {
    return shipped()->baseRulesConfig;
}
std::filesystem::path CONS_CHECK_CONFIG() {
    return shipped()->consCheckConfig;
}
std::filesystem::path REPOS_INFO_CONFIG() {
    return shipped()->reposInfoConfig;
}

std::string INIT_COMMON_DB() {
    return shipped()->initCommonDb;
}
std::string INIT_USER_DB() {
    return shipped()->initUserDb;
}
std::string INIT_WORKSPACE_DB() {
    return shipped()->initWorkspaceDb;
}

std::string YAML_TO_JSON_SCRIPT() {
    return shipped()->yamlToJsonScript;
}
std::string BUILD_MANIFEST_SCRIPT() {
    return shipped()->buildManifestScript;
}
std::string DUPLICATE_KEY_CHECK_SCRIPT() {
    return shipped()->duplicateKeyCheckScript;
}
std::string LOCAL_PLUGINS_PATH() {
    return shipped()->localPluginsPath;
}
std::string MODEL_CHECK_EXTEND_SCRIPT() {
    return shipped()->modelCheckExtendScript;
}

std::string PORT_CONFIG_PATH() {
    return (fs::path(*startDir()) / "ports.conf").string();
}

std::uint32_t PROCESS_USER_ID() {
    static const std::uint32_t UID = static_cast<std::uint32_t>(::getuid());
    return UID;
}

bool IS_ROOT_USER() {
    return PROCESS_USER_ID() == 0;
}

}  // namespace base::constant
