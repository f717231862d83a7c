/*
 * Runs MdbRepoManager over small repositories written to temporary folders, checking tree
 * listings, interface names and definitions, path lookup, the path index and the checks made
 * before a file is written. The fixture writes one set of files and gives their location to a
 * User, which the manager calls take as their first argument. The expected values follow from
 * those files, so a change in SetUp can shift the results of several tests. Tests outside the
 * fixture cover the bare filters, a user without the repository and a workspace in an unusual
 * place.
 */
#include "base/common/repo_manager/mdb_repo_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/users/user.h"
#include "support/test_env.h"

using namespace base::common;
using namespace base::common::http;
using namespace base::common::repos;
using namespace base::common::users;
using namespace base::common::repo_manager;
using base::util::json::FastJsonObject;
namespace fs = std::filesystem;

namespace {

// Used where a test cares which names come back but not in which order; repeats survive the sort,
// so an extra copy still fails the comparison.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A small MDB repository beside a component whose object model declares one of its paths.
class MdbRepoManagerTest : public ::testing::Test {
  protected:
    // Runs anew for each test of the fixture, so links or files that one test adds do not reach
    // the next.
    void SetUp() override {
        const std::string intf = "mdb_interface/json/intf/mdb/bmc/";
        const std::string path = "mdb_interface/json/path/mdb/bmc/";
        // The "defs" member sits beside the interface on purpose: the name tests expect
        // bmc.vireo.A alone from this file, so "defs" must not count as an interface.
        ws_.write(intf + "vireo/A.json", R"({"defs":{},"bmc.vireo.A":{"properties":{"P":{"baseType":"U8"}}}})");
        // Names are read up to the first escaped one.
        ws_.write(intf + "vireo/Mixed.json", R"({"bmc.vireo.B":{},"bmc.dev.Hidden":{},"bmc.vireo.C":{}})");
        ws_.write(intf + "demo/Demo.json", R"({"bmc.demo.X":{}})");
        // The sole file of the device tree, which is why that listing is expected to hold exactly
        // one item.
        ws_.write(intf + "dev/Fan.json", R"({"bmc.dev.Fan":{"properties":{}}})");
        // S1 and S2 declare one path in two spellings, ${Id} and :Id, so each makes the other's
        // path a duplicate.
        ws_.write(path + "vireo/Systems/S1.json",
                  R"({"Sys":{"path":"/bmc/vireo/Systems/${Id}","interfaces":["bmc.vireo.A"]}})");
        ws_.write(path + "vireo/Systems/S2.json",
                  R"({"Sys2":{"path":"/bmc/vireo/Systems/:Id","interfaces":["bmc.vireo.A","bmc.undef","bmc.undef"]}})");
        // Two members in one file: the first names an interface from the mixed file above, the
        // second one from A.json, so validation has both a missing and a defined interface to tell
        // apart.
        ws_.write(path + "vireo/Chassis/Fans/F.json",
                  R"({"Fan":{"path":"/bmc/vireo/Chassis/:cid/Fans/${fid}","interfaces":["bmc.vireo.B"]},)"
                  R"("Other":{"path":"/bmc/vireo/Other","interfaces":["bmc.vireo.A"]}})");
        // Names the valid interface bmc.vireo.A, so if the demo folder were not left out,
        // /bmc/demo/D would show up in the path index.
        ws_.write(path + "demo/D.json", R"({"D":{"path":"/bmc/demo/D","interfaces":["bmc.vireo.A"]}})");
        // One harmless and one escaped member: the listing is expected to drop the whole file, not
        // just the "Demo" member.
        ws_.write(
            path + "vireo/Mixed.json",
            R"({"Ok":{"path":"/bmc/vireo/Ok","interfaces":[]},"Demo":{"path":"/bmc/vireo/Demo/X","interfaces":[]}})");
        ws_.write(path + "broken.json", "{not json");
        // Gives the Systems path its owner: repository "comp", class "Systems". The other paths
        // have no counterpart here.
        ws_.write("comp/mds/model.json", R"({"Systems":{"path":"/bmc/vireo/Systems/:Id"}})");

        user_.setNeedRefresh(false);
        user_.setRepoPaths({{"comp", (ws_.path() / "comp").string()}, {"mdb_interface", repoPath()}});
    }

    std::string repoPath() const { return (ws_.path() / "mdb_interface").string(); }

    // Declared first, so it is built before the user and the manager and destroyed after them.
    test::TempDir ws_;
    User user_{"mdb-manager-test"};
    MdbRepoManager mdb_;
};

// Keys the records by id so tests can look them up without relying on listing order. Records
// without an id are skipped, and for a repeated id the first one stays.
std::map<std::string, FastJsonObject> byId(const std::vector<RepoFileItem>& items) {
    std::map<std::string, FastJsonObject> out;
    for (const RepoFileItem& item : items) {
        if (item.json.hasKey("id")) {
            out.emplace(item.json.getString("id"), item.json);
        }
    }
    return out;
}

TEST_F(MdbRepoManagerTest, ResourceTreeListingFiltersAnnotatesAndValidates) {
    const RepoFilesResult result = mdb_.getResourceTreeFilesResult(user_);
    const auto items = byId(result.items);

    std::vector<std::string> ids;
    for (const auto& [id, record] : items) {
        ids.push_back(id);
    }
    // Ten files lie in the two trees and four are listed. The mixed, demo and dev interface files
    // and the demo and mixed path files are filtered out, and broken.json goes to invalidFiles
    // instead.
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "json/intf/mdb/bmc/vireo/A.json", "json/path/mdb/bmc/vireo/Chassis/Fans/F.json",
                       "json/path/mdb/bmc/vireo/Systems/S1.json", "json/path/mdb/bmc/vireo/Systems/S2.json"}));
    ASSERT_EQ(result.invalidFiles.size(), 1U);
    // An unreadable file is reported as its folder inside the repository and its name without the
    // .json ending.
    EXPECT_EQ(result.invalidFiles[0], (InvalidFile{"json/path/mdb/bmc", "broken"}));

    struct Case {
        std::string id;
        std::string owner;
        std::string ownerClass;
        bool uniquePath;
        std::vector<std::string> undefined;
    };
    // F.json gets empty owner fields because the component model declares neither of its paths. Of
    // its two interfaces bmc.vireo.A is defined in a listed file, so just bmc.vireo.B is reported.
    const std::vector<Case> cases = {
        // ${Id} and :Id are the same path, for the owner map and for the duplicate test.
        {"json/path/mdb/bmc/vireo/Systems/S1.json", "comp", "Systems", false, {}},
        // Repeats stay; an interface only an escaped file defines is undefined.
        {"json/path/mdb/bmc/vireo/Systems/S2.json", "comp", "Systems", false, {"bmc.undef", "bmc.undef"}},
        {"json/path/mdb/bmc/vireo/Chassis/Fans/F.json", "", "", true, {"bmc.vireo.B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const FastJsonObject& record = items.at(c.id);
        EXPECT_EQ(record.getString("owner"), c.owner);
        EXPECT_EQ(record.getString("ownerClass"), c.ownerClass);
        const FastJsonObject validation = record.getChild("validation");
        EXPECT_EQ(validation.getBool("uniquePath"), c.uniquePath);
        EXPECT_EQ(validation.getStringArray("undefinedInterfaces"), c.undefined);
    }
    EXPECT_FALSE(items.at("json/intf/mdb/bmc/vireo/A.json").hasKey("validation"));
}

// bmc.dev is an escaped prefix for the resource tree, yet the same name must come through here.
// Device records also carry no "validation" member.
TEST_F(MdbRepoManagerTest, DeviceTreeListingFiltersNothing) {
    const RepoFilesResult result = mdb_.getDeviceTreeFilesResult(user_);
    const auto items = byId(result.items);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_TRUE(items.contains("json/intf/mdb/bmc/dev/Fan.json"));
    EXPECT_FALSE(items.begin()->second.hasKey("validation"));
}

// From the mixed file's three keys, bmc.vireo.B is returned, bmc.dev.Hidden ends the reading and
// bmc.vireo.C is not reached. The same bmc.vireo.B counts as undefined in the listing, which drops
// that file whole.
TEST_F(MdbRepoManagerTest, InterfaceNamesOfBothTrees) {
    EXPECT_EQ(sorted(mdb_.getResourceTreeInterfaceNames(user_)),
              (std::vector<std::string>{"bmc.vireo.A", "bmc.vireo.B"}));
    EXPECT_EQ(mdb_.getDeviceTreeInterfaceNames(user_), std::vector<std::string>{"bmc.dev.Fan"});
}

TEST_F(MdbRepoManagerTest, InterfaceDefinitions) {
    // With an empty interface name the result is keyed by interface name; with a name given, as
    // below, it is the definition itself.
    const FastJsonObject all = mdb_.getResourceTreeInterfaces(user_, "", "");
    EXPECT_TRUE(all.hasKey("bmc.vireo.A"));
    EXPECT_FALSE(all.hasKey("bmc.dev.Fan"));  // the device folder is escaped by its path

    // Asking for one part keeps that part's key in the result, so callers still find the value
    // under "properties".
    const FastJsonObject a = mdb_.getResourceTreeInterfaces(user_, "properties", "bmc.vireo.A");
    EXPECT_EQ(a.toString(), R"({"properties":{"P":{"baseType":"U8"}}})");
    // An empty "properties" object still counts as found; it is the absent "methods" part in the
    // table below that raises the error.
    EXPECT_TRUE(mdb_.getDeviceTreeInterfaces(user_, "", "bmc.dev.Fan").hasKey("properties"));

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Case> notFound = {
        {"unknown", [&] { mdb_.getResourceTreeInterfaces(user_, "", "bmc.nope"); }},
        {"device interface in resource tree", [&] { mdb_.getResourceTreeInterfaces(user_, "", "bmc.dev.Fan"); }},
        {"empty requested part", [&] { mdb_.getDeviceTreeInterfaces(user_, "methods", "bmc.dev.Fan"); }},
    };
    for (const Case& c : notFound) {
        SCOPED_TRACE(c.name);
        // Caught by hand instead of with EXPECT_THROW because both the message and the code are
        // compared.
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const BadRequestException& e) {
            EXPECT_STREQ(e.what(), "Interface not found");
            EXPECT_EQ(e.code, 400);
        }
    }
}

TEST_F(MdbRepoManagerTest, InterfaceNamesByPath) {
    // A folder holding a link to a Path file elsewhere, and a linked folder: neither is read.
    test::TempDir outside;
    // The linked file declares a valid interface, so following either link would return
    // bmc.vireo.A where the table expects an empty list.
    outside.write("L.json", R"({"L":{"path":"/bmc/vireo/Linked","interfaces":["bmc.vireo.A"]}})");
    fs::create_symlink(outside.path() / "L.json", fs::path(repoPath()) / "json/path/mdb/bmc/vireo/L.json");
    fs::create_directory_symlink(outside.path(), fs::path(repoPath()) / "json/path/mdb/bmc/vireo/Far");

    struct Case {
        std::string path;
        std::vector<std::string> interfaces;
    };
    // A well-formed path that matches nothing gives an empty list, not an error. The literal
    // segments "1" and "2" do not match :cid and ${fid}.
    const std::vector<Case> cases = {
        {"/bmc/vireo/Chassis/${cid}/Fans/:fid", {"bmc.vireo.B"}},  // parameters match in either form
        {"/bmc/vireo/Chassis/1/Fans/2", {}},                       // numbers are not parameters
        {"/bmc/vireo/Missing/x", {}},
        {"/bmc/vireo/Linked", {}},
        {"/bmc/vireo/Far/Linked", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mdb_.getInterfaceNamesByPath(user_, c.path), c.interfaces);
    }

    // These are refused outright, unlike unknown paths: a root other than /bmc, a missing leading
    // slash, parent steps, a dot folder and a backslash.
    for (const char* bad : {"/redfish/v1", "bmc/vireo", "/bmc/../../../etc", "/bmc/.git/x", "/bmc/a\\b"}) {
        SCOPED_TRACE(bad);
        try {
            mdb_.getInterfaceNamesByPath(user_, bad);
            ADD_FAILURE() << "no exception";
        } catch (const RequestException& e) {
            EXPECT_STREQ(e.what(), "Invalid path");
            EXPECT_EQ(e.code, 400);
        }
    }
}

TEST_F(MdbRepoManagerTest, PathIndex) {
    // The index maps interface names to paths as the files spell them, so the ${Id} and :Id forms
    // appear as two entries although validation treats them as equal.
    const FastJsonObject index = mdb_.getResourceTreePaths(user_, "");
    // The demo folder's file is left out; a path is listed once per member naming the interface.
    EXPECT_EQ(sorted(index.getStringArray("bmc.vireo.A")),
              (std::vector<std::string>{"/bmc/vireo/Other", "/bmc/vireo/Systems/${Id}", "/bmc/vireo/Systems/:Id"}));
    // S2.json names bmc.undef twice, hence two equal entries. An interface needs no definition to
    // be indexed.
    EXPECT_EQ(index.getStringArray("bmc.undef"),
              (std::vector<std::string>{"/bmc/vireo/Systems/:Id", "/bmc/vireo/Systems/:Id"}));

    // The last argument blanks the parameters but keeps the slashes:
    // /bmc/vireo/Chassis/:cid/Fans/${fid} becomes /bmc/vireo/Chassis//Fans/.
    const FastJsonObject fans = mdb_.getResourceTreePaths(user_, "bmc.vireo.B", true);
    EXPECT_EQ(fans.toString(), R"({"bmc.vireo.B":["/bmc/vireo/Chassis//Fans/"]})");

    try {
        mdb_.getResourceTreePaths(user_, "bmc.nope");
        ADD_FAILURE() << "no exception";
    } catch (const BadRequestException& e) {
        EXPECT_STREQ(e.what(), "Interface not found");
    }
}

TEST_F(MdbRepoManagerTest, PathFileContentCheck) {
    struct Case {
        const char* name;
        std::string relPath;
        std::string content;
        // The file that the content replaces, or empty for a new one. In the in-place row the path
        // equals F.json's own apart from parameter form and would otherwise be a duplicate, as the
        // row before it shows.
        std::string oldPath;
        std::string error;  // "" = accepted
    };
    // bmc.vireo.B is accepted here although the listing calls it undefined, because this check
    // agrees with the name list. The duplicate message quotes the path as submitted, not as the
    // existing file spells it.
    const std::vector<Case> cases = {
        {"interface files are not checked", "json/intf/mdb/bmc/N.json", R"({"bmc.x":{}})", "", ""},
        {"known interfaces and a new path", "json/path/mdb/bmc/N.json",
         R"({"N":{"path":"/bmc/vireo/New","interfaces":["bmc.vireo.A","bmc.vireo.B"]}})", "", ""},
        {"escaped interface is unknown", "json/path/mdb/bmc/N.json",
         R"({"N":{"path":"/bmc/vireo/New","interfaces":["bmc.demo.X"]}})", "",
         "接口 bmc.demo.X 在资源协作接口中没有定义"},
        {"path of another file, other parameter form", "json/path/mdb/bmc/N.json",
         R"({"N":{"path":"/bmc/vireo/Chassis/${c}/Fans/:f","interfaces":[]}})", "",
         "路径 /bmc/vireo/Chassis/${c}/Fans/:f 在资源协作接口中已存在"},
        {"rewriting a file in place", "json/path/mdb/bmc/vireo/Chassis/Fans/F.json",
         R"({"Fan":{"path":"/bmc/vireo/Chassis/:cid/Fans/:fid","interfaces":["bmc.vireo.B"]}})",
         "json/path/mdb/bmc/vireo/Chassis/Fans/F.json", ""},
        {"member without interfaces", "json/path/mdb/bmc/N.json", R"({"N":{"path":"/bmc/vireo/New"}})", "",
         "Missing key 'interfaces' in json object"},
        {"interfaces not an array", "json/path/mdb/bmc/N.json", R"({"N":{"path":"/bmc/vireo/New","interfaces":"x"}})",
         "", "Key 'interfaces' in json object is not an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FastJsonObject content(c.content);
        if (c.error.empty()) {
            EXPECT_NO_THROW(mdb_.validateJsonContent(user_, c.relPath, content, c.oldPath));
            continue;
        }
        try {
            mdb_.validateJsonContent(user_, c.relPath, content, c.oldPath);
            ADD_FAILURE() << "accepted";
        } catch (const BadRequestException& e) {
            EXPECT_EQ(e.what(), c.error);
            EXPECT_EQ(e.code, 400);
        }
    }
}

// The body is well formed apart from the unknown interface bmc.nope, so the refusal has to come
// before anything is written. The "dirs" value leaves out json/path/mdb, which the "Path" type
// stands for in the file location checked below.
TEST_F(MdbRepoManagerTest, RefusedCreationWritesNothing) {
    const FastJsonObject body(R"({"type":"Path","dirs":["bmc","vireo"],"name":"N",)"
                              R"("json":{"N":{"path":"/bmc/vireo/N","interfaces":["bmc.nope"]}}})");
    EXPECT_THROW(mdb_.createFile(user_, body), BadRequestException);
    EXPECT_FALSE(fs::exists(fs::path(repoPath()) / "json/path/mdb/bmc/vireo/N.json"));
}

TEST(MdbFilterTest, EscapeFilters) {
    struct Case {
        std::string json;
        bool intfKept;
        bool pathKept;
    };
    // Names match by whole segment, so bmc.dev is dropped while bmc.devices.X is kept, and "Demo"
    // matches as "demo" does. One escaped path among several members is enough to drop the record.
    const std::vector<Case> cases = {
        {R"({"bmc.dev":{}})", false, true},
        {R"({"bmc.devices.X":{}})", true, true},
        {R"({"bmc.vireo.Demo.X":{}})", false, true},
        {R"({"a":{"path":"/bmc/devices/x"}})", true, true},
        {R"({"a":{"path":"/bmc/dev"}})", true, false},
        {R"({"a":{"path":"/bmc/ok"},"b":{"path":"/bmc/demo/${x}"}})", true, false},
        {R"({"a":{"path":"/bmc/vireo/Example/${Id}"}})", true, false},
        {R"({"a":{"path":5},"b":"/bmc/demo/x"})", true, true},  // no string path in an object member
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        FastJsonObject record;
        // The filters look under the record's "json" key, so the sample must be wrapped; a record
        // without that key is kept, as the end of the test shows.
        record.put("json", FastJsonObject(c.json));
        EXPECT_EQ(MdbRepoManager::intfFilterCallback(record), c.intfKept);
        EXPECT_EQ(MdbRepoManager::pathFilterCallback(record), c.pathKept);
    }
    FastJsonObject noJson;
    EXPECT_TRUE(MdbRepoManager::intfFilterCallback(noJson));
    EXPECT_TRUE(MdbRepoManager::pathFilterCallback(noJson));
}

TEST(MdbNoRepoTest, EveryOperationNeedsTheRepository) {
    test::TempDir ws;
    User user("mdb-manager-empty");
    user.setNeedRefresh(false);
    // The user does have a repository, just not mdb_interface, so the error depends on that entry
    // and not on an empty map.
    user.setRepoPaths({{"vpd", ws.str()}});
    MdbRepoManager mdb;
    try {
        mdb.getResourceTreeFilesResult(user);
        ADD_FAILURE() << "no exception";
    } catch (const BadRequestException& e) {
        EXPECT_STREQ(e.what(), "模型仓库不存在");
    }
    EXPECT_THROW(mdb.getResourceTreePaths(user, ""), BadRequestException);
    EXPECT_THROW(mdb.getInterfaceNamesByPath(user, "/bmc/x"), BadRequestException);
}

}  // namespace

namespace {

// Only the path inside the repository is tested against the escape lists, so a workspace that itself
// lies below a folder like ".../bmc/demo/" still has a resource tree.
TEST(MdbWorkspaceLocationTest, EscapeListsIgnoreTheWorkspaceFolder) {
    test::TempDir root;
    const fs::path repo = root.path() / "bmc/demo/ws/mdb_interface";
    // Neither file holds an escaped name or path, so the bmc/demo part of the workspace folder is
    // the one thing that could get them dropped.
    root.write("bmc/demo/ws/mdb_interface/json/intf/mdb/bmc/A.json", R"({"bmc.vireo.A":{}})");
    root.write("bmc/demo/ws/mdb_interface/json/path/mdb/bmc/P.json",
               R"({"P":{"path":"/bmc/vireo/P","interfaces":["bmc.vireo.A"]}})");
    User user("mdb-manager-location");
    user.setNeedRefresh(false);
    user.setRepoPaths({{"mdb_interface", repo.string()}});
    MdbRepoManager mdb;

    EXPECT_TRUE(mdb.getResourceTreeInterfaces(user, "", "").hasKey("bmc.vireo.A"));
    EXPECT_EQ(mdb.getResourceTreePaths(user, "").toString(), R"({"bmc.vireo.A":["/bmc/vireo/P"]})");
}

}  // namespace
