/*
 * Runs MdsRepoManager over component folders in a temporary workspace, covering file listings,
 * type definitions, the tree of classes with CSR properties, and requests that point outside a
 * component's mds folder. Workspace ties the folder to a User. The getMdsFileItems tests rely on
 * the current workspace path alone, while the others register repositories through addRepo, except
 * where the lack of one is the point. A single shared manager serves all tests, so differences
 * between them come from the workspace and the user.
 */
#include "base/common/repo_manager/mds_repo_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/users/user.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::common::repo_manager::MdsRepoManager;
using base::common::repo_manager::RepoFilesResult;
using base::common::repos::RepoFileItem;
using base::common::users::User;
using base::util::json::FastJsonObject;

namespace {

// The static is built on the first call and reused by later tests. It is const, so the tests can
// call const methods alone, createFile and deleteFile included.
const MdsRepoManager& manager() {
    static const MdsRepoManager M;
    return M;
}

// A workspace folder that is the user's current workspace; registered repositories also go into the
// user's repository map (discovery is not asked).
class Workspace {
  public:
    Workspace() {
        user.setNeedRefresh(false);
        user.setCurrentWorkspacePath(dir.str());
    }

    // Creates just the folder; files are written separately. The whole map is handed over on each
    // call, so a second addRepo keeps the first repository registered.
    void addRepo(const std::string& name) {
        fs::create_directories(dir.path() / name);
        paths[name] = (dir.path() / name).string();
        user.setRepoPaths(paths);
    }
    void write(const std::string& rel, const std::string& content) const { dir.write(rel, content); }
    fs::path path(const std::string& rel) const { return dir.path() / rel; }
    // Flattens the folder into comparable text so that a test can check that a run of refused
    // calls changed nothing. The iterator's default is not to walk into linked folders.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) {
            const std::string rel = fs::relative(it->path(), dir.path()).generic_string();
            // Has to come before the directory test, because is_directory follows links and would
            // report a link to a folder as a plain folder.
            if (it->is_symlink()) {
                out[rel] = "-> " + fs::read_symlink(it->path()).string();
            } else if (it->is_directory()) {
                out[rel] = "<dir>";
            } else {
                out[rel] = test::readFile(it->path());
            }
        }
        return out;
    }

    test::TempDir dir;
    User user{"0"};
    std::map<std::string, std::string> paths;
};

// Keeps order and repeats, so comparing the result with a vector also checks the order of the
// listing.
std::vector<std::string> idsOf(const std::vector<RepoFileItem>& items) {
    std::vector<std::string> ids;
    for (const RepoFileItem& item : items) {
        ids.push_back(item.json.getString("id", false));
    }
    return ids;
}

// Folds the outcome of a call into one string, so a single comparison covers type, code and
// message: "400 ..." for a request error, "other: ..." for another exception, "no error" for a
// normal return.
std::string requestErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const base::common::http::RequestException& e) {
        return std::to_string(e.code) + " " + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "no error";
}

const char* const SERVICE = R"({"name":"%","type":"app"})";

// Swaps the one '%' for the name, so service("a") gives {"name":"a","type":"app"}. The name goes
// in unescaped and must not need JSON escaping.
std::string service(const std::string& name) {
    std::string text = SERVICE;
    return text.replace(text.find('%'), 1, name);
}

}  // namespace

TEST(MdsRepoManagerItems, ComponentsWithAServiceDescription) {
    Workspace ws;
    // Discovery names a component by its service "name".
    ws.write("comp/mds/service.json", service("Comp"));
    ws.write("comp/mds/model.json", "{}");
    ws.write("comp/mds/types.json", "{}");
    ws.write("comp/mds/ipmi.json", "{}");
    // Neither factory.json nor extra.json is expected in the listing, even though both parse.
    ws.write("comp/mds/factory.json", "{}");
    ws.write("comp/mds/extra.json", "{}");
    // A model that does not parse does not disqualify the component: its service file is still
    // listed, and the model itself appears when filtering is off.
    ws.write("brokenmodel/mds/service.json", service("Broken"));
    ws.write("brokenmodel/mds/model.json", "{nope");
    // Not components: no service description, or one that is unusable.
    ws.write("nomds/mds/model.json", "{}");
    ws.write("badjson/mds/service.json", "{nope");
    ws.write("badjson/mds/model.json", "{}");
    // Parses, but "name" is a number, so there is no usable component name and model.json is not
    // listed either.
    ws.write("noname/mds/service.json", R"({"name":3})");
    ws.write("noname/mds/model.json", "{}");
    ws.write("plain.json", "{}");
    // Links are never followed.
    ws.write("outside/mds/service.json", service("Outside"));
    ws.write("outside/mds/model.json", "{}");
    ws.write("outside/secret.json", "{}");
    // Three levels of linking with different outcomes: a linked mds folder or service file means
    // no component, while a linked model file just goes missing from a component that stays
    // listed.
    fs::create_directories(ws.path("linkmds"));
    fs::create_symlink(ws.path("outside/mds"), ws.path("linkmds/mds"));
    ws.write("linkservice/mds/model.json", "{}");
    fs::create_symlink(ws.path("outside/mds/service.json"), ws.path("linkservice/mds/service.json"));
    ws.write("linkmodel/mds/service.json", service("LinkModel"));
    fs::create_symlink(ws.path("outside/secret.json"), ws.path("linkmodel/mds/model.json"));
    // A link to a whole component folder. Following it would list the Outside files twice, which
    // the set below would hide but the size comparison at the end would not.
    fs::create_symlink(ws.path("outside"), ws.path("linkrepo"));

    std::set<std::string> filtered;
    for (const std::string& id : idsOf(manager().getMdsFileItems(ws.user))) {
        filtered.insert(id);
    }
    EXPECT_EQ(filtered,
              (std::set<std::string>{"Broken/mds/service.json", "Comp/mds/service.json", "Comp/mds/model.json",
                                     "Comp/mds/ipmi.json", "Comp/mds/types.json", "LinkModel/mds/service.json",
                                     "Outside/mds/service.json", "Outside/mds/model.json"}));

    // Passing false also returns files that do not parse, marked by validJson being false.
    const auto all = manager().getMdsFileItems(ws.user, false);
    std::vector<std::string> comp;
    for (const RepoFileItem& item : all) {
        if (item.repoName == "Comp") {
            comp.push_back(item.json.getString("name") + ":" + item.json.getString("type") + ":" +
                           item.json.getString("path"));
            EXPECT_TRUE(item.multiRepo);
        }
        if (item.json.getString("id") == "Broken/mds/model.json") {
            EXPECT_FALSE(item.validJson);
        }
    }
    // Table order, the factory file and unknown files not among them.
    EXPECT_EQ(comp, (std::vector<std::string>{"service:service:Comp/mds", "model:model:Comp/mds", "ipmi:ipmi:Comp/mds",
                                              "types:types:Comp/mds"}));
    // Eight ids pass the filter and the unfiltered list has nine entries; the extra one is
    // Broken/mds/model.json.
    EXPECT_EQ(all.size(), filtered.size() + 1);
}

TEST(MdsRepoManagerItems, EmptyOrMissingWorkspaceGivesNoItems) {
    Workspace ws;
    EXPECT_TRUE(manager().getMdsFileItems(ws.user).empty());
    // A workspace folder that does not exist is treated like an empty one, whereas the
    // repository-based listings raise an error when the user has no repository.
    ws.user.setCurrentWorkspacePath((ws.dir.path() / "gone").string());
    EXPECT_TRUE(manager().getMdsFileItems(ws.user).empty());
}

TEST(MdsRepoManagerItems, FactoryFilesAndTypeDefinitions) {
    Workspace ws;
    ws.addRepo("a");
    ws.addRepo("b");
    ws.write("a/mds/service.json", service("a"));
    ws.write("a/mds/factory.json", R"({"f":1})");
    ws.write("a/mds/types.json", R"({"defs":{}})");
    ws.write("a/mds/model.json", "{}");
    // Repository b has no service description, yet its files are considered: these listings go by
    // the user's repository map.
    ws.write("b/mds/factory.json", "{broken");
    ws.write("b/mds/types.json", "{broken");

    // By default a factory file that does not parse is left out; with false it is listed next to
    // the valid one.
    EXPECT_EQ(idsOf(manager().getFactoryFileItems(ws.user)), std::vector<std::string>{"a/mds/factory.json"});
    EXPECT_EQ(idsOf(manager().getFactoryFileItems(ws.user, false)),
              (std::vector<std::string>{"a/mds/factory.json", "b/mds/factory.json"}));

    const RepoFilesResult defs = manager().getModelDefs(ws.user);
    ASSERT_EQ(idsOf(defs.items), std::vector<std::string>{"a/mds/types.json"});
    // The record carries the parsed object under "json" and no longer has the raw "content".
    EXPECT_FALSE(defs.items[0].json.hasKey("content"));
    EXPECT_EQ(defs.items[0].json.getChild("json").toString(), R"({"defs":{}})");
    // Unlike the factory listing, this one reports the unreadable file, as its folder and its name
    // without the ending.
    ASSERT_EQ(defs.invalidFiles.size(), 1U);
    EXPECT_EQ(defs.invalidFiles[0], std::make_pair(std::string("b/mds"), std::string("types")));
}

// With an empty repository map all three listings fail with the same error instead of returning an
// empty result.
TEST(MdsRepoManagerItems, NoMdsRepository) {
    Workspace ws;
    const std::string missing = "400 模型仓库不存在";
    EXPECT_EQ(requestErrorOf([&] { manager().getFactoryFileItems(ws.user); }), missing);
    EXPECT_EQ(requestErrorOf([&] { manager().getModelDefs(ws.user); }), missing);
    EXPECT_EQ(requestErrorOf([&] { manager().getModelCsrFilesResult(ws.user); }), missing);
}

TEST(MdsRepoManagerCsrFilter, KeepsOnlyPropertiesMeantForCsrFiles) {
    FastJsonObject props(R"({
        "a": {"usage": ["CSR", "IPMI"]},
        "b": {"usage": ["IPMI"]},
        "c": {"baseType": "U8"},
        "d": {"usage": ["csr"]},
        "e": "not a definition",
        "f": {"usage": []},
        "g": {"usage": ["SHM", "CSR"]}
    })");
    // Edits the object in place. A definition stays if its "usage" list contains exactly "CSR": b,
    // c, d and f go, with "csr" in d failing on case, while e stays because it is not an object.
    MdsRepoManager::filterCsrResult(props);
    EXPECT_EQ(props.toString(), R"({"a":{"usage":["CSR","IPMI"]},"e":"not a definition","g":{"usage":["SHM","CSR"]}})");

    // A malformed "usage" is an error, not a reason to drop the property. In ["CSR",1] the wanted
    // value comes first and the call still throws, so a match does not excuse a later non-string
    // entry.
    for (const char* bad : {R"({"a":{"usage":"CSR"}})", R"({"a":{"usage":["CSR",1]}})", R"({"a":{"usage":null}})"}) {
        FastJsonObject p(bad);
        EXPECT_THROW(MdsRepoManager::filterCsrResult(p), base::util::json::JsonKindError) << bad;
    }
}

TEST(MdsRepoManagerClassTree, ClassesWithCsrPropertiesByCategory) {
    Workspace ws;
    ws.addRepo("a");
    ws.addRepo("b");
    ws.addRepo("c");
    // Filtering works at each level. Chip loses Temp, X and the interfaces bmc.dev.Empty and
    // bmc.dev.None, which have nothing left, while Hidden disappears as a class and NotAClass is
    // skipped because it is not an object.
    ws.write("a/mds/model.json", R"({
        "Chip": {
            "path": "/bmc/dev/Chip/${Id}",
            "tableName": "t_chip",
            "methods": {"Reset": {}},
            "properties": {"Addr": {"usage": ["CSR"]}, "Temp": {"usage": ["SHM"]}},
            "interfaces": {
                "bmc.dev.Chip": {"properties": {"Bus": {"usage": ["CSR"]}, "X": {}}},
                "bmc.dev.Empty": {"properties": {"Y": {"usage": ["IPMI"]}}},
                "bmc.dev.None": {}
            }
        },
        "Scanner": {"interfaces": {"bmc.dev.Scanner": {"properties": {"Offset": {"usage": ["CSR"]}}}},
                    "properties": {"Z": {}}},
        "Widget": {"properties": {"W": {"usage": ["CSR"]}}},
        "Hidden": {"properties": {"H": {"usage": ["IPMI"]}}, "interfaces": {"i": {"properties": {}}}},
        "NotAClass": "text"
    })");
    // Its one class has no CSR property, so the whole repository is missing from the result.
    ws.write("b/mds/model.json", R"({"Only": {"properties": {"P": {}}}})");
    ws.write("c/mds/model.json", "{broken");
    ws.write("a/mds/types.json", "{}");

    const RepoFilesResult result = manager().getModelCsrFilesResult(ws.user);
    ASSERT_EQ(idsOf(result.items), std::vector<std::string>{"a/mds/model.json"});
    // A model that does not parse has no classes and is dropped before it could be reported.
    EXPECT_TRUE(result.invalidFiles.empty());
    const RepoFileItem& item = result.items[0];
    EXPECT_FALSE(item.json.hasKey("content"));
    const auto entries = item.json.getObjectArray("json");
    // Three of the five members of a's model remain; stopping here on a mismatch keeps the
    // indexing below within bounds.
    ASSERT_EQ(entries.size(), 3U);

    struct Case {
        const char* name;
        const char* properties;  // "" = absent
        const char* interfaces;  // "" = absent
        const char* path;        // "" = absent
        std::vector<std::string> dirs;
    };
    // Rows stand in the order of the classes in the model, since the loop pairs them with entries
    // by index. "Dirs" differs by class, and for Scanner it is an empty list, not a missing one.
    const std::vector<Case> cases = {
        {"Chip",
         R"({"Addr":{"usage":["CSR"]}})",
         R"({"bmc.dev.Chip":{"properties":{"Bus":{"usage":["CSR"]}}}})",
         "/bmc/dev/Chip/${Id}",
         {"Chip"}},
        {"Scanner", "", R"({"bmc.dev.Scanner":{"properties":{"Offset":{"usage":["CSR"]}}}})", "", {}},
        {"Widget", R"({"W":{"usage":["CSR"]}})", "", "", {"Other"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const FastJsonObject& e = entries[i];
        EXPECT_EQ(e.getString("Name"), c.name);
        EXPECT_EQ(e.getString("Type"), "Chip") << c.name;
        EXPECT_EQ(e.getStringArray("Dirs"), c.dirs) << c.name;
        EXPECT_EQ(e.hasKey("Properties") ? e.getChild("Properties").toString() : "", c.properties) << c.name;
        EXPECT_EQ(e.hasKey("Interfaces") ? e.getChild("Interfaces").toString() : "", c.interfaces) << c.name;
        EXPECT_EQ(e.getString("Path", ""), c.path) << c.name;
        // The kept parts appear under capitalised keys, so the lower-case originals must be gone;
        // "methods" is dropped with no replacement.
        for (const char* gone : {"properties", "interfaces", "path", "methods"}) {
            EXPECT_FALSE(e.hasKey(gone)) << c.name << " " << gone;
        }
    }
    // Other members of a class pass through.
    EXPECT_EQ(entries[0].getString("tableName"), "t_chip");
}

TEST(MdsRepoManagerClassTree, MalformedModelFailsTheListing) {
    // A file that parses but has a wrong value type fails the whole call, in contrast to the
    // unparsable model above, which is dropped quietly. Each model gets its own workspace, so one
    // failure cannot cause the other.
    for (const char* model : {R"({"C": {"path": 1, "properties": {"p": {"usage": ["CSR"]}}}})",
                              R"({"C": {"properties": {"p": {"usage": "CSR"}}}})"}) {
        Workspace ws;
        ws.addRepo("a");
        ws.write("a/mds/model.json", model);
        EXPECT_THROW(manager().getModelCsrFilesResult(ws.user), base::util::json::JsonKindError) << model;
    }
}

TEST(MdsRepoManagerHostile, RequestsStayInsideTheMdsFolder) {
    Workspace ws;
    ws.addRepo("comp");
    ws.write("comp/mds/service.json", service("comp"));
    // These two lie inside the repository but outside its mds folder, so being within a registered
    // repository is not enough to be reachable.
    ws.write("comp/vendor/x.dds", "{}");
    ws.write("comp/a.sr", "{}");
    ws.write("outside/secret.json", "{}");
    fs::create_directories(ws.path("comp/.git"));
    ws.write("comp/.git/config.json", "{}");
    // Both links sit inside mds and point out of the component, so their ids look ordinary and can
    // be told apart only by looking at the disk.
    fs::create_symlink(ws.path("outside/secret.json"), ws.path("comp/mds/link.json"));
    fs::create_symlink(ws.path("outside"), ws.path("comp/mds/linkdir"));

    // Covers parent steps, dot folders, an absolute path, links, files beside mds, a backslash, an
    // empty segment and a repository that is not registered.
    const std::vector<std::string> ids = {
        "comp/../outside/secret.json",
        "comp/mds/../../outside/secret.json",
        "comp/.git/config.json",
        "comp/mds/.git/x.json",
        "/etc/passwd",
        "comp/mds/link.json",
        "comp/mds/linkdir/secret.json",
        "comp/vendor/x.dds",
        "comp/a.sr",
        "comp/mds\\service.json",
        "comp//mds/service.json",
        "other/mds/service.json",
    };
    // Taken after the setup is complete, so that a difference at the end can come only from the
    // calls under test.
    const auto before = ws.snapshot();
    for (const std::string& id : ids) {
        EXPECT_ANY_THROW(manager().getFile(ws.user, id)) << id;
        FastJsonObject del;
        del.put("ids", std::vector<std::string>{id});
        EXPECT_ANY_THROW(manager().deleteFile(ws.user, del)) << id;
        FastJsonObject upd;
        // The target folder and name are ordinary ones, which leaves the id as the reason for the
        // refusal.
        upd.put("id", id);
        upd.put("dirs", std::vector<std::string>{"comp", "mds"});
        upd.put("name", "moved");
        upd.put("json", FastJsonObject());
        EXPECT_ANY_THROW(manager().updateFile(ws.user, upd)) << id;
    }
    // Here the folder list is what is wrong: mds is missing, left again through "..", passed
    // through a link, or replaced by another folder.
    for (const std::vector<std::string>& dirs : std::vector<std::vector<std::string>>{
             {"comp"}, {"comp", "vendor"}, {"comp", "mds", ".."}, {"comp", "mds", "linkdir"}, {"comp", ".git"}}) {
        FastJsonObject b;
        b.put("dirs", dirs);
        b.put("name", "new");
        b.put("json", FastJsonObject());
        EXPECT_ANY_THROW(manager().createFile(ws.user, b)) << dirs.back();
    }
    EXPECT_EQ(ws.snapshot(), before);
    // Counter-check that a proper id still works in this workspace, so the refusals above are not
    // due to a broken setup.
    EXPECT_NO_THROW(manager().getFile(ws.user, "comp/mds/service.json"));
}
