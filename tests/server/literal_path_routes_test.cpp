// Paths that the revoke and push routes hand to git, against the built server: an id is the name of one
// file, never a pattern, so "*", "?" and "[...]" change only the file of that very name, an id that
// names no file (a folder, a link, a FIFO, nothing) is refused naming it before git stages anything, and a
// file whose name starts with "-" is reverted like any other.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
using test::server::Answer;
using test::server::git;
using test::server::ServerProcess;

class LiteralPathRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    // Writes `text` into the file `rel` of the repository folder `repo`.
    void write(const std::string& repo, const std::string& rel, const std::string& text) const {
        const fs::path file = workspace() / repo / rel;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    std::string read(const std::string& repo, const std::string& rel) const {
        return test::readFile(workspace() / repo / rel);
    }
    static std::string edited(const std::string& rel) { return "edited " + rel + "\n"; }
};

TEST_F(LiteralPathRoutes, AnIdNamingNoFileIsRefusedAndChangesNothing) {
    struct Case {
        std::string route;
        std::string repo;
        std::string id;
        // Tracked files edited and files never committed, all of which the id would match as a pattern.
        std::vector<std::string> edits;
        std::vector<std::string> added;
    };
    const std::string vireo = "json/path/mdb/bmc/vireo/";
    const std::vector<Case> cases = {
        {"/toolyard-tool/csr/revoke", "vpd", "vpd/Sensor*.sr", {"SensorBoard.sr", "SensorBoard_soft.sr"}, {}},
        {"/toolyard-tool/csr/revoke", "vpd", "vpd/New?.sr", {}, {"NewA.sr", "NewB.sr"}},
        {"/toolyard-tool/csr/revoke", "vpd", "vpd/[p]latform.sr", {"platform.sr"}, {}},
        {"/toolyard-tool/csr/revoke", "vpd", "vpd/NoSuch.sr", {}, {}},
        // The untracked link vpd/ln.sr is refused by its own name; a pattern must not reach it either.
        {"/toolyard-tool/csr/revoke", "vpd", "vpd/l*.sr", {}, {}},
        {"/toolyard-tool/dds/revoke",
         "vpd",
         "vendor/*.dds",
         {"vendor/Norvane/Component/SensorBoard.dds", "vendor/Norvane/General/Chip/Lm75.dds"},
         {}},
        {"/toolyard-tool/resource/mdb/revoke",
         "mdb_interface",
         vireo + "S*.json",
         {vireo + "Scanner.json", vireo + "Sensor.json"},
         {}},
        {"/toolyard-tool/resource/mdb/revoke",
         "mdb_interface",
         vireo + "Draft[0-9].json",
         {},
         {vireo + "Draft1.json", vireo + "Draft2.json"}},
        {"/toolyard-tool/mapping/revoke",
         "rackmount",
         "interface_config/redfish/script/sensor/r*.lua",
         {"interface_config/redfish/script/sensor/reading.lua"},
         {}},
    };
    fs::create_symlink(workspace() / "vpd" / "platform.sr", workspace() / "vpd" / "ln.sr");
    for (const Case& c : cases) {
        for (const std::string& rel : c.edits) {
            write(c.repo, rel, edited(rel));
        }
        for (const std::string& rel : c.added) {
            write(c.repo, rel, edited(rel));
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Answer a = call("POST", c.route, nlohmann::json{{"ids", {c.id}}}.dump());
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_EQ(a.msg(), "File '" + c.id + "' does not exist");
    }
    for (const Case& c : cases) {
        for (const std::string& rel : c.edits) {
            EXPECT_EQ(read(c.repo, rel), edited(rel)) << rel;
        }
        for (const std::string& rel : c.added) {
            EXPECT_EQ(read(c.repo, rel), edited(rel)) << rel;
        }
    }
    EXPECT_TRUE(fs::is_symlink(workspace() / "vpd" / "ln.sr"));
    EXPECT_EQ(call("POST", "/toolyard-tool/csr/revoke", R"({"ids":["vpd/ln.sr"]})").status, 400);
    EXPECT_TRUE(fs::is_symlink(workspace() / "vpd" / "ln.sr"));
    // git neither puts back nor cleans away a FIFO it does not know: it is named below the workspace, as the
    // other file routes name it, and left there.
    const struct {
        std::string route;
        std::string file;  // workspace-relative
        std::string id;
    } fifos[] = {
        {"/toolyard-tool/csr/revoke", "vpd/fifo.sr", "vpd/fifo.sr"},
        {"/toolyard-tool/dds/revoke", "vpd/vendor/Norvane/General/Chip/Fifo.dds",
         "vendor/Norvane/General/Chip/Fifo.dds"},
        {"/toolyard-tool/resource/mdb/revoke", "mdb_interface/" + vireo + "Fifo.json", vireo + "Fifo.json"},
        {"/toolyard-tool/mapping/revoke", "rackmount/interface_config/redfish/script/sensor/fifo.lua",
         "interface_config/redfish/script/sensor/fifo.lua"},
    };
    for (const auto& f : fifos) {
        SCOPED_TRACE(f.id);
        ASSERT_EQ(::mkfifo((workspace() / f.file).c_str(), 0600), 0);
        const Answer fifo = call("POST", f.route, nlohmann::json{{"ids", {f.id}}}.dump());
        EXPECT_EQ(fifo.status, 400) << fifo.body;
        EXPECT_EQ(fifo.msg(), "Path '" + f.file + "' is not a regular file");
        EXPECT_EQ(fs::symlink_status(workspace() / f.file).type(), fs::file_type::fifo);
    }
}

// The create routes accept such names: the file made is the one its id reverts, and nothing else.
TEST_F(LiteralPathRoutes, AFileNamedLikeAPatternOrAnOptionIsRevokedAlone) {
    for (const std::string rel : {"SensorBoard.sr", "SensorBoard_soft.sr", "platform.sr"}) {
        write("vpd", rel, edited(rel));
    }
    const std::vector<std::string> names = {"S*", "[p]latform", "Sensor?oard", "-x", ":(glob)*"};
    for (const std::string& name : names) {
        const Answer created =
            call("POST", "/toolyard-tool/csr/file",
                 nlohmann::json{
                     {"dirs", {"vpd"}}, {"name", name}, {"json", nlohmann::json{{"Objects", nlohmann::json::object()}}}}
                     .dump());
        ASSERT_EQ(created.status, 200) << name << " " << created.body;
        ASSERT_EQ(created.data()["id"], "vpd/" + name + ".sr");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Answer revoked =
            call("POST", "/toolyard-tool/csr/revoke", nlohmann::json{{"ids", {"vpd/" + name + ".sr"}}}.dump());
        EXPECT_EQ(revoked.body, R"({"code":200,"msg":"success","data":""})");
        EXPECT_FALSE(fs::exists(workspace() / "vpd" / (name + ".sr")));
    }
    for (const std::string rel : {"SensorBoard.sr", "SensorBoard_soft.sr", "platform.sr"}) {
        EXPECT_EQ(read("vpd", rel), edited(rel)) << rel;
    }

    // Committed and then edited: put back from the commit.
    write("vpd", "-y.sr", "committed\n");
    git(workspace() / "vpd", {"add", "-A"});
    git(workspace() / "vpd", {"commit", "-q", "-m", "dash file"});
    write("vpd", "-y.sr", "edited\n");
    EXPECT_EQ(call("POST", "/toolyard-tool/csr/revoke", R"({"ids":["vpd/-y.sr"]})").status, 200);
    EXPECT_EQ(read("vpd", "-y.sr"), "committed\n");
    EXPECT_EQ(read("vpd", "SensorBoard.sr"), edited("SensorBoard.sr"));
}

TEST_F(LiteralPathRoutes, APushCommitsOnlyTheFilesItNames) {
    const fs::path mdb = workspace() / "mdb_interface";
    const test::TempDir remotes;
    const fs::path person = remotes.path() / "person.git";
    test::server::gitBareClone(mdb, person);
    const nlohmann::json settings = {{"CodeRepositories",
                                      {{{"Name", "mdb_interface"},
                                        {"Trunk", {{"Address", person.string()}, {"Branch", "master"}}},
                                        {"Person", {{"Address", person.string()}, {"Branch", "master"}}}}}}};
    ASSERT_EQ(call("POST", "/toolyard-tool/git-remotes", settings.dump()).status, 200);
    const std::string vireo = "json/path/mdb/bmc/vireo/";
    for (const std::string name : {"Fru.json", "Scanner.json", "Sensor.json", "[FS]*.json"}) {
        write("mdb_interface", vireo + name, edited(name));
    }
    const Answer pushed = call("POST", "/toolyard-tool/resource/mdb/push",
                               nlohmann::json{{"message", "one file"}, {"ids", {vireo + "[FS]*.json"}}}.dump());
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    EXPECT_EQ(
        test::server::run({"git", "--git-dir", person.string(), "log", "-1", "--name-only", "--format=%s", "master"})
            .second,
        "one file\n\n" + vireo + "[FS]*.json\n");
    // The three files a pattern would have taken stay changed, uncommitted.
    const std::string status = git(mdb, {"status", "--porcelain"}).second;
    for (const std::string name : {"Fru.json", "Scanner.json", "Sensor.json"}) {
        EXPECT_NE(status.find(vireo + name), std::string::npos) << status;
    }
}

// A push id is a file id: one regular file of the route's kind. A folder would commit every file below it (a
// private note, a stray binary), a link the file it points to; a FIFO, a pattern and a name of nothing are no
// file. Each is refused naming it before anything is staged, so the index and the remotes stay as they were.
TEST_F(LiteralPathRoutes, APushIdNamesOneRegularFileOfTheRoutesKind) {
    const test::TempDir remotes;
    const test::TempDir outside;
    nlohmann::json list = nlohmann::json::array();
    for (const std::string repo : {"vpd", "mdb_interface"}) {
        const fs::path bare = remotes.path() / (repo + ".git");
        test::server::gitBareClone(workspace() / repo, bare);
        list.push_back({{"Name", repo},
                        {"Trunk", {{"Address", bare.string()}, {"Branch", "master"}}},
                        {"Person", {{"Address", bare.string()}, {"Branch", "master"}}}});
    }
    ASSERT_EQ(call("POST", "/toolyard-tool/git-remotes", nlohmann::json{{"CodeRepositories", list}}.dump()).status,
              200);
    const std::string component = "vendor/Norvane/Component/";
    const std::string vireo = "json/path/mdb/bmc/vireo/";
    write("vpd", component + "SensorBoard.dds", edited("SensorBoard.dds"));
    write("vpd", component + "notes.txt", "private\n");
    write("vpd", component + "deep/junk.bin", "junk\n");
    write("vpd", "SensorBoard.sr", edited("SensorBoard.sr"));
    write("mdb_interface", vireo + "sub/Extra.json", "{}\n");
    fs::create_directories(workspace() / "vpd" / "dir.sr");
    std::ofstream(outside.path() / "secret.sr") << "{}";
    fs::create_symlink(outside.path() / "secret.sr", workspace() / "vpd" / "lnk.sr");
    fs::create_directory_symlink(outside.path(), workspace() / "vpd" / "linked");
    ASSERT_EQ(::mkfifo((workspace() / "vpd" / "fifo.sr").c_str(), 0600), 0);
    const auto head = [&remotes](const std::string& repo) {
        return test::server::run(
                   {"git", "--git-dir", (remotes.path() / (repo + ".git")).string(), "rev-parse", "master"})
            .second;
    };
    const std::string vpdHead = head("vpd");
    const std::string mdbHead = head("mdb_interface");

    const struct {
        std::string route;
        std::string id;
        std::string msg;
    } cases[] = {
        {"dds/push", "vendor/Norvane/Component", "文件路径 vendor/Norvane/Component 不在允许范围内"},
        {"dds/push", component + "notes.txt", "文件路径 " + component + "notes.txt 不在允许范围内"},
        {"resource/mdb/push", vireo + "sub", "文件路径 " + vireo + "sub 不在允许范围内"},
        {"csr/push", "vpd/dir.sr", "文件路径 dir.sr 不在允许范围内"},
        {"csr/push", "vpd/lnk.sr", "Path 'vpd/lnk.sr' is a symbolic link"},
        {"csr/push", "vpd/linked/secret.sr", "Path 'vpd/linked' is a symbolic link"},
        {"csr/push", "vpd/fifo.sr", "Path 'vpd/fifo.sr' is not a regular file"},
        {"csr/push", "vpd/[FS]*.sr", "File 'vpd/[FS]*.sr' does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route + " " + c.id);
        const Answer a =
            call("POST", "/toolyard-tool/" + c.route, nlohmann::json{{"message", "m"}, {"ids", {c.id}}}.dump());
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_EQ(a.msg(), c.msg);
    }
    EXPECT_EQ(head("vpd"), vpdHead);
    EXPECT_EQ(head("mdb_interface"), mdbHead);
    for (const std::string repo : {"vpd", "mdb_interface"}) {
        EXPECT_EQ(git(workspace() / repo, {"diff", "--cached", "--name-only"}).second, "") << repo;
    }

    // The file named alone is published, a deletion too; what lies beside them stays the user's.
    fs::remove(workspace() / "vpd" / "vendor/Norvane/General/Bus/I2c.dds");
    const Answer pushed =
        call("POST", "/toolyard-tool/dds/push",
             nlohmann::json{{"message", "two files"},
                            {"ids", {component + "SensorBoard.dds", "vendor/Norvane/General/Bus/I2c.dds"}}}
                 .dump());
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    const std::string bare = (remotes.path() / "vpd.git").string();
    EXPECT_EQ(
        test::server::run({"git", "--git-dir", bare, "log", "-1", "--name-status", "--format=%s", "master"}).second,
        "two files\n\nM\t" + component + "SensorBoard.dds\nD\tvendor/Norvane/General/Bus/I2c.dds\n");
    const std::string tree =
        test::server::run({"git", "--git-dir", bare, "ls-tree", "-r", "--name-only", "master"}).second;
    EXPECT_EQ(tree.find("notes.txt"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("junk.bin"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("lnk.sr"), std::string::npos) << tree;
}

// A folder's files whose names the commit refuses are refused before anything is staged, as such a file id is:
// the index and the remote stay as they were.
TEST_F(LiteralPathRoutes, AFolderPushOfANameTheCommitRefusesStagesNothing) {
    const test::TempDir remotes;
    const fs::path vpd = workspace() / "vpd";
    const std::string bare = (remotes.path() / "vpd.git").string();
    test::server::gitBareClone(vpd, bare);
    const nlohmann::json settings = {{"CodeRepositories",
                                      {{{"Name", "vpd"},
                                        {"Trunk", {{"Address", bare}, {"Branch", "master"}}},
                                        {"Person", {{"Address", bare}, {"Branch", "master"}}}}}}};
    ASSERT_EQ(call("POST", "/toolyard-tool/git-remotes", settings.dump()).status, 200);
    const std::string component = "vendor/Norvane/Component/";
    write("vpd", component + "SensorBoard.dds", edited("SensorBoard.dds"));
    write("vpd", component + "a;b.dds", "x\n");
    write("vpd", "notes.txt", "private\n");
    const auto head = [&bare] { return test::server::run({"git", "--git-dir", bare, "rev-parse", "master"}).second; };
    const std::string before = head();
    const Answer a = call("POST", "/toolyard-tool/dds/push", R"({"message":"m","directories":["Norvane/Component"]})");
    EXPECT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(a.msg(), "String contains special character ';'");
    EXPECT_EQ(git(vpd, {"diff", "--cached", "--name-only"}).second, "");
    EXPECT_EQ(head(), before);
}

// The MDS and factory pushes name an app's files by item and by app, and each must be a regular file: a link
// would be committed as a link to what lies outside the workspace, a folder with every file below it. Those, a
// FIFO and a file of nothing are refused naming the file before anything is staged; an item deleted since the
// last commit is pushed as deleted.
TEST_F(LiteralPathRoutes, AnMdsOrFactoryPushTakesOnlyRegularFiles) {
    const test::TempDir remotes;
    const test::TempDir outside;
    const fs::path app = workspace() / "sensor_app";
    const std::string bare = (remotes.path() / "sensor_app.git").string();
    test::server::gitBareClone(app, bare);
    const nlohmann::json settings = {{"CodeRepositories",
                                      {{{"Name", "sensor_app"},
                                        {"Trunk", {{"Address", bare}, {"Branch", "master"}}},
                                        {"Person", {{"Address", bare}, {"Branch", "master"}}}}}}};
    ASSERT_EQ(call("POST", "/toolyard-tool/git-remotes", settings.dump()).status, 200);
    std::ofstream(outside.path() / "secret.json") << "{}";
    write("sensor_app", "notes.txt", "private\n");
    const auto head = [&bare] { return test::server::run({"git", "--git-dir", bare, "rev-parse", "master"}).second; };
    const std::string before = head();

    const std::function<void(const fs::path&)> link = [&outside](const fs::path& p) {
        fs::create_symlink(outside.path() / "secret.json", p);
    };
    const std::function<void(const fs::path&)> fifo = [](const fs::path& p) {
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
    };
    const std::function<void(const fs::path&)> folder = [](const fs::path& p) {
        fs::create_directories(p / "deep");
        std::ofstream(p / "deep" / "junk.bin") << "junk";
    };
    const std::function<void(const fs::path&)> nothing = [](const fs::path&) {};
    const std::string mdsPush = R"({"message":"m","items":{"sensor_app":["service","ITEM"]}})";
    const std::string factoryPush = R"({"message":"m","ids":["sensor_app"]})";
    const struct {
        std::string route;
        std::string body;
        std::string file;  // below the app
        std::function<void(const fs::path&)> make;
        std::string msg;
    } cases[] = {
        {"mds/push", "model", "mds/model.json", link, "Path 'sensor_app/mds/model.json' is a symbolic link"},
        {"mds/push", "model", "mds/model.json", fifo, "Path 'sensor_app/mds/model.json' is not a regular file"},
        {"mds/push", "model", "mds/model.json", folder, "Path 'sensor_app/mds/model.json' is not a regular file"},
        {"mds/push", "ipmi", "mds/ipmi.json", nothing, "文件 sensor_app/mds/ipmi.json 不存在"},
        {"mds-factory/push", "", "mds/factory.json", link, "Path 'sensor_app/mds/factory.json' is a symbolic link"},
        {"mds-factory/push", "", "mds/factory.json", fifo, "Path 'sensor_app/mds/factory.json' is not a regular file"},
        {"mds-factory/push", "", "mds/factory.json", folder,
         "Path 'sensor_app/mds/factory.json' is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route + " " + c.msg);
        fs::remove_all(app / c.file);
        c.make(app / c.file);
        std::string body = c.body.empty() ? factoryPush : mdsPush;
        if (!c.body.empty()) {
            body.replace(body.find("ITEM"), 4, c.body);
        }
        const Answer a = call("POST", "/toolyard-tool/" + c.route, body);
        EXPECT_EQ(a.status, 400) << a.body;
        EXPECT_EQ(a.msg(), c.msg);
        EXPECT_EQ(git(app, {"diff", "--cached", "--name-only"}).second, "");
        fs::remove_all(app / c.file);
        git(app, {"checkout", "-q", "HEAD", "--", "."});
    }
    EXPECT_EQ(head(), before);

    fs::remove(app / "mds" / "types.json");
    const Answer pushed =
        call("POST", "/toolyard-tool/mds/push", R"({"message":"gone","items":{"sensor_app":["types"]}})");
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    EXPECT_EQ(
        test::server::run({"git", "--git-dir", bare, "log", "-1", "--name-status", "--format=%s", "master"}).second,
        "gone\n\nD\tmds/types.json\n");
}

// An id that names a repository alone names no file, nor a folder to rename: the refusal names what was sent.
TEST_F(LiteralPathRoutes, AnIdNamingARepositoryAloneIsRefusedNamingIt) {
    for (const std::string id : {"vpd", "vpd/"}) {
        SCOPED_TRACE(id);
        const std::string msg = "文件路径 " + id + " 不在允许范围内";
        const nlohmann::json ids = {{"ids", {id}}};
        for (const Answer& a : {
                 call("POST", "/toolyard-tool/csr/revoke", ids.dump()),
                 call("POST", "/toolyard-tool/csr/delete", ids.dump()),
                 call("GET", "/toolyard-tool/csr/compare?Id=" + test::server::q(id)),
                 call("POST", "/toolyard-tool/csr/push", nlohmann::json{{"message", "m"}, {"ids", {id}}}.dump()),
                 call("PUT", "/toolyard-tool/csr/file",
                      nlohmann::json{{"id", id}, {"dirs", {"vpd"}}, {"name", "x"}, {"json", nlohmann::json::object()}}
                          .dump()),
                 call("PUT", "/toolyard-tool/csr/folder", nlohmann::json{{"path", id}, {"newName", "x"}}.dump()),
             }) {
            EXPECT_EQ(a.status, 400) << a.body;
            EXPECT_EQ(a.msg(), msg) << a.body;
        }
    }
    EXPECT_EQ(git(workspace() / "vpd", {"status", "--porcelain"}).second, "");
}

}  // namespace
