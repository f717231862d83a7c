// The conan package routes against the built server: its first refresh at start-up through a fake
// conan first on PATH, and the answers over stored rows and workspace repositories.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::server::Answer;
using test::server::request;
using test::server::ServerOptions;
using test::server::ServerProcess;

const std::string BASE = "/toolyard-tool/mds";

// "-v" exits with the code in "v.code" (0 without it); the searches print "remote.out" / "local.out".
const char* FAKE_CONAN = R"SH(#!/bin/sh
d="$(dirname "$0")"
echo "$*" >> "$d/log"
case "$1" in
  -v) [ -f "$d/v.code" ] && exit "$(cat "$d/v.code")"; exit 0;;
  search) if [ "$#" -gt 1 ]; then cat "$d/remote.out"; else cat "$d/local.out"; fi;;
esac
exit 0
)SH";

class ConanRoutes : public ::testing::Test {
  protected:
    void start(bool conanWorks) {
        const fs::path conan = fakes_.write("conan", FAKE_CONAN);
        fs::permissions(conan, fs::perms::owner_all);
        // A test may have written its own searches' output.
        if (!fs::exists(fakes_.path() / "remote.out")) {
            fakes_.write("remote.out", "zlib/1.0\nzlib/1.1\n");
            fakes_.write("local.out", "zlib/0.9\nzlib/1.0\n");
        }
        if (!conanWorks) {
            fakes_.write("v.code", "1");
        }
        ServerOptions options;
        options.pathPrefix = {fakes_.path()};
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    }
    Answer call(const std::string& path) const {
        auto client = server_->client();
        return request(*client, "GET", path);
    }
    void exec(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open((server_->dataRoot() / "var" / "data" / "kestrel.db").c_str(), &db);
        sqlite3_busy_timeout(db, 10000);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    TempDir fakes_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(ConanRoutes, FirstRefreshAtStartUp) {
    start(true);
    Answer packages;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        packages = call(BASE + "/packages?name=zlib");
        if (packages.status == 200 && !packages.data().empty()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(packages.status, 200) << packages.body;
    EXPECT_EQ(packages.data(), (nlohmann::json{"0.9", "1.1", "1.0"}));
    EXPECT_EQ(call(BASE + "/components").data(), (nlohmann::json{"zlib"}));
    EXPECT_EQ(test::readFile(fakes_.path() / "log"), "-v\nsearch * -r quarn_dev\nsearch\n");
}

TEST_F(ConanRoutes, StoredRowsAndWorkspaceRepositories) {
    start(false);
    auto client = server_->client();
    request(*client, "POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
    fs::create_directories(server_->workspacesDir() / "main" / "sensor_app" / ".git");
    fs::create_directories(server_->workspacesDir() / "main" / "fmt" / ".git");
    request(*client, "POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    exec("DELETE FROM conan_packages");
    exec(R"(INSERT INTO conan_packages (Component, JsonContent) VALUES ('zlib', '["1.1","1.0"]'), )"
         R"(('fmt', '["9.0"]'))");

    const Answer all = call(BASE + "/packages");
    ASSERT_EQ(all.status, 200) << all.body;
    EXPECT_EQ(all.data()["zlib"], (nlohmann::json{"1.1", "1.0"})) << all.body;
    EXPECT_EQ(all.data()["fmt"], (nlohmann::json{"9.0"}));
    EXPECT_EQ(all.data()["sensor_app"], nlohmann::json::array()) << all.body;

    struct Case {
        std::string name;
        nlohmann::json expected;
    };
    const std::vector<Case> cases = {
        {"zlib", {"1.1", "1.0"}},
        {"fmt", {"9.0"}},
        {"sensor_app", nlohmann::json::array()},
        {"nosuch", nlohmann::json::array()},
        {"zlib' OR '1'='1", nlohmann::json::array()},
    };
    for (const Case& c : cases) {
        const Answer a = call(BASE + "/packages?name=" + test::server::q(c.name));
        ASSERT_EQ(a.status, 200) << c.name << " " << a.body;
        EXPECT_EQ(a.data(), c.expected) << c.name;
    }
    const Answer components = call(BASE + "/components");
    ASSERT_EQ(components.status, 200);
    std::set<std::string> names;
    for (const auto& n : components.data()) {
        names.insert(n.get<std::string>());
    }
    EXPECT_EQ(names, (std::set<std::string>{"zlib", "fmt"}));
    EXPECT_EQ(test::readFile(fakes_.path() / "log"), "-v\n");
    auto c2 = server_->client();
    EXPECT_EQ(request(*c2, "POST", BASE + "/packages", "{}").status, 405);
    EXPECT_EQ(request(*c2, "POST", BASE + "/components", "{}").status, 405);
}

// The answer's bytes over stored texts in and out of the compact form the scan writes: whitespace,
// escapes, non-ASCII text, numbers, a value that is no array and a name that needs escaping.
TEST_F(ConanRoutes, AnswerBytesOverStoredTexts) {
    start(false);
    auto client = server_->client();
    request(*client, "POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
    fs::create_directories(server_->workspacesDir() / "main" / "sensor_app" / ".git");
    fs::create_directories(server_->workspacesDir() / "main" / "fmt" / ".git");
    request(*client, "POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
    exec("DELETE FROM conan_packages");
    exec(R"(INSERT INTO conan_packages (Component, JsonContent) VALUES )"
         R"(('zlib', '["1.1","1.0"]'), ('spaced', ' [ "2.0" ,'||char(10)||'"1.0" ] '), )"
         R"(('escaped', '["1\u002e0","a\"b\\c","\u00e9\t"]'), ('unicode', '["é/1","日本"]'), )"
         R"(('notarray', '{"v": "1.0"}'), ('numbers', '[1.50, 2, -0, 1e2]'), ('empty', '[]'), )"
         R"(('fmt', '["9.0"]'), ('we"ird\', '["1"]'), ('marks', '["a]b","c,d",""]'), )"
         R"(('del', '["x'||char(127)||'"]'))");

    EXPECT_EQ(call(BASE + "/packages").body,
              R"({"code":200,"msg":"success","data":{"zlib":["1.1","1.0"],"spaced":["2.0","1.0"],)"
              R"("escaped":["1.0","a\"b\\c","é\t"],"unicode":["é/1","日本"],"notarray":{"v":"1.0"},)"
              R"("numbers":[1.5,2,0,100.0],"empty":[],"fmt":["9.0"],"we\"ird\\":["1"],"marks":["a]b","c,d",""],)"
              "\"del\":[\"x\x7f\"],\"sensor_app\":[]}}");
    struct Case {
        std::string name;
        std::string data;
    };
    const std::vector<Case> cases = {
        {"zlib", R"(["1.1","1.0"])"},
        {"spaced", R"(["2.0","1.0"])"},
        {"escaped", R"(["1.0","a\"b\\c","é\t"])"},
        {"notarray", "[]"},
        {"empty", "[]"},
        {"sensor_app", "[]"},
        {"we\"ird\\", R"(["1"])"},
        {"nosuch", "[]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(BASE + "/packages?name=" + test::server::q(c.name)).body,
                  R"({"code":200,"msg":"success","data":)" + c.data + "}")
            << c.name;
    }
    // A stored text that is no JSON fails the whole list, as it always has.
    exec(R"(INSERT INTO conan_packages (Component, JsonContent) VALUES ('broken', '["1.0"'))");
    const Answer broken = call(BASE + "/packages");
    EXPECT_EQ(broken.status, 500) << broken.body;
    EXPECT_EQ(broken.msg(), "Internal Error");
}

// A table of an older schema, without the key on the name, can hold a name twice: it keeps its first
// place with its last value.
TEST_F(ConanRoutes, NameStoredTwiceKeepsItsFirstPlaceAndLastValue) {
    start(false);
    exec("DROP TABLE conan_packages");
    exec("CREATE TABLE conan_packages (Component TEXT, JsonContent TEXT)");
    exec(R"(INSERT INTO conan_packages (Component, JsonContent) VALUES ('a', '["1"]'), ('b', '["2"]'), )"
         R"(('a', '["3"]'))");
    EXPECT_EQ(call(BASE + "/packages").body, R"({"code":200,"msg":"success","data":{"a":["3"],"b":["2"]}})");
}

// The scan takes time in step with its input: 400,000 packages fill the table well within the limit that only
// guards against a hang (looking up each line among the packages before it took hours for this many).
TEST_F(ConanRoutes, AScanOfManyPackagesFillsTheTable) {
    constexpr int PACKAGES = 400000;
    {
        std::ofstream remote(fakes_.path() / "remote.out");
        for (int i = 0; i < PACKAGES; ++i) {
            remote << "package" << i << "/1." << i % 10 << ".0\n";
        }
        // A version listed again, by the remote and by the local cache, is kept once.
        remote << "package7/1.7.0\n";
    }
    std::ofstream(fakes_.path() / "local.out") << "package7/1.7.0\npackage7/0.1\n";
    start(true);
    const std::string last = "package" + std::to_string(PACKAGES - 1);
    ASSERT_TRUE(test::waitFor([&] { return !call(BASE + "/packages?name=" + last).data().empty(); },
                              std::chrono::seconds(120), std::chrono::milliseconds(100)));
    EXPECT_EQ(call(BASE + "/packages?name=" + last).data(), (nlohmann::json{"1.9.0"}));
    EXPECT_EQ(call(BASE + "/packages?name=package7").data(), (nlohmann::json{"0.1", "1.7.0"}));
    EXPECT_EQ(call(BASE + "/components").data().size(), static_cast<std::size_t>(PACKAGES));
    EXPECT_NE(test::readFile(server_->debugLog()).find("conan package scan stored 400000 packages"), std::string::npos);
}

}  // namespace
