// What the file routes' writes leave on disk: a replaced file keeps its permission bits (git records no
// mode change), a new one gets 0666 less the server's file-creation mask (027), and a name as long as
// the file system takes is written (its temporary sibling stays within the limit) while a longer one is
// refused with 400 naming the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
using test::server::q;
using test::server::ServerProcess;

// 0755: git records it as mode 100755.
constexpr fs::perms EXECUTABLE = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
// 0640, which is 0666 with the bits of 027 taken away: the group loses write, others lose
// everything.
constexpr fs::perms CREATED = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
constexpr fs::perms PRIVATE = fs::perms::owner_read | fs::perms::owner_write;

// symlink_status does not follow a link, so the bits are those of the entry itself. The mask keeps
// the set-user-ID, set-group-ID and sticky bits in the comparison too.
fs::perms mode(const fs::path& file) {
    return fs::symlink_status(file).permissions() & fs::perms::mask;
}

// A chip of its own, at a path of its own (DDS paths are unique in the workspace).
json chip(const std::string& id) {
    return {{"Schema", "dds-v1"},
            {"Type", "Chip"},
            {"DeviceCategory", "Chip"},
            {"ID", id},
            {"Path", "/bmc/dev/Chip/" + id},
            {"Objects", json::object()}};
}

// Names in this one folder that start with a dot; subfolders are not searched. The order is
// whatever the iterator gives, which does not matter as the tests compare with an empty list.
std::vector<std::string> hiddenLeftovers(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) {
            out.push_back(name);
        }
    }
    return out;
}

class FileWriteRoutes : public test::server::RoutesTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>();
        ASSERT_TRUE(server_->listening()) << server_->out() << server_->err();
        openProduct();
    }
    fs::path rackmount() const { return workspace() / "rackmount"; }
    fs::path vpd() const { return workspace() / "vpd"; }
    fs::path chips() const { return vpd() / "vendor/Norvane/General/Chip"; }
    // The name comes without ".dds", which the server adds: "Fresh" becomes Fresh.dds. The chip's
    // ID takes at most eight characters of it, so a name of 251 characters still gives an ID of
    // nine, and a refusal concerns the file's name. Two names with the same first eight characters
    // would share an ID and a DDS path.
    Answer createChip(const std::string& name) const {
        return call(
            "POST", "/toolyard-tool/dds/file",
            json{{"dirs", {"Norvane", "General", "Chip"}}, {"name", name}, {"json", chip("C" + name.substr(0, 8))}}
                .dump());
    }
};

TEST_F(FileWriteRoutes, AReplacedFileKeepsItsModeANewOneFollowsTheMask) {
    const std::string script = "interface_config/redfish/script/sensor/reading.lua";
    // The mode is committed before the save, so that the staged difference below holds what the
    // save did and not this change of mode.
    fs::permissions(rackmount() / script, EXECUTABLE);
    git(rackmount(), {"add", "-A"});
    git(rackmount(), {"commit", "-q", "-m", "executable"});

    const Answer saved = call("PUT", "/toolyard-tool/mapping/file",
                              json{{"id", script},
                                   {"dirs", {"script", "sensor"}},
                                   {"name", "reading.lua"},
                                   {"type", "redfish"},
                                   {"content", "-- saved\n"}}
                                  .dump());
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(test::readFile(rackmount() / script), "-- saved\n");
    EXPECT_EQ(mode(rackmount() / script), EXECUTABLE);
    // Staged as a change of content only.
    EXPECT_EQ(git(rackmount(), {"diff", "--cached", "--summary"}).second, "");
    // An empty summary would also come from nothing being staged. The raw line shows that the file
    // is staged, with the same mode before and after.
    EXPECT_NE(git(rackmount(), {"diff", "--cached", "--raw"}).second.find(":100755 100755 "), std::string::npos);

    // A file its owner made private stays private when saved.
    const fs::path lm75 = chips() / "Lm75.dds";
    // Git tells files apart by the executable bit alone, so 0600 and 0644 look the same to it, and
    // this case has to be checked on the file itself.
    fs::permissions(lm75, PRIVATE);
    json content = json::parse(test::readFile(lm75));
    content["Objects"] = json::object();
    const Answer updated = call("PUT", "/toolyard-tool/dds/file",
                                json{{"id", "vendor/Norvane/General/Chip/Lm75.dds"},
                                     {"dirs", {"Norvane", "General", "Chip"}},
                                     {"name", "Lm75.dds"},
                                     {"json", content}}
                                    .dump());
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(json::parse(test::readFile(lm75))["Objects"], json::object());
    EXPECT_EQ(mode(lm75), PRIVATE);

    // A new file: 0666 less the server's mask.
    const Answer created = createChip("Fresh");
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(mode(chips() / "Fresh.dds"), CREATED);
    // Covers the replaced Lm75.dds and the new file at once, as both lie in this folder.
    EXPECT_EQ(hiddenLeftovers(chips()), std::vector<std::string>{});
}

TEST_F(FileWriteRoutes, NamesUpToTheLimitAreWrittenLongerOnesRefused) {
    // With ".dds", 234 and 255 bytes: the temporary sibling's name would be 22 bytes longer.
    for (const std::size_t length : {230, 251}) {
        SCOPED_TRACE(length);
        // A different letter for each length, 'w' for 230 and 'r' for 251, so that the IDs
        // createChip cuts from the names differ, and with them the DDS paths.
        const std::string name(length, 'a' + static_cast<char>(length % 26));
        const Answer a = createChip(name);
        ASSERT_EQ(a.status, 200) << a.body.substr(0, 300);
        EXPECT_EQ(a.data()["id"], "vendor/Norvane/General/Chip/" + name + ".dds");
        EXPECT_TRUE(fs::is_regular_file(chips() / (name + ".dds")));
        EXPECT_EQ(hiddenLeftovers(chips()), std::vector<std::string>{});
    }

    const auto refusedWithLimit = [](const Answer& a) {
        EXPECT_EQ(a.status, 400) << a.body.substr(0, 300);
        // Looks for the part of the message that is the same whatever name was refused, and cuts
        // the printed text because the names are long.
        EXPECT_NE(a.msg().find("is longer than the limit of 255 bytes"), std::string::npos) << a.msg().substr(0, 300);
    };
    // Taken after the two long names were written, so they belong to the expected list. Sorted, as
    // the order of a directory iterator is unspecified.
    const std::vector<std::string> before = [this] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(chips())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }();
    // 256 bytes once the suffix is added, and 256 as given.
    refusedWithLimit(createChip(std::string(252, 'z')));
    refusedWithLimit(createChip(std::string(256, 'z')));
    // A rename, as it has a new name and no 'json'. Lm75.dds must still be there afterwards, which
    // the last check looks at.
    refusedWithLimit(call("PUT", "/toolyard-tool/dds/file",
                          json{{"id", "vendor/Norvane/General/Chip/Lm75.dds"},
                               {"dirs", {"Norvane", "General", "Chip"}},
                               {"name", std::string(300, 'y')}}
                              .dump()));
    // The limit holds for reading routes too, and for each part of a path: here the file's name is
    // too long, in the next request a folder in the middle.
    refusedWithLimit(call("GET", "/toolyard-tool/csr/compare?Id=" + q("vpd/" + std::string(300, 'x') + ".sr")));
    refusedWithLimit(
        call("GET", "/toolyard-tool/dds/compare?Id=" + q("vendor/" + std::string(300, 'x') + "/Lm75.dds")));
    // An app's folder bears its name.
    const std::string app(300, 'p');
    refusedWithLimit(call("POST", "/toolyard-tool/mds",
                          json{{"config", {{"service", {{"name", app}, {"type", "application"}}}}}}.dump()));
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(chips())) {
        after.push_back(entry.path().filename().string());
    }
    std::sort(after.begin(), after.end());
    // The same names as before the refusals: none of them created, renamed or removed a file here,
    // or left a temporary one.
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs::is_regular_file(chips() / "Lm75.dds"));
}

}  // namespace
