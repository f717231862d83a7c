// A file save on a full file system, against the built server: the answer names the cause and the
// file, and nothing is lost. The workspace lies on a small tmpfs; where mounting is not permitted the
// test is skipped.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using test::server::Answer;
using test::server::git;
using test::server::ServerProcess;

const std::string FILE_ID = "vendor/Norvane/Component/SensorBoard.dds";

class DiskFull : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        fs::create_directories(workspace());
        const auto [mounted, output] =
            test::server::run({"mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", workspace().string()});
        if (!mounted) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << output << ")";
        }
        mounted_ = true;
        openProduct({"vpd"});
    }
    void TearDown() override {
        if (mounted_) {
            server_->stop();  // nothing may hold the mount
            test::server::run({"umount", "-l", workspace().string()});
        }
        server_.reset();
    }
    fs::path vpd() const { return workspace() / "vpd"; }

    // Fills what is left of the file system.
    void fill() const {
        std::ofstream out(workspace() / "filler", std::ios::binary);
        const std::string block(64 * 1024, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            out.flush();
        }
    }

    bool mounted_ = false;
};

TEST_F(DiskFull, SaveNamesTheFullDeviceAndKeepsTheFile) {
    const std::string before = test::readFile(vpd() / FILE_ID);
    const std::string status = git(vpd(), {"status", "--porcelain"}).second;
    fill();

    nlohmann::json objects = nlohmann::json::object();
    for (int i = 0; i < 2000; ++i) {
        objects["Object" + std::to_string(i)] = {{"Value", std::string(200, 'v')}};
    }
    const nlohmann::json json = {{"Schema", "dds-v1"},
                                 {"Type", "Component"},
                                 {"DeviceCategory", "Board"},
                                 {"ID", "SensorBoard"},
                                 {"Path", "/bmc/dev/Board/SensorBoard"},
                                 {"Objects", objects}};
    const nlohmann::json body = {
        {"id", FILE_ID}, {"dirs", {"Norvane", "Component"}}, {"name", "SensorBoard.dds"}, {"json", json}};
    const Answer a = call("PUT", "/toolyard-tool/dds/file", body.dump());
    EXPECT_EQ(a.status, 500) << a.body;
    EXPECT_EQ(a.msg(), "No space left on device: vpd/" + FILE_ID) << a.body;

    // The file, the repository and the database are as they were; no half-written file is left.
    EXPECT_EQ(test::readFile(vpd() / FILE_ID), before);
    for (const auto& entry : fs::directory_iterator((vpd() / FILE_ID).parent_path())) {
        EXPECT_EQ(entry.path().filename().string().rfind(".kestrel-write-", 0), std::string::npos) << entry.path();
    }
    EXPECT_EQ(test::server::scalar(userDb(), "PRAGMA integrity_check"), "ok");

    fs::remove(workspace() / "filler");  // git needs room to look
    EXPECT_EQ(git(vpd(), {"status", "--porcelain"}).second, status);

    // With room again, the same save goes through.
    const Answer again = call("PUT", "/toolyard-tool/dds/file", body.dump());
    EXPECT_EQ(again.status, 200) << again.body;
}

}  // namespace

namespace {

// The whole data folder on a small tmpfs: workspace creation and the stored settings.
class DiskFullHome : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        const auto [mounted, output] =
            test::server::run({"mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", home_.path().string()});
        if (!mounted) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << output << ")";
        }
        mounted_ = true;
        test::server::ServerOptions options;
        options.home = home_.path();
        server_ = std::make_unique<ServerProcess>(options);
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct({"vpd"});
    }
    void TearDown() override {
        if (mounted_) {
            server_.reset();
            test::server::run({"umount", "-l", home_.path().string()});
        }
    }
    void fill() const {
        std::ofstream out(home_.path() / "filler", std::ios::binary);
        const std::string block(64 * 1024, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
            out.flush();
        }
    }
    fs::path userData() const { return server_->dataRoot() / "var" / "data" / "user_data"; }

    test::TempDir home_;
    bool mounted_ = false;
};

// A deletion cut after its data went but before its record did, and a full disk at the next start: the record
// stays for a later start, and the server starts and serves as it does on a full disk without one.
TEST_F(DiskFullHome, ARecordOfCutWorkStopsNoStartOnAFullDisk) {
    server_->stop();
    const fs::path userDb = userData() / "0.db";
    const auto record = [&userDb](const std::string& statement) {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(userDb.c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(handle);
        sqlite3_close(handle);
    };
    record(
        "INSERT INTO workspace_pending_removal (Name, Kind, Path, IsDatabase) "
        "VALUES ('gone', 'delete', 'workspaces/gone', '0')");
    fill();
    test::server::ServerOptions options;
    options.home = home_.path();
    server_ = std::make_unique<ServerProcess>(options);
    ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    const Answer listed = call("GET", "/toolyard/workspace");
    EXPECT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(listed.data()["workspaces"], nlohmann::json::array({"main"}));

    // With room again, the next start takes the record away.
    server_->stop();
    fs::remove(home_.path() / "filler");
    server_ = std::make_unique<ServerProcess>(options);
    ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
    EXPECT_EQ(test::server::scalar(userDb, "SELECT count(*) FROM workspace_pending_removal"), "0");
}

TEST_F(DiskFullHome, WorkspaceCreationNamesTheFullDeviceAndLeavesNothing) {
    fill();
    const Answer a = call("POST", "/toolyard/workspace", R"({"workName":"ws2"})");
    EXPECT_EQ(a.status, 500) << a.body;
    // The first write is the record of what the creation will make, in the user database.
    EXPECT_EQ(a.msg(), "No space left on device: var/data/user_data/0.db") << a.body;
    // No folder, no database, no name.
    EXPECT_FALSE(fs::exists(server_->workspacesDir() / "ws2"));
    EXPECT_FALSE(fs::exists(userData() / "user_0" / "ws2.db"));
    EXPECT_EQ(call("GET", "/toolyard/workspace").data()["workspaces"], (nlohmann::json{"main"}));
    EXPECT_EQ(call("GET", "/toolyard/workspace/inactive").data(), nlohmann::json::array());

    // With room again, the same creation goes through.
    fs::remove(home_.path() / "filler");
    const Answer again = call("POST", "/toolyard/workspace", R"({"workName":"ws2"})");
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(call("GET", "/toolyard/workspace").data()["workspaces"], (nlohmann::json{"main", "ws2"}));
}

TEST_F(DiskFullHome, RemoteSettingsNameTheFullDevice) {
    const std::string body =
        R"({"CodeRepositories":[{"Name":"vpd","Trunk":{"Address":"https://example.com/vpd.git","Branch":"master"}}]})";
    fill();
    const Answer a = call("POST", "/toolyard-tool/git-remotes", body);
    EXPECT_EQ(a.status, 500) << a.body;
    EXPECT_EQ(a.msg(), "No space left on device: var/data/user_data/0.db") << a.body;
    EXPECT_EQ(call("GET", "/toolyard-tool/git-remotes").data()["CodeRepositories"], nlohmann::json::array());
    EXPECT_EQ(test::server::scalar(userDb(), "PRAGMA integrity_check"), "ok");
}

}  // namespace
