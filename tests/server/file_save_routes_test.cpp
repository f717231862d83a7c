// What the save routes write, against the built server: a save whose content is missing or of the wrong
// kind is refused naming the key, an MDS save checks every file before it writes the first, and a file sent
// back as its route listed it changes no byte, so no change list names it.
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

// Relative to the vpd repository, as the ids of the DDS routes are. A path on disk therefore joins
// it to workspace() / "vpd", and a workspace-relative name puts "vpd/" in front.
const std::string LM75 = "vendor/Norvane/General/Chip/Lm75.dds";
// status() looks into these repositories and no others, so a file left anywhere else in the
// workspace needs a check of its own.
const std::vector<std::string> REPOS = {"mdb_interface", "rackmount", "sensor_app", "vpd"};

// The answer's data with its members in the order sent: what a client sends back keeps it.
ordered_json orderedData(const Answer& a) {
    // Parsed from the raw body, because plain json sorts its keys by name and a save of the sorted
    // form could reorder the file. at() throws when the answer has no "data", which fails the test
    // at that point.
    return ordered_json::parse(a.body).at("data");
}

// A save body of a listed file record: its id, folders and name, and `content` under `key`.
ordered_json saveBody(const ordered_json& record, const std::string& key, const ordered_json& content) {
    // The record must hold "id", "dirs" and "name": operator[] on a const object has no defined
    // result for a missing key. records() vouches for "id" alone.
    ordered_json body = {{"id", record["id"]}, {"dirs", record["dirs"]}, {"name", record["name"]}, {key, content}};
    // Copied when the listing gives one, so that the body carries the same type the record was
    // listed under; a record without it yields a body without it.
    if (record.contains("type")) {
        body["type"] = record["type"];
    }
    return body;
}

class FileSaveRoutes : public test::server::RoutesTest {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test sends requests to a
    // server that does not listen.
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    // `git status` of every repository with changes, under its name; "" when none has any.
    std::string status() const {
        // Porcelain output lists untracked files beside staged and unstaged changes, so a file a
        // refused request had created would show up here as well as an altered one.
        std::string out;
        for (const std::string& repo : REPOS) {
            const std::string lines = git(workspace() / repo, {"status", "--porcelain"}).second;
            if (!lines.empty()) {
                out += repo + ":\n" + lines;
            }
        }
        return out;
    }
    // The listed records of a route's answer that name files.
    std::vector<ordered_json> records(const std::string& path) const {
        const Answer a = call("GET", path);
        // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. On a failed
        // request the test is marked as failed and the caller gets an empty list, so its loop does
        // nothing.
        EXPECT_EQ(a.status, 200) << path << " " << a.body.substr(0, 300);
        std::vector<ordered_json> out;
        if (a.status == 200) {
            const ordered_json data = orderedData(a);
            // The list sits two levels down: the answer's "data" is an object whose own "data" is
            // the array of records.
            for (const ordered_json& record : data["data"]) {
                if (record.contains("id")) {
                    out.push_back(record);
                }
            }
        }
        return out;
    }
    // Read from disk at each call, so it gives the file as it stands then, not as it was when the
    // test began.
    json lm75() const { return json::parse(test::readFile(workspace() / "vpd" / LM75)); }
};

// The refused requests run one after another on the same workspace, and one look at the
// repositories afterwards covers them all. The rename comes last because it does change the
// workspace and would spoil that look.
TEST_F(FileSaveRoutes, ASaveWithoutTheContentItNeedsIsRefusedNamingTheKey) {
    const json chip = {{"id", LM75}, {"dirs", {"Norvane", "General", "Chip"}}, {"name", "Lm75.dds"}};
    // Takes the body by value, so a key added for one case does not leak into the next one built
    // from the same base.
    const auto with = [](json body, const std::string& key, const json& value) {
        body[key] = value;
        return body.dump();
    };
    // Without an "id" this is the body of a creation by POST; the bodies with one name a file that
    // exists.
    const json newChip = {{"dirs", {"Norvane", "General", "Chip"}}, {"name", "New.dds"}};
    // A CSR id starts with the repository's name, unlike the DDS id above, which is relative to
    // it.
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
    // The kind found in the request is appended, so array, string and null each give a message of
    // their own.
    const std::string notObject = "Invalid 'json' in request body: type must be object, but is ";
    // Absent and wrong are told apart: a key that is not there is "Missing", while one that is
    // there with null is "Invalid" and of type null. Content under the other key does not stand in
    // for the one a route needs. In an MDS config the names are matched by case, so "Model" counts
    // as none of the four files, just as an empty config does.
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
    // EXPECT lets the loop go on after a mismatch, so one run reports each failing case, with its
    // method, path and the start of its body to tell it by.
    for (const Case& c : cases) {
        const Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.status, 400) << c.method << " " << c.path << " " << c.body.substr(0, 200) << ": " << a.body;
        EXPECT_EQ(a.msg(), c.msg) << c.method << " " << c.path << " " << c.body.substr(0, 200);
    }
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(fs::exists(workspace() / "vpd" / "vendor/Norvane/General/Chip/New.dds"));
    // The folder of a new app is not in REPOS, so status() would not show it. The last case has a
    // valid service and a bad types, and must not leave the app half made.
    EXPECT_FALSE(fs::exists(workspace() / "fresh_app"));

    // A rename needs no content: the file moves as it is.
    const std::string before = test::readFile(workspace() / "vpd" / LM75);
    // The same body was refused above for its missing 'json'. What differs is the name: Lm76.dds
    // no longer matches the last part of the id, Lm75.dds, and that makes it a rename.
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
    // An object, as the type check asks for, so the refusal below comes from the blocked file and
    // not from the content.
    const json changed = {{"Changed", {{"baseType", "U8"}}}};
    // One way to block a file: make puts the obstacle at the path, and type is what must still be
    // found there after the refused save.
    struct Kind {
        std::string name;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
    };
    // Opening a FIFO waits for a peer at its other end, so a server that opened the path before
    // looking at its type would hang here instead of answering. The folder has an inner one, so it
    // is not empty.
    const std::vector<Kind> kinds = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, fs::file_type::fifo},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inner"); }, fs::file_type::directory},
    };
    // Two blocked files, two kinds of obstacle and three bodies make twelve requests. The file
    // that is not blocked is the one that could wrongly be written first.
    for (const std::string blocked : {"types", "model"}) {
        const std::string written = blocked == "types" ? "model" : "types";
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.name + " as " + blocked + ".json");
            const fs::path file = mds / (blocked + ".json");
            // The regular file has to go first, since mkfifo fails on a path that exists.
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
                // The other file could have been written without trouble, so its unchanged text
                // shows that the check came before the first write.
                EXPECT_EQ(test::readFile(mds / (written + ".json")), kept);
                // symlink_status looks at the entry without opening it, which matters for the
                // FIFO. The type shows that the obstacle was neither replaced nor removed.
                EXPECT_EQ(fs::symlink_status(file).type(), kind.type);
            }
            // remove_all, because the folder is not empty. The checkout then brings the tracked
            // file back, so the next round starts from a regular file and the final status() can
            // be empty.
            fs::remove_all(file);
            git(workspace() / "sensor_app", {"checkout", "-q", "--", "mds/" + blocked + ".json"});
        }
    }
    EXPECT_EQ(status(), "");
}

// Every file of the product, read through its route and saved back unchanged through its save route, keeps
// every byte (its final line feed too, and the lack of one), and no change list names it.
TEST_F(FileSaveRoutes, AFileSavedAsListedChangesNoByte) {
    // One file without a final line feed keeps that as well.
    const fs::path unterminated = workspace() / "vpd" / LM75;
    std::string text = test::readFile(unterminated);
    // Makes sure that pop_back takes off a line feed and not the last character of the JSON.
    ASSERT_TRUE(text.ends_with("\n"));
    text.pop_back();
    std::ofstream(unterminated, std::ios::binary | std::ios::trunc) << text;
    // Committed so that the shortened file becomes the state git compares with; otherwise status()
    // at the end would name it even if no save had touched it.
    git(workspace() / "vpd", {"commit", "-q", "-am", "no final line feed"});

    // Each save adds its file here, and the set is compared with the product's files at the end. A
    // file saved twice counts once.
    std::set<std::string> saved;  // workspace-relative
    const auto save = [&](const std::string& method, const std::string& path, const ordered_json& body,
                          const std::string& file) {
        const Answer a = call(method, path, body.dump());
        EXPECT_EQ(a.status, 200) << file << ": " << a.body.substr(0, 300);
        saved.insert(file);
    };
    for (const ordered_json& r : records("/toolyard-tool/dds")) {
        save("PUT", "/toolyard-tool/dds/file", saveBody(r, "json", r["json"]), "vpd/" + r["id"].get<std::string>());
    }
    // These ids already begin with the repository's name, so they go into the set without a
    // prefix.
    for (const ordered_json& r : records("/toolyard-tool/csr")) {
        save("PUT", "/toolyard-tool/csr/file", saveBody(r, "json", r["json"]), r["id"]);
    }
    // Both listings are saved back through the same update route.
    for (const std::string tree : {"resource-tree", "device-tree"}) {
        for (const ordered_json& r : records("/toolyard-tool/resource/mdb/" + tree)) {
            save("POST", "/toolyard-tool/resource/mdb/update", saveBody(r, "json", r["json"]),
                 "mdb_interface/" + r["id"].get<std::string>());
        }
    }
    for (const ordered_json& r : records("/toolyard-tool/mapping")) {
        // The content is fetched file by file with the id from the listing, while the loops above
        // take it from the record itself.
        const Answer file = call("GET", "/toolyard-tool/mapping/file?id=" + q(r["id"]));
        ASSERT_EQ(file.status, 200) << file.body.substr(0, 300);
        // The file is sent back under the key it came with, since a script sent as 'json' is
        // refused for its missing 'content'.
        const std::string key = file.data().contains("json") ? "json" : "content";
        save("PUT", "/toolyard-tool/mapping/file", saveBody(r, key, orderedData(file)[key]),
             "rackmount/" + r["id"].get<std::string>());
    }
    const Answer app = call("GET", "/toolyard-tool/mds?id=sensor_app");
    ASSERT_EQ(app.status, 200) << app.body.substr(0, 300);
    // The answer's data goes back whole, as one request for all the files in its config. The name
    // given here stands for the app, not for a file.
    save("PUT", "/toolyard-tool/mds", orderedData(app), "sensor_app");
    // Each member of config is one file: "model" becomes sensor_app/mds/model.json.
    for (const auto& [item, content] : app.data()["config"].items()) {
        (void)content;
        saved.insert("sensor_app/mds/" + item + ".json");
    }
    // No file has this name, so it would make the comparison with the product fail.
    saved.erase("sensor_app");

    // The factory file through its editor: one rule added and deleted again, the whole file replaced and
    // put back.
    const std::string factoryRoutes = "/toolyard-tool/mds-factory/";
    const ordered_json factory =
        ordered_json::parse(test::readFile(workspace() / "sensor_app" / "mds" / "factory.json"));
    const json extra = {{"Sensor", {{"rules", {{{"create", {{"Path", "/bmc/vireo/Extra"}}}}}}}}};
    ASSERT_EQ(call("POST", factoryRoutes + "add?appName=sensor_app&className=Sensor", extra.dump()).status, 200);
    // Counted from the file as read before the add, so it is the index of the added rule: with
    // three rules at 0 to 2, the new one is at 3.
    const std::string last = std::to_string(factory["Sensor"]["rules"].size());
    ASSERT_EQ(call("POST", factoryRoutes + "deleteRule?appName=sensor_app&className=Sensor&index=" + last).status, 200);
    // Differs from the file on disk, so putting the original back is a real rewrite that has to
    // reproduce each byte.
    ordered_json other = factory;
    other["Extra"] = {{"rules", ordered_json::array()}};
    ASSERT_EQ(call("POST", factoryRoutes + "updateBatch?appName=sensor_app", other.dump()).status, 200);
    ASSERT_EQ(call("POST", factoryRoutes + "updateBatch?appName=sensor_app", factory.dump()).status, 200);
    saved.insert("sensor_app/mds/factory.json");

    // Every file of the product has been saved, but the one no route serves.
    std::set<std::string> product;
    const fs::path fixture = fs::path(KESTREL_FIXTURES_DIR) / "product";
    for (const auto& entry : fs::recursive_directory_iterator(fixture)) {
        if (entry.is_regular_file()) {
            product.insert(fs::relative(entry.path(), fixture).generic_string());
        }
    }
    product.erase("rackmount/interface_config/redfish/config.json");
    // Compared as whole sets, so it fails both for a fixture file that no loop above saved and for
    // a saved name the fixture does not have. A file added to the fixture needs a route here or an
    // exception like the one above.
    EXPECT_EQ(saved, product);

    EXPECT_EQ(status(), "");
    EXPECT_EQ(test::readFile(unterminated), text);
    // These routes answer with a list, empty when nothing changed; the two checked after the loop
    // answer with an object.
    for (const std::string changes :
         {"/toolyard-tool/dds/chip/changed-files", "/toolyard-tool/dds/component/changed-files",
          "/toolyard-tool/csr/changed-files", "/toolyard-tool/resource/mdb/resource-tree/path/changed-files",
          "/toolyard-tool/resource/mdb/resource-tree/interface/changed-files",
          "/toolyard-tool/resource/mdb/device-tree/interface/changed-files", "/toolyard-tool/mapping/cli/changed-files",
          "/toolyard-tool/mapping/redfish/changed-files", "/toolyard-tool/mapping/snmp/changed-files",
          "/toolyard-tool/mapping/web_backend/changed-files"}) {
        EXPECT_EQ(call("GET", changes).data(), json::array()) << changes;
    }
    EXPECT_EQ(call("GET", "/toolyard-tool/mds/changed-files").data(), json::object());
    EXPECT_EQ(call("GET", factoryRoutes + "getDiffList").data(), json::object());
}

}  // namespace
