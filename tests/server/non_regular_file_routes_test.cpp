// Routes on a model file that is no regular file (a FIFO, which would block its reader, a folder bearing the
// file's name, a link): every route that reads or writes one file refuses it with 400 naming it and leaves it
// there; the file listings name it in invalidJson, as a file that does not parse, and the change lists show
// what git shows changed; the repository information and the MDS app names, which list apps, pass such an
// app file over, name it in the debug log and answer the other apps as ever.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::server::Answer;
using test::server::git;
using test::server::ServerProcess;

class NonRegularFileRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    fs::path app() const { return workspace() / "sensor_app"; }

    // The record of `name` in the repository information.
    json repoInfo(const std::string& name) const {
        const Answer a = call("GET", "/toolyard-tool/manifest/repo-infos");
        EXPECT_EQ(a.status, 200) << a.body.substr(0, 400);
        if (a.status != 200) {
            return json();
        }
        for (const json& record : a.data()["list"]) {
            if (record["name"] == name) {
                return record;
            }
        }
        return json();
    }
    json appNames(const std::string& include) const {
        const Answer a = call("GET", "/toolyard-tool/mds/app-names?include=" + include);
        EXPECT_EQ(a.status, 200) << include << " " << a.body.substr(0, 400);
        return a.status == 200 ? a.data()["names"] : json();
    }
};

TEST_F(NonRegularFileRoutes, ListingsPassAFifoOrAFolderOver) {
    struct Kind {
        std::string name;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Kind> kinds{
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inner"); }},
    };
    const json wholeRecord = repoInfo("sensor_app");
    ASSERT_EQ(wholeRecord["service_name"], "sensor_app");
    ASSERT_TRUE(wholeRecord.contains("description")) << wholeRecord;
    // Without its service file the app is listed as one without a service description.
    json noService = wholeRecord;
    noService.erase("description");

    for (const std::string item : {"service", "model", "types"}) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.name + " as " + item + ".json");
            const fs::path file = app() / "mds" / (item + ".json");
            fs::remove(file);
            kind.make(file);

            EXPECT_EQ(repoInfo("sensor_app"), item == "service" ? noService : wholeRecord);
            const json names = appNames(item);
            EXPECT_EQ(std::count(names.begin(), names.end(), "sensor_app"), 0) << names;
            const std::string log = test::readFile(server_->debugLog());
            EXPECT_NE(log.find("ignoring " + file.string() + ": not a regular file"), std::string::npos);

            fs::remove_all(file);
            git(app(), {"checkout", "-q", "--", "mds/" + item + ".json"});
            const json restored = appNames(item);
            EXPECT_EQ(std::count(restored.begin(), restored.end(), "sensor_app"), 1) << restored;
        }
    }
}

// Every route that reads or writes one file answers 400 naming what lies in the file's place when it is no
// regular file, and leaves it there: a FIFO would block the reader, a folder has no text, and a write would
// put a file in the place of either.
TEST_F(NonRegularFileRoutes, EveryRouteOfOneFileRefusesWhatIsNoRegularFile) {
    struct Call {
        std::string method;
        std::string path;
        std::string body;
    };
    const std::string lm75 = "vendor/Norvane/General/Chip/Lm75.dds";
    const json chipDirs = {"Norvane", "General", "Chip"};
    const std::string script = "interface_config/redfish/script/sensor/reading.lua";
    const struct {
        std::string file;  // workspace-relative
        std::vector<Call> calls;
    } files[] = {
        {"vpd/" + lm75,
         {
             {"PUT", "/toolyard-tool/dds/file",
              json{{"id", lm75}, {"dirs", chipDirs}, {"name", "Lm75.dds"}, {"json", {{"Type", "Chip"}}}}.dump()},
             {"PUT", "/toolyard-tool/dds/file", json{{"id", lm75}, {"dirs", chipDirs}, {"name", "Lm76.dds"}}.dump()},
             {"GET", "/toolyard-tool/dds/compare?Id=" + test::server::q(lm75), ""},
         }},
        {"vpd/vendor/Norvane/General/Chip/New.dds",
         {
             {"POST", "/toolyard-tool/dds/file",
              json{{"dirs", chipDirs}, {"name", "New.dds"}, {"json", {{"Type", "Chip"}}}}.dump()},
             {"PUT", "/toolyard-tool/dds/file", json{{"id", lm75}, {"dirs", chipDirs}, {"name", "New.dds"}}.dump()},
         }},
        {"vpd/platform.sr",
         {
             {"PUT", "/toolyard-tool/csr/file",
              R"({"id":"vpd/platform.sr","dirs":["vpd"],"name":"platform.sr","json":{"Objects":{}}})"},
             {"POST", "/toolyard-tool/csr/versions",
              R"({"id":"vpd/platform.sr","FormatVersion":"1","DataVersion":"2"})"},
             {"GET", "/toolyard-tool/csr/compare?Id=vpd/platform.sr", ""},
         }},
        {"mdb_interface/json/intf/mdb/bmc/vireo/Fru.json",
         {
             {"POST", "/toolyard-tool/resource/mdb/update",
              R"({"id":"json/intf/mdb/bmc/vireo/Fru.json","dirs":["bmc","vireo"],"name":"Fru","type":"Interface",)"
              R"("json":{"bmc.vireo.Fru":{}}})"},
             {"GET", "/toolyard-tool/resource/mdb/compare?Id=json/intf/mdb/bmc/vireo/Fru.json", ""},
         }},
        {"rackmount/" + script,
         {
             {"PUT", "/toolyard-tool/mapping/file",
              json{{"id", script},
                   {"dirs", {"script", "sensor"}},
                   {"name", "reading.lua"},
                   {"type", "redfish"},
                   {"content", "-- new"}}
                  .dump()},
             {"GET", "/toolyard-tool/mapping/file?id=" + test::server::q(script), ""},
             {"GET", "/toolyard-tool/mapping/compare?Id=" + test::server::q(script), ""},
         }},
        {"sensor_app/mds/types.json",
         {
             {"PUT", "/toolyard-tool/mds", R"({"id":"sensor_app","config":{"types":{"T":{}}}})"},
             {"PUT", "/toolyard-tool/mds", R"({"id":"sensor_app","config":{"types":{}}})"},
             {"GET", "/toolyard-tool/mds?id=sensor_app", ""},
             {"GET", "/toolyard-tool/mds/compare?item=types&id=sensor_app", ""},
             {"GET", "/toolyard-tool/manifest/file-difference?component=sensor_app&filepath=mds/types.json", ""},
             {"PUT", "/toolyard-tool/manifest/component-file?action=save",
              R"({"component":"sensor_app","filepath":"mds/types.json","content":"{}"})"},
         }},
        {"sensor_app/mds/factory.json",
         {
             {"GET", "/toolyard-tool/mds-factory/getDiffCompare?appName=sensor_app", ""},
         }},
    };
    struct Kind {
        std::string name;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
    };
    const std::vector<Kind> kinds{
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }, fs::file_type::fifo},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inner"); }, fs::file_type::directory},
    };
    for (const auto& f : files) {
        const fs::path file = workspace() / f.file;
        const fs::path kept = server_->dataRoot() / "kept";
        const bool tracked = fs::exists(file);
        if (tracked) {
            fs::rename(file, kept);
        }
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.name + " as " + f.file);
            kind.make(file);
            for (const Call& c : f.calls) {
                const Answer a = call(c.method, c.path, c.body);
                EXPECT_EQ(a.status, 400) << c.method << " " << c.path << " " << a.body.substr(0, 300);
                EXPECT_EQ(a.msg(), "Path '" + f.file + "' is not a regular file") << c.method << " " << c.path;
                EXPECT_EQ(fs::symlink_status(file).type(), kind.type) << c.method << " " << c.path;
            }
            fs::remove_all(file);
        }
        if (tracked) {
            fs::rename(kept, file);
        }
    }
    for (const std::string repo : {"mdb_interface", "rackmount", "sensor_app", "vpd"}) {
        EXPECT_EQ(git(workspace() / repo, {"status", "--porcelain"}).second, "") << repo;
    }
}

// A listing names what bears a model file's name but is no regular file, as it names a file that does not
// parse, and the change lists show what git shows changed, a link in a file's place too.
TEST_F(NonRegularFileRoutes, ListingsNameWhatIsNoRegularFile) {
    const test::TempDir outside;
    const fs::path paths = workspace() / "mdb_interface" / "json/path/mdb/bmc/vireo";
    fs::rename(paths / "Fru.json", outside.path() / "Fru.json");
    fs::create_symlink(outside.path() / "Fru.json", paths / "Fru.json");
    ASSERT_EQ(::mkfifo((paths / "Fifo.json").c_str(), 0644), 0);
    fs::create_directories(paths / "Dir.json" / "inner");
    ASSERT_EQ(::mkfifo((workspace() / "vpd/vendor/Norvane/General/Chip/Fifo.dds").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((workspace() / "rackmount/interface_config/redfish/script/sensor/fifo.lua").c_str(), 0644), 0);
    const fs::path types = workspace() / "sensor_app" / "mds" / "types.json";
    fs::remove(types);
    ASSERT_EQ(::mkfifo(types.c_str(), 0644), 0);
    // Git cannot stage a FIFO in a tracked file's place; the other changes of the repository are still seen.
    std::ofstream(workspace() / "sensor_app" / "mds" / "ipmi.json") << "{}\n";

    const auto invalid = [this](const std::string& path) {
        const Answer a = call("GET", path);
        EXPECT_EQ(a.status, 200) << path << " " << a.body.substr(0, 300);
        return a.status == 200 ? a.data()["invalidJson"] : json();
    };
    EXPECT_EQ(invalid("/toolyard-tool/resource/mdb/resource-tree"),
              json::parse(R"([["json/path/mdb/bmc/vireo","Dir"],["json/path/mdb/bmc/vireo","Fifo"],)"
                          R"(["json/path/mdb/bmc/vireo","Fru"]])"));
    EXPECT_EQ(invalid("/toolyard-tool/dds"), json::parse(R"([["vendor/Norvane/General/Chip","Fifo"]])"));
    EXPECT_EQ(invalid("/toolyard-tool/mapping"), json::parse(R"([["interface_config/redfish/script/sensor","fifo"]])"));
    EXPECT_EQ(invalid("/toolyard-tool/mds"), json::parse(R"([["sensor_app/mds","types"]])"));

    const Answer pathChanges = call("GET", "/toolyard-tool/resource/mdb/resource-tree/path/changed-files");
    ASSERT_EQ(pathChanges.status, 200) << pathChanges.body;
    ASSERT_EQ(pathChanges.data().size(), 1u) << pathChanges.body;
    EXPECT_EQ(pathChanges.data()[0]["id"], "json/path/mdb/bmc/vireo/Fru.json");
    EXPECT_EQ(pathChanges.data()[0]["modifiedType"], "updated");
    EXPECT_EQ(call("GET", "/toolyard-tool/mds/changed-files").data(),
              json({{"sensor_app", {{"ipmi", "created"}, {"types", "updated"}}}}));
    // The link is never followed.
    EXPECT_EQ(
        test::readFile(outside.path() / "Fru.json"),
        test::readFile(fs::path(KESTREL_FIXTURES_DIR) / "product/mdb_interface/json/path/mdb/bmc/vireo/Fru.json"));
}

// A revoke leaves what stands where a tracked file was and is no regular file (a FIFO, a link) as it is, though
// git knows the path and could put the committed file in its place; once it is gone the file is put back.
TEST_F(NonRegularFileRoutes, ARevokeLeavesWhatIsNoRegularFileWhereATrackedFileWas) {
    const test::TempDir outside;
    const std::string lm75 = "vendor/Norvane/General/Chip/Lm75.dds";
    const std::string sensor = "json/path/mdb/bmc/vireo/Sensor.json";
    const std::string script = "interface_config/redfish/script/sensor/reading.lua";
    const struct {
        std::string path;
        json body;
        std::string file;  // workspace-relative
    } revokes[] = {
        {"/toolyard-tool/csr/revoke", {{"ids", {"vpd/SensorBoard_soft.sr"}}}, "vpd/SensorBoard_soft.sr"},
        {"/toolyard-tool/dds/revoke", {{"ids", {lm75}}}, "vpd/" + lm75},
        {"/toolyard-tool/resource/mdb/revoke", {{"ids", {sensor}}}, "mdb_interface/" + sensor},
        {"/toolyard-tool/mapping/revoke", {{"ids", {script}}}, "rackmount/" + script},
        {"/toolyard-tool/mds/revoke", {{"sensor_app", {"model"}}}, "sensor_app/mds/model.json"},
    };
    struct Kind {
        std::string name;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
        std::string says;
    };
    std::ofstream(outside.path() / "elsewhere") << "{}";
    const std::vector<Kind> kinds{
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }, fs::file_type::fifo,
         "is not a regular file"},
        {"a link", [&outside](const fs::path& p) { fs::create_symlink(outside.path() / "elsewhere", p); },
         fs::file_type::symlink, "is a symbolic link"},
    };
    for (const auto& r : revokes) {
        const fs::path file = workspace() / r.file;
        const std::string committed = test::readFile(file);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.name + " as " + r.file);
            fs::remove(file);
            kind.make(file);
            const Answer a = call("POST", r.path, r.body.dump());
            EXPECT_EQ(a.status, 400) << a.body;
            EXPECT_EQ(a.msg(), "Path '" + r.file + "' " + kind.says);
            EXPECT_EQ(fs::symlink_status(file).type(), kind.type);
            fs::remove(file);
            const Answer back = call("POST", r.path, r.body.dump());
            EXPECT_EQ(back.status, 200) << back.body;
            EXPECT_EQ(test::readFile(file), committed);
        }
    }
    EXPECT_EQ(test::readFile(outside.path() / "elsewhere"), "{}");

    // An app's item names are texts; another kind is refused naming its place, before anything is reverted.
    std::ofstream(app() / "mds" / "service.json", std::ios::app) << " ";
    const Answer mixed = call("POST", "/toolyard-tool/mds/revoke", R"({"sensor_app":["service",1]})");
    EXPECT_EQ(mixed.status, 400) << mixed.body;
    EXPECT_EQ(mixed.msg(), "Invalid 'sensor_app[1]' in request body: type must be string, but is integer");
    EXPECT_EQ(git(app(), {"status", "--porcelain"}).second, " M mds/service.json\n");
}

}  // namespace

// The factory's discard leaves a FIFO or a folder standing where the app's factory file was, though git knows the
// file and would put it back there: refused naming it before anything is discarded. Once it is gone the discard
// puts the committed file back.
TEST_F(NonRegularFileRoutes, AFactoryDiscardLeavesWhatIsNoRegularFile) {
    const fs::path file = app() / "mds" / "factory.json";
    const std::string committed = test::readFile(file);
    const std::string discard = "/toolyard-tool/mds-factory/setDiffCancel?appName=sensor_app";
    const struct {
        std::string name;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
    } kinds[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }, fs::file_type::fifo},
        {"a folder",
         [](const fs::path& p) {
             fs::create_directories(p);
             std::ofstream(p / "notes.txt") << "private";
         },
         fs::file_type::directory},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        fs::remove(file);
        kind.make(file);
        const Answer a = call("POST", discard);
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_EQ(a.msg(), "Path 'sensor_app/mds/factory.json' is not a regular file");
        EXPECT_EQ(fs::symlink_status(file).type(), kind.type);
        fs::remove_all(file);
        ASSERT_EQ(call("POST", discard).status, 200);
        EXPECT_TRUE(test::waitFor([&] { return fs::is_regular_file(file) && test::readFile(file) == committed; }));
    }
    EXPECT_EQ(git(app(), {"status", "--porcelain"}).second, "");
}

// What stands where a folder on the way to a tracked file was (a file of the user's, a FIFO) stays as it is: git,
// putting the file back, would replace it with that folder. Refused naming it; once it is gone the file is put
// back.
TEST_F(NonRegularFileRoutes, ARevokeLeavesWhatStandsWhereAFolderOfItsFileWas) {
    const std::string discard = "/toolyard-tool/mds-factory/setDiffCancel?appName=sensor_app";
    const struct {
        std::string path;
        std::string body;
        std::string folder;  // workspace-relative
        std::string file;    // the tracked file below it
    } revokes[] = {
        {"/toolyard-tool/dds/revoke", R"({"ids":["vendor/Norvane/General/Bus/I2c.dds"]})",
         "vpd/vendor/Norvane/General/Bus", "I2c.dds"},
        {"/toolyard-tool/resource/mdb/revoke", R"({"ids":["json/path/mdb/bmc/vireo/Sensor.json"]})",
         "mdb_interface/json/path/mdb/bmc/vireo", "Sensor.json"},
        {"/toolyard-tool/mds/revoke", R"({"sensor_app":["model"]})", "sensor_app/mds", "model.json"},
        {discard, "", "sensor_app/mds", "factory.json"},
    };
    const struct {
        std::string name;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
    } kinds[] = {
        {"a file", [](const fs::path& p) { std::ofstream(p) << "the user's"; }, fs::file_type::regular},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }, fs::file_type::fifo},
    };
    for (const auto& r : revokes) {
        const fs::path folder = workspace() / r.folder;
        const std::string committed = test::readFile(folder / r.file);
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind.name + " as " + r.folder);
            fs::remove_all(folder);
            kind.make(folder);
            const Answer a = call("POST", r.path, r.body);
            EXPECT_EQ(a.status, 400) << a.body;
            EXPECT_EQ(a.msg(), "Path '" + r.folder + "' is not a folder");
            EXPECT_EQ(fs::symlink_status(folder).type(), kind.type);
            if (kind.type == fs::file_type::regular) {
                EXPECT_EQ(test::readFile(folder), "the user's");
            }
            fs::remove(folder);
            ASSERT_EQ(call("POST", r.path, r.body).status, 200);
            EXPECT_TRUE(test::waitFor(
                [&] { return fs::is_regular_file(folder / r.file) && test::readFile(folder / r.file) == committed; }));
            git(workspace() / r.folder.substr(0, r.folder.find('/')), {"checkout", "-q", "HEAD", "--", "."});
        }
    }
}
