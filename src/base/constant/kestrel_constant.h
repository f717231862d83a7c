#pragma once
// Fixed names, shipped-file locations and limits shared by both programs.
//
// Plain names and numbers are compile-time constants. The locations of the shipped files
// (data/, resources/, tools/) are functions: they derive from the root the programs are
// installed in (the folder of the running executable, where the build copies these folders),
// never from the current directory, so a program started inside an untrusted checkout does not
// pick up that checkout's rules or helper scripts. Only ports.conf is looked up in the start
// (current) directory.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace base::constant {

// ---- Roots ----------------------------------------------------------------------------------

// Root of the shipped files: the folder of the running executable (dirname of /proc/self/exe),
// found on first use. Throws std::runtime_error when the executable cannot be located.
std::string WORK_PATH();
// Replaces the root of the shipped files; every shipped-file accessor follows it (tests point it
// at the build's bin folder).
void setWorkPath(const std::string& path);

// The current directory as it was on first use (later changes of the working directory do not
// move it); ports.conf is looked up there.
std::string startDirectory();
// Replaces the start directory (tests).
void setStartDirectory(const std::string& path);

// ---- Shipped files (below WORK_PATH) ----------------------------------------------------------

std::string TOOL_PATH();         // <root>/tools
std::string STATIC_DATA_DIR();   // <root>/data
std::string RESOURCES();         // <root>/resources
std::string LOCAL_TEMP_PATH();   // <root>/temp
std::string MODEL_SCHEMA_DIR();  // <root>/data/model_schema

std::filesystem::path GRAMMAR_CHECK_WHITELIST();  // <root>/data/whitelist.json
std::filesystem::path COMPLEX_RULES_CONFIG();     // <root>/data/complex_rules.json
std::filesystem::path BASE_RULES_CONFIG();        // <root>/data/base_rules.json
std::filesystem::path CONS_CHECK_CONFIG();        // <root>/data/cons_check.json
std::filesystem::path REPOS_INFO_CONFIG();        // <root>/data/repos_info.json

std::string INIT_COMMON_DB();     // <root>/resources/initCommonDB.sql
std::string INIT_USER_DB();       // <root>/resources/initUserDB.sql
std::string INIT_WORKSPACE_DB();  // <root>/resources/initWorkspaceDB.sql

std::string YAML_TO_JSON_SCRIPT();         // <root>/tools/yaml_to_json.py
std::string BUILD_MANIFEST_SCRIPT();       // <root>/tools/build_manifest.py
std::string DUPLICATE_KEY_CHECK_SCRIPT();  // <root>/tools/duplicate_key_check.py
std::string LOCAL_PLUGINS_PATH();          // <root>/tools/plugins
std::string MODEL_CHECK_EXTEND_SCRIPT();   // <root>/tools/plugins/main.py

// ---- Start directory ---------------------------------------------------------------------------

std::string PORT_CONFIG_PATH();  // <start directory>/ports.conf

// ---- Absolute paths ----------------------------------------------------------------------------

inline constexpr char PLINTH_CONF_PATH[] = "/etc/plinth.conf";

// ---- File and folder names inside repositories and the data directory -------------------------

// The repository that holds the whole product: a check of it covers every repository of the workspace.
inline constexpr char MANIFEST_REPO[] = "manifest";
inline constexpr char MDS_SERVICE_JSON[] = "mds/service.json";
inline constexpr char FACTORY_JSON[] = "mds/factory.json";
inline constexpr char MDS_SERVICE[] = "service";
inline constexpr char MDS_MODEL[] = "model";
inline constexpr char MDS_TYPES[] = "types";
inline constexpr char MDS_IPMI[] = "ipmi";
inline constexpr char MDB_PATH_DIR[] = "json/path/mdb";
inline constexpr char MDB_INTF_DIR[] = "json/intf/mdb";
inline constexpr char MAPPING_REDFISH_DIR[] = "interface_config/redfish";
inline constexpr char MAPPING_SNMP_DIR[] = "interface_config/snmp";
inline constexpr char MAPPING_CLI_DIR[] = "interface_config/cli";
inline constexpr char MAPPING_WEB_BACKEND_DIR[] = "interface_config/web_backend";
inline constexpr char RULE_DEFINE_FILENAME[] = "grammar_check.json";
inline constexpr char SOFT_SUFFIX[] = "_soft";
inline constexpr char SOFT_SR_SUFFIX[] = "_soft.sr";
inline constexpr char CUST_SR_SUFFIX[] = "_cust.sr";

// ---- Kind words of the model files and repository kinds ---------------------------------------

inline constexpr char TYPE_REDFISH[] = "redfish";
inline constexpr char TYPE_SNMP[] = "snmp";
inline constexpr char TYPE_CLI[] = "cli";
inline constexpr char TYPE_WEB_BACKEND[] = "web_backend";
inline constexpr char TYPE_PATH[] = "Path";
inline constexpr char TYPE_INTERFACE[] = "Interface";
inline constexpr char DEVICE_TREE_TYPE[] = "device_tree";
inline constexpr char RESOURCE_TREE_TYPE[] = "resource_tree";
inline constexpr char DEVICE_TREE_INTF_NAME[] = "bmc.dev";

// ---- CSR and OEM key names ---------------------------------------------------------------------

inline constexpr char OBJECTS[] = "Objects";
inline constexpr char SR_UPGRADE[] = "SRUpgrade";
inline constexpr char SORREL[] = "bmc.dev.Board.Sorrel";
inline constexpr std::int64_t SR_UID_MAX_LENGTH = 24;  // bytes
inline constexpr char CONTENT_ID[] = "ID";

// ---- Database tables and background-task keys ---------------------------------------------------

inline constexpr char TABLE_WORK_SPACE_LIST[] = "workspace_list_v1";
inline constexpr char TABLE_WORKSPACE_REMOTE_INFO[] = "workspace_remote_info";
inline constexpr char TABLE_WORKSPACE_PENDING_REMOVAL[] = "workspace_pending_removal";
inline constexpr char TABLE_CONAN_PACKAGES[] = "conan_packages";
inline constexpr char TASK_BUILD_MANIFEST[] = "build_manifest";
inline constexpr char TASK_CLONE_REPOS[] = "clone_repos";

// ---- Date-time patterns ------------------------------------------------------------------------

inline constexpr char TIME_FORMAT[] = "yyyyMMddHHmmss";
inline constexpr char TIME_FORMAT_1[] = "yyyy-MM-dd HH:mm:ss";
inline constexpr char TIME_FORMAT_2[] = "HH:mm:ss";
inline constexpr char TIME_FORMAT_3[] = "MM/dd HH:mm:ss";

// ---- Sizes, modes and time-outs ----------------------------------------------------------------

inline constexpr std::int64_t OPERATION_LOG_MAX_FILE_SIZE = 1024 * 1024 * 10;
inline constexpr std::int64_t DEBUG_LOG_MAX_FILE_SIZE = 1024 * 1024 * 50;
inline constexpr std::int64_t EXTEND_RULES_LOG_MAX_FILE_SIZE = 1024 * 1024 * 50;
inline constexpr std::uint32_t LOG_FILE_MODE = 0640;
inline constexpr float LOG_FILE_KEEP_RATE = 0.33F;
// A log line is never longer, its line feed included: a longer message is cut, its length said, and a trim
// counts a longer line (an older program's) as cut.
inline constexpr std::int64_t LOG_LINE_MAX_BYTES = 64 * 1024;
// A request value filled into a message (a name, a path) is shown up to this many characters, then
// "… (<n> bytes)"; and no answer's "msg" is longer than ANSWER_MESSAGE_MAX_BYTES.
inline constexpr std::size_t ECHO_VALUE_MAX_CHARS = 256;
inline constexpr std::size_t ANSWER_MESSAGE_MAX_BYTES = 64 * 1024;
inline constexpr std::int64_t OEM_FILE_MAX_SIZE = 4 * 1024;  // larger files are refused
// No file is read whole above this size (a model or configuration file is far smaller).
inline constexpr std::int64_t READ_FILE_MAX_SIZE = 64 * 1024 * 1024;
inline constexpr std::chrono::minutes CMD_DEFAULT_TIMEOUT{10};
inline constexpr std::uint16_t DEFAULT_SERVER_PORT = 8000;
inline constexpr std::uint32_t PROCESS_UMASK = 027;

inline constexpr std::int64_t BUFFER_SIZE = 4096;
inline constexpr std::int64_t BUFF_TEMP_LEN = 1024;
inline constexpr std::int64_t LOG_BUFFER_SIZE = 1024;
inline constexpr std::int64_t ARRAY_LIST_CAPACITY = 256;

inline constexpr std::int64_t EEPROM_USABLE_SIZE = 16 * 1024 - 40;
inline constexpr std::int64_t DATA_REFRESH_INTERVAL = 5;  // seconds between factory data refreshes

// ---- Process identity --------------------------------------------------------------------------

// Real user id of the process, read once on first use.
std::uint32_t PROCESS_USER_ID();
bool IS_ROOT_USER();

// ---- Build-tool command names (the first is tried, then the second) ---------------------------

inline constexpr char DEFAULT_BUILD_TOOL_NAME[] = "gantry";
inline constexpr char BACKUP_BUILD_TOOL_NAME[] = "plinth";

// ---- Texts and character sets ------------------------------------------------------------------

inline constexpr char REQUEST_METHOD_ERROR[] = "net/http: The request method does not match.";
// A workspace name needs at least one of these (letters and digits).
inline constexpr char ALPHABETIC_CHARACTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Every character of a workspace name must be one of these.
inline constexpr char ALPHANUMERIC_CHARACTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._";

inline constexpr char OEM_FILE_NAME[] = "OEMFileName";
inline constexpr char CREATE_TIME[] = "CreateTime";
inline constexpr char UPDATE_TIME[] = "UpdateTime";
inline constexpr char CHIP[] = "CHIP";
inline constexpr char COMP_TYPE[] = "CompType";
inline constexpr char MANAGEMENT_TOPO[] = "ManagementTopology";
inline constexpr char SLASH[] = "/";
inline constexpr char ASTERISK[] = "*";

}  // namespace base::constant
