// The MDS and MDS-factory routes, the repository information and the CSR list of the MDS editor on
// repositories whose "mds" folder, or one file of it, is a committed symbolic link to data outside the
// workspace: each read or write of such a file is refused as the generic file routes refuse a link,
// listings pass it over, nothing outside changes and no outside content reaches an answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TempDir;
using test::server::Answer;
using test::server::git;
using test::server::q;
using test::server::request;
using test::server::ServerProcess;

// What the generic file routes answer for a path with a link below the repository: 400 naming the
// link below the workspace.
std::string refused(const std::string& link) {
    return R"({"code":400,"msg":"Path ')" + link + R"(' is a symbolic link","data":""})";
}
// Every outside file holds it, as a key, a class name or a value.
const std::string SECRET = "outside-secret";
const std::vector<std::string> ITEMS = {"service", "model", "types", "ipmi"};
// The apps: "linkmds" has its "mds" folder linked, "link_<file>" only that one file of a real folder.
const std::vector<std::string> LINKED_FILES = {"service", "model", "types", "ipmi", "factory"};

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            out[rel] = test::readFile(it->path());
        } else {
            out[rel] = "<dir>";
        }
    }
    return out;
}

json appFile(const std::string& item, const std::string& app, const std::string& className) {
    const json rules = {{"rules", {{{"create", {{"ObjectName", className + "_1"}}}}}}};
    if (item == "service") {
        return {{"name", app}, {"type", "application"}, {"version", className == SECRET ? SECRET : "1.0.0"}};
    }
    if (item == "model") {
        return {{className, {{"properties", {{"Level", {{"baseType", "U8"}, {"usage", {"CSR"}}}}}}}}};
    }
    if (item == "factory") {
        return {{className, rules}};
    }
    return {{className, {{"value", 1}}}};
}

class MdsLinkRoutes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        outside_ = std::make_unique<TempDir>();
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        call("POST", "/toolyard/workspace/set-default", R"({"workspace":"main"})");
        fs::copy(fs::path(KESTREL_FIXTURES_DIR) / "product", workspace(), fs::copy_options::recursive);
        for (const auto& entry : fs::directory_iterator(workspace())) {
            test::server::gitInitCommitAll(entry.path());
        }
        // The whole folder outside, without "ipmi.json" (which a write through the link would create).
        for (const std::string& item : LINKED_FILES) {
            if (item != "ipmi") {
                outside_->write("linkmds/" + item + ".json", appFile(item, "linkmds", SECRET).dump());
            }
        }
        fs::create_directories(workspace() / "linkmds");
        fs::create_directory_symlink(outside_->path() / "linkmds", workspace() / "linkmds" / "mds");
        test::server::gitInitCommitAll(workspace() / "linkmds");
        // One file outside, the others real.
        for (const std::string& linked : LINKED_FILES) {
            const std::string app = "link_" + linked;
            for (const std::string& item : LINKED_FILES) {
                const fs::path file = workspace() / app / "mds" / (item + ".json");
                fs::create_directories(file.parent_path());
                if (item == linked) {
                    fs::create_symlink(outside_->write(app + "/" + item + ".json", appFile(item, app, SECRET).dump()),
                                       file);
                } else {
                    std::ofstream(file) << appFile(item, app, "Inner").dump(4);
                }
            }
            test::server::gitInitCommitAll(workspace() / app);
        }
        // The deployment units of "lumo" outside.
        const fs::path units = workspace() / "lumo" / "user_conf/rootfs/etc/systemd/system";
        fs::create_directories(units.parent_path());
        outside_->write("units/" + SECRET + ".service", "[Unit]\n");
        fs::create_directory_symlink(outside_->path() / "units", units);
        test::server::gitInitCommitAll(workspace() / "lumo");
        // A link among the CSR files, for the generic routes' answer.
        fs::create_symlink(outside_->write("secret.sr", R"({"Objects":{}})"), workspace() / "vpd" / "link.sr");
        call("POST", "/toolyard/workspace/set-branch", R"({"workspace":"main"})");
        outsideBefore_ = std::make_unique<std::map<std::string, std::string>>(snapshot(outside_->path()));
    }
    static void TearDownTestSuite() {
        server_.reset();
        outside_.reset();
        outsideBefore_.reset();
    }
    static fs::path workspace() { return server_->workspacesDir() / "main"; }
    static Answer call(const std::string& method, const std::string& path, const std::string& body = "") {
        auto client = server_->client();
        return request(*client, method, path, body);
    }
    static std::vector<std::string> apps() {
        std::vector<std::string> out{"linkmds"};
        for (const std::string& linked : LINKED_FILES) {
            out.push_back("link_" + linked);
        }
        return out;
    }
    static std::string status(const std::string& app) {
        return git(workspace() / app, {"status", "--porcelain", "--untracked-files=all"}).second;
    }

    static std::unique_ptr<ServerProcess> server_;
    static std::unique_ptr<TempDir> outside_;
    static std::unique_ptr<std::map<std::string, std::string>> outsideBefore_;
};

std::unique_ptr<ServerProcess> MdsLinkRoutes::server_;
std::unique_ptr<TempDir> MdsLinkRoutes::outside_;
std::unique_ptr<std::map<std::string, std::string>> MdsLinkRoutes::outsideBefore_;

struct Request {
    std::string method;
    std::string path;
    std::string body;
};

// The requests that read or write `item` of `app` ("factory" included).
std::vector<Request> requestsOn(const std::string& app, const std::string& item) {
    const std::string cls = "className=" + q(SECRET);
    const std::string factoryBase = "/toolyard-tool/mds-factory/";
    const std::string rule = json{{SECRET, {{"rules", {{{"create", {{"ObjectName", "New_1"}}}}}}}}}.dump();
    if (item == "factory") {
        return {
            {"GET", factoryBase + "getRuleList?" + cls + "&appName=" + app, ""},
            {"GET", factoryBase + "getRule?" + cls + "&appName=" + app, ""},
            {"GET", factoryBase + "getDiffCompare?appName=" + app, ""},
            {"POST", factoryBase + "updateBatch?appName=" + app, rule},
            {"POST", factoryBase + "add?appName=" + app + "&" + cls, rule},
            {"POST", factoryBase + "update?appName=" + app + "&" + cls + "&index=0", rule},
            {"POST", factoryBase + "deleteRule?appName=" + app + "&" + cls + "&index=0", ""},
        };
    }
    std::vector<Request> out = {
        {"GET", "/toolyard-tool/mds?id=" + app, ""},
        {"GET", "/toolyard-tool/mds/compare?item=" + item + "&id=" + app, ""},
        {"POST", "/toolyard-tool/mds/revoke", json{{app, {item}}}.dump()},
        // Writing the item, and removing it with an empty object.
        {"PUT", "/toolyard-tool/mds",
         json{{"id", app}, {"config", {{item, item == "service" ? json{{"name", app}} : json{{"k", 1}}}}}}.dump()},
    };
    if (item != "service") {
        out.push_back({"PUT", "/toolyard-tool/mds", json{{"id", app}, {"config", {{item, json::object()}}}}.dump()});
    }
    if (item == "model") {
        out.push_back({"GET", factoryBase + "getClassList?appName=" + app, ""});
        out.push_back({"GET", factoryBase + "getClassProperties?appName=" + app + "&" + cls, ""});
    }
    return out;
}

TEST_F(MdsLinkRoutes, ReadsAndWritesOfALinkedFileAreRefused) {
    // The generic file routes' answer for a link, which every row below must give too.
    const Answer generic =
        call("PUT", "/toolyard-tool/csr/file", R"({"id":"vpd/link.sr","dirs":["vpd"],"name":"link.sr","content":"x"})");
    ASSERT_EQ(generic.body, refused("vpd/link.sr"));

    std::map<std::string, std::string> statusBefore;
    for (const std::string& app : apps()) {
        statusBefore[app] = status(app);
    }
    std::vector<std::pair<std::string, Request>> rows;
    for (const std::string& item : LINKED_FILES) {
        for (const Request& r : requestsOn("linkmds", item)) {
            rows.emplace_back("linkmds", r);
        }
        for (const Request& r : requestsOn("link_" + item, item)) {
            rows.emplace_back("link_" + item, r);
        }
    }
    // The issue's own cases: the body of a new app file and service and types together.
    rows.push_back(
        {"linkmds", {"PUT", "/toolyard-tool/mds", R"({"id":"linkmds","config":{"ipmi":{"Cmd":{"netfn":6}}}})"}});
    rows.push_back({"linkmds",
                    {"PUT", "/toolyard-tool/mds",
                     R"({"id":"linkmds","config":{"service":{"name":"linkmds"},"types":{"T":{}}}})"}});
    rows.push_back({"link_types",
                    {"PUT", "/toolyard-tool/mds",
                     R"({"id":"link_types","config":{"service":{"name":"link_types"},"types":{"T":{}}}})"}});
    for (const auto& [app, r] : rows) {
        const Answer a = call(r.method, r.path, r.body);
        // "linkmds" has its folder linked, "link_<item>" the one file.
        const std::string link = app == "linkmds" ? "linkmds/mds" : app + "/mds/" + app.substr(5) + ".json";
        EXPECT_EQ(a.body, refused(link)) << r.method << " " << r.path << " " << r.body;
    }
    EXPECT_EQ(snapshot(outside_->path()), *outsideBefore_);
    EXPECT_FALSE(fs::exists(outside_->path() / "linkmds" / "ipmi.json"));
    for (const std::string& app : apps()) {
        EXPECT_EQ(status(app), statusBefore[app]) << app;
    }
    // Refused before anything was written: the real service file of link_types is as committed.
    EXPECT_EQ(git(workspace() / "link_types", {"diff", "--stat"}).second, "");
}

TEST_F(MdsLinkRoutes, ListingsPassLinksOver) {
    const std::vector<std::string> listings = {
        "/toolyard-tool/mds",
        "/toolyard-tool/mds?id=link_factory",
        "/toolyard-tool/mds/app-names",
        "/toolyard-tool/mds/app-names?include=service",
        "/toolyard-tool/mds/app-names?include=model",
        "/toolyard-tool/mds/app-names?include=types",
        "/toolyard-tool/mds/app-names?include=ipmi",
        "/toolyard-tool/mds/changed-files",
        "/toolyard-tool/mds/csr-list",
        "/toolyard-tool/mds/csr-list?csr-id=x",
        "/toolyard-tool/mds/deploy-config?id=lumo",
        "/toolyard-tool/mds-factory/getDiffList",
        "/toolyard-tool/mds-factory/getClassList?appName=link_factory",
        "/toolyard-tool/manifest/repo-infos",
    };
    std::map<std::string, Answer> answers;
    for (const std::string& path : listings) {
        const Answer a = call("GET", path);
        EXPECT_EQ(a.status, 200) << path << " " << a.body.substr(0, 400);
        EXPECT_EQ(a.body.find(SECRET), std::string::npos) << path << " " << a.body;
        answers[path] = a;
    }

    // The app list: the linked folder and the linked service file are no apps; the others lack the file.
    std::map<std::string, std::set<std::string>> configs;
    for (const json& app : answers["/toolyard-tool/mds"].data()["data"]) {
        std::set<std::string> keys;
        for (const auto& [key, value] : app["config"].items()) {
            keys.insert(key);
        }
        configs[app["id"].get<std::string>()] = keys;
    }
    EXPECT_FALSE(configs.contains("linkmds"));
    EXPECT_FALSE(configs.contains("link_service"));
    EXPECT_EQ(configs["link_model"], (std::set<std::string>{"service", "types", "ipmi"}));
    EXPECT_EQ(configs["link_types"], (std::set<std::string>{"service", "model", "ipmi"}));
    EXPECT_EQ(configs["link_ipmi"], (std::set<std::string>{"service", "model", "types"}));
    EXPECT_EQ(configs["link_factory"], (std::set<std::string>{"service", "model", "types", "ipmi"}));

    const json modelNames = answers["/toolyard-tool/mds/app-names?include=model"].data()["names"];
    EXPECT_FALSE(std::count(modelNames.begin(), modelNames.end(), "linkmds"));
    EXPECT_FALSE(std::count(modelNames.begin(), modelNames.end(), "link_model"));
    EXPECT_TRUE(std::count(modelNames.begin(), modelNames.end(), "link_types"));
    EXPECT_EQ(answers["/toolyard-tool/mds/deploy-config?id=lumo"].data(), json::array({"lumo.service"}));
    EXPECT_EQ(answers["/toolyard-tool/mds-factory/getClassList?appName=link_factory"].data(),
              json({{"list", {"Inner"}}}));

    // Repository information: a service file behind a link counts as none, and the log says why.
    std::map<std::string, json> records;
    for (const json& record : answers["/toolyard-tool/manifest/repo-infos"].data()["list"]) {
        records[record["name"].get<std::string>()] = record;
    }
    for (const std::string app : {"linkmds", "link_service"}) {
        EXPECT_EQ(records[app], (json{{"name", app},
                                      {"type", "application"},
                                      {"service_name", app},
                                      {"remoteEditEnabled", true},
                                      {"version", ""},
                                      {"operate_type", "Default"},
                                      {"remoteRepoUrl", ""},
                                      {"branchOrTag", "master"}}))
            << app;
    }
    EXPECT_EQ(records["link_model"]["version"], "1.0.0");
    const std::string log = test::readFile(server_->debugLog());
    EXPECT_NE(log.find("ignoring " + (workspace() / "linkmds" / "mds" / "service.json").string() +
                       ": File path contains symbolic link or path traversal."),
              std::string::npos);
    EXPECT_EQ(snapshot(outside_->path()), *outsideBefore_);
}

TEST_F(MdsLinkRoutes, DiscardOfALinkedFactoryFileTouchesNothing) {
    const std::string before = status("linkmds") + status("link_factory");
    for (const std::string app : {"linkmds", "link_factory"}) {
        EXPECT_EQ(call("POST", "/toolyard-tool/mds-factory/setDiffCancel?appName=" + app).body,
                  R"({"code":200,"msg":"success","data":""})");
    }
    // The discard runs in the background and says in the log which file it passed over.
    const std::string log = server_->debugLog().string();
    for (const std::string app : {"linkmds", "link_factory"}) {
        const std::string line = "ignoring " + (workspace() / app / "mds" / "factory.json").string() + ": ";
        EXPECT_TRUE(test::waitFor([&] { return test::readFile(log).find(line) != std::string::npos; })) << line;
    }
    EXPECT_EQ(status("linkmds") + status("link_factory"), before);
    EXPECT_EQ(snapshot(outside_->path()), *outsideBefore_);
}

}  // namespace
