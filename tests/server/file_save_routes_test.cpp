// What the save routes write, against the built server: an MDS save checks every file before it writes the
// first.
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
};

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
