/*
 * Checks the whitelists for MDB paths and interfaces, and the lookups MdbCheckCommon makes from
 * the tables of the resource and device tree parsers. The whitelist tests work on plain texts and
 * compare the path lookup with real pattern searches. For the lookups, the fixture adds small JSON
 * files to the fixture product and runs both tree parsers before each test, so tests start with
 * filled tables and may then add rows of their own or hide a table. MdbCheckCommon reads through
 * the same workspace user and returns JSON objects or fills a path trie.
 */
#include "base/task/shared_checks/mdb_check_common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/task/parser/model_tree_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/util/regex.h"
#include "support/test_workspace.h"

namespace {

using base::constant::MdbType;
using base::task::shared_checks::MdbCheckCommon;
using base::util::domain::PathTrieNode;
using base::util::json::FastJsonObject;
using Strings = std::vector<std::string>;

// Takes its argument by value, so the caller's list keeps its order. It is used where a lookup's
// order is not what the test is about.
Strings sorted(Strings items) {
    std::sort(items.begin(), items.end());
    return items;
}

// ---- whitelists ----

TEST(MdbWhitelist, EveryPathPatternCompiles) {
    for (const std::string& pattern : base::task::shared_checks::MDB_PATH_WHITELIST()) {
        // Building the Regex is the whole check: a malformed pattern throws here, with its text in
        // the message, instead of failing later inside a search.
        EXPECT_NO_THROW(base::util::Regex{pattern}) << pattern;
    }
}

TEST(MdbWhitelist, PathsAreSearchedNotMatchedWhole) {
    // A pattern may match in the middle, so a leading /prefix or a trailing X does not hinder
    // /bmc/vireo/MdbService. Case counts: SSDP and Ssdp pass, ssdp does not. TaskService below
    // UpdateService passes only with something after it, as the pair with and without /1 shows.
    const std::pair<const char*, bool> cases[] = {
        {"/bmc/vireo/ExampleService/1", true},
        {"/bmc/vireo/Demo", true},
        {"/bmc/demos/x", true},
        {"/bmc/vireo/Debug/Log", true},
        {"/x/FileTransfer/y", true},
        {"/bmc/vireo/SSDP", true},
        {"/bmc/vireo/Ssdp/1", true},
        {"/bmc/vireo/TPCM", true},
        {"/bmc/vireo/Tpcm/Policy", true},
        {"/bmc/vireo/UpdateService/TaskService/1", true},
        {"/bmc/vireo/TaskService/Tasks", true},
        {"/bmc/vireo/TaskService/Tasks/3", true},
        {"/bmc/vireo/Chip/SMC2", true},
        {"/bmc/vireo/PersistenceStore/1", true},
        {"/bmc/vireo/MdbServiceX", true},
        {"/prefix/bmc/vireo/MdbService", true},
        {"/bmc/vireo/Fan", false},
        {"/bmc/vireo/UpdateService/TaskService", false},
        {"/bmc/vireo/Chip/smc", false},
        {"/bmc/vireo/ssdp", false},
        {"", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(MdbCheckCommon::isPathWhiteListed(path), expected) << path;
    }
}

// The literal patterns are looked up as texts: every drawn path, short or long, gets the searches' answer.
TEST(MdbWhitelist, PathsGetTheAnswerOfThePatternSearches) {
    // The patterns are compiled once, outside the loops, since each of the drawn paths may be
    // searched with the whole list.
    std::vector<base::util::Regex> regexes;
    for (const std::string& pattern : base::task::shared_checks::MDB_PATH_WHITELIST()) {
        regexes.emplace_back(pattern);
    }
    // Sixteen parts in three places give 4096 paths, each also tried behind a long lead. Some
    // parts are only beginnings of listed names, such as Mdb and Debu, so that near misses are
    // drawn as well as hits.
    const std::vector<std::string> parts = {
        "",  "/bmc/vireo/", "Example",    "Demo", "/bmc/demo", "FileTransfer", "Tpcm", "/TaskService/Tasks",
        "/", "Chip/SMC",    "MdbService", "Mdb",  "\n",        "\xFF",         "x",    "Debu"};
    // Despite its name this text goes in front of the drawn parts, which puts a possible match
    // 5000 bytes into the path.
    const std::string longTail(5000, 'a');
    for (const std::string& a : parts) {
        for (const std::string& b : parts) {
            for (const std::string& c : parts) {
                for (const std::string& path : {a + b + c, longTail + a + b + c}) {
                    const bool searched = std::any_of(regexes.begin(), regexes.end(),
                                                      [&path](const base::util::Regex& r) { return r.search(path); });
                    // The message is cut to 80 bytes so that a mismatch on a long path does not
                    // flood the output.
                    EXPECT_EQ(MdbCheckCommon::isPathWhiteListed(path), searched) << path.substr(0, 80);
                }
            }
        }
    }
}

TEST(MdbWhitelist, InterfacesMatchExactly) {
    // Unlike a path, an interface has to be equal to a listed name: bmc.vireo.MicroComponent is
    // listed, but that covers neither bmc.vireo.MicroComponent.Other nor Reboot2, and the shorter
    // bmc.vireo fails too.
    const std::pair<const char*, bool> cases[] = {
        {"bmc.vireo.Object.Properties", true},
        {"bmc.vireo.MicroComponent.Reboot", true},
        {"bmc.vireo.MicroComponent.Debug", true},
        {"bmc.vireo.MicroComponent.ConfigManage", true},
        {"bmc.vireo.MicroComponent", true},
        {"bmc.vireo.MicroComponent.Reboot2", false},
        {"bmc.vireo.MicroComponent.Other", false},
        {"bmc.vireo.microcomponent", false},
        {"bmc.vireo", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(MdbCheckCommon::isInterfaceWhiteListed(name), expected) << name;
    }
}

// ---- lookups over the tree parse tables ----

const char REPO[] = "mdb_interface";

// Workspace whose one repository holds the fixture's interface files plus those written in SetUp,
// already parsed for both trees when a test body starts.
class MdbLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once and the test body does not run, so a missing fixture
        // product shows up as skipped tests, not failed ones.
        if (!ws_.copyFixtureProduct()) {
            GTEST_SKIP() << "fixture product missing";
        }
        ws_.setRepos({{REPO, REPO}});
        // An interface without properties, one with methods only, and a device file with definitions.
        writeRepo("json/intf/mdb/bmc/vireo/Fan.json", R"({
            "bmc.vireo.Fan": {"properties": {}, "methods": {"Reset": {"req": {}, "rsp": {}}}},
            "bmc.vireo.Cooling": {"properties": {"Level": {"baseType": "U8"}}}
        })");
        // Interfaces under mdb/bmc/dev end up in the device tree and those under mdb/bmc/vireo in
        // the resource tree. The "defs" member is no interface; its content is found again through
        // getDefsByFile.
        writeRepo("json/intf/mdb/bmc/dev/Fan.json", R"({
            "bmc.dev.Fan": {"properties": {"Rpm": {"baseType": "U16"}}},
            "defs": {"FanKind": {"Axial": 0}}
        })");
        // Two spellings of one path, and an entry without interfaces.
        writeRepo("json/path/mdb/bmc/vireo/Fan.json", R"({
            "FanA": {"path": "/bmc/vireo/Fans/${Id}", "interfaces": ["bmc.vireo.Fan", "bmc.vireo.Object.Properties"]},
            "FanB": {"path": "/bmc/vireo/Fans/:Id", "interfaces": ["bmc.vireo.Cooling", "bmc.vireo.Fan"]},
            "Bare": {"path": "/bmc/vireo/Bare"}
        })");
        // The files must be written before this point, because the parsers read them now. Both
        // trees share the tables and are told apart by TableType, so the second run has to leave
        // the rows of the first in place.
        parse<base::task::parser::ResourceTreeParser>("resource_tree");
        parse<base::task::parser::DeviceTreeParser>("device_tree");
    }

    void writeRepo(const std::string& rel, const std::string& content) {
        ws_.write(std::string(REPO) + "/" + rel, content);
    }

    // One run of the given tree parser. A failed ASSERT leaves only this function, so SetUp
    // carries on, but the recorded fatal failure still keeps the test body from running.
    template <typename Parser>
    void parse(const std::string& model) {
        base::task::parser::ParserContext context(ws_.user());
        context.modelName = model;
        context.currentBatchId = "20240102030405";
        Parser parser(ws_.user());
        parser.cleanData(context);
        const auto result = parser.writeData(context);
        ASSERT_TRUE(result.errorCode) << result.msg;
    }

    // Puts a row straight into the interface table, past the parser, which allows data that is not
    // JSON or a second row for a name already there. The tree argument is the TableType text, such
    // as resource_tree.
    void insertIntfRow(const std::string& tree, const std::string& name, const std::string& data) {
        ws_.exec(
            "INSERT INTO tree_intf_name_parser (BatchId, FilePath, TableType, IntfName, IntfData) "
            "VALUES (?, ?, ?, ?, ?)",
            {"20240102030405", "json/intf/mdb/bmc/vireo/Broken.json", tree, name, data});
    }

    test::TestWorkspace ws_;
};

TEST_F(MdbLookupTest, PropsByIntfOfEachTree) {
    const MdbCheckCommon mdb(ws_.user());
    const FastJsonObject resource = mdb.getPropsByIntf(MdbType::resource_tree);
    // bmc.vireo.Fan is missing because its properties object is empty; an interface gets an entry
    // only when it has at least one property.
    EXPECT_EQ(sorted(resource.getKeys()), (Strings{"bmc.vireo.Cooling", "bmc.vireo.Fru", "bmc.vireo.Scanner",
                                                   "bmc.vireo.Sensor", "bmc.vireo.ThermalSubsystem"}));
    // These keys are compared unsorted, so their order within one interface is checked too.
    EXPECT_EQ(resource.getChild("bmc.vireo.Sensor").getKeys(), (Strings{"Name", "Reading", "Unit"}));

    const FastJsonObject device = mdb.getPropsByIntf(MdbType::device_tree);
    EXPECT_EQ(sorted(device.getKeys()), (Strings{"bmc.dev.Chip", "bmc.dev.Fan", "bmc.dev.Sensor.Temperature"}));
    EXPECT_EQ(device.getChild("bmc.dev.Chip").getChild("Address").getString("baseType"), "U8");
}

TEST_F(MdbLookupTest, DataByIntfListsEveryNameButOnlyNonEmptyMembers) {
    // The name of this row can be read although its data cannot.
    insertIntfRow("resource_tree", "bmc.vireo.Broken", "{not json");
    const auto [names, props, methods] = MdbCheckCommon(ws_.user()).getDataByIntf(MdbType::resource_tree);

    // Broken and Fan both appear here, while the properties below have neither: one has unreadable
    // data, the other only methods.
    EXPECT_EQ(sorted(names.toStringArray()),
              (Strings{"bmc.vireo.Broken", "bmc.vireo.Cooling", "bmc.vireo.Fan", "bmc.vireo.Fru", "bmc.vireo.Scanner",
                       "bmc.vireo.Sensor", "bmc.vireo.ThermalSubsystem"}));
    EXPECT_EQ(sorted(props.getKeys()), (Strings{"bmc.vireo.Cooling", "bmc.vireo.Fru", "bmc.vireo.Scanner",
                                                "bmc.vireo.Sensor", "bmc.vireo.ThermalSubsystem"}));
    // Cooling has properties but no methods and is left out, the mirror case of Fan.
    EXPECT_EQ(sorted(methods.getKeys()), (Strings{"bmc.vireo.Fan", "bmc.vireo.Sensor"}));
    EXPECT_EQ(methods.getChild("bmc.vireo.Sensor").getKeys(), (Strings{"ResetStatistics"}));
}

TEST_F(MdbLookupTest, RepeatedInterfaceKeepsTheLastRowOnce) {
    // The fixture product already has a Scanner row, so this later one repeats the name with
    // different properties.
    insertIntfRow("resource_tree", "bmc.vireo.Scanner", R"({"properties": {"Other": {"baseType": "U8"}}})");
    const MdbCheckCommon mdb(ws_.user());
    const auto names = std::get<0>(mdb.getDataByIntf(MdbType::resource_tree)).toStringArray();
    EXPECT_EQ(std::count(names.begin(), names.end(), "bmc.vireo.Scanner"), 1);
    // Only Other remains, which shows that the later row replaces the earlier properties instead
    // of being merged into them.
    EXPECT_EQ(mdb.getPropsByIntf(MdbType::resource_tree).getChild("bmc.vireo.Scanner").getKeys(), (Strings{"Other"}));
}

TEST_F(MdbLookupTest, PathTrieMergesPathsThatNormaliseAlike) {
    // The caller owns the root node, and buildMdbPathTrie only adds to it.
    PathTrieNode root;
    MdbCheckCommon(ws_.user()).buildMdbPathTrie(root);

    // ${Id} and :Id both become a wildcard, so FanA and FanB share one node, and the concrete id 7
    // finds it.
    const auto fans = root.findNodesFromPath("/bmc/vireo/Fans/7");
    // The size is asserted before fans[0] is used, since an empty result would make that access
    // undefined.
    ASSERT_EQ(fans.size(), 1U);
    ASSERT_TRUE(fans[0]->dataMap.has_value());
    // Names are joined in row order without repeats: FanA brings Fan and Object.Properties, then
    // FanB adds only Cooling, because Fan is already there.
    EXPECT_EQ(fans[0]->dataMap->getFastJsonArray("intfNames").toStringArray(),
              (Strings{"bmc.vireo.Fan", "bmc.vireo.Object.Properties", "bmc.vireo.Cooling"}));
    // The node has room for one raw path, and the spelling of the later entry, FanB, wins.
    EXPECT_EQ(fans[0]->dataMap->getString("path"), "/bmc/vireo/Fans/:Id");

    // An entry without interfaces still gets its node, with an empty list, so the path itself
    // remains known.
    const auto bare = root.findNodesFromPath("/bmc/vireo/Bare");
    ASSERT_EQ(bare.size(), 1U);
    EXPECT_TRUE(bare[0]->dataMap->getFastJsonArray("intfNames").isEmpty());
    EXPECT_EQ(bare[0]->dataMap->getString("path"), "/bmc/vireo/Bare");

    // Two wildcards on one path: 1 stands in for ${ChassisId} and CpuTemp for ${SensorId}, while
    // the stored path keeps the placeholders.
    const auto sensors = root.findNodesFromPath("/bmc/vireo/Chassis/1/ThermalSubsystem/Sensors/CpuTemp");
    ASSERT_EQ(sensors.size(), 1U);
    EXPECT_EQ(sensors[0]->dataMap->getFastJsonArray("intfNames").toStringArray(), (Strings{"bmc.vireo.Sensor"}));
    EXPECT_EQ(sensors[0]->dataMap->getString("path"),
              "/bmc/vireo/Chassis/${ChassisId}/ThermalSubsystem/Sensors/${SensorId}");
    // This node exists only as a step on the way to longer paths; no entry ends here, so it must
    // not count as a match.
    EXPECT_FALSE(root.matchNodeFromPath("/bmc/vireo/Chassis/1"));
}

// The parser writes ["a", "b"]; any other form of the column is read as JSON, and only its texts count.
TEST_F(MdbLookupTest, PathTrieReadsEveryFormOfTheInterfaceColumn) {
    struct Case {
        const char* column;
        Strings names;
    };
    // Repeated names are dropped but an empty text is kept, and numbers, nulls and nested arrays
    // are passed over. A trailing comma or a second array after the first makes the whole column
    // invalid and gives no names at all. The bracket inside "a]" must not be taken for the end of
    // the array.
    const Case cases[] = {
        {R"(["a.B", "c.D", "a.B"])", {"a.B", "c.D"}},
        {R"([])", {}},
        {R"([""])", {""}},
        {R"([ "x" ,"y"])", {"x", "y"}},
        {R"(["a\"b", "c\\d", "e\u0041"])", {"a\"b", "c\\d", "eA"}},
        {R"(["a", 1, null, ["b"], "c"])", {"a", "c"}},
        {"[\"\xC3\xA4\"]", {"\xC3\xA4"}},
        {R"(["a", "b",])", {}},
        {R"(["a"] ["b"])", {}},
        {R"(["a]", "b"])", {"a]", "b"}},
        {R"({"k": "v"})", {}},
        {"not json", {}},
        {"", {}},
    };
    // Each case gets its own RegexPath, /forms/0, /forms/1 and so on; with a shared one the names
    // would be merged into a single node.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ws_.exec(
            "INSERT INTO tree_path_parse (BatchId, TableType, RawPath, RegexPath, Interface) VALUES (?, ?, ?, ?, ?)",
            {"20240102030405", "resource_tree", "/raw", "/forms/" + std::to_string(i), cases[i].column});
    }
    PathTrieNode root;
    MdbCheckCommon(ws_.user()).buildMdbPathTrie(root);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto nodes = root.findNodesFromPath("/forms/" + std::to_string(i));
        // A node is expected even for a column that cannot be read: bad interface data empties the
        // list but does not lose the path.
        ASSERT_EQ(nodes.size(), 1U) << cases[i].column;
        EXPECT_EQ(nodes[0]->dataMap->getFastJsonArray("intfNames").toStringArray(), cases[i].names) << cases[i].column;
        EXPECT_EQ(nodes[0]->dataMap->getString("path"), "/raw");
    }
}

TEST_F(MdbLookupTest, FileByPathAndDefsByFile) {
    const MdbCheckCommon mdb(ws_.user());
    const FastJsonObject files = mdb.getFileByPath();
    // Keys are the normalised paths, with * for each placeholder, so both spellings in Fan.json
    // lead to one key.
    EXPECT_EQ(files.getString("/bmc/vireo/Scanners/*"), "json/path/mdb/bmc/vireo/Scanner.json");
    EXPECT_EQ(files.getString("/bmc/vireo/Fans/*"), "json/path/mdb/bmc/vireo/Fan.json");
    EXPECT_EQ(files.getString("/bmc/vireo/Chassis/*/ThermalSubsystem"),
              "json/path/mdb/bmc/vireo/ThermalSubsystem.json");

    // This row has a path outside json/intf/mdb/ and data that is not JSON, neither of which the
    // written files provide.
    ws_.exec(
        "INSERT INTO tree_defs_data_parser (BatchId, FilePath, TableType, IntfName, DefsData) "
        "VALUES (?, ?, ?, ?, ?)",
        {"20240102030405", "other/Odd.json", "resource_tree", "defs", "{not json"});
    const FastJsonObject defs = mdb.getDefsByFile();
    EXPECT_EQ(sorted(defs.getKeys()), (Strings{"bmc/dev/Fan.json", "bmc/vireo/Sensor.json",
                                               "bmc/vireo/ThermalSubsystem.json", "other/Odd.json"}));
    EXPECT_EQ(defs.getChild("bmc/vireo/Sensor.json").getChild("ReadingUnit").getInt("Rpm"), 2);
    EXPECT_EQ(defs.getChild("bmc/dev/Fan.json").getKeys(), (Strings{"FanKind"}));
    // Unreadable definitions leave an empty object under the file's key; the file is not dropped.
    EXPECT_TRUE(defs.getChild("other/Odd.json").isEmpty());
}

TEST_F(MdbLookupTest, UnreadableTablesGiveEmptyLookups) {
    const MdbCheckCommon mdb(ws_.user());
    {
        // Each table is hidden in a block of its own, so that it is back before the next one is
        // hidden and a failure points to a single table.
        test::HiddenTable hidden(ws_, "tree_intf_name_parser");
        EXPECT_TRUE(mdb.getPropsByIntf(MdbType::resource_tree).isEmpty());
        EXPECT_TRUE(std::get<0>(mdb.getDataByIntf(MdbType::device_tree)).isEmpty());
    }
    {
        test::HiddenTable hidden(ws_, "tree_path_parse");
        PathTrieNode root;
        mdb.buildMdbPathTrie(root);
        // With no rows to read, the trie stays without paths, and even one that the product
        // defines finds nothing.
        EXPECT_FALSE(root.matchNodeFromPath("/bmc/vireo/Scanners/1"));
        EXPECT_TRUE(mdb.getFileByPath().isEmpty());
    }
    // This last one lives to the end of the test body, and being a local it is destroyed before
    // the fixture's workspace.
    test::HiddenTable hidden(ws_, "tree_defs_data_parser");
    EXPECT_TRUE(mdb.getDefsByFile().isEmpty());
}

}  // namespace
