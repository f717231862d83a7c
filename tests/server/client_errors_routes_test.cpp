// A client's mistake against the built server is answered 400 with what is wrong, never a bare 500:
// bodies that are no JSON object, missing and ill-typed keys, malformed forms, paths through a
// symbolic link below the workspace, names with control characters. Nothing changes on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/util/string_util.h"
#include "server/request_guard.h"
#include "support/raw_connection.h"
#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::ServerProcess;

struct Case {
    std::string method;
    std::string path;
    std::string body;
    std::string msg;
};

const std::string DDS_ID = "vendor/Norvane/Component/SensorBoard.dds";

class ClientErrorsRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    }
    // Sends `raw` as the whole body with the Content-Type given.
    Answer post(const std::string& path, const std::string& contentType, const std::string& raw) const {
        auto client = server_->client();
        return test::server::toAnswer(client->Post(path.c_str(), raw, contentType.c_str()));
    }
    // Moves a folder of the workspace out and puts a link to it in its place.
    void linkOut(const std::string& rel) const {
        const fs::path moved = outside_.path() / fs::path(rel).filename();
        fs::rename(workspace() / rel, moved);
        fs::create_directory_symlink(moved, workspace() / rel);
    }
    void expectAll(const std::vector<Case>& cases) const {
        for (const Case& c : cases) {
            const Answer a = call(c.method, c.path, c.body);
            EXPECT_EQ(a.status, 400) << c.method << " " << c.path << " " << c.body << " " << a.body;
            EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path << " " << c.body;
        }
    }
    TempDir outside_;
};

TEST_F(ClientErrorsRoutes, BodiesThatAreNoJsonObjectAndIllTypedKeys) {
    const std::string setDefault = "/toolyard/workspace/set-default";
    const std::string consistency = "/toolyard-tool/consistency-check/";
    const std::string empty = "Invalid JSON body: the body is empty, a JSON object is needed";
    const std::string notJson =
        "Invalid JSON body: parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
        "last read: 'x'";
    const std::string array = "Invalid JSON body: a JSON object is needed, not array";
    expectAll({
        // The README's first request without its body, and other bodies that are no JSON object.
        {"POST", setDefault, "", empty},
        {"POST", setDefault, "x", notJson},
        {"POST", setDefault, "[]", array},
        {"POST", setDefault, "\xff", "Invalid JSON body: it is not valid UTF-8"},
        {"POST", setDefault, R"({"workspace":5})",
         "Invalid 'workspace' in request body: type must be string, but is integer"},
        {"POST", setDefault, "{}", "Missing 'workspace' in request body"},
        // The routes that parsed their bodies on their own.
        {"POST", consistency + "checkStartSync", "{}", "Missing 'modelName' in request body"},
        {"POST", consistency + "checkStartSync", "x", notJson},
        {"POST", consistency + "ruleListSelect", "[]", array},
        {"POST", consistency + "checkResult", R"({"pageSize":1})", "Missing 'currentPage' in request body"},
        {"POST", "/toolyard-tool/mds-factory/add?appName=sensor_app", "[]", array},
        {"POST", "/toolyard-tool/mds-factory/updateBatch?appName=sensor_app", "", empty},
        {"POST", "/toolyard-tool/mds/pull", "{}", "Invalid JSON body: a JSON array is needed, not object"},
        // Keys of a member object are named with their path.
        {"POST", "/toolyard-tool/csr/pack", R"({"options":{"json":true,"bin":1}})",
         "Invalid 'options.bin' in request body: type must be boolean, but is integer"},
        {"POST", "/toolyard-tool/git-remotes", "x", notJson},
        {"POST", "/toolyard/workspace", R"({"workName":["w"]})",
         "Invalid 'workName' in request body: type must be string, but is array"},
    });
    // Nothing was made of them.
    const Answer list = call("GET", "/toolyard/workspace");
    EXPECT_EQ(list.data()["defaultWorkspace"], "");
    EXPECT_EQ(list.data()["workspaces"], nlohmann::json::array());
}

TEST_F(ClientErrorsRoutes, MalformedOemFormsNameWhatIsWrong) {
    const std::string oem = "/toolyard-tool/csr/oem";
    const std::string form = "multipart/form-data; boundary=XB";
    const std::string unnamed =
        R"(Invalid multipart/form-data: a part has no name (Content-Disposition: form-data; name="..."))";
    struct FormCase {
        std::string label;
        std::string contentType;
        std::string body;
        std::string msg;
    };
    const std::vector<FormCase> cases = {
        {"part without Content-Disposition", form, "--XB\r\nContent-Type: text/plain\r\n\r\nhello\r\n--XB--\r\n",
         unnamed},
        {"Content-Disposition without name", form,
         "--XB\r\nContent-Disposition: form-data; filename=\"a.bin\"\r\n\r\nhello\r\n--XB--\r\n", unnamed},
        {"part named other than Content", form,
         "--XB\r\nContent-Disposition: form-data; name=\"Other\"; filename=\"a.bin\"\r\n\r\nhello\r\n--XB--\r\n",
         "Missing part 'Content' in multipart/form-data"},
        {"JSON body", "application/json", R"({"Content":"hello"})",
         "Invalid multipart/form-data: the Content-Type 'application/json' names no boundary"},
        {"form without boundary", "multipart/form-data", "x",
         "Invalid multipart/form-data"},  // the library refuses the framing before the route
    };
    for (const FormCase& c : cases) {
        const Answer a = post(oem, c.contentType, c.body);
        EXPECT_EQ(a.status, 400) << c.label << " " << a.body;
        EXPECT_EQ(a.msg(), c.msg) << c.label;
    }
    EXPECT_EQ(call("GET", oem).data(), nlohmann::json::array());
}

TEST_F(ClientErrorsRoutes, PathsThroughALinkAreRefusedNamingTheLink) {
    openProduct({"vpd", "mdb_interface"});
    const std::string before = git(workspace() / "vpd", {"status", "--porcelain"}).second;
    linkOut("vpd/vendor");
    linkOut("mdb_interface/json/intf/mdb/bmc/dev");
    const std::string vendor = "Path 'vpd/vendor' is a symbolic link";
    const std::string dev = "Path 'mdb_interface/json/intf/mdb/bmc/dev' is a symbolic link";
    const std::string dds = "/toolyard-tool/dds";
    const nlohmann::json update = {
        {"id", DDS_ID}, {"dirs", {"Norvane", "Component"}}, {"name", "SensorBoard.dds"}, {"json", {{"ID", "x"}}}};
    const nlohmann::json create = {{"dirs", {"Norvane", "Component"}}, {"name", "New.dds"}, {"json", {{"ID", "x"}}}};
    expectAll({
        {"GET", dds, "", vendor},
        {"GET", "/toolyard-tool/resource/mdb/device-tree", "", dev},
        {"GET", "/toolyard-tool/resource/mdb/device-tree/interface-names", "", dev},
        {"GET", "/toolyard-tool/resource/mdb/device-tree/interfaces", "", dev},
        {"GET", dds + "/compare?Id=" + q(DDS_ID), "", vendor},
        {"PUT", dds + "/file", update.dump(), vendor},
        {"POST", dds + "/file", create.dump(), vendor},
        {"POST", dds + "/revoke", nlohmann::json{{"ids", {DDS_ID}}}.dump(), vendor},
        {"POST", dds + "/delete", nlohmann::json{{"ids", {DDS_ID}}}.dump(), vendor},
        {"PUT", dds + "/folder", R"({"path":"Norvane/Component","newName":"X"})", vendor},
    });
    // Nothing outside was touched, and the repository is as it was but for the links themselves.
    EXPECT_EQ(test::readFile(outside_.path() / "vendor" / "Norvane" / "Component" / "SensorBoard.dds"),
              test::readFile(fs::path(KESTREL_FIXTURES_DIR) / "product" / "vpd" / DDS_ID));
    EXPECT_FALSE(fs::exists(outside_.path() / "vendor" / "Norvane" / "Component" / "New.dds"));
    EXPECT_FALSE(fs::exists(outside_.path() / "vendor" / "Norvane" / "X"));
    EXPECT_EQ(before, "");
}

// A request value that a message echoes is shown up to 256 characters, then its length in bytes; whatever
// text puts a long value in a message, no answer's message and no log line (file or standard output) is
// longer than 64 KiB. A name of a few MB stands for one of 60 MiB.
TEST_F(ClientErrorsRoutes, LongValuesAreEchoedCut) {
    openProduct({"sensor_app"});
    const std::string before = test::readFile(server_->debugLog());
    std::string value = "ab";
    for (int i = 0; i < 700000; ++i) {
        value += "名";  // three bytes: the cuts must fall between characters
    }
    std::string shown = "ab";
    for (int i = 0; i < 254; ++i) {
        shown += "名";
    }
    shown += "… (" + std::to_string(value.size()) + " bytes)";
    const Answer named = call("POST", "/toolyard/workspace/set-default", nlohmann::json{{"workspace", value}}.dump());
    EXPECT_EQ(named.status, 400);
    EXPECT_EQ(named.msg(), "工作空间名称'" + shown + "'不符合规范");

    // A message that is no catalogue text shows the value cut alike.
    const Answer component = call("POST", "/toolyard-tool/mds/revoke", nlohmann::json{{value, {"model"}}}.dump());
    EXPECT_EQ(component.status, 400);
    EXPECT_EQ(component.msg(), "Component '" + shown + "' not found");
    EXPECT_LT(component.body.size(), 2000u);

    // The log keeps what it held, and holds the cut messages; standard output gets no longer line.
    const std::string log = test::readFile(server_->debugLog());
    ASSERT_TRUE(log.starts_with(before));
    EXPECT_NE(log.find("工作空间名称'" + shown + "'不符合规范\n"), std::string::npos);
    for (const std::string& text : {log, server_->out()}) {
        std::size_t longest = 0;
        for (std::size_t from = 0; from < text.size();) {
            const std::size_t end = std::min(text.find('\n', from), text.size());
            longest = std::max(longest, end + 1 - from);
            from = end + 1;
        }
        EXPECT_LE(longest, 65536u);
    }
}

// A delete that would delete nothing is refused naming what it named, never answered success: a folder
// named from the wrong place (the DDS folders are named below "vendor", so "vendor/..." names
// vendor/vendor/...), a folder that is not there or is a file, an app name that can name no app, a link in
// an app's place. Nothing is deleted, here or outside.
TEST_F(ClientErrorsRoutes, DeletesOfNothingAreRefusedNamingIt) {
    openProduct({"sensor_app", "vpd", "mdb_interface", "rackmount"});
    fs::create_directories(outside_.path() / "Lib" / "Chip");
    std::ofstream(outside_.path() / "Lib" / "Chip" / "Kept.dds") << "{}";
    fs::create_directory_symlink(outside_.path() / "Lib", workspace() / "vpd" / "vendor" / "Norvane" / "LinkDir");
    fs::create_directories(outside_.path() / "app" / "mds");
    fs::copy_file(workspace() / "sensor_app" / "mds" / "service.json",
                  outside_.path() / "app" / "mds" / "service.json");
    fs::create_directory_symlink(outside_.path() / "app", workspace() / "linked_app");
    const std::string dds = "/toolyard-tool/dds/delete";
    const std::string mds = "/toolyard-tool/mds/delete";
    expectAll({
        {"POST", dds, R"({"directory":"vendor/Norvane/LinkDir/"})",
         "Directory 'vendor/Norvane/LinkDir/' does not exist"},
        {"POST", dds, R"({"directory":"Norvane/LinkDir/"})", "Path 'vpd/vendor/Norvane/LinkDir' is a symbolic link"},
        {"POST", dds, R"({"directory":"Norvane/NoSuch"})", "Directory 'Norvane/NoSuch' does not exist"},
        {"POST", dds, R"({"directory":"Norvane/Component/SensorBoard.dds"})",
         "Directory 'Norvane/Component/SensorBoard.dds' does not exist"},
        // The folder is checked before any id goes.
        {"POST", dds, nlohmann::json{{"ids", {DDS_ID}}, {"directory", "Norvane/NoSuch/"}}.dump(),
         "Directory 'Norvane/NoSuch/' does not exist"},
        {"POST", "/toolyard-tool/csr/delete", R"({"directory":"vpd/none"})", "Directory 'vpd/none' does not exist"},
        {"POST", "/toolyard-tool/resource/mdb/delete", R"({"directory":"bmc/none","type":"Path"})",
         "Directory 'bmc/none' does not exist"},
        {"POST", "/toolyard-tool/mapping/delete", R"({"directory":"tarvget/none","type":"cli"})",
         "Directory 'tarvget/none' does not exist"},
        {"POST", mds, R"({"ids":[".."]})", "仓库名称'..'格式错误"},
        {"POST", mds, R"({"ids":["sensor_app","../../x"]})", "仓库名称'../../x'格式错误"},
        {"POST", mds, R"({"ids":["."]})", "仓库名称'.'格式错误"},
        {"POST", mds, R"({"ids":[""]})", "仓库名称''格式错误"},
        {"POST", mds, R"({"ids":["sensor_app","linked_app"]})", "Path 'linked_app' is a symbolic link"},
        // A body that names nothing to delete, or the model's folder itself.
        {"POST", dds, R"({"directory":"/"})", "Directory '/' names no folder to delete"},
        {"POST", dds, R"({"directory":"","ids":[]})", "Directory '' names no folder to delete"},
        {"POST", dds, "{}", "Missing 'ids' or 'directory' in request body"},
        {"POST", dds, R"({"ids":[]})", "Invalid 'ids' in request body: the list is empty"},
        {"POST", "/toolyard-tool/csr/delete", "{}", "Missing 'ids' or 'directory' in request body"},
        {"POST", "/toolyard-tool/csr/delete", R"({"directory":"/"})", "Directory '/' names no folder to delete"},
        {"POST", "/toolyard-tool/resource/mdb/delete", R"({"directory":"","type":"Path"})",
         "Directory '' names no folder to delete"},
        {"POST", mds, R"({"ids":[]})", "Invalid 'ids' in request body: the list is empty"},
    });
    EXPECT_TRUE(fs::exists(workspace() / "sensor_app" / "mds" / "service.json"));
    EXPECT_TRUE(fs::exists(workspace() / "vpd" / DDS_ID));
    EXPECT_TRUE(fs::is_symlink(workspace() / "vpd" / "vendor" / "Norvane" / "LinkDir"));
    EXPECT_TRUE(fs::exists(outside_.path() / "Lib" / "Chip" / "Kept.dds"));
    EXPECT_TRUE(fs::is_symlink(workspace() / "linked_app"));
    EXPECT_TRUE(fs::exists(outside_.path() / "app" / "mds" / "service.json"));
    for (const std::string repo : {"sensor_app", "vpd", "mdb_interface", "rackmount"}) {
        // The link is the only change of vpd.
        const std::string status = git(workspace() / repo, {"status", "--porcelain"}).second;
        EXPECT_EQ(status, repo == "vpd" ? "?? vendor/Norvane/LinkDir\n" : "") << repo;
    }
    // A folder that is there still goes, files named beside an empty folder go, and an app already gone is
    // still no refusal.
    EXPECT_EQ(call("POST", dds, nlohmann::json{{"directory", ""}, {"ids", {DDS_ID}}}.dump()).status, 200);
    EXPECT_FALSE(fs::exists(workspace() / "vpd" / DDS_ID));
    EXPECT_EQ(call("POST", dds, R"({"directory":"Norvane/Component/"})").status, 200);
    EXPECT_FALSE(fs::exists(workspace() / "vpd" / "vendor" / "Norvane" / "Component"));
    EXPECT_EQ(call("POST", mds, R"({"ids":["sensor_app","nosuch"]})").status, 200);
    EXPECT_FALSE(fs::exists(workspace() / "sensor_app"));
}

// Keys a model reads deep in a body, and items of a list, are named by their path; nothing is written.
TEST_F(ClientErrorsRoutes, NestedKeysAndListItemsOfTheWrongKindAreNamedByPath) {
    openProduct({"sensor_app", "vpd"});
    const std::string add = "/toolyard-tool/mds-factory/add?appName=sensor_app";
    const std::string update = "/toolyard-tool/mds-factory/update?appName=sensor_app&index=0";
    const std::string factory = test::readFile(workspace() / "sensor_app" / "mds" / "factory.json");
    const std::string dds = "/toolyard-tool/dds";
    expectAll({
        {"POST", add, R"({"Sensor":{"rules":5}})",
         "Invalid 'Sensor.rules' in request body: type must be array, but is integer"},
        {"POST", add, R"({"Sensor":5})", "Invalid 'Sensor' in request body: type must be object, but is integer"},
        {"POST", add, R"({"Sensor":{}})", "Missing 'Sensor.rules' in request body"},
        {"POST", add, R"({"Sensor":{"rules":[]}})", "Sensor rules of the request are empty"},
        {"POST", update, R"({"Sensor":{"rules":"x"}})",
         "Invalid 'Sensor.rules' in request body: type must be array, but is string"},
        {"POST", dds + "/delete", nlohmann::json{{"ids", {DDS_ID, 5}}}.dump(),
         "Invalid 'ids[1]' in request body: type must be string, but is integer"},
        {"POST", "/toolyard-tool/csr/delete", R"({"ids":[null]})",
         "Invalid 'ids[0]' in request body: type must be string, but is null"},
        // A revoke of ill-typed ids answered success having reverted nothing.
        {"POST", dds + "/revoke", R"({"ids":[5]})",
         "Invalid 'ids[0]' in request body: type must be string, but is integer"},
    });
    EXPECT_EQ(test::readFile(workspace() / "sensor_app" / "mds" / "factory.json"), factory);
    EXPECT_TRUE(fs::exists(workspace() / "vpd" / DDS_ID));
    EXPECT_EQ(git(workspace() / "sensor_app", {"status", "--porcelain"}).second, "");
    EXPECT_EQ(git(workspace() / "vpd", {"status", "--porcelain"}).second, "");
}

// An app whose model.json or factory.json is no regular file: a FIFO would block the reader, a folder has no
// text. Nothing is written in its place.
TEST_F(ClientErrorsRoutes, AppFileThatIsNoRegularFileIsNamed) {
    openProduct({"sensor_app"});
    const std::string factoryRoutes = "/toolyard-tool/mds-factory/";
    const struct {
        std::string file;
        std::vector<Case> cases;
    } files[] = {
        {"model.json",
         {
             {"GET", factoryRoutes + "getClassList?appName=sensor_app", "", ""},
             {"GET", factoryRoutes + "getClassProperties?appName=sensor_app&className=Sensor", "", ""},
         }},
        {"factory.json",
         {
             {"GET", factoryRoutes + "getRuleList?appName=sensor_app&className=Sensor", "", ""},
             {"GET", factoryRoutes + "getRule?appName=sensor_app&className=Sensor", "", ""},
             {"POST", factoryRoutes + "add?appName=sensor_app", R"({"Sensor":{"rules":[{"id":"x"}]}})", ""},
             {"POST", factoryRoutes + "updateBatch?appName=sensor_app", R"({"Sensor":{"rules":[]}})", ""},
         }},
    };
    for (auto f : files) {
        SCOPED_TRACE(f.file);
        const fs::path file = workspace() / "sensor_app" / "mds" / f.file;
        for (Case& c : f.cases) {
            c.msg = "Path 'sensor_app/mds/" + f.file + "' is not a regular file";
        }
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        expectAll(f.cases);
        EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
        fs::remove(file);
        fs::create_directory(file);
        expectAll(f.cases);
        EXPECT_TRUE(fs::is_directory(file));
        fs::remove(file);
        fs::copy_file(fs::path(KESTREL_FIXTURES_DIR) / "product" / "sensor_app" / "mds" / f.file, file);
    }
    const fs::path model = workspace() / "sensor_app" / "mds" / "model.json";
    // A link in its place is refused as every route refuses one.
    fs::remove(model);
    fs::copy_file(fs::path(KESTREL_FIXTURES_DIR) / "product" / "sensor_app" / "mds" / "model.json",
                  outside_.path() / "model.json");
    fs::create_symlink(outside_.path() / "model.json", model);
    expectAll({{"GET", "/toolyard-tool/mds-factory/getClassList?appName=sensor_app", "",
                "Path 'sensor_app/mds/model.json' is a symbolic link"}});
}

TEST_F(ClientErrorsRoutes, NamesAreShownWithControlCharactersEscaped) {
    const std::string nul("x\0y", 3);
    expectAll({
        // A NUL, which would cut the name short, is refused by the body's reader.
        {"POST", "/toolyard/workspace", nlohmann::json{{"workName", nul}}.dump(),
         "Invalid 'workName' in request body: 'x\\u0000y' holds a NUL character"},
        {"POST", "/toolyard/workspace/set-default", nlohmann::json{{"workspace", "a\tb"}}.dump(),
         "工作空间名称'a\\u0009b'不符合规范"},
    });
}

// Every value a request sent is shown by its first 256 characters and its length, wherever a message names
// it and however the message is made, in the answer and in the log alike: names and paths that are too long,
// a model name, an app, a class, and the excerpt a JSON parse error quotes.
TEST_F(ClientErrorsRoutes, EchoedValuesAreCutInAnswersAndLogs) {
    openProduct({"sensor_app", "vpd"});
    const std::string big(5000, 'B');
    const std::string shown = std::string(256, 'B') + "… (5000 bytes)";
    const std::string tooLong = "File name '" + shown + "' is longer than the limit of 255 bytes";
    const std::string dds = "/toolyard-tool/dds";
    const nlohmann::json dirs = {"Norvane", "Component"};
    const std::string digits(10000, '1');
    const std::string unclosed = "\"" + std::string(10000, 'a') + "\\q";
    expectAll({
        {"POST", dds + "/file", nlohmann::json{{"dirs", dirs}, {"name", big}, {"json", {{"ID", "x"}}}}.dump(), tooLong},
        {"PUT", dds + "/file",
         nlohmann::json{{"id", DDS_ID}, {"dirs", dirs}, {"name", big}, {"json", {{"ID", "x"}}}}.dump(), tooLong},
        {"POST", dds + "/delete", nlohmann::json{{"directory", big}}.dump(), tooLong},
        {"PUT", dds + "/folder", nlohmann::json{{"path", "Norvane/Component"}, {"newName", big}}.dump(), tooLong},
        {"GET", dds + "/compare?Id=" + big, "", tooLong},
        {"POST", "/toolyard-tool/csr/versions",
         nlohmann::json{{"id", big}, {"FormatVersion", "1"}, {"DataVersion", "1"}}.dump(), tooLong},
        {"POST", test::server::CHECK + "checkStartSync", nlohmann::json{{"modelName", big}, {"dataPath", "x"}}.dump(),
         "Invalid model name '" + shown + "'"},
        {"GET", test::server::CHECK + "checkStatusSync?modelName=" + big, "", "Invalid model name '" + shown + "'"},
        {"GET", "/toolyard-tool/mds?id=" + big, "", "App '" + shown + "' does not exist"},
        {"POST", "/toolyard-tool/mds-factory/updateBatch?appName=" + big, "{}", "can't find " + shown + " path!"},
        {"POST", "/toolyard/workspace/set-default", "{\"unread\":" + digits + "}",
         "Invalid JSON body: number overflow parsing '" + std::string(256, '1') + "… (10000 bytes)'"},
        {"POST", "/toolyard/workspace/set-default", "{\"unread\":" + unclosed + "\"}",
         "Invalid JSON body: parse error at line 1, column 10013: syntax error while parsing value - invalid string: "
         "forbidden character after backslash; last read: '\"" +
             std::string(255, 'a') + "… (10003 bytes)'"},
    });
    // git's message on a remote repeats the URL, or as much of it as git shows: cut alike.
    const Answer remote = call("GET", "/toolyard-tool/manifest/branch-list?remoteUrl=" + big);
    EXPECT_NE(remote.msg().find("'" + std::string(256, 'B') + "… ("), std::string::npos) << remote.body;
    EXPECT_LT(remote.msg().size(), 1000u) << remote.body;
    // No line of the log holds a value whole, nor does standard output.
    for (const std::string& text : {test::readFile(server_->debugLog()), server_->out()}) {
        for (const char c : {'B', '1', 'a'}) {
            EXPECT_EQ(text.find(std::string(300, c)), std::string::npos) << c;
        }
    }
    EXPECT_NE(test::readFile(server_->debugLog()).find(tooLong + "\n"), std::string::npos);
}

// No control byte a request sent reaches the log, its copy on standard output or an answer's message raw,
// whatever it came in: a request target (refused: RFC 9112 leaves no room for one), a model name, a file
// name, a branch name. A terminal showing them would erase lines, forge others or set its title.
TEST_F(ClientErrorsRoutes, ControlBytesReachNoLogNorMessageRaw) {
    openProduct({"vpd"});
    const std::vector<std::string> targets = {"/toolyard/R1\x1b[1A\x1b[2KFAKE", "/toolyard/R1\x1b]0;owned\x07",
                                              "/toolyard/a\x01"
                                              "b",
                                              "/toolyard/a\x7f"
                                              "b"};
    for (const std::string& target : targets) {
        test::server::RawConnection conn(server_->port());
        ASSERT_TRUE(conn.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        const std::string answer = conn.receiveAnswer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << answer;
        const std::string body = answer.substr(answer.find("{\"code\""));
        const nlohmann::json envelope = nlohmann::json::parse(body.substr(0, body.rfind('}') + 1));
        EXPECT_EQ(envelope["msg"], "Bad Request: the request line 'GET " + server::RequestGuard::printable(target) +
                                       " HTTP/1.1' holds a control byte");
    }
    const std::string esc = "x\u001b[2Ky\u0007\u007f";
    const Answer model = call("POST", test::server::CHECK + "checkStartSync",
                              nlohmann::json{{"modelName", esc}, {"dataPath", "x"}}.dump());
    EXPECT_EQ(model.status, 400);
    EXPECT_EQ(model.msg(), "Invalid model name 'x\\u001b[2Ky\\u0007\\u007f'");
    const Answer branch = call("GET", "/toolyard-tool/manifest/product-list?branch=" + q(esc));
    EXPECT_EQ(branch.status, 400);
    EXPECT_EQ(branch.msg(), "分支名称'x\\u001b[2Ky\\u0007\\u007f'不符合git分支命名规则");
    for (const Answer& a :
         {call(
              "POST", "/toolyard-tool/dds/file",
              nlohmann::json{{"dirs", {"Norvane", esc}}, {"name", "A" + esc + ".dds"}, {"json", {{"ID", "x"}}}}.dump()),
          call("GET", "/toolyard-tool/dds/compare?Id=" + q("vendor/" + esc + ".dds"))}) {
        const std::string msg = a.msg();
        EXPECT_EQ(std::count_if(msg.begin(), msg.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
                  0)
            << a.body;
    }
    for (const std::string& text :
         {test::readFile(server_->debugLog()), test::readFile(server_->operationLog()), server_->out()}) {
        const auto raw = std::find_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f;
        });
        EXPECT_EQ(raw, text.end()) << text.substr(std::max<std::ptrdiff_t>(raw - text.begin() - 100, 0), 200);
    }
    EXPECT_NE(test::readFile(server_->debugLog()).find("Invalid model name 'x\\u001b[2Ky\\u0007\\u007f'"),
              std::string::npos);
}

// What the client got wrong is answered 400 naming the value and the limit, never 500: a name or a path longer
// than the kernel takes (an OEM upload, an OEM download, a folder to delete), a workspace file too large to
// read, a file type the model does not have, a file or FIFO where a named folder is to be. Nothing changes.
TEST_F(ClientErrorsRoutes, ClientMistakesAreNeverInternalErrors) {
    openProduct({"sensor_app", "vpd", "mdb_interface", "rackmount"});
    const std::string name256(256, 'o');
    const std::string big(5000, 'o');
    const auto upload = [this](const std::string& fileName) {
        auto client = server_->client();
        const httplib::MultipartFormDataItems items = {{"Content", "oem", fileName, "application/octet-stream"}};
        return test::server::toAnswer(client->Post("/toolyard-tool/csr/oem", items));
    };
    const Answer uploaded = upload(name256);
    EXPECT_EQ(uploaded.status, 400) << uploaded.body;
    EXPECT_EQ(uploaded.msg(), "File name '" + name256 + "' is longer than the limit of 255 bytes");
    expectAll({
        {"GET", "/toolyard-tool/csr/oem?name=" + big, "",
         "File name '" + std::string(256, 'o') + "… (5000 bytes)' is longer than the limit of 255 bytes"},
        // A class whose file name would be too long.
        {"POST", "/toolyard-tool/mds-factory/add?appName=sensor_app",
         nlohmann::json{{big, nlohmann::json::object()}}.dump(),
         "File name '" + std::string(256, 'o') + "… (5005 bytes)' is longer than the limit of 255 bytes"},
    });
    std::string deep = "Norvane";
    for (int i = 0; i < 25; ++i) {
        deep += "/" + std::string(200, 'd');
    }
    const Answer longPath = call("POST", "/toolyard-tool/dds/delete", nlohmann::json{{"directory", deep}}.dump());
    EXPECT_EQ(longPath.status, 400) << longPath.body;
    EXPECT_TRUE(longPath.msg().starts_with("Path '" + base::util::shownValue(deep) +
                                           "' is longer than the limit of 4095 bytes ("))
        << longPath.msg();
    EXPECT_TRUE(longPath.msg().ends_with(" bytes with the folder it lies in)")) << longPath.msg();

    // A workspace file one byte past what the file reader takes.
    const fs::path large = workspace() / "vpd" / "large.sr";
    std::ofstream(large).close();
    fs::resize_file(large, 64 * 1024 * 1024 + 1);
    const std::string tooLarge = "File 'vpd/large.sr' is 67108865 bytes, over the limit of 67108864 bytes";
    const std::string mdb = "/toolyard-tool/resource/mdb";
    const std::string mdbTypes = "[Interface, Path]";
    expectAll({
        {"GET", "/toolyard-tool/csr/compare?Id=vpd/large.sr", "", tooLarge},
        {"POST", "/toolyard-tool/csr/versions", R"({"id":"vpd/large.sr","FormatVersion":"1","DataVersion":"1"})",
         tooLarge},
        {"POST", mdb + "/create", R"({"dirs":["bmc"],"name":"a.json","type":"Nope","json":{}})",
         "Invalid 'type' in request body: 'Nope' is none of " + mdbTypes},
        {"POST", mdb + "/create", R"({"dirs":["bmc"],"name":"a.json","type":"../../x","json":{}})",
         "Invalid 'type' in request body: '../../x' is none of " + mdbTypes},
        {"PUT", mdb + "/folder", R"({"path":"bmc/dev","newName":"x","type":"Nope"})",
         "Invalid 'type' in request body: 'Nope' is none of " + mdbTypes},
        {"POST", mdb + "/delete", R"({"directory":"bmc/dev","type":"Nope"})",
         "Invalid 'type' in request body: 'Nope' is none of " + mdbTypes},
        {"POST", "/toolyard-tool/mapping/file", R"({"dirs":["x"],"name":"a.lua","type":"Path","content":"x"})",
         "Invalid 'type' in request body: 'Path' is none of [cli, redfish, snmp, web_backend]"},
    });
    EXPECT_EQ(fs::file_size(large), 64u * 1024 * 1024 + 1);
    fs::remove(large);

    // A FIFO, or a file, where the folder a new file goes in is named.
    const fs::path norvane = workspace() / "vpd" / "vendor" / "Norvane";
    ASSERT_EQ(::mkfifo((norvane / "Fifo").c_str(), 0644), 0);
    const auto newDds = [](const nlohmann::json& folders) {
        return nlohmann::json{{"dirs", folders},
                              {"name", "A.dds"},
                              {"json",
                               {{"ID", "A"},
                                {"Type", "Chip"},
                                {"Name", "A"},
                                {"Path", "vendor/Norvane/Fifo/A.dds"},
                                {"Schema", "dds-v1"}}}}
            .dump();
    };
    expectAll({
        {"POST", "/toolyard-tool/dds/file", newDds({"Norvane", "Fifo"}),
         "Path 'vpd/vendor/Norvane/Fifo' is not a folder"},
        {"POST", "/toolyard-tool/dds/file", newDds({"Norvane", "Fifo", "deeper"}),
         "Path 'vpd/vendor/Norvane/Fifo' is not a folder"},
        {"POST", "/toolyard-tool/dds/file", newDds({"Norvane", "Component", "SensorBoard.dds"}),
         "Path 'vpd/vendor/Norvane/Component/SensorBoard.dds' is not a folder"},
    });
    EXPECT_EQ(fs::status(norvane / "Fifo").type(), fs::file_type::fifo);
    fs::remove(norvane / "Fifo");
    for (const std::string repo : {"sensor_app", "vpd", "mdb_interface", "rackmount"}) {
        EXPECT_EQ(git(workspace() / repo, {"status", "--porcelain"}).second, "") << repo;
    }
    EXPECT_EQ(call("GET", "/toolyard-tool/csr/oem").data(), nlohmann::json::array());
}

// A workspace path that a message names is cut as a value the request sent is, however long the folders on
// the way: a file too large to read, a FIFO where a folder is named.
TEST_F(ClientErrorsRoutes, LongPathsAreCutInFileMessages) {
    openProduct({"vpd"});
    const std::string first(150, 'f');
    const std::string second(150, 's');
    const fs::path deep = workspace() / "vpd" / first / second;
    fs::create_directories(deep);
    std::ofstream(deep / "large.sr").close();
    fs::resize_file(deep / "large.sr", 64 * 1024 * 1024 + 1);
    const fs::path norvane = workspace() / "vpd" / "vendor" / "Norvane";
    fs::create_directories(norvane / first / second);
    ASSERT_EQ(::mkfifo((norvane / first / second / "Fifo").c_str(), 0644), 0);
    const std::string dds = nlohmann::json{
        {"dirs", {"Norvane", first, second, "Fifo"}},
        {"name", "A.dds"},
        {"json",
         {{"ID", "A"},
          {"Type", "Chip"},
          {"Name", "A"},
          {"Path", "vendor/Norvane/" + first + "/" + second + "/Fifo/A.dds"},
          {"Schema",
           "dds-v1"}}}}.dump();
    const std::string large = "vpd/" + first + "/" + second + "/large.sr";
    expectAll({
        {"GET", "/toolyard-tool/csr/compare?Id=" + large, "",
         "File '" + base::util::shownValue(large) + "' is 67108865 bytes, over the limit of 67108864 bytes"},
        {"POST", "/toolyard-tool/dds/file", dds,
         "Path '" + base::util::shownValue("vpd/vendor/Norvane/" + first + "/" + second + "/Fifo") +
             "' is not a folder"},
    });
    fs::remove(norvane / first / second / "Fifo");
    fs::remove(deep / "large.sr");
}

// A value that a NUL would cut short where a command line, a path or a log takes it is refused naming the
// key, wherever in the body or the query it stands.
TEST_F(ClientErrorsRoutes, ValuesHoldingANulAreRefusedNamingTheKey) {
    openProduct({"vpd"});
    expectAll({
        {"POST", test::server::CHECK + "checkResult", R"({"pageSize":10,"currentPage":1,"query":"\u0000zzzz"})",
         "Invalid 'query' in request body: '\\u0000zzzz' holds a NUL character"},
        {"PUT", "/toolyard-tool/manifest/product", R"({"productName":"p1\u0000x"})",
         "Invalid 'productName' in request body: 'p1\\u0000x' holds a NUL character"},
        {"POST", "/toolyard-tool/manifest/deploy-repos",
         R"({"productName":"p2\u0000; rm -rf x","stage":"rel\u0000ease"})",
         "Invalid 'productName' in request body: 'p2\\u0000; rm -rf x' holds a NUL character"},
        {"POST", "/toolyard-tool/dds/delete", nlohmann::json{{"ids", {DDS_ID, std::string("a\0b", 3)}}}.dump(),
         "Invalid 'ids[1]' in request body: 'a\\u0000b' holds a NUL character"},
        {"POST", "/toolyard-tool/csr/pack", R"({"options":{"json":true,"bin":false,"name":"x\u0000"}})",
         "Invalid 'options.name' in request body: 'x\\u0000' holds a NUL character"},
        {"POST", "/toolyard-tool/mds-factory/add?appName=sensor_app", R"({"Sen\u0000sor":{"rules":[]}})",
         "Invalid 'Sen\\u0000sor' in request body: the name holds a NUL character"},
        {"POST", "/toolyard-tool/mds/pull", R"(["sensor_app","x\u0000"])",
         "Invalid '[1]' in request body: 'x\\u0000' holds a NUL character"},
        {"GET", "/toolyard-tool/manifest/branch-list?remoteUrl=/tmp/m.git%00x", "",
         "Invalid 'remoteUrl' in request parameter: '/tmp/m.git\\u0000x' holds a NUL character"},
    });
    EXPECT_TRUE(fs::exists(workspace() / "vpd" / DDS_ID));
    const std::string operations = test::readFile(server_->operationLog());
    EXPECT_EQ(operations.find('\0'), std::string::npos);
}

}  // namespace
