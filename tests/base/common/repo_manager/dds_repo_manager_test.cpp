/*
 * Exercises DdsRepoManager against a small vpd repository: the full listing with its validation
 * marks, the narrower listing for one CSR file, the content check for new or renamed files, the
 * change lists and the plain item list. The fixture builds the same files again for each test, so
 * a test may edit or delete them freely. Expected ids, counts and name clashes derive from one
 * shared file table, and a new row there can shift several tests at once. The last test stands
 * outside the fixture and runs without a device tree repository.
 */
#include "base/common/repo_manager/dds_repo_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/users/user.h"
#include "base/util/git/git_test_repo.h"
#include "support/test_env.h"

using namespace base::common;
using namespace base::common::http;
using namespace base::common::repos;
using namespace base::common::users;
using namespace base::common::repo_manager;
using base::util::json::FastJsonObject;
namespace fs = std::filesystem;

namespace {

// Each row sets up a case that a test depends on. GeneralX begins with the same letters as
// General, so a bare prefix match on the folder name would pull Odd.dds into the device library.
// Fan.dds names bmc.dev.Undef in two objects and has a member o3 that is a string, not an object.
// bad.dds does not parse, and root.dds lies outside vendor.
const std::vector<std::pair<std::string, std::string>> VPD_FILES = {
    {"vendor/Norvane/General/Chip/Lm75.dds", R"({"Type":"Chip","Path":"Chip/Lm75","Interfaces":["bmc.dev.Sensor"]})"},
    {"vendor/Norvane/General/Chip/Tmp.dds", R"({"Type":"Chip","Path":"Chip/Lm75"})"},
    {"vendor/Norvane/General/Bus/Lm75.dds", R"({"Type":"Chip","Path":"Bus/Lm75"})"},
    {"vendor/Norvane/General/Root.dds", R"({"Type":"Chip","Path":"Root"})"},
    {"vendor/Norvane/GeneralX/Odd.dds", R"({"Type":"Chip","Path":"Odd"})"},
    {"vendor/Board/Fan.dds",
     R"({"Type":"Component","ID":"fan_board","Objects":{"o1":{"Interfaces":["bmc.dev.Undef","bmc.dev.Sensor"]},)"
     R"("o2":{"Interfaces":["bmc.dev.Undef"]},"o3":"x"}})"},
    {"vendor/Board/Lm75.dds", R"({"Type":"Component","ID":"other"})"},
    {"vendor/Board/NoType.dds", R"({"ID":"fan_board","Path":"Chip/Lm75"})"},
    {"vendor/bad.dds", "{"},
    {"root.dds", R"({"Type":"Chip"})"},
};

class DdsRepoManagerTest : public test::GitTestBase {
  protected:
    void SetUp() override {
        GitTestBase::SetUp();
        vpd_ = makeRepo("ws/vpd", VPD_FILES);
        // Sensor is the one interface defined here, so the other bmc.dev names used in these tests
        // count as undefined.
        write(dir("ws/mdb_interface"), "json/intf/mdb/bmc/dev/Sensor.json", R"({"bmc.dev.Sensor":{}})");
        user_.setNeedRefresh(false);
        user_.setRepoPaths({{"mdb_interface", dir("ws/mdb_interface")}, {"vpd", vpd_}});
    }

    // Keys the items by id. emplace keeps the first of two items with the same id, so the size of
    // the map counts distinct ids, not items.
    static std::map<std::string, FastJsonObject> byId(const std::vector<RepoFileItem>& items) {
        std::map<std::string, FastJsonObject> out;
        for (const RepoFileItem& item : items) {
            out.emplace(item.json.getString("id"), item.json);
        }
        return out;
    }

    // The ids are read from a std::map and so come out in ascending order; the expected lists must
    // be written sorted.
    std::vector<std::string> listedIds(const std::string& csrId) {
        std::vector<std::string> ids;
        for (const auto& [id, record] : byId(dds_.getDdsFilesResult(user_, csrId).items)) {
            ids.push_back(id);
        }
        return ids;
    }

    std::string vpd_;
    User user_{"dds-manager-test"};
    DdsRepoManager dds_;
};

TEST_F(DdsRepoManagerTest, FullListingWithValidation) {
    const RepoFilesResult result = dds_.getDdsFilesResult(user_, "");
    const auto items = byId(result.items);
    // ASSERT ends the test on a wrong count, because the next line reads element 0.
    ASSERT_EQ(result.invalidFiles.size(), 1U);
    EXPECT_EQ(result.invalidFiles[0], (InvalidFile{"vendor", "bad"}));
    // Ten rows, less root.dds outside vendor and bad.dds reported as invalid, leave eight.
    EXPECT_EQ(items.size(), 8U);

    struct Case {
        std::string id;
        std::string type;
        bool uniqueName;
        bool uniquePath;
        std::vector<std::string> undefined;
    };
    // Chip/Lm75.dds shares its name with Bus/Lm75.dds and its "Path" with Chip/Tmp.dds, so it
    // fails both checks while the other two fail one each. GeneralX/Odd.dds is among the eight
    // items but has no row here.
    const std::vector<Case> cases = {
        // Chips sharing a name or a "Path" are all marked, not only the later ones.
        {"vendor/Norvane/General/Chip/Lm75.dds", "Chip", false, false, {}},
        {"vendor/Norvane/General/Chip/Tmp.dds", "Chip", true, false, {}},
        {"vendor/Norvane/General/Bus/Lm75.dds", "Chip", false, true, {}},
        {"vendor/Norvane/General/Root.dds", "Chip", true, true, {}},
        // A component's name and path take no part; each undefined name is listed once.
        {"vendor/Board/Fan.dds", "Component", true, true, {"bmc.dev.Undef"}},
        {"vendor/Board/Lm75.dds", "Component", true, true, {}},
        // No "Type": a non-chip file with an empty type, even though its "Path" is a chip's.
        {"vendor/Board/NoType.dds", "", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // at() throws for an absent id, which fails the test instead of comparing against an empty
        // record.
        const FastJsonObject& record = items.at(c.id);
        EXPECT_EQ(record.getString("type", false), c.type);
        const FastJsonObject validation = record.getChild("validation");
        EXPECT_EQ(validation.getBool("uniqueName"), c.uniqueName);
        EXPECT_EQ(validation.getBool("uniquePath"), c.uniquePath);
        EXPECT_EQ(validation.getStringArray("undefinedInterfaces"), c.undefined);
    }
    // Paths stay as they are in the unfiltered listing.
    EXPECT_EQ(items.at("vendor/Norvane/General/Chip/Lm75.dds").getString("path"), "Norvane/General/Chip");
}

// The CSR file's name without its extension is matched with the "ID" inside a .dds file, not with
// that file's name: fan_board.sr selects Fan.dds and NoType.dds, and leaves out Board/Lm75.dds,
// whose "ID" is other. The files below vendor/Norvane/General are expected for each id, even an
// unknown one.
TEST_F(DdsRepoManagerTest, ListingForOneCsrFile) {
    const std::vector<std::string> library = {"vendor/Norvane/General/Bus/Lm75.dds",
                                              "vendor/Norvane/General/Chip/Lm75.dds",
                                              "vendor/Norvane/General/Chip/Tmp.dds", "vendor/Norvane/General/Root.dds"};
    std::vector<std::string> withFan = {"vendor/Board/Fan.dds", "vendor/Board/NoType.dds"};
    // Appending keeps the list sorted, since vendor/Board comes before vendor/Norvane.
    withFan.insert(withFan.end(), library.begin(), library.end());

    struct Case {
        std::string csrId;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"vpd/fan_board.sr", withFan},
        {"board/software/fan_board_soft.sr", withFan},  // "_soft" names the same component
        {"unknown.sr", library},
        {"dir/", library},  // no file name: the device library only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csrId);
        EXPECT_EQ(listedIds(c.csrId), c.ids);
    }

    const auto items = byId(dds_.getDdsFilesResult(user_, "fan_board.sr").items);
    struct Rooted {
        std::string id;
        std::string path;
        std::vector<std::string> dirs;
    };
    // With a CSR id, library files get a path counted from below Norvane/General: Chip/Lm75.dds
    // has "Chip" here but "Norvane/General/Chip" in the full listing, and Root.dds has an empty
    // path and no dirs. Fan.dds lies outside that folder and keeps its path below vendor.
    const std::vector<Rooted> rooted = {
        {"vendor/Norvane/General/Chip/Lm75.dds", "Chip", {"Chip"}},
        {"vendor/Norvane/General/Root.dds", "", {}},
        {"vendor/Board/Fan.dds", "Board", {"Board"}},
    };
    for (const Rooted& r : rooted) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(items.at(r.id).getString("path"), r.path);
        EXPECT_EQ(items.at(r.id).getStringArray("dirs"), r.dirs);
    }
}

// Each rejected row breaks a single rule, so the message shows which check refused it.
TEST_F(DdsRepoManagerTest, ContentCheck) {
    struct Case {
        const char* name;
        std::string relPath;
        std::string content;
        std::string oldPath;
        std::string error;  // "" = accepted
    };
    // The file named by oldPath does not clash with itself: Root.dds can be saved in place, yet
    // renaming it to Tmp still meets Chip/Tmp.dds. Names clash across folders too, as
    // vendor/Other/Tmp.dds shows. In the interface row bmc.dev.B stands before bmc.dev.A in the
    // text, but the message must give A, then B, with the repeated B dropped.
    const std::vector<Case> cases = {
        {"new chip", "vendor/Norvane/General/Chip/Fresh.dds", R"({"Type":"Chip","Path":"Chip/Fresh"})", "", ""},
        {"component reusing names", "vendor/Board/Lm75.dds",
         R"({"Type":"Component","Path":"Chip/Lm75","Interfaces":["bmc.dev.Sensor"]})", "", ""},
        {"rewrite in place", "vendor/Norvane/General/Root.dds", R"({"Type":"Chip","Path":"Root"})",
         "vendor/Norvane/General/Root.dds", ""},
        {"undefined interfaces, each once", "vendor/Board/X.dds",
         R"({"Type":"Component","Interfaces":["bmc.dev.B","bmc.dev.Sensor"],"Objects":{"o":{"Interfaces":["bmc.dev.A","bmc.dev.B"]}}})",
         "", "接口 bmc.dev.A, bmc.dev.B 在设备树中没有定义"},
        {"chip name taken, new path", "vendor/Other/Tmp.dds", R"({"Type":"Chip","Path":"New/Tmp"})", "",
         "名称 Tmp 在器件库中已存在"},
        {"chip path taken", "vendor/Norvane/General/Chip/Fresh.dds", R"({"Type":"Chip","Path":"Bus/Lm75"})", "",
         "路径 Bus/Lm75 在器件库中已存在"},
        {"renaming onto a taken name", "vendor/Norvane/General/Chip/Tmp.dds", R"({"Type":"Chip","Path":"Root2"})",
         "vendor/Norvane/General/Root.dds", "名称 Tmp 在器件库中已存在"},
        {"no Type", "vendor/Board/X.dds", R"({"ID":"x"})", "", "Missing key 'Type' in json object"},
        {"Type not a string", "vendor/Board/X.dds", R"({"Type":1})", "", "Key 'Type' in json object is not a string"},
        {"chip without Path", "vendor/Board/X.dds", R"({"Type":"Chip"})", "", "Missing key 'Path' in json object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FastJsonObject content(c.content);
        if (c.error.empty()) {
            EXPECT_NO_THROW(dds_.validateJsonContent(user_, c.relPath, content, c.oldPath));
            continue;
        }
        try {
            dds_.validateJsonContent(user_, c.relPath, content, c.oldPath);
            // Reached only if nothing was thrown. It records the failure without ending the test,
            // so the remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const BadRequestException& e) {
            EXPECT_EQ(e.what(), c.error);
            EXPECT_EQ(e.code, 400);
        }
    }
}

TEST_F(DdsRepoManagerTest, RefusedUpdateLeavesTheFile) {
    const std::string before = test::readFile(fs::path(vpd_) / "vendor/Norvane/General/Root.dds");
    // The name and "Path" belong to the very file being updated and cannot clash, which leaves the
    // undefined bmc.dev.Nope as the reason for refusal.
    const FastJsonObject body(R"({"id":"vendor/Norvane/General/Root.dds","dirs":["Norvane","General"],"name":"Root",)"
                              R"("json":{"Type":"Chip","Path":"Root","Interfaces":["bmc.dev.Nope"]}})");
    EXPECT_THROW(dds_.updateFile(user_, body), BadRequestException);
    // An exception could also come after a write, so the text is compared with the copy read
    // beforehand.
    EXPECT_EQ(test::readFile(fs::path(vpd_) / "vendor/Norvane/General/Root.dds"), before);
}

// The fixture's files are the committed state and the edits below stay uncommitted, so both lists
// show the working tree against the commit.
TEST_F(DdsRepoManagerTest, ChipAndComponentChangeLists) {
    write(vpd_, "vendor/Norvane/General/Chip/Lm75.dds", R"({"Type":"Chip","Path":"Chip/Lm75b"})");
    write(vpd_, "vendor/Board/Fan.dds", R"({"Type":"Component","ID":"fan_board"})");
    // Without a "Type" this new file is neither a chip nor a component, and both expected lists
    // leave it out.
    write(vpd_, "vendor/Board/New.dds", R"({"ID":"new"})");
    fs::remove(fs::path(vpd_) / "vendor/Norvane/General/Chip/Tmp.dds");

    std::map<std::string, std::string> chips;
    for (const RepoFileItem& item : dds_.getChipDdsDiffItems(user_)) {
        chips[item.json.getString("id")] = item.json.getString("modifiedType");
    }
    // A deleted chip is typed from its committed text.
    EXPECT_EQ(chips, (std::map<std::string, std::string>{{"vendor/Norvane/General/Chip/Lm75.dds", "updated"},
                                                         {"vendor/Norvane/General/Chip/Tmp.dds", "deleted"}}));

    std::map<std::string, std::string> components;
    for (const RepoFileItem& item : dds_.getComponentDdsDiffItems(user_)) {
        components[item.json.getString("id")] = item.json.getString("modifiedType");
    }
    EXPECT_EQ(components, (std::map<std::string, std::string>{{"vendor/Board/Fan.dds", "updated"}}));
}

TEST_F(DdsRepoManagerTest, ItemsForTheParser) {
    std::vector<std::string> ids;
    for (const RepoFileItem& item : dds_.getDdsFileItems(user_, false)) {
        ids.push_back(item.json.getString("id"));
    }
    EXPECT_EQ(ids.size(), 9U);  // everything below vendor, the broken file too; nothing outside it
    // Filtering is on by default and drops bad.dds, which accounts for the difference of one.
    EXPECT_EQ(dds_.getDdsFileItems(user_).size(), 8U);
}

// The content given here has nothing wrong in it; both calls must fail only because no
// mdb_interface path is set.
TEST(DdsNoMdbTest, ChecksNeedTheDeviceTree) {
    test::TempDir ws;
    ws.write("vpd/vendor/a.dds", R"({"Type":"Component"})");
    User user("dds-manager-no-mdb");
    user.setNeedRefresh(false);
    user.setRepoPaths({{"vpd", (ws.path() / "vpd").string()}});
    DdsRepoManager dds;
    // The lambdas capture by reference, which holds because they run while the locals above are
    // still alive.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { dds.getDdsFilesResult(user, ""); },
             [&] { dds.validateJsonContent(user, "vendor/a.dds", FastJsonObject(R"({"Type":"Component"})"), ""); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const BadRequestException& e) {
            // Both sides are C strings, for which EXPECT_EQ would compare pointers instead of
            // text.
            EXPECT_STREQ(e.what(), "模型仓库不存在");
        }
    }
    EXPECT_EQ(dds.getDdsFileItems(user).size(), 1U);  // the plain listing needs no device tree
}

}  // namespace
