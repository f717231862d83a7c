// The repository information and the app names of the MDS editor on an app whose MDS file is no regular
// file (a FIFO, which would block its reader, or a folder bearing the file's name): the listings pass it
// over as they pass over a link, name it in the debug log, and answer the other apps as ever.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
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

}  // namespace
