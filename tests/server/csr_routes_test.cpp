// CSR file routes against the built server: list and changes, version fields, pull grouped by repository,
// the OEM store, and single and multiple packs through a fake build tool that logs what it was given.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <tuple>
#include <vector>

#include "base/util/string_util.h"
#include "support/own_processes.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;

// Drives a real server over HTTP and checks its effects from outside: the git state of the copied
// repository, the server's data folder and the records a shell script leaves beside itself. The
// fixture starts a server with that script as its build tool and commits the sample files, so an
// empty git status means that a request changed nothing. The script appends to "log" and
// overwrites "output" and "limits.json", which the pack tests read back. Files named "hold",
// "fail" and "nothing" beside the script steer it, so a test creates them before it sends the
// pack.
const std::string BASE = "/toolyard-tool/csr";
const std::string M405 = "net/http: The request method does not match.";

// Logs its arguments, working folder, the files at "-p" and the size limits; waits while "hold" exists (two
// minutes at most); fails with the text of "fail" when that file exists, else succeeds, writing two files into
// "-o" (nothing but a folder when "nothing" exists).
const char* FAKE_TOOL = R"SH(#!/bin/sh
d="$(dirname "$0")"
if [ "$1" = "-v" ]; then echo "1.0"; exit 0; fi
echo "ARGS $*" >> "$d/log"
echo "PWD $(pwd)" >> "$d/log"
p=; o=; m=; prev=
for a in "$@"; do
  case "$prev" in -p) p="$a";; -o) o="$a";; -m) m="$a";; esac
  prev="$a"
done
if [ -d "$p" ]; then for f in $(cd "$p" && ls | sort); do echo "FILE $f" >> "$d/log"; done; fi
for f in "$p"/oem_*; do [ -f "$f" ] && echo "OEM $(basename "$f") $(cat "$f")" >> "$d/log"; done
cat "$m" > "$d/limits.json"
echo "$o" > "$d/output"
for _ in $(seq 1 2400); do [ -f "$d/hold" ] || break; sleep 0.05; done
if [ -f "$d/fail" ]; then cat "$d/fail" >&2; exit 1; fi
mkdir -p "$o/z-folder"
if [ -f "$d/nothing" ]; then exit 0; fi
printf 'zzz' > "$o/b.bin"
printf 'aaa' > "$o/a.tar.gz"
mkdir -p "$o/z-folder"
exit 0
)SH";

// A pack of SensorBoard.sr into a JSON file, with the versions of the fake tool's tests.
nlohmann::json onePack() {
    // One option has to be on, since with all three off the route answers success without running
    // the tool (see SinglePack). The size limit is above zero because 0 is refused before the
    // build, and the empty "oemName" means a pack without an OEM file.
    return {{"options", {{"json", true}, {"bin", false}, {"zpk", false}}},
            {"id", "vpd/SensorBoard.sr"},
            {"FormatVersion", "9.9"},
            {"DataVersion", "8.8"},
            {"eepromMaxSize", 1024},
            {"oemName", ""}};
}

// The same file as the one of a pack of several.
nlohmann::json severalPacks() {
    // The value of "files" is a list whose one element is an object, not a name and value pair, so
    // nlohmann::json makes an array of one object. With one level of braces less it would become
    // an object, which the route refuses with "type must be array".
    return {{"globalOemName", ""}, {"files", {{{"id", "vpd/SensorBoard.sr"}, {"eepromMaxSize", 100}}}}};
}

class CsrRoutes : public ::testing::Test {
  protected:
    // The script must exist and be executable before the server starts. The sample files are
    // copied and committed next, because changed files and git status are measured against that
    // commit. A fatal failure here makes gtest skip the test body.
    void SetUp() override {
        const fs::path tool = tools_.path() / "gantry";
        // The temporary stream closes at the end of this statement, so the text is complete and
        // the file is no longer open for writing when the server runs it.
        std::ofstream(tool) << FAKE_TOOL;
        // A file made by a stream has no execute bit, and without it the script could not be
        // started by its name.
        fs::permissions(tool, fs::perms::owner_all);
        ServerOptions options;
        options.pathPrefix = {tools_.path()};
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        fs::create_directories(vpd());
        // The target folder exists already, so the content of the sample "vpd" goes straight into
        // it and not into a second "vpd" below it.
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product" / "vpd", vpd(), fs::copy_options::recursive);
        test::server::gitInitCommitAll(vpd());
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    }
    fs::path vpd() const { return server_->workspacesDir() / "main" / "vpd"; }
    fs::path oemDir() const { return server_->dataRoot() / "var" / "data" / "oem_files"; }
    fs::path board() const { return vpd() / "SensorBoard.sr"; }
    // Takes a client from the server object for the one request, so a call running in another
    // thread does not share a client with the test's own calls.
    Answer call(const std::string& method, const std::string& path, const std::string& body = "",
                const httplib::Headers& headers = {}) const {
        auto client = server_->client();
        return request(*client, method, path, body, headers);
    }
    // Sends one multipart part. "Content" is the part name the route requires; OemStore passes
    // another name to get the refusal, and an "Origin" header to play a foreign page.
    Answer upload(const std::string& filename, const std::string& data, const std::string& field = "Content",
                  const httplib::Headers& headers = {}) const {
        auto client = server_->client();
        const httplib::MultipartFormDataItems items = {{field, data, filename, "application/octet-stream"}};
        return test::server::toAnswer(client->Post((BASE + "/oem").c_str(), headers, items));
    }
    std::string toolLog() const { return test::readFile(tools_.path() / "log"); }
    // In porcelain form the first column is the index and the second the work tree: " M" is an
    // edit that is not staged, and empty text means that nothing differs from the commit.
    std::string status() const { return git(vpd(), {"status", "--porcelain"}).second; }

    // Members are destroyed in reverse order, so the server object goes before the folder that
    // holds its build tool.
    TempDir tools_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(CsrRoutes, ListAndChangedFiles) {
    const Answer list = call("GET", BASE);
    ASSERT_EQ(list.status, 200) << list.body;
    std::set<std::string> ids;
    for (const auto& item : list.data()["data"]) {
        if (!item.contains("id") || !item["id"].is_string()) {
            continue;  // a folder record
        }
        // The ids go into a set, so the comparison does not depend on the order in which the
        // server lists the files.
        ids.insert(item["id"].get<std::string>());
    }
    EXPECT_EQ(ids, (std::set<std::string>{"vpd/SensorBoard.sr", "vpd/SensorBoard_soft.sr", "vpd/platform.sr"}))
        << list.body;
    // The whole body is compared, which also fixes the order of the fields and an empty array, not
    // null, for no changes.
    EXPECT_EQ(call("GET", BASE + "/changed-files").body, R"({"code":200,"msg":"success","data":[]})");
    // The extra newline leaves the JSON value as it was. It still counts as a change, since git
    // compares bytes.
    std::ofstream(board(), std::ios::app) << "\n";
    const Answer changed = call("GET", BASE + "/changed-files");
    // Fatal on purpose: the next check reads element 0, which an empty array does not have.
    ASSERT_EQ(changed.data().size(), 1u) << changed.body;
    EXPECT_EQ(changed.data()[0]["modifiedType"], "updated") << changed.body;
}

TEST_F(CsrRoutes, RefusalsChangeNothing) {
    // The broken file is committed, so it gives the syntax error case something to read while git
    // status stays empty for the check at the end.
    std::ofstream(vpd() / "broken.sr") << "{ not json";
    git(vpd(), {"add", "-A"});
    git(vpd(), {"commit", "-qm", "broken"});
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string msg;  // "" = any text
    };
    // The rows also fix the order of the checks and how a field is named. A pack body of {} lacks
    // everything and "options" is reported; with "options" complete, "id" is next. Nested fields
    // are named by their path, as in "options.bin" or "files[0].id", with the array index counted
    // from 0.
    const std::vector<Case> cases = {
        {"GET", BASE + "/file", "", 405, M405},
        {"DELETE", BASE + "/file", "", 405, M405},
        {"POST", BASE, "{}", 405, M405},
        {"POST", BASE + "/changed-files", "{}", 405, M405},
        {"POST", BASE + "/folder", "{}", 405, M405},
        {"GET", BASE + "/delete", "", 405, M405},
        {"POST", BASE + "/compare", "{}", 405, M405},
        {"GET", BASE + "/revoke", "", 405, M405},
        {"GET", BASE + "/pack", "", 405, M405},
        {"PUT", BASE + "/oem", "", 405, M405},
        {"GET", BASE + "/versions", "", 405, M405},
        {"GET", BASE + "/push", "", 405, M405},
        {"GET", BASE + "/pull", "", 405, M405},
        {"GET", BASE + "/pack-multiple", "", 405, M405},
        {"POST", BASE + "/versions", R"({"FormatVersion":"2","DataVersion":"2"})", 400, "Missing 'id' in request body"},
        {"POST", BASE + "/versions", R"({"id":"vpd/SensorBoard.sr","FormatVersion":"2"})", 400,
         "Missing 'DataVersion' in request body"},
        {"POST", BASE + "/versions", R"({"id":"vpd/SensorBoard.sr","FormatVersion":2,"DataVersion":"2"})", 400,
         "Invalid 'FormatVersion' in request body: type must be string, but is integer"},
        {"POST", BASE + "/versions", R"({"id":"vpd/nosuch.sr","FormatVersion":"2","DataVersion":"2"})", 400, ""},
        {"POST", BASE + "/versions", R"({"id":"vpd/broken.sr","FormatVersion":"2","DataVersion":"2"})", 400,
         "vpd/broken.sr 文件json语法错误"},
        {"POST", BASE + "/versions", R"({"id":"vpd/../x.sr","FormatVersion":"2","DataVersion":"2"})", 400, ""},
        {"POST", BASE + "/pack", "{}", 400, "Missing 'options' in request body"},
        {"POST", BASE + "/pack", R"({"options":[]})", 400,
         "Invalid 'options' in request body: type must be object, but is array"},
        {"POST", BASE + "/pack", R"({"options":{"json":true}})", 400, "Missing 'options.bin' in request body"},
        {"POST", BASE + "/pack", R"({"options":{"json":true,"bin":false,"zpk":false}})", 400,
         "Missing 'id' in request body"},
        {"POST", BASE + "/pack-multiple", R"({"files":[]})", 400, "Missing 'globalOemName' in request body"},
        {"POST", BASE + "/pack-multiple", R"({"globalOemName":""})", 400, "Missing 'files' in request body"},
        {"POST", BASE + "/pack-multiple", R"({"globalOemName":"","files":{}})", 400,
         "Invalid 'files' in request body: type must be array, but is object"},
        {"POST", BASE + "/pack-multiple", R"({"globalOemName":"","files":[{"eepromMaxSize":1}]})", 400,
         "Missing 'files[0].id' in request body"},
        {"POST", BASE + "/pack-multiple", R"({"globalOemName":"","files":["vpd/SensorBoard.sr"]})", 400,
         "Invalid 'files[0]' in request body: type must be object, but is string"},
        {"POST", BASE + "/pack-multiple", R"({"globalOemName":"","files":[{"id":"vpd/nosuch.sr","eepromMaxSize":1}]})",
         400, "File 'vpd/nosuch.sr' does not exist"},
        {"POST", BASE + "/pull?repo=" + q("-x"), "", 400, "String contains special character '-'"},
        {"POST", BASE + "/push", "{}", 400, "Missing 'message' in request body"},
    };
    // Taken after the commit and before the first request. The refused version changes name this
    // file, so a partial write would show as a difference in its bytes.
    const std::string before = test::readFile(board());
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body << " " << a.body;
        if (!c.msg.empty()) {
            EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path << " " << c.body;
        }
    }
    EXPECT_EQ(status(), "");
    EXPECT_EQ(test::readFile(board()), before);
    EXPECT_EQ(test::readFile(vpd() / "broken.sr"), "{ not json");
    // The script writes its log on any call but "-v", so a missing log proves that no refused pack
    // got as far as a build.
    EXPECT_FALSE(fs::exists(tools_.path() / "log")) << toolLog();
}

TEST_F(CsrRoutes, VersionsRewriteTheWholeFilePretty) {
    // Compact text with unchanged values still comes back in the pretty form.
    std::ofstream(board()) << R"({"FormatVersion":"1.00","DataVersion":"1.00","Objects":{"A":{"B":1}}})";
    const Answer same =
        call("POST", BASE + "/versions", R"({"id":"vpd/SensorBoard.sr","FormatVersion":"1.00","DataVersion":"1.00"})");
    ASSERT_EQ(same.body, R"({"code":200,"msg":"success","data":""})");
    // The keys keep the order of the file: sorted by name, "DataVersion" would come before
    // "FormatVersion". The indent is four spaces and the text ends without a newline.
    EXPECT_EQ(test::readFile(board()),
              "{\n    \"FormatVersion\": \"1.00\",\n    \"DataVersion\": \"1.00\",\n    \"Objects\": {\n"
              "        \"A\": {\n            \"B\": 1\n        }\n    }\n}");
    ASSERT_EQ(
        call("POST", BASE + "/versions", R"({"id":"vpd/SensorBoard.sr","FormatVersion":"3","DataVersion":"4"})").status,
        200);
    // The layout is settled above, so this part looks at the values alone. "3" and "4" must stay
    // strings and not turn into numbers.
    const auto json = nlohmann::json::parse(test::readFile(board()));
    EXPECT_EQ(json["FormatVersion"], "3");
    EXPECT_EQ(json["DataVersion"], "4");
    // Nothing is staged.
    EXPECT_EQ(status(), " M SensorBoard.sr\n");
}

TEST_F(CsrRoutes, PullGroupsFlagsByRepository) {
    const TempDir remotes;
    const fs::path trunk = remotes.path() / "trunk.git";
    // The bare clone starts from the same commit as the workspace, so the commit pushed to it
    // later is simply one step ahead and can be pulled without a conflict.
    test::server::gitBareClone(vpd(), trunk);
    const nlohmann::json settings = {
        {"CodeRepositories", {{{"Name", "vpd"}, {"Trunk", {{"Address", trunk.string()}, {"Branch", "master"}}}}}}};
    ASSERT_EQ(call("POST", "/toolyard-tool/git-remotes", settings.dump()).status, 200);
    const TempDir work;
    test::server::run({"git", "clone", "-q", trunk.string(), (work.path() / "t").string()});
    std::ofstream(work.path() / "t" / "New.sr") << "{}\n";
    git(work.path() / "t", {"add", "-A"});
    git(work.path() / "t", {"commit", "-qm", "new file"});
    // "HEAD:master" pushes the current commit to the branch named in the settings, whatever the
    // clone calls its own branch.
    git(work.path() / "t", {"push", "-q", "origin", "HEAD:master"});
    const Answer pulled = call("POST", BASE + "/pull");
    ASSERT_EQ(pulled.status, 200) << pulled.body;
    // The flag sits under the name of its repository, {"confirmRequired":{"vpd":false}}. The DDS
    // pull answers with one plain boolean instead, so the two results are not interchangeable.
    EXPECT_EQ(pulled.data(), (nlohmann::json{{"confirmRequired", {{"vpd", false}}}}));
    EXPECT_TRUE(fs::exists(vpd() / "New.sr"));
}

TEST_F(CsrRoutes, OemStore) {
    struct Case {
        std::string name;
        size_t size;
        int status;
        std::string msg;
    };
    const std::vector<Case> cases = {
        {"max.bin", 4096, 200, "success"},
        {"over.bin", 4097, 413, "OEM file too large"},
        {"huge.bin", 10 * 1024 * 1024, 413, "OEM file too large"},
        {"empty.bin", 0, 400, "OEM file is empty"},
        {"a/b", 10, 400, "文件路径 a/b 不在允许范围内"},
        {"..", 10, 400, "文件路径 .. 不在允许范围内"},
        {"", 10, 400, ""},
        // Control bytes, which a listing or a terminal showing the name would act on.
        {"esc\x1b[2J.bin", 10, 400, "文件路径 esc\\u001b[2J.bin 不在允许范围内"},
        {"tab\t.bin", 10, 400, "文件路径 tab\\u0009.bin 不在允许范围内"},
        {"del\x7f.bin", 10, 400, "文件路径 del\\u007f.bin 不在允许范围内"},
    };
    for (const Case& c : cases) {
        // The content is the letter x repeated, so a row is decided by its name and its size
        // alone.
        const Answer a = upload(c.name, std::string(c.size, 'x'));
        EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.substr(0, 200);
        if (!c.msg.empty()) {
            EXPECT_EQ(a.msg(), c.msg) << c.name;
        }
    }
    std::vector<std::string> stored;
    for (const auto& entry : fs::directory_iterator(oemDir())) {
        stored.push_back(entry.path().filename().string());
    }
    // One name is expected, so the unspecified order of the directory iterator does not matter.
    // The check also shows that refused uploads left no partial or temporary file in the folder.
    EXPECT_EQ(stored, (std::vector<std::string>{"max.bin"}));

    // A cross-site page cannot write.
    EXPECT_EQ(upload("evil.bin", "x", "Content", {{"Origin", "http://evil.example"}}).status, 403);
    EXPECT_FALSE(fs::exists(oemDir() / "evil.bin"));

    // Replacing, listing (top level, at most 4096 bytes) and downloading.
    ASSERT_EQ(upload("max.bin", "new").status, 200);
    // Three bytes replace 4096, so this would also catch a write that left the tail of the older,
    // longer file.
    EXPECT_EQ(test::readFile(oemDir() / "max.bin"), "new");
    // Written straight to disk because an upload of 5000 bytes would be refused. The listing must
    // leave it out, while a download by name further down still returns it.
    std::ofstream(oemDir() / "big.bin") << std::string(5000, 'b');
    fs::create_directories(oemDir() / "sub");
    std::ofstream(oemDir() / "sub" / "inner.bin") << "i";
    const Answer list = call("GET", BASE + "/oem");
    ASSERT_EQ(list.status, 200) << list.body;
    // The braces make an array with one string. "big.bin" is missing for its size and "sub"
    // because it is a folder.
    EXPECT_EQ(list.data(), (nlohmann::json{"max.bin"}));
    // An empty name counts as no name, so the answer is the listing and not a refused download.
    EXPECT_EQ(call("GET", BASE + "/oem?name=").body, list.body);
    auto client = server_->client();
    const auto big = client->Get((BASE + "/oem?name=big.bin").c_str());
    // The result is false when no answer arrived, and reading through it then would be invalid, so
    // the test stops here.
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 200);
    EXPECT_EQ(big->body, std::string(5000, 'b'));
    EXPECT_EQ(big->get_header_value("file-name"), "big.bin");
    // One Content-Type (RFC 9110 section 8.3), the one of the file's kind.
    EXPECT_EQ(big->get_header_value_count("Content-Type"), 1u);
    EXPECT_EQ(big->get_header_value("Content-Type"), "application/octet-stream");

    struct Refusal {
        std::string method;
        std::string query;
        std::string msg;
    };
    // "sub/inner.bin" exists, and "../oem_files/max.bin" leads back to a stored file, so both are
    // refused for the form of the name and not because nothing is there. A missing name is refused
    // for DELETE, though GET takes it as a request for the list.
    const std::vector<Refusal> refusals = {
        {"GET", "?name=" + q("sub/inner.bin"), "文件路径 sub/inner.bin 不在允许范围内"},
        {"GET", "?name=" + q("../oem_files/max.bin"), "文件路径 ../oem_files/max.bin 不在允许范围内"},
        {"GET", "?name=nosuch", "OEM file 'nosuch' not found"},
        {"DELETE", "?name=nosuch", "OEM file 'nosuch' not found"},
        {"DELETE", "", "Missing 'name' in request parameter"},
        {"DELETE", "?name=" + q("sub/inner.bin"), "文件路径 sub/inner.bin 不在允许范围内"},
        {"DELETE", "?name=" + q("x\r\n"), "文件路径 x\\u000d\\u000a 不在允许范围内"},
    };
    for (const Refusal& r : refusals) {
        const Answer a = call(r.method, BASE + "/oem" + r.query);
        EXPECT_EQ(a.status, 400) << r.method << " " << r.query << " " << a.body;
        EXPECT_EQ(a.msg(), r.msg) << r.method << " " << r.query;
    }
    // The refused DELETE named this very file, so its presence shows that the refusal came before
    // any removal.
    EXPECT_TRUE(fs::exists(oemDir() / "sub" / "inner.bin"));
    EXPECT_EQ(call("DELETE", BASE + "/oem?name=max.bin").body, R"({"code":200,"msg":"success","data":""})");
    EXPECT_FALSE(fs::exists(oemDir() / "max.bin"));
    // A body without a "Content" part.
    const Answer other = upload("y.bin", "y", "Other");
    EXPECT_EQ(other.status, 400);
    EXPECT_EQ(other.msg(), "Missing part 'Content' in multipart/form-data");
    EXPECT_FALSE(fs::exists(oemDir() / "y.bin"));
}

TEST_F(CsrRoutes, SinglePack) {
    const std::string before = test::readFile(board());
    const std::string pack = BASE + "/pack";
    const nlohmann::json off = {{"options", {{"json", false}, {"bin", false}, {"zpk", false}}}};
    // No "id" is sent, and it is not asked for while the three options are off. The answer is an
    // empty success and not a download.
    EXPECT_EQ(call("POST", pack, off.dump()).body, R"({"code":200,"msg":"success","data":""})");

    nlohmann::json body = {{"options", {{"json", true}, {"bin", false}, {"zpk", true}}},
                           {"id", "vpd/SensorBoard.sr"},
                           {"FormatVersion", "9.9"},
                           {"DataVersion", "8.8"},
                           {"eepromMaxSize", 0},
                           {"oemName", ""}};
    // Refusals are checked before the versions are written.
    Answer a = call("POST", pack, body.dump());
    EXPECT_EQ(a.status, 400);
    // The message names the file without its folder and extension: "vpd/SensorBoard.sr" becomes
    // "SensorBoard".
    EXPECT_EQ(a.msg(), "Eeprom二进制文件大小限制设置不合理: SensorBoard");
    // A number above zero is not enough, it has to be a whole one.
    body["eepromMaxSize"] = 1.5;
    EXPECT_EQ(call("POST", pack, body.dump()).msg(), "Eeprom二进制文件大小限制设置不合理: SensorBoard");
    // Set right before the OEM names are tried, because a bad limit would be reported first and
    // hide the refusals of the names.
    body["eepromMaxSize"] = 1024;
    body["oemName"] = "nosuch.bin";
    EXPECT_EQ(call("POST", pack, body.dump()).msg(), "OEM file 'nosuch.bin' not found");
    body["oemName"] = "../x";
    EXPECT_EQ(call("POST", pack, body.dump()).msg(), "文件路径 ../x 不在允许范围内");
    // The refused bodies carried versions 9.9 and 8.8, so unchanged bytes show that no version is
    // written until the checks have passed.
    EXPECT_EQ(test::readFile(board()), before);
    EXPECT_FALSE(fs::exists(tools_.path() / "log")) << toolLog();

    ASSERT_EQ(upload("oem.bin", "OEMDATA").status, 200);
    body["oemName"] = "oem.bin";
    auto client = server_->client();
    // Sent through the client itself, because the "file-name" header is checked as well as the
    // body.
    const auto res = client->Post(pack.c_str(), body.dump(), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    // This is the content of "b.bin". The script writes it before "a.tar.gz" and also makes
    // "z-folder", so the file returned is the last by name among the files, with the folder passed
    // over although its name sorts after both.
    EXPECT_EQ(res->body, "zzz");
    // The download gets a name made by the server, with 14 digits and the ending ".tar.gz", and
    // not the name the tool gave its file.
    EXPECT_TRUE(base::util::regexMatch(R"(BMCKestrel-\d{14}\.tar\.gz)", res->get_header_value("file-name"), true))
        << res->get_header_value("file-name");
    const std::string output = test::readFile(tools_.path() / "output");
    // The script stores its "-o" value with echo, which adds a newline; the last character is cut
    // off before the text is used as a path. The parent of ".../output" is the work folder of this
    // pack.
    const fs::path work = fs::path(output.substr(0, output.size() - 1)).parent_path();
    EXPECT_TRUE(work.filename().string().starts_with("kestrel-pack-")) << work;
    EXPECT_EQ(work.parent_path(), server_->dataRoot() / "var" / "temp");
    // The folder is removed although the pack succeeded, so the content of the result must have
    // been read before that.
    EXPECT_FALSE(fs::exists(work));
    // A single pack hands the tool the repository file itself. The leading "ARGS " and the closing
    // newline pin the whole line, so an extra argument at either end would fail the test.
    EXPECT_NE(
        toolLog().find("ARGS build -p " + board().string() + " -o " + (work / "output").string() + " -m " +
                       (work / "temp.json").string() + " -s -j --zpk --oem " + (oemDir() / "oem.bin").string() + "\n"),
        std::string::npos)
        << toolLog();
    EXPECT_NE(toolLog().find("PWD /usr\n"), std::string::npos);
    // The size limits in the program's file format, four-space indented.
    EXPECT_EQ(test::readFile(tools_.path() / "limits.json"), "{\n    \"SensorBoard\": 1024\n}");
    // The pack leaves its versions in the repository file; they are not put back after the build.
    auto json = nlohmann::json::parse(test::readFile(board()));
    EXPECT_EQ(json["FormatVersion"], "9.9");
    EXPECT_EQ(json["DataVersion"], "8.8");

    // A failing build: the third of five lines, versions kept, folder gone, no "--oem" without a name.
    std::ofstream(tools_.path() / "fail") << "one\ntwo\n\nthree\nfour\nfive\n";
    body["oemName"] = "";
    body["DataVersion"] = "7.7";
    a = call("POST", pack, body.dump());
    EXPECT_EQ(a.status, 400);
    // Standard error holds one, two, an empty line, three, four and five. The empty line is not
    // counted, otherwise the third line would be blank.
    EXPECT_EQ(a.msg(), "three");
    EXPECT_EQ(nlohmann::json::parse(test::readFile(board()))["DataVersion"], "7.7");
    // The script records its output path before it looks for "fail", so the folder of a failed
    // build can be found in the same way.
    const std::string failedOutput = test::readFile(tools_.path() / "output");
    EXPECT_FALSE(fs::exists(fs::path(failedOutput.substr(0, failedOutput.size() - 1)).parent_path()));
    const std::string log = toolLog();
    // The log grows over both builds, and the first one did have "--oem". Cutting at the last
    // "ARGS " leaves the failed build alone.
    const std::string last = log.substr(log.rfind("ARGS "));
    EXPECT_EQ(last.find("--oem"), std::string::npos) << last;
    EXPECT_NE(test::readFile(server_->operationLog()).find("build csr pack failed"), std::string::npos);
}

TEST_F(CsrRoutes, MultiplePack) {
    ASSERT_EQ(upload("global.bin", "GLOBAL").status, 200);
    ASSERT_EQ(upload("own.bin", "OWN").status, 200);
    const std::string pack = BASE + "/pack-multiple";
    nlohmann::json body = {
        {"globalOemName", "global.bin"},
        {"files",
         {{{"id", "vpd/SensorBoard.sr"}, {"eepromMaxSize", 100}}, {{"id", "vpd/platform.sr"}, {"eepromMaxSize", 0}}}}};
    Answer a = call("POST", pack, body.dump());
    EXPECT_EQ(a.status, 400);
    // The first file has a valid limit, so the message names the second one, which is at fault.
    EXPECT_EQ(a.msg(), "Eeprom二进制文件大小限制设置不合理: platform");
    body["files"][1]["eepromMaxSize"] = 200;
    // The same file with another limit, 300 instead of 100, is still a duplicate. The limits are
    // keyed by file name, so two entries for one file could not both be kept.
    body["files"].push_back({{"id", "vpd/SensorBoard.sr"}, {"eepromMaxSize", 300}});
    a = call("POST", pack, body.dump());
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.msg(), "CSR file name 'SensorBoard.sr' is listed twice");
    EXPECT_FALSE(fs::exists(tools_.path() / "log")) << toolLog();

    // The three files cover the three cases of "oemName": left out, the global file is used;
    // empty, the file gets none; set, its own file wins over the global one.
    body["files"] = {{{"id", "vpd/SensorBoard.sr"}, {"eepromMaxSize", 100}},
                     {{"id", "vpd/platform.sr"}, {"eepromMaxSize", 200}, {"oemName", ""}},
                     {{"id", "vpd/SensorBoard_soft.sr"}, {"eepromMaxSize", 300}, {"oemName", "own.bin"}}};
    auto client = server_->client();
    const auto res = client->Post(pack.c_str(), body.dump(), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->body, "zzz");
    EXPECT_TRUE(base::util::regexMatch(R"(BMCKestrel-\d{14}\.zpk)", res->get_header_value("file-name"), true));
    const std::string output = test::readFile(tools_.path() / "output");
    const fs::path work = fs::path(output.substr(0, output.size() - 1)).parent_path();
    EXPECT_FALSE(fs::exists(work));
    const std::string log = toolLog();
    // Here "-p" is the work folder, where the chosen files have been gathered, and no option flags
    // follow the limits file.
    EXPECT_NE(log.find("ARGS build -p " + work.string() + " -o " + (work / "output").string() + " -m " +
                       (work / "temp.json").string() + "\n"),
              std::string::npos)
        << log;
    // Searched one by one, so the order of the log does not matter. An OEM file is placed beside
    // its CSR file as "oem_", the name without extension and ".bin"; the content, GLOBAL or OWN,
    // tells which upload it came from.
    for (const char* line : {"FILE SensorBoard.sr\n", "FILE SensorBoard_soft.sr\n", "FILE platform.sr\n",
                             "OEM oem_SensorBoard.bin GLOBAL\n", "OEM oem_SensorBoard_soft.bin OWN\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    EXPECT_EQ(log.find("oem_platform.bin"), std::string::npos) << log;
    // The limits keep the order of the request. Sorted by name, "SensorBoard_soft" would come
    // before "platform".
    EXPECT_EQ(test::readFile(tools_.path() / "limits.json"),
              "{\n    \"SensorBoard\": 100,\n    \"platform\": 200,\n    \"SensorBoard_soft\": 300\n}");
    // The repository files are only read.
    EXPECT_EQ(status(), "");
}

// A build tool that fails without a word on standard error is named by its exit status.
TEST_F(CsrRoutes, APackFailingWithoutAWordIsNamedByItsExitStatus) {
    // The file exists but is empty, so the script prints nothing on standard error and still exits
    // with 1.
    std::ofstream(tools_.path() / "fail") << "";
    const nlohmann::json single = onePack();
    const nlohmann::json multiple = severalPacks();
    for (const auto& [path, body] :
         {std::make_pair(BASE + "/pack", single), std::make_pair(BASE + "/pack-multiple", multiple)}) {
        EXPECT_EQ(call("POST", path, body.dump()).body,
                  R"({"code":400,"msg":"Process exited with status 1","data":""})")
            << path;
    }
}

// A build tool that succeeds without making anything is at fault, not the server: both packs answer 400 saying
// so (they used to answer 500 "Internal Error") and log their failure.
TEST_F(CsrRoutes, APackThatMadeNothingIsRefusedNamingIt) {
    // The script still makes "z-folder" in this case, so the output folder is there and not empty.
    // A folder alone does not count as a result.
    std::ofstream(tools_.path() / "nothing") << "";
    const nlohmann::json single = onePack();
    const nlohmann::json multiple = severalPacks();
    for (const auto& [path, body, logged] :
         {std::make_tuple(BASE + "/pack", single, std::string("build csr pack failed")),
          std::make_tuple(BASE + "/pack-multiple", multiple, std::string("build muti-csr pack failed"))}) {
        EXPECT_EQ(call("POST", path, body.dump()).body,
                  R"({"code":400,"msg":"The build tool succeeded but left no file in its output folder","data":""})")
            << path;
        // The two routes log different texts, so each text is looked for after its own request.
        EXPECT_NE(test::readFile(server_->operationLog()).find(logged), std::string::npos) << path;
    }
}

// A pack's work folder lies in the data directory's temp folder: one that a killed server left goes at the
// next start.
TEST_F(CsrRoutes, TheFolderOfAPackCutShortGoesAtTheNextStart) {
    // Declared first and therefore destroyed last, after the second server and the pending
    // request.
    const test::OwnProcessesReaper reaper(server_->home());
    std::ofstream(tools_.path() / "hold") << "";
    const nlohmann::json body = onePack();
    // The request runs in its own thread because it does not return while "hold" exists. It
    // borrows the body by reference, which stays valid because the future is declared later and
    // its destructor waits for the thread.
    auto pack = std::async(std::launch::async, [this, &body] { return call("POST", BASE + "/pack", body.dump()); });
    // "output" is the last file the script writes before it starts to wait, so once it exists the
    // build is running and its work folder is in use.
    ASSERT_TRUE(test::waitFor([this] { return fs::exists(tools_.path() / "output"); }, std::chrono::seconds(60),
                              std::chrono::milliseconds(10)));
    const std::string output = test::readFile(tools_.path() / "output");
    const fs::path work = fs::path(output.substr(0, output.size() - 1)).parent_path();
    ASSERT_TRUE(fs::exists(work / "temp.json")) << work;
    // SIGKILL cannot be caught, so the server has no chance to remove the folder itself. The
    // signal goes to that one process, and the script is left waiting.
    ASSERT_EQ(::kill(server_->pid(), SIGKILL), 0);
    ASSERT_TRUE(server_->waitExit().has_value());
    // Waits for the cut-off request to end. Its answer is not checked, because the server died
    // before it could finish.
    pack.get();
    // Releases the script, which looks for this file every 0.05 seconds, at most 2400 times.
    fs::remove(tools_.path() / "hold");

    ServerOptions options;
    // The same home folder gives the second server the data directory in which the first one left
    // the work folder.
    options.home = server_->home();
    options.pathPrefix = {tools_.path()};
    const ServerProcess next(options);
    ASSERT_TRUE(next.listening()) << next.out() << next.err();
    // The result is noted before the folder is removed, so a failing run cleans up too. With the
    // error code, remove_all does not throw.
    const bool left = fs::exists(work);
    std::error_code ec;
    fs::remove_all(work, ec);
    EXPECT_FALSE(left) << work;
}

}  // namespace
