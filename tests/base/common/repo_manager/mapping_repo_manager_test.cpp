/*
 * Checks which files MappingRepoManager picks from the rackmount repository, and that
 * getFileItemsByModel returns for each model the files that belong to it. Each test lays out files
 * in a temporary directory and hands the folders to a User as repository paths. Listed ids are
 * sorted before they are compared, so their order is left open, whereas the results of
 * getConfigFiles are read by position and their order matters.
 */
#include "base/common/repo_manager/mapping_repo_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/common/http/request_exception.h"
#include "base/common/users/user.h"
#include "base/constant/model_name.h"
#include "support/test_env.h"

using namespace base::common;
using namespace base::common::http;
using namespace base::common::repos;
using namespace base::common::users;
using namespace base::common::repo_manager;
using base::util::json::FastJsonObject;
namespace fs = std::filesystem;

namespace {

// Each result holds the interface type, the path of its config.json and the parsed object. Only
// redfish and web_backend have a real config.json directly in their folder, hence two results;
// a.json, one level deeper, adds none.
TEST(MappingRepoManagerTest, ConfigFilesPerInterfaceType) {
    test::TempDir ws;
    test::TempDir outside;
    // The link targets hold valid JSON in the expected places, so following either link would
    // raise the count above two and be noticed.
    outside.write("config.json", R"({"secret":1})");
    outside.write("snmp/config.json", R"({"secret":2})");
    ws.write("rackmount/interface_config/redfish/config.json", R"({"ServiceRoot":"/redfish/v1"})");
    ws.write("rackmount/interface_config/web_backend/config.json", "{broken");
    ws.write("rackmount/interface_config/redfish/mapping_config/a.json", "{}");
    const fs::path config = ws.path() / "rackmount/interface_config";
    // The cli folder must exist before a link can be made inside it. snmp must not exist yet,
    // because the link itself takes that name.
    fs::create_directories(config / "cli");
    // Links, to a file or to a folder, are not read.
    fs::create_symlink(outside.path() / "config.json", config / "cli/config.json");
    fs::create_directory_symlink(outside.path() / "snmp", config / "snmp");

    User user("mapping-manager-test");
    user.setNeedRefresh(false);
    user.setRepoPaths({{"vpd", ws.str()}, {"rackmount", (ws.path() / "rackmount").string()}});
    MappingRepoManager mapping;

    const std::vector<MappingConfigFile> files = mapping.getConfigFiles(user);
    // Ends the test on a wrong count, before the indexed reads below.
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(std::get<0>(files[0]), "redfish");
    EXPECT_EQ(std::get<1>(files[0]), config / "redfish/config.json");
    EXPECT_EQ(std::get<2>(files[0]).getString("ServiceRoot"), "/redfish/v1");
    // Text that does not parse gives an empty object, not a failure.
    EXPECT_EQ(std::get<0>(files[1]), "web_backend");
    EXPECT_TRUE(std::get<2>(files[1]).isEmpty());
}

// Four of the seven files are expected. The right folder is not enough, as notes.txt in
// mapping_config shows, while show is listed although it has no extension. config.json sits beside
// the listed folders and vendor/x.dds outside interface_config, so both stay out.
TEST(MappingRepoManagerTest, ListsItsFoldersOnly) {
    test::TempDir ws;
    for (const char* rel : {"interface_config/redfish/mapping_config/a.json", "interface_config/redfish/script/s.lua",
                            "interface_config/cli/echoes/tarvget/show", "interface_config/cli/tarvget/t.json",
                            "interface_config/redfish/mapping_config/notes.txt", "interface_config/redfish/config.json",
                            "vendor/x.dds"}) {
        ws.write(std::string("rackmount/") + rel, "{}");
    }
    User user("mapping-manager-list");
    user.setNeedRefresh(false);
    user.setRepoPaths({{"rackmount", (ws.path() / "rackmount").string()}});
    MappingRepoManager mapping;

    std::vector<std::string> ids;
    for (const RepoFileItem& item : mapping.getRepoFileItems(user)) {
        // Entries without an id are passed over, so the test makes no claim about them.
        if (item.json.hasKey("id")) {
            ids.push_back(item.json.getString("id"));
        }
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "interface_config/cli/echoes/tarvget/show", "interface_config/cli/tarvget/t.json",
                       "interface_config/redfish/mapping_config/a.json", "interface_config/redfish/script/s.lua"}));
}

// A vpd repository does not stand in for the mapping one, and its absence must be reported by an
// exception, not by an empty list.
TEST(MappingRepoManagerTest, NoMappingRepository) {
    test::TempDir ws;
    User user("mapping-manager-empty");
    user.setNeedRefresh(false);
    user.setRepoPaths({{"vpd", ws.str()}});
    MappingRepoManager mapping;
    try {
        mapping.getConfigFiles(user);
        ADD_FAILURE() << "no exception";
    } catch (const BadRequestException& e) {
        EXPECT_STREQ(e.what(), "模型仓库不存在");
    }
}

// One workspace serves all the models, so each row also shows that the files of other models stay
// out. For example, bmc/dev/D.json belongs to device_tree, while A.json, just above the dev
// folder, goes to resource_tree together with P.json from json/path.
TEST(FileItemsByModelTest, EachModelFromItsManager) {
    test::TempDir ws;
    // board.sr and board_soft.sr both define Chip_1 but with different keys, so a merge would be
    // visible. broken.sr does not parse, which is what separates the filtered CSR listing from the
    // unfiltered one.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"vpd/board.sr", R"({"Objects":{"Chip_1":{"A":1}}})"},
        {"vpd/board_soft.sr", R"({"Objects":{"Chip_1":{"B":2},"Soft_1":{}}})"},
        {"vpd/broken.sr", "{"},
        {"vpd/vendor/Board/Fan.dds", R"({"Type":"Component"})"},
        {"mdb_interface/json/intf/mdb/bmc/A.json", R"({"bmc.vireo.A":{}})"},
        {"mdb_interface/json/intf/mdb/bmc/dev/D.json", R"({"bmc.dev.D":{}})"},
        {"mdb_interface/json/path/mdb/bmc/P.json", R"({"P":{"path":"/bmc/P","interfaces":[]}})"},
        {"rackmount/interface_config/redfish/mapping_config/a.json", "{}"},
        {"rackmount/interface_config/redfish/script/s.lua", "return 1"},
        {"comp/mds/service.json", R"({"name":"comp","type":"application"})"},
        {"comp/mds/model.json", "{}"},
        {"comp/mds/factory.json", "{}"},
    };
    for (const auto& [rel, content] : files) {
        ws.write(rel, content);
    }
    User user("file-items-by-model");
    user.setCurrentWorkspacePath(ws.str());
    user.setNeedRefresh(false);
    RepoPathMap repos;
    for (const char* name : {"comp", "mdb_interface", "rackmount", "vpd"}) {
        repos[name] = (ws.path() / name).string();
    }
    user.setRepoPaths(repos);

    using base::constant::ModelName;
    struct Case {
        ModelName model;
        bool filter;
        std::vector<std::string> ids;
    };
    // Ids in the factory, mds and csr rows start with the repository folder, comp or vpd. In the
    // other rows they are relative to the repository root and leave its name out.
    const std::vector<Case> cases = {
        {ModelName::factory, true, {"comp/mds/factory.json"}},
        {ModelName::mds, true, {"comp/mds/model.json", "comp/mds/service.json"}},
        {ModelName::device_tree, true, {"json/intf/mdb/bmc/dev/D.json"}},
        {ModelName::resource_tree, true, {"json/intf/mdb/bmc/A.json", "json/path/mdb/bmc/P.json"}},
        {ModelName::dds, true, {"vendor/Board/Fan.dds"}},
        {ModelName::csr, true, {"vpd/board.sr", "vpd/board_soft.sr"}},
        {ModelName::csr, false, {"vpd/board.sr", "vpd/board_soft.sr", "vpd/broken.sr"}},
        {ModelName::interface_mapping,
         true,
         {"interface_config/redfish/mapping_config/a.json", "interface_config/redfish/script/s.lua"}},
    };
    for (const Case& c : cases) {
        // The csr model has two rows, and the suffix tells them apart in a failure message.
        SCOPED_TRACE(c.model.toString() + (c.filter ? "" : " unfiltered"));
        const std::vector<RepoFileItem> items = getFileItemsByModel(user, c.model, c.filter);
        std::vector<std::string> ids;
        for (const RepoFileItem& item : items) {
            if (item.json.hasKey("id")) {
                ids.push_back(item.json.getString("id"));
            }
            // CSR files come as they are on disk: the soft part is not merged into its hardware file.
            if (item.json.getString("id", "") == "vpd/board.sr") {
                // Merging would add B to Chip_1 and a Soft_1 entry; comparing the whole serialized
                // object catches either.
                EXPECT_EQ(item.json.getChild("json").getChild("Objects").toString(), R"({"Chip_1":{"A":1}})");
            }
        }
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
    }
}

}  // namespace
