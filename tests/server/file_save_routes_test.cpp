// What the save routes write, against the built server: a save whose content is missing or of the wrong
// kind is refused naming the key, and an MDS save checks every file before it writes the first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::ServerProcess;

const std::string LM75 = "vendor/Norvane/General/Chip/Lm75.dds";
const std::vector<std::string> REPOS = {"mdb_interface", "rackmount", "sensor_app", "vpd"};

class FileSaveRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    // `git status` of every repository, each line with its repository in front.
    std::string status() const {
        std::string out;
        for (const std::string& repo : REPOS) {
            const std::string lines = git(workspace() / repo, {"status", "--porcelain"}).second;
            if (!lines.empty()) {
                out += repo + ":\n" + lines;
            }
        }
        return out;
    }
    json lm75() const { return json::parse(test::readFile(workspace() / "vpd" / LM75)); }
};

TEST_F(FileSaveRoutes, ASaveWithoutTheContentItNeedsIsRefusedNamingTheKey) {
    const json chip = {{"id", LM75}, {"dirs", {"Norvane", "General", "Chip"}}, {"name", "Lm75.dds"}};
    const auto with = [](json body, const std::string& key, const json& value) {
        body[key] = value;
        return body.dump();
    };
    const json newChip = {{"dirs", {"Norvane", "General", "Chip"}}, {"name", "New.dds"}};
    const json csr = {{"id", "vpd/platform.sr"}, {"dirs", {"vpd"}}, {"name", "platform.sr"}};
    const json intf = {
        {"id", "json/intf/mdb/bmc/vireo/Fru.json"}, {"dirs", {"bmc", "vireo"}}, {"name", "Fru"}, {"type", "Interface"}};
    const json script = {{"id", "interface_config/redfish/script/sensor/reading.lua"},
                         {"dirs", {"script", "sensor"}},
                         {"name", "reading.lua"},
                         {"type", "redfish"}};
    const std::string csrText = test::readFile(workspace() / "vpd" / "platform.sr");
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        std::string msg;
    };
    const std::string notObject = "Invalid 'json' in request body: type must be object, but is ";
    const std::vector<Case> cases = {
        {"PUT", "/toolyard-tool/dds/file", with(chip, "json", json::array({1})), notObject + "array"},
        {"PUT", "/toolyard-tool/dds/file", with(chip, "json", "text"), notObject + "string"},
        {"PUT", "/toolyard-tool/dds/file", with(chip, "content", lm75().dump(4)), "Missing 'json' in request body"},
        {"PUT", "/toolyard-tool/dds/file", chip.dump(), "Missing 'json' in request body"},
        {"POST", "/toolyard-tool/dds/file", with(newChip, "json", json::array({1})), notObject + "array"},
        {"POST", "/toolyard-tool/dds/file", with(newChip, "content", "{}"), "Missing 'json' in request body"},
        // The text the CSR listing gives as "content".
        {"PUT", "/toolyard-tool/csr/file", with(csr, "content", csrText), "Missing 'json' in request body"},
        {"POST", "/toolyard-tool/resource/mdb/update", with(intf, "json", nullptr), notObject + "null"},
        {"PUT", "/toolyard-tool/mapping/file", with(script, "json", json::object()),
         "Missing 'content' in request body"},
        {"PUT", "/toolyard-tool/mapping/file", with(script, "content", 5),
         "Invalid 'content' in request body: type must be string, but is integer"},
        {"PUT", "/toolyard-tool/mds", R"({"id":"sensor_app","config":{"types":[1]}})",
         "Invalid 'config.types' in request body: type must be object, but is array"},
        {"PUT", "/toolyard-tool/mds", R"({"id":"sensor_app","config":{"model":"text"}})",
         "Invalid 'config.model' in request body: type must be object, but is string"},
        {"PUT", "/toolyard-tool/mds", R"({"id":"sensor_app","config":{}})",
         "Invalid 'config' in request body: it holds none of the MDS files (service, model, ipmi, types)"},
        {"PUT", "/toolyard-tool/mds", R"({"id":"sensor_app","config":{"Model":{"A":{}}}})",
         "Invalid 'config' in request body: it holds none of the MDS files (service, model, ipmi, types)"},
        {"POST", "/toolyard-tool/mds", R"({"config":{"service":{"name":"fresh_app"},"types":5}})",
         "Invalid 'config.types' in request body: type must be object, but is integer"},
    };
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, 400) << c.method << " " << c.path << " " << c.body.substr(0, 200) << ": " << a.body;
        EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path << " " << c.body.substr(0, 200);
    }
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(fs::exists(workspace() / "vpd" / "vendor/Norvane/General/Chip/New.dds"));
    EXPECT_FALSE(fs::exists(workspace() / "fresh_app"));

    // A rename needs no content: the file moves as it is.
    const std::string before = test::readFile(workspace() / "vpd" / LM75);
    json rename = chip;
    rename["name"] = "Lm76.dds";
    const Answer renamed = call("PUT", "/toolyard-tool/dds/file", rename.dump());
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    EXPECT_EQ(test::readFile(workspace() / "vpd" / "vendor/Norvane/General/Chip/Lm76.dds"), before);
    EXPECT_FALSE(fs::exists(workspace() / "vpd" / LM75));
}

// Whichever key comes first: when one file of the save cannot be written (no regular file in its place),
// none is, and the answer names it.
TEST_F(FileSaveRoutes, AnMdsSaveChecksEveryFileBeforeItWritesOne) {
    const fs::path mds = workspace() / "sensor_app" / "mds";
    const json changed = {{"Changed", {{"baseType", "U8"}}}};
    struct Kind {
        std::string name;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
    };
    const std::vector<Kind> kinds = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, fs::file_type::fifo},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inner"); }, fs::file_type::directory},
    };
    for (const std::string blocked : {"types", "model"}) {
        const std::string written = blocked == "types" ? "model" : "types";
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.name + " as " + blocked + ".json");
            const fs::path file = mds / (blocked + ".json");
            fs::remove(file);
            kind.make(file);
            const std::string kept = test::readFile(mds / (written + ".json"));
            // Both orders of the keys, and a delete of the blocked file.
            for (const std::string& body :
                 {json{{"id", "sensor_app"}, {"config", {{written, changed}, {blocked, changed}}}}.dump(),
                  json{{"id", "sensor_app"}, {"config", {{blocked, changed}, {written, changed}}}}.dump(),
                  json{{"id", "sensor_app"}, {"config", {{written, changed}, {blocked, json::object()}}}}.dump()}) {
                const Answer a = call("PUT", "/toolyard-tool/mds", body);
                EXPECT_EQ(a.status, 400) << body.substr(0, 120) << " " << a.body;
                EXPECT_EQ(a.msg(), "Path 'sensor_app/mds/" + blocked + ".json' is not a regular file");
                EXPECT_EQ(test::readFile(mds / (written + ".json")), kept);
                EXPECT_EQ(fs::symlink_status(file).type(), kind.type);
            }
            fs::remove_all(file);
            git(workspace() / "sensor_app", {"checkout", "-q", "--", "mds/" + blocked + ".json"});
        }
    }
    EXPECT_EQ(status(), "");
}

}  // namespace
