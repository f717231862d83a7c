// One-file checks as the UI's file panel makes them (checkStartSync, then checkStatusSync and
// checkResultSync for the file) against the built server, on the fixture product with faults of every
// model laid over it in a south-rebuild git workspace: the answers name exactly the findings a whole
// run stores for the file, whatever path form and type the panel gives, and other files keep theirs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::server::Answer;
using test::server::request;
using test::server::ServerProcess;

const std::string BASE = "/toolyard-tool/consistency-check/";

// Faults on files of their own, so that files of every model carry grammar and consistency findings.
const std::vector<std::string> FAULTS = {
    "csr_chip_unused",
    "dds_schema_version_invalid",
    "device_tree_defs_unreferenced",
    "resource_tree_intf_ref_invalid",
    "resource_tree_defs_unreferenced",
    "mds_types_unreferenced",
    "mds_property_usage_invalid",
    "mds_service_duplicate_key",
    "factory_property_undefined",
    "mapping_redfish_get_with_reqbody",
    "mapping_script_unused",
};

// A stored finding: ModelName, FileType, FilePath, RuleId, UniqueCode.
using Finding = std::tuple<std::string, std::string, std::string, std::string, std::string>;
using Findings = std::set<Finding>;

// A file as the listing routes give it to the panel.
struct PanelFile {
    std::string model;
    std::string id;
    // The repository of a single-repository model, whose ids leave it out; "" for the others.
    std::string repo;
    std::string type;

    std::string full() const { return repo.empty() ? id : repo + "/" + id; }
    // The id, and the same file with its repository in front.
    std::vector<std::string> forms() const {
        return repo.empty() ? std::vector<std::string>{id} : std::vector<std::string>{id, full()};
    }
    // A finding of this file: stored under its id, with its repository, or under its absolute path.
    bool owns(const Finding& f) const {
        const std::string& path = std::get<2>(f);
        return std::get<0>(f) == model && (path == id || path == full() || path.ends_with("/" + full()));
    }
};

class OneFileCheckRoutes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<ServerProcess>();
        if (!server_->listening()) {
            return;
        }
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        layFaults();
        for (const auto& entry : fs::directory_iterator(workspace())) {
            test::server::gitInitCommitAll(entry.path());
        }
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main","setDeviceBranch":true})");
        whole_ = std::make_unique<Findings>(wholeRun());
    }
    static void TearDownTestSuite() {
        whole_.reset();
        server_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        ASSERT_NE(whole_, nullptr);
    }

    static fs::path workspace() { return server_->workspacesDir() / "main"; }
    static fs::path userDb() { return server_->dataRoot() / "var" / "data" / "user_data" / "0.db"; }
    static Answer call(const std::string& method, const std::string& path, const std::string& body = "") {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    static void exec(const std::string& statement) {
        sqlite3* handle = nullptr;
        sqlite3_open(userDb().c_str(), &handle);
        sqlite3_busy_timeout(handle, 10000);
        EXPECT_EQ(sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
        sqlite3_close(handle);
    }
    static Findings stored() {
        sqlite3* handle = nullptr;
        sqlite3_open(userDb().c_str(), &handle);
        sqlite3_busy_timeout(handle, 10000);
        sqlite3_stmt* stmt = nullptr;
        Findings out;
        const char* select =
            "SELECT ModelName, FileType, FilePath, RuleId, UniqueCode FROM consistency_check_result_v4";
        if (sqlite3_prepare_v2(handle, select, -1, &stmt, nullptr) == SQLITE_OK) {
            const auto text = [&stmt](int i) {
                const unsigned char* t = sqlite3_column_text(stmt, i);
                return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
            };
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                out.emplace(text(0), text(1), text(2), text(3), text(4));
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(handle);
        return out;
    }
    static Findings ofFile(const Findings& all, const PanelFile& file) {
        Findings out;
        for (const Finding& f : all) {
            if (file.owns(f)) {
                out.insert(f);
            }
        }
        return out;
    }
    // The product with the faults over it; files the faults add stay, files the product has are restored.
    static void layFaults() {
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", workspace(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (const std::string& fault : FAULTS) {
            fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault, workspace(),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
    }
    static void waitDone() {
        auto client = server_->client();
        const Answer a = test::server::waitCheckEnded(*client, 1200, std::chrono::milliseconds(50));
        EXPECT_EQ(a.data()["status"], "DONE") << a.body;
    }
    static Findings wholeRun() {
        const Answer start = call("POST", BASE + "checkStart", "");
        EXPECT_EQ(start.status, 200) << start.body;
        waitDone();
        return stored();
    }
    static Answer startOne(const std::string& model, const std::string& path, const std::string& type) {
        nlohmann::json body = {{"modelName", model}, {"dataPath", path}};
        if (!type.empty()) {
            body["type"] = type;
        }
        return call("POST", BASE + "checkStartSync", body.dump());
    }
    static Answer statusOne(const std::string& model, const std::string& path, const std::string& type) {
        return call("GET", BASE + "checkStatusSync?modelName=" + model + "&dataPath=" + test::server::q(path) +
                               (type.empty() ? "" : "&type=" + test::server::q(type)));
    }
    // (ruleId, filePath) of every finding the panel lists.
    static std::set<std::pair<std::string, std::string>> resultOne(const std::string& model, const std::string& path,
                                                                   const std::string& type) {
        nlohmann::json body = {{"pageSize", 100}, {"currentPage", 1}, {"modelName", model}, {"dataPath", path}};
        if (!type.empty()) {
            body["type"] = type;
        }
        const Answer a = call("POST", BASE + "checkResultSync", body.dump());
        EXPECT_EQ(a.status, 200) << a.body;
        std::set<std::pair<std::string, std::string>> out;
        if (a.status != 200) {
            return out;
        }
        for (const auto& record : a.data()["list"]) {
            out.emplace(record["ruleId"], record["filePath"]);
        }
        EXPECT_EQ(a.data()["total"], a.data()["list"].size());
        return out;
    }
    static std::set<std::pair<std::string, std::string>> listed(const Findings& findings) {
        std::set<std::pair<std::string, std::string>> out;
        for (const Finding& f : findings) {
            out.emplace(std::get<3>(f), std::get<2>(f));
        }
        return out;
    }
    // The status and the findings the panel shows for the file, against the findings given.
    static void expectPanel(const PanelFile& file, const std::string& path, const std::string& type,
                            const Findings& expected) {
        const Answer status = statusOne(file.model, path, type);
        EXPECT_EQ(status.status, 200) << status.body;
        EXPECT_EQ(status.data()["count"], expected.size()) << status.body;
        EXPECT_NE(status.data()["status"], "ERROR") << status.body;
        EXPECT_EQ(resultOne(file.model, path, type), listed(expected));
    }
    // Every file of every model as the listing routes give it.
    static std::vector<PanelFile> panelFiles() {
        std::vector<PanelFile> files;
        const auto collect = [&files](const std::string& model, const std::string& route, const std::string& repo) {
            const Answer a = call("GET", route);
            EXPECT_EQ(a.status, 200) << route << " " << a.body;
            std::vector<nlohmann::json> todo = {a.data()};
            while (!todo.empty()) {
                const nlohmann::json node = todo.back();
                todo.pop_back();
                if (node.is_object() && node.contains("id") && node.contains("webkitRelativePath")) {
                    files.push_back({model, node["id"], repo,
                                     node.contains("type") && node["type"].is_string() ? node["type"] : ""});
                    continue;
                }
                if (node.is_object() || node.is_array()) {
                    for (const auto& child : node) {
                        todo.push_back(child);
                    }
                }
            }
        };
        collect("resource_tree", "/toolyard-tool/resource/mdb/resource-tree", "mdb_interface");
        collect("device_tree", "/toolyard-tool/resource/mdb/device-tree", "mdb_interface");
        collect("dds", "/toolyard-tool/dds", "vpd");
        collect("csr", "/toolyard-tool/csr", "");
        collect("interface_mapping", "/toolyard-tool/mapping", "rackmount");
        const Answer mds = call("GET", "/toolyard-tool/mds");
        for (const auto& app : mds.data()["data"]) {
            for (auto it = app["config"].begin(); it != app["config"].end(); ++it) {
                files.push_back({"mds", app["id"].get<std::string>() + "/mds/" + it.key() + ".json", "", it.key()});
            }
            files.push_back({"factory", app["id"].get<std::string>() + "/mds/factory.json", "", "factory"});
        }
        return files;
    }
    static PanelFile fileOf(const std::string& model, const std::string& id) {
        for (const PanelFile& f : panelFiles()) {
            if (f.model == model && f.id == id) {
                return f;
            }
        }
        ADD_FAILURE() << model << " " << id << " is not listed";
        return {model, id, "", ""};
    }
    // Puts the faults back and checks that a whole run finds what it found at the start.
    static void restore() {
        layFaults();
        EXPECT_EQ(wholeRun(), *whole_);
    }

    static std::unique_ptr<ServerProcess> server_;
    static std::unique_ptr<Findings> whole_;
};
std::unique_ptr<ServerProcess> OneFileCheckRoutes::server_;
std::unique_ptr<Findings> OneFileCheckRoutes::whole_;

TEST_F(OneFileCheckRoutes, A_EveryFileInEveryFormAndTypeAnswersTheWholeRunsFindings) {
    EXPECT_EQ(wholeRun(), *whole_);
    const std::vector<PanelFile> files = panelFiles();
    // Every model's files, and findings of every model's rules to compare with.
    std::map<std::string, int> filesOf;
    std::map<std::string, int> foundIn;
    for (const PanelFile& file : files) {
        ++filesOf[file.model];
        if (!ofFile(*whole_, file).empty()) {
            ++foundIn[file.model];
        }
    }
    for (const char* model : {"resource_tree", "device_tree", "dds", "csr", "interface_mapping", "mds", "factory"}) {
        EXPECT_GE(filesOf[model], 1) << model;
        EXPECT_GE(foundIn[model], 1) << model;
    }
    // Every stored finding is one of a listed file.
    for (const Finding& f : *whole_) {
        bool owned = false;
        for (const PanelFile& file : files) {
            owned = owned || file.owns(f);
        }
        EXPECT_TRUE(owned) << std::get<0>(f) << " " << std::get<2>(f) << " " << std::get<3>(f);
    }
    for (const PanelFile& file : files) {
        const Findings expected = ofFile(*whole_, file);
        std::vector<std::string> types = {""};
        if (!file.type.empty()) {
            types.push_back(file.type);
        }
        for (const std::string& path : file.forms()) {
            for (const std::string& type : types) {
                SCOPED_TRACE(file.model + " " + path + " type '" + type + "'");
                const Answer start = startOne(file.model, path, type);
                ASSERT_EQ(start.body, R"({"code":200,"msg":"success","data":""})");
                waitDone();
                // The file's findings are those of the whole run, and no other file lost or gained one.
                EXPECT_EQ(stored(), *whole_);
                expectPanel(file, path, type, expected);
            }
        }
    }
}

// The CSR listing names the files at the repository root; only a file that lies below vendor is
// looked up there.
TEST_F(OneFileCheckRoutes, B_CsrFileAtTheRootAndBelowVendor) {
    const PanelFile board = fileOf("csr", "vpd/SensorBoard.sr");
    const Findings atRoot = ofFile(*whole_, board);
    ASSERT_FALSE(atRoot.empty());
    expectPanel(board, board.id, "", atRoot);

    // The file moved below vendor, with a finding an earlier run stored under that path.
    fs::rename(workspace() / "vpd" / "SensorBoard.sr", workspace() / "vpd" / "vendor" / "SensorBoard.sr");
    exec("DELETE FROM consistency_check_result_v4 WHERE ModelName = 'csr'");
    exec(
        "INSERT INTO consistency_check_result_v4 (RuleId, ModelName, FilePath, FileType, DataIgnore, UniqueCode, "
        "ErrorMsg, RepairSugString, CreateTime) VALUES ('rule_csr_038', 'csr', 'vpd/vendor/SensorBoard.sr', '', '0', "
        "'42', 'stored', 'stored', '20261228000000')");
    const Finding belowVendor{"csr", "", "vpd/vendor/SensorBoard.sr", "rule_csr_038", "42"};
    expectPanel(board, board.id, "", {belowVendor});
    // A one-file check of it replaces that finding as a whole run does, which lists no CSR file there.
    ASSERT_EQ(startOne("csr", board.id, "").status, 200);
    waitDone();
    EXPECT_EQ(stored().count(belowVendor), 0u);
    expectPanel(board, board.id, "", {});
    const Findings wholeBelowVendor = wholeRun();
    EXPECT_EQ(wholeBelowVendor.count(belowVendor), 0u);
    EXPECT_TRUE(ofFile(wholeBelowVendor, board).empty());

    fs::rename(workspace() / "vpd" / "vendor" / "SensorBoard.sr", workspace() / "vpd" / "SensorBoard.sr");
    restore();
}

// The file's type, as the listing gives it, keeps the findings of the consistency rules, which carry none.
TEST_F(OneFileCheckRoutes, C_TypeKeepsTheConsistencyFindings) {
    struct Case {
        std::string model;
        std::string id;
        std::string ruleId;
    };
    const std::vector<Case> cases = {
        {"resource_tree", "json/intf/mdb/bmc/vireo/ThermalSubsystem.json", "rule_resource_tree_02"},
        {"device_tree", "json/intf/mdb/bmc/dev/Chip.json", "rule_device_tree_02"},
        {"mds", "sensor_app/mds/types.json", "rule_mds_10"},
        {"factory", "sensor_app/mds/factory.json", "rule_factory_02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const PanelFile file = fileOf(c.model, c.id);
        ASSERT_FALSE(file.type.empty());
        const Findings expected = ofFile(*whole_, file);
        bool hasRule = false;
        for (const Finding& f : expected) {
            hasRule = hasRule || std::get<3>(f) == c.ruleId;
        }
        EXPECT_TRUE(hasRule) << c.ruleId;
        EXPECT_EQ(resultOne(c.model, c.id, file.type), listed(expected));
        EXPECT_EQ(statusOne(c.model, c.id, file.type).data()["count"], expected.size());
    }
}

// The path with the repository in front checks the tree rules again: a mended file keeps no finding.
TEST_F(OneFileCheckRoutes, D_RepositoryPathRechecksAMendedFile) {
    const PanelFile sensor = fileOf("resource_tree", "json/intf/mdb/bmc/vireo/Sensor.json");
    std::set<std::string> rules;
    for (const Finding& f : ofFile(*whole_, sensor)) {
        rules.insert(std::get<3>(f));
    }
    ASSERT_EQ(rules, (std::set<std::string>{"base_rule_11", "rule_resource_tree_02"}));
    fs::copy_file(fs::path(KESTREL_FIXTURES_DIR) / "product" / "mdb_interface" / sensor.id, workspace() / sensor.full(),
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(startOne(sensor.model, sensor.full(), sensor.type).status, 200);
    waitDone();
    EXPECT_TRUE(ofFile(stored(), sensor).empty());
    expectPanel(sensor, sensor.full(), sensor.type, {});
    expectPanel(sensor, sensor.id, "", {});
    EXPECT_TRUE(ofFile(wholeRun(), sensor).empty());
    restore();
}

// A script is a file whatever its suffix: checked again when it is deleted, its finding goes.
TEST_F(OneFileCheckRoutes, E_DeletedScriptLosesItsFinding) {
    const PanelFile script = fileOf("interface_mapping", "interface_config/redfish/script/sensor/scale.lua");
    const Findings found = ofFile(*whole_, script);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::get<3>(*found.begin()), "rule_intf_mapping_058");
    for (const std::string& path : script.forms()) {
        SCOPED_TRACE(path);
        fs::remove(workspace() / script.full());
        ASSERT_EQ(startOne(script.model, path, "").status, 200);
        waitDone();
        EXPECT_TRUE(ofFile(stored(), script).empty());
        expectPanel(script, path, script.type, {});
        restore();
    }
}

// A type that is none of the file's is refused, naming both, and the findings stay.
TEST_F(OneFileCheckRoutes, F_TypeOfNoFileUnderThePathIsRefused) {
    struct Case {
        std::string model;
        std::string path;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"resource_tree", "json/intf/mdb/bmc/vireo/Sensor.json", "Path"},
        {"resource_tree", "mdb_interface/json/intf/mdb/bmc/vireo/Sensor.json", "Path"},
        {"device_tree", "json/intf/mdb/bmc/dev/Chip.json", "Path"},
        {"mds", "sensor_app/mds/service.json", "model"},
        {"dds", "vendor/Norvane/General/Chip/Lm75.dds", "Component"},
        {"interface_mapping", "interface_config/redfish/script/sensor/scale.lua", "cli"},
        {"resource_tree", "json/path", "Interface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.type);
        const Answer a = startOne(c.model, c.path, c.type);
        if (a.status == 200) {
            waitDone();
        }
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_EQ(a.msg(), "路径 " + c.path + " 下没有类型为 " + c.type + " 的文件");
        EXPECT_EQ(stored(), *whole_);
    }
    restore();
    // The type of a file under a folder is accepted.
    ASSERT_EQ(startOne("resource_tree", "json/path", "Path").status, 200);
    waitDone();
    EXPECT_EQ(stored(), *whole_);
}

// A DDS or factory file, which no selected grammar rule checks, loses the findings it no longer has.
TEST_F(OneFileCheckRoutes, G_MendedFileOfAModelWithoutGrammarRulesLosesItsFindings) {
    struct Case {
        std::string model;
        std::string id;
        std::string productFile;
    };
    const std::vector<Case> cases = {
        {"dds", "vendor/Norvane/General/Chip/Lm75.dds", "vpd/vendor/Norvane/General/Chip/Lm75.dds"},
        {"factory", "sensor_app/mds/factory.json", "sensor_app/mds/factory.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const PanelFile file = fileOf(c.model, c.id);
        ASSERT_FALSE(ofFile(*whole_, file).empty());
        fs::copy_file(fs::path(KESTREL_FIXTURES_DIR) / "product" / c.productFile, workspace() / c.productFile,
                      fs::copy_options::overwrite_existing);
        ASSERT_EQ(startOne(c.model, c.id, file.type).status, 200);
        waitDone();
        const Findings afterOne = ofFile(stored(), file);
        EXPECT_EQ(afterOne, ofFile(wholeRun(), file));
        EXPECT_TRUE(afterOne.empty());
        restore();
    }
}

// A panel polls the file's status until its check has run: a model whose files no grammar rule checks (DDS,
// factory) answers DONE then as the others do, after a one-file check and after a whole run.
TEST_F(OneFileCheckRoutes, H_StatusOfAFileIsDoneOnceItsCheckRan) {
    const std::vector<PanelFile> files = {
        fileOf("dds", "vendor/Norvane/General/Chip/Lm75.dds"),
        fileOf("factory", "sensor_app/mds/factory.json"),
        fileOf("csr", "vpd/SensorBoard.sr"),
    };
    for (const PanelFile& file : files) {
        SCOPED_TRACE(file.model + " " + file.id);
        ASSERT_EQ(startOne(file.model, file.id, file.type).status, 200);
        waitDone();
        const Answer one = statusOne(file.model, file.id, file.type);
        EXPECT_EQ(one.data()["status"], "DONE") << one.body;
        EXPECT_EQ(one.data()["count"], ofFile(*whole_, file).size()) << one.body;
    }
    EXPECT_EQ(wholeRun(), *whole_);
    for (const PanelFile& file : files) {
        SCOPED_TRACE(file.model + " " + file.id + " after a whole run");
        const Answer whole = statusOne(file.model, file.id, file.type);
        EXPECT_EQ(whole.data()["status"], "DONE") << whole.body;
    }
}

// A path that names no file of the model, and that no stored finding names either, is refused naming the path:
// its check would look clean. A path that names a file in every app (the MDS file without its repository)
// checks them all, as ever.
TEST_F(OneFileCheckRoutes, I_PathOfNoFileIsRefused) {
    struct Case {
        std::string model;
        std::string path;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"csr", "nonexist/Foo.sr", ""},
        {"csr", "vpd/Nothing.sr", ""},
        {"mds", "sensor_app/mds/nothing.json", ""},
        {"mds", "no_app/mds/service.json", ""},
        {"factory", "no_app/mds/factory.json", ""},
        {"resource_tree", "json/intf/mdb/bmc/vireo/Nothing.json", ""},
        {"resource_tree", "json/nothing", ""},
        {"dds", "vendor/Nothing.dds", "Component"},
        {"interface_mapping", "interface_config/redfish/script/sensor/nothing.lua", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model + " " + c.path);
        const Answer a = startOne(c.model, c.path, c.type);
        if (a.status == 200) {
            waitDone();
        }
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_EQ(a.msg(), "文件 " + c.path + " 不存在");
        EXPECT_EQ(stored(), *whole_);
    }
    ASSERT_EQ(startOne("mds", "mds/service.json", "").status, 200);
    waitDone();
    EXPECT_EQ(stored(), *whole_);
}

// On a branch that is no south-rebuild one a whole run finds on every file what a check of that file finds as
// well: its grammar part checks the device tree as a one-file check does (a repeated enum value here).
TEST_F(OneFileCheckRoutes, J_OnAnOrdinaryBranchEveryFileAnswersTheWholeRunsFindings) {
    const std::string ordinary = R"({"workspace":"main","setDeviceBranch":false})";
    ASSERT_EQ(call("POST", "/toolyard/workspace/set-branch", ordinary).status, 200);
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / "device_tree_defs_enum_value_repeated", workspace(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const Findings whole = wholeRun();
    bool repeated = false;
    for (const Finding& f : whole) {
        repeated = repeated || std::get<3>(f) == "grammar_rule_device_tree_03";
    }
    EXPECT_TRUE(repeated) << "the whole run missed the device tree's repeated enum value";
    for (const PanelFile& file : panelFiles()) {
        SCOPED_TRACE(file.model + " " + file.id);
        const Answer start = startOne(file.model, file.id, "");
        ASSERT_EQ(start.body, R"({"code":200,"msg":"success","data":""})");
        waitDone();
        EXPECT_EQ(stored(), whole);
    }
    ASSERT_EQ(call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main","setDeviceBranch":true})").status,
              200);
    restore();
}

// A repository's folder, with or without its "/", names every file of the model in it, on the start, the
// status and the result routes alike: a single-repository model's files are all of its files. Checked, it
// finds what a whole run finds: the landed tree checked nothing for "vpd" and "mdb_interface" and answered
// DONE, leaving the stale findings, and counted only the findings that name the repository.
TEST_F(OneFileCheckRoutes, K_ARepositoryFolderNamesEveryFileOfTheModelInIt) {
    struct Case {
        std::string model;
        std::string repo;
    };
    const std::vector<Case> cases = {
        {"dds", "vpd"},
        {"resource_tree", "mdb_interface"},
        {"device_tree", "mdb_interface"},
        {"interface_mapping", "rackmount"},
        {"csr", "vpd"},
        {"mds", "sensor_app"},
        {"factory", "sensor_app"},
    };
    const std::vector<PanelFile> files = panelFiles();
    for (const Case& c : cases) {
        Findings expected;
        for (const PanelFile& file : files) {
            if (file.model == c.model && (file.repo == c.repo || file.id.starts_with(c.repo + "/"))) {
                const Findings own = ofFile(*whole_, file);
                expected.insert(own.begin(), own.end());
            }
        }
        ASSERT_FALSE(expected.empty()) << c.model;
        for (const std::string& path : {c.repo, c.repo + "/"}) {
            SCOPED_TRACE(c.model + " " + path);
            const PanelFile folder{c.model, path, "", ""};
            expectPanel(folder, path, "", expected);
            const Answer start = startOne(c.model, path, "");
            ASSERT_EQ(start.body, R"({"code":200,"msg":"success","data":""})");
            waitDone();
            EXPECT_EQ(stored(), *whole_);
            expectPanel(folder, path, "", expected);
        }
    }
    // A new fault and a mended file of the repository: its check finds the one and drops the other.
    const fs::path chip = fs::path("vpd") / "vendor" / "Norvane" / "General" / "Chip" / "Lm75.dds";
    const fs::path board = workspace() / "vpd" / "vendor" / "Norvane" / "Component" / "SensorBoard.dds";
    for (const std::string& path : {std::string("vpd"), std::string("vpd/")}) {
        SCOPED_TRACE(path);
        fs::copy_file(fs::path(KESTREL_FIXTURES_DIR) / "product" / chip, workspace() / chip,
                      fs::copy_options::overwrite_existing);
        std::string text = test::readFile(board);
        const std::size_t at = text.find("\"dds-v1\"");
        ASSERT_NE(at, std::string::npos);
        std::ofstream(board, std::ios::trunc) << text.replace(at, 8, "\"dds-v7\"");
        ASSERT_EQ(startOne("dds", path, "").status, 200);
        waitDone();
        const Findings afterOne = stored();
        EXPECT_EQ(afterOne, wholeRun());
        bool found = false;
        for (const Finding& f : afterOne) {
            found = found ||
                    (std::get<2>(f) == "vendor/Norvane/Component/SensorBoard.dds" && std::get<3>(f) == "rule_dds_01");
        }
        EXPECT_TRUE(found) << "the new finding is missing";
        EXPECT_TRUE(ofFile(afterOne, fileOf("dds", chip.lexically_relative("vpd").string())).empty());
        restore();
    }
}

}  // namespace
