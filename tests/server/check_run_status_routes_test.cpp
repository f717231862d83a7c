// The status of a whole check says what the run could not vouch for: a model whose parse failed (and no
// finding the missing rows would invent), a rule that threw on a row of a file, and a file that changed
// while the run read it. The server runs from a program root of its own whose rule_dds_01 has no
// suggestion template (the rule throws on the row it would report), with a user extension rule whose
// plug-in changes sensor_app/mds/model.json between the grammar part's reads and the consistency part's
// (on disk, or saved through the MDS route), when the workspace holds the file "edit_during_check"; a
// second one appends to vpd/platform.sr during a check of CSR files, which no consistency rule reads, when
// it holds "edit_csr_during_check".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "support/program_root.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using test::server::Answer;
using test::server::request;
using test::server::ServerProcess;

const std::string BASE = "/toolyard-tool/consistency-check/";
constexpr char EDIT_MARK[] = "edit_during_check";

// With an empty mark it appends to the file; a mark holding the server's port has the file saved through
// PUT /toolyard-tool/mds, as the UI saves it, without the model's first class.
constexpr char PLUGIN[] = R"(import json
import os
import urllib.request


def check(context):
    mark = os.path.join(context["root"], "edit_during_check")
    if not os.path.exists(mark):
        return []
    with open(mark) as f:
        port = f.read().strip()
    for f in context["files"]:
        if not f["path"].endswith("sensor_app/mds/model.json"):
            continue
        if not port:
            with open(f["path"], "a") as out:
                out.write("\n")
            continue
        with open(f["path"]) as src:
            model = json.load(src)
        del model[next(iter(model))]
        body = json.dumps({"id": "sensor_app", "config": {"model": model}}).encode()
        request = urllib.request.Request("http://127.0.0.1:" + port + "/toolyard-tool/mds", data=body, method="PUT")
        urllib.request.urlopen(request).read()
    return []
)";

// Appends to the CSR file it is given while the mark is there.
constexpr char CSR_PLUGIN[] = R"(import os


def check(context):
    if not os.path.exists(os.path.join(context["root"], "edit_csr_during_check")):
        return []
    for f in context["files"]:
        if f["path"].endswith("vpd/platform.sr"):
            with open(f["path"], "a") as out:
                out.write("\n")
    return []
)";

// The ways a model file is no regular file, each made in the file's place (which must be free): a FIFO, a
// folder, and a link to a file of the same text in `elsewhere`, which is never read.
struct NotRegular {
    std::string name;
    std::function<void()> make;
    std::string reason;  // as the run names it
};
std::vector<NotRegular> notRegularFiles(const fs::path& file, const test::TempDir& elsewhere) {
    const fs::path target = elsewhere.write(file.filename().string(), test::readFile(file));
    return {
        {"a FIFO", [file] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }, "not a regular file"},
        {"a folder", [file] { fs::create_directories(file / "inside"); }, "not a regular file"},
        {"a symbolic link", [file, target] { fs::create_symlink(target, file); }, "a symbolic link, not followed"},
    };
}

class CheckRunStatusRoutes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        home_ = std::make_unique<test::TempDir>();
        root_ = std::make_unique<test::TempDir>();
        const fs::path plugins = home_->path() / "bmc_kestrel" / "var" / "plugins";
        fs::create_directories(plugins / "src");
        fs::create_directories(plugins / "rule_definition");
        std::ofstream(plugins / "rule_definition" / "grammar_check.json")
            << R"({"oem_rule_mds_001": {"category": "MDS", "alarmLevel": "一般", "name": "改写", )"
            << R"("mainErrorTemplate": "改写", "repairSugTemplate": ["改写"]}, )"
            << R"("oem_rule_csr_001": {"category": "CSR", "alarmLevel": "一般", "name": "改写", )"
            << R"("mainErrorTemplate": "改写", "repairSugTemplate": ["改写"]}})";
        std::ofstream(plugins / "src" / "oem_rule_mds_001.py") << PLUGIN;
        std::ofstream(plugins / "src" / "oem_rule_csr_001.py") << CSR_PLUGIN;

        test::server::ServerOptions options;
        options.home = home_->path();
        options.program = test::server::makeProgramRoot(
            root_->path(), test::readFile(fs::path(KESTREL_BIN_DIR) / "data" / "repos_info.json"));
        const fs::path consCheck = root_->path() / "data" / "cons_check.json";
        FastJsonObject rules(consCheck, true);
        FastJsonObject rule = rules.getChild("rule_dds_01");
        rule.put("repairSugTemplate", FastJsonArray());
        rules.put("rule_dds_01", rule);
        std::ofstream(consCheck, std::ios::trunc) << rules.toJsonString();

        server_ = std::make_unique<ServerProcess>(options);
        if (!server_->listening()) {
            return;
        }
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        restoreProduct();
        // A south-rebuild workspace: the DDS, device-tree and factory rules run too.
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main","setDeviceBranch":true})");
    }
    static void TearDownTestSuite() {
        server_.reset();
        root_.reset();
        home_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        restoreProduct();
    }

    static fs::path workspace() { return server_->workspacesDir() / "main"; }
    static Answer call(const std::string& method, const std::string& path, const std::string& body = "") {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    static void restoreProduct() {
        fs::remove_all(workspace());
        fs::create_directories(workspace());
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", workspace(), fs::copy_options::recursive);
        // The server keeps the repositories it found for a second: a run right after a test replaced one by a
        // link would still miss it. Setting the branch again reads them anew.
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main","setDeviceBranch":true})");
    }
    // Starts a whole check and polls its status until the run has ended.
    static Answer runCheck() {
        const Answer start = call("POST", BASE + "checkStart", "");
        EXPECT_EQ(start.status, 200) << start.body;
        auto client = server_->client();
        const Answer a = test::server::waitCheckEnded(*client);
        const std::string status = a.data()["status"];
        EXPECT_TRUE(status == "DONE" || status == "ERROR") << "the check did not end: " << a.body;
        return a;
    }
    static std::vector<std::string> messages(const Answer& status) {
        return status.data()["msg"].get<std::vector<std::string>>();
    }
    // The findings of a complete run of the product with the broken twin copied over it.
    static std::vector<std::string> completeFindingsOfTwin(const std::string& twin) {
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / twin, workspace(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const Answer complete = runCheck();
        EXPECT_EQ(complete.data()["status"], "DONE") << complete.body;
        return findingTexts();
    }
    // The error texts of the stored findings.
    static std::vector<std::string> findingTexts() {
        const Answer all = call("POST", BASE + "checkResult", R"({"pageSize":0,"currentPage":1})");
        EXPECT_EQ(all.status, 200) << all.body;
        std::vector<std::string> texts;
        for (const auto& record : all.data()["list"]) {
            texts.push_back(record["errorMsg"].get<std::string>());
        }
        return texts;
    }

    static std::unique_ptr<test::TempDir> home_;
    static std::unique_ptr<test::TempDir> root_;
    static std::unique_ptr<ServerProcess> server_;
};
std::unique_ptr<test::TempDir> CheckRunStatusRoutes::home_;
std::unique_ptr<test::TempDir> CheckRunStatusRoutes::root_;
std::unique_ptr<ServerProcess> CheckRunStatusRoutes::server_;

TEST_F(CheckRunStatusRoutes, A_CleanProductWithThePlugInIsDone) {
    const Answer done = runCheck();
    EXPECT_EQ(done.data()["status"], "DONE") << done.body;
    EXPECT_TRUE(messages(done).empty()) << done.body;
    EXPECT_TRUE(findingTexts().empty());
}

// A check of CSR files registers no consistency task, so no task's end asks what changed: the run asks.
TEST_F(CheckRunStatusRoutes, A_ACsrFileChangedDuringACheckWithoutConsistencyRulesIsNamed) {
    std::ofstream(workspace() / "edit_csr_during_check") << "";
    const std::string sr = (workspace() / "vpd" / "platform.sr").string();
    const std::string before = test::readFile(sr);
    const Answer start = call("POST", BASE + "checkStartSync", R"({"modelName":"csr","dataPath":"vpd/platform.sr"})");
    ASSERT_EQ(start.status, 200) << start.body;
    auto client = server_->client();
    const Answer a = test::server::waitCheckEnded(*client);
    ASSERT_NE(test::readFile(sr), before) << "the plug-in changed nothing";
    EXPECT_EQ(a.data()["status"], "ERROR") << a.body;
    EXPECT_EQ(messages(a), std::vector<std::string>{"changed while the check ran: " + sr}) << a.body;
}

TEST_F(CheckRunStatusRoutes, B_AFileChangedBetweenThePartsIsNamed) {
    std::ofstream(workspace() / EDIT_MARK) << "";
    const Answer done = runCheck();
    EXPECT_EQ(done.data()["status"], "ERROR") << done.body;
    const std::string model = (workspace() / "sensor_app" / "mds" / "model.json").string();
    EXPECT_EQ(messages(done), std::vector<std::string>{"changed while the check ran: " + model}) << done.body;
    // The next run reads one version again.
    fs::remove(workspace() / EDIT_MARK);
    const Answer again = runCheck();
    EXPECT_EQ(again.data()["status"], "DONE") << again.body;
    EXPECT_TRUE(messages(again).empty()) << again.body;
}

TEST_F(CheckRunStatusRoutes, B_AModelSavedThroughTheRouteWhileTheRunReadsItIsNamed) {
    std::ofstream(workspace() / EDIT_MARK) << server_->port();
    const std::string model = (workspace() / "sensor_app" / "mds" / "model.json").string();
    const std::string before = test::readFile(model);
    const Answer done = runCheck();
    ASSERT_NE(test::readFile(model), before) << "the plug-in saved nothing";
    EXPECT_EQ(done.data()["status"], "ERROR") << done.body;
    EXPECT_EQ(messages(done), std::vector<std::string>{"changed while the check ran: " + model}) << done.body;
}

// A run that read a file in two versions is incomplete: none of its findings go in place, those of the last
// complete run stay (the count and the file statuses with them).
TEST_F(CheckRunStatusRoutes, B_ARunThatReadAFileInTwoVersionsLeavesTheLastCompleteFindings) {
    const std::vector<std::string> complete = completeFindingsOfTwin("mds_types_unreferenced");
    ASSERT_FALSE(complete.empty());
    // A fault of its own for the next run, which would add a finding.
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / "mapping_redfish_get_with_reqbody", workspace(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(workspace() / EDIT_MARK) << "";
    const Answer changed = runCheck();
    EXPECT_EQ(changed.data()["status"], "ERROR") << changed.body;
    const std::string model = (workspace() / "sensor_app" / "mds" / "model.json").string();
    EXPECT_EQ(messages(changed), std::vector<std::string>{"changed while the check ran: " + model}) << changed.body;
    EXPECT_EQ(changed.data()["count"], complete.size()) << changed.body;
    EXPECT_EQ(findingTexts(), complete);
    const Answer file = call("GET", BASE + "checkStatusSync?modelName=mds&dataPath=sensor_app/mds/types.json");
    EXPECT_EQ(file.data()["status"], "ERROR") << file.body;

    // Read in one version, the same files give the run's own findings.
    fs::remove(workspace() / EDIT_MARK);
    const Answer again = runCheck();
    EXPECT_EQ(again.data()["status"], "DONE") << again.body;
    EXPECT_GT(findingTexts().size(), complete.size());
}

TEST_F(CheckRunStatusRoutes, C_AFailedParseNamesTheModelAndInventsNoFinding) {
    const fs::path vendor = workspace() / "vpd" / "vendor";
    const fs::path elsewhere = workspace().parent_path() / "vendor_elsewhere";
    fs::remove_all(elsewhere);
    fs::rename(vendor, elsewhere);
    fs::create_directory_symlink(elsewhere, vendor);
    const Answer done = runCheck();
    fs::remove(vendor);
    fs::remove_all(elsewhere);
    EXPECT_EQ(done.data()["status"], "ERROR") << done.body;
    bool named = false;
    for (const std::string& m : messages(done)) {
        named = named || m.starts_with("Failed to refresh the parse data of dds: ");
    }
    EXPECT_TRUE(named) << done.body;
    for (const std::string& text : findingTexts()) {
        EXPECT_EQ(text.find("DDS"), std::string::npos) << text;
    }
}

TEST_F(CheckRunStatusRoutes, D_ARuleThatThrowsOnARowIsNamedWithItsFile) {
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / "dds_schema_version_invalid", workspace(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const Answer done = runCheck();
    EXPECT_EQ(done.data()["status"], "ERROR") << done.body;
    const std::vector<std::string> msgs = messages(done);
    ASSERT_EQ(msgs.size(), 1u) << done.body;
    EXPECT_NE(msgs[0].find("rule_dds_01 failed on "), std::string::npos) << msgs[0];
    EXPECT_NE(msgs[0].find("vendor/Norvane/General/Chip/Lm75.dds"), std::string::npos) << msgs[0];
}

// A model file that is no regular file (a FIFO, a folder, a symbolic link in its place) is not read: the run names it
// and fails as any failed run does, leaving the previous complete findings; once it is a file again the run puts its
// own in place.
TEST_F(CheckRunStatusRoutes, E_AModelFileThatIsNoRegularFileFailsTheRunNamingIt) {
    const std::vector<std::string> findings = completeFindingsOfTwin("mds_types_unreferenced");
    ASSERT_FALSE(findings.empty());
    const fs::path model = workspace() / "sensor_app" / "mds" / "model.json";
    const std::string text = test::readFile(model);
    const test::TempDir elsewhere;
    for (const NotRegular& kind : notRegularFiles(model, elsewhere)) {
        SCOPED_TRACE(kind.name);
        fs::remove(model);
        kind.make();
        const Answer failed = runCheck();
        EXPECT_EQ(failed.data()["status"], "ERROR") << failed.body;
        EXPECT_EQ(messages(failed), std::vector<std::string>{"无法读取: " + model.string() + " (" + kind.reason + ")"})
            << failed.body;
        EXPECT_EQ(failed.data()["count"], findings.size()) << failed.body;
        EXPECT_EQ(findingTexts(), findings);
        // A file of a model the run checked is not done either: none of the run's findings went in place.
        const Answer file = call("GET", BASE + "checkStatusSync?modelName=mds&dataPath=sensor_app/mds/types.json");
        EXPECT_EQ(file.data()["status"], "ERROR") << file.body;
        EXPECT_EQ(messages(file), messages(failed)) << file.body;
        fs::remove_all(model);
        std::ofstream(model) << text;
    }
    const Answer again = runCheck();
    EXPECT_EQ(again.data()["status"], "DONE") << again.body;
    EXPECT_TRUE(messages(again).empty()) << again.body;
    EXPECT_EQ(findingTexts(), findings);
    const Answer file = call("GET", BASE + "checkStatusSync?modelName=mds&dataPath=sensor_app/mds/types.json");
    EXPECT_EQ(file.data()["status"], "DONE") << file.body;
}

// A check of one file that is no regular file fails naming it, and the file's findings stay: the run would
// otherwise check nothing, drop them and answer clean.
TEST_F(CheckRunStatusRoutes, F_ACheckOfOneFileThatIsNoRegularFileFailsNamingIt) {
    const std::vector<std::string> findings = completeFindingsOfTwin("mds_types_unreferenced");
    ASSERT_FALSE(findings.empty());
    const std::string fileStatus = BASE + "checkStatusSync?modelName=mds&dataPath=sensor_app/mds/types.json";
    const std::int64_t shown = call("GET", fileStatus).data()["count"];
    ASSERT_GT(shown, 0);
    const fs::path types = workspace() / "sensor_app" / "mds" / "types.json";
    const std::string text = test::readFile(types);
    const test::TempDir elsewhere;
    for (const NotRegular& kind : notRegularFiles(types, elsewhere)) {
        SCOPED_TRACE(kind.name);
        fs::remove(types);
        kind.make();
        const Answer start =
            call("POST", BASE + "checkStartSync", R"({"modelName":"mds","dataPath":"sensor_app/mds/types.json"})");
        ASSERT_EQ(start.status, 200) << start.body;
        auto client = server_->client();
        const Answer ended = test::server::waitCheckEnded(*client);
        const std::vector<std::string> named{"无法读取: " + types.string() + " (" + kind.reason + ")"};
        EXPECT_EQ(ended.data()["status"], "ERROR") << ended.body;
        EXPECT_EQ(messages(ended), named) << ended.body;
        const Answer file = call("GET", fileStatus);
        EXPECT_EQ(file.data()["status"], "ERROR") << file.body;
        EXPECT_EQ(messages(file), named) << file.body;
        EXPECT_EQ(file.data()["count"], shown) << file.body;
        EXPECT_EQ(findingTexts(), findings);
        fs::remove_all(types);
        std::ofstream(types) << text;
    }
    const Answer start =
        call("POST", BASE + "checkStartSync", R"({"modelName":"mds","dataPath":"sensor_app/mds/types.json"})");
    ASSERT_EQ(start.status, 200) << start.body;
    auto client = server_->client();
    EXPECT_EQ(test::server::waitCheckEnded(*client).data()["status"], "DONE");
    const Answer file = call("GET", fileStatus);
    EXPECT_EQ(file.data()["status"], "DONE") << file.body;
    EXPECT_EQ(file.data()["count"], shown) << file.body;
    EXPECT_EQ(findingTexts(), findings);
}

// A link in a model folder's place is not read through: the run names it and fails, leaving the previous
// complete findings, where it used to pass the folder over and end DONE without the faults inside.
TEST_F(CheckRunStatusRoutes, G_ALinkedModelFolderFailsTheRunNamingIt) {
    const std::vector<std::string> findings = completeFindingsOfTwin("mds_types_unreferenced");
    ASSERT_FALSE(findings.empty());
    const fs::path mds = workspace() / "sensor_app" / "mds";
    const test::TempDir elsewhere;
    const fs::path target = elsewhere.path() / "mds";
    fs::rename(mds, target);
    fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "broken" / "mds_service_duplicate_key" / "sensor_app" / "mds", target,
             fs::copy_options::overwrite_existing);
    fs::create_directory_symlink(target, mds);
    const Answer failed = runCheck();
    EXPECT_EQ(failed.data()["status"], "ERROR") << failed.body;
    const std::vector<std::string> msgs = messages(failed);
    EXPECT_NE(std::find(msgs.begin(), msgs.end(), "无法读取: " + mds.string() + " (a symbolic link, not followed)"),
              msgs.end())
        << failed.body;
    EXPECT_EQ(findingTexts(), findings);
}

// A link where a repository is looked for is not read through either: the run names it and fails, leaving
// the previous complete findings, where it used to drop the repository in silence and end DONE.
TEST_F(CheckRunStatusRoutes, H_ALinkedRepositoryFailsTheRunNamingIt) {
    for (const char* repo : {"mdb_interface", "vpd", "sensor_app"}) {
        SCOPED_TRACE(repo);
        restoreProduct();
        const std::vector<std::string> findings = completeFindingsOfTwin("mds_types_unreferenced");
        ASSERT_FALSE(findings.empty());
        const fs::path folder = workspace() / repo;
        const test::TempDir elsewhere;
        const fs::path target = elsewhere.path() / repo;
        fs::rename(folder, target);
        fs::create_directory_symlink(target, folder);
        const Answer failed = runCheck();
        EXPECT_EQ(failed.data()["status"], "ERROR") << failed.body;
        const std::vector<std::string> msgs = messages(failed);
        EXPECT_NE(
            std::find(msgs.begin(), msgs.end(), "无法读取: " + folder.string() + " (a symbolic link, not followed)"),
            msgs.end())
            << failed.body;
        EXPECT_EQ(findingTexts(), findings);
        fs::remove(folder);
    }
}

}  // namespace
