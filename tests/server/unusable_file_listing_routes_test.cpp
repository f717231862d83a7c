// Files the listings cannot use are named, never dropped in silence: an app whose "mds/service.json" is there
// but unusable is named in the MDS list's invalidJson, and a changed file over the read limit is in the
// changed-files answers (so that it can be picked for a revoke or a push) as the listings name it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "support/routes_fixture.h"
#include "support/server_process.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::server::Answer;
using test::server::ServerProcess;

class UnusableFileListingRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    static std::vector<json> sorted(const json& array) {
        std::vector<json> out(array.begin(), array.end());
        std::sort(out.begin(), out.end());
        return out;
    }
    // A file just over the read limit.
    static void writeOverTheLimit(const fs::path& file) {
        std::ofstream out(file, std::ios::binary);
        const std::string block(1 << 20, 'h');
        for (std::int64_t written = 0; written <= base::constant::READ_FILE_MAX_SIZE;
             written += static_cast<std::int64_t>(block.size())) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    static bool lists(const json& items, const std::string& id, const std::string& modifiedType) {
        return std::any_of(items.begin(), items.end(), [&](const json& item) {
            return item.value("id", "") == id && item.value("modifiedType", "") == modifiedType;
        });
    }
};

// Each of these service files leaves its folder no app; the list names each one, and only these.
TEST_F(UnusableFileListingRoutes, AnAppWhoseServiceFileIsUnusableIsNamedInInvalidJson) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"app_text", "not json"},
        {"app_array", "[1,2]"},
        {"app_empty", ""},
        {"app_noname", R"({"type":"application"})"},
        {"app_numname", R"({"name":5})"},
    };
    for (const auto& [app, text] : texts) {
        fs::create_directories(workspace() / app / "mds");
        std::ofstream(workspace() / app / "mds" / "service.json") << text;
        // Its other files are no reason to list it.
        std::ofstream(workspace() / app / "mds" / "model.json") << "{}";
    }
    fs::create_directories(workspace() / "app_fifo" / "mds");
    ASSERT_EQ(::mkfifo((workspace() / "app_fifo" / "mds" / "service.json").c_str(), 0644), 0);
    fs::create_directories(workspace() / "app_dir" / "mds" / "service.json");
    // A folder without a service file is no app, and nothing to name.
    fs::create_directories(workspace() / "app_none" / "mds");

    const Answer list = call("GET", "/toolyard-tool/mds");
    ASSERT_EQ(list.status, 200) << list.body.substr(0, 400);
    std::vector<std::string> ids;
    for (const json& app : list.data()["data"]) {
        ids.push_back(app["id"]);
    }
    EXPECT_EQ(ids, std::vector<std::string>{"sensor_app"});
    std::vector<json> expected;
    for (const char* app : {"app_array", "app_dir", "app_empty", "app_fifo", "app_noname", "app_numname", "app_text"}) {
        expected.push_back(json::array({std::string(app) + "/mds", "service"}));
    }
    EXPECT_EQ(sorted(list.data()["invalidJson"]), expected) << list.data()["invalidJson"];
}

// A changed file over 64 MiB is named by the listing and listed by the changed-files routes, CSR, mapping and
// DDS.
TEST_F(UnusableFileListingRoutes, AChangedFileOverTheReadLimitIsListedAsChanged) {
    writeOverTheLimit(workspace() / "vpd" / "huge.sr");
    const fs::path chassis = workspace() / "rackmount" / "interface_config" / "redfish" / "mapping_config" / "Chassis";
    writeOverTheLimit(chassis / "Huge.json");

    const Answer csrList = call("GET", "/toolyard-tool/csr");
    ASSERT_EQ(csrList.status, 200) << csrList.body.substr(0, 400);
    EXPECT_NE(std::find(csrList.data()["invalidJson"].begin(), csrList.data()["invalidJson"].end(),
                        json::array({"vpd", "huge"})),
              csrList.data()["invalidJson"].end())
        << csrList.data()["invalidJson"];
    const Answer csrChanges = call("GET", "/toolyard-tool/csr/changed-files");
    ASSERT_EQ(csrChanges.status, 200) << csrChanges.body.substr(0, 400);
    EXPECT_TRUE(lists(csrChanges.data(), "vpd/huge.sr", "created")) << csrChanges.data();

    const Answer mappingChanges = call("GET", "/toolyard-tool/mapping/redfish/changed-files");
    ASSERT_EQ(mappingChanges.status, 200) << mappingChanges.body.substr(0, 400);
    EXPECT_TRUE(lists(mappingChanges.data(), "interface_config/redfish/mapping_config/Chassis/Huge.json", "created"))
        << mappingChanges.data();

    // A DDS change list keeps the files of one "Type": a chip too large to read is listed as the chip it was
    // committed as.
    const fs::path chip = workspace() / "vpd" / "vendor" / "Norvane" / "General" / "Chip" / "Lm75.dds";
    writeOverTheLimit(chip);
    const Answer chipChanges = call("GET", "/toolyard-tool/dds/chip/changed-files");
    ASSERT_EQ(chipChanges.status, 200) << chipChanges.body.substr(0, 400);
    EXPECT_TRUE(lists(chipChanges.data(), "vendor/Norvane/General/Chip/Lm75.dds", "updated")) << chipChanges.data();
    EXPECT_FALSE(lists(call("GET", "/toolyard-tool/dds/component/changed-files").data(),
                       "vendor/Norvane/General/Chip/Lm75.dds", "updated"));

    // Picked from the change list, it is revoked like any other.
    const Answer revoked = call("POST", "/toolyard-tool/csr/revoke", R"({"ids":["vpd/huge.sr"]})");
    EXPECT_EQ(revoked.status, 200) << revoked.body;
    EXPECT_FALSE(fs::exists(workspace() / "vpd" / "huge.sr"));
}

}  // namespace
