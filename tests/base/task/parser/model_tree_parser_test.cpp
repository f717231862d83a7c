/*
 * Checks that the resource-tree and device-tree parsers turn JSON model files into rows of five
 * tables, keep those rows right across full and filtered runs, and read them back in pages. The
 * fixture adds its own JSON files to a copied product, runs cleanData and then writeData, or
 * refreshData alone, and compares the tables with literal rows. Both parsers share the same tables
 * and are told apart by TableType, so several tests snapshot one tree's rows before touching the
 * other. The batch id shows which run wrote a row, while the context carries the filter, the
 * paging state and the reports of written and failed files.
 */
#include "base/task/parser/model_tree_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dao/parse_table/tree_path_parse_dao.h"
#include "base/dao/parse_table/tree_path_parse_detail_dao.h"
#include "base/task/parser/parser_context.h"
#include "base/util/domain/sql_context.h"
#include "support/page_reads.h"
#include "support/test_workspace.h"

namespace {

using base::task::parser::DeviceTreeParser;
using base::task::parser::ParserContext;
using base::task::parser::ResourceTreeParser;
using base::task::parser::TreeParser;
using test::TestWorkspace;
using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

// Default batch of a run. Tests that must tell old rows from rewritten ones pass another id, such
// as one ending in 406 or 499, and then look at the BatchId column.
const char BATCH[] = "20240102030405";
// Serves as both name and folder in setRepos. FilePath values in the tables do not contain it:
// they start at "json/", which is why the expected paths are built from the two folders below
// without this prefix.
const char REPO[] = "mdb_interface";

// The closing slash matters, since file names are appended directly. The same strings build the
// files on disk and the FilePath values expected in the tables.
const char INTF_DIR[] = "json/intf/mdb/bmc/";
const char PATH_DIR[] = "json/path/mdb/bmc/";

// An interface with two properties and one method, a definition block, a demonstration interface, an
// interface whose name only looks like one, an interface whose "properties" is a list, and members that
// are no objects.
const char FAN_INTF[] = R"({
    "bmc.vireo.Fan": {
        "properties": {"Speed": {"baseType": "U16"}, "Skip": 3, "Name": {"baseType": "String"}},
        "methods": {"Reset": {"req": {}, "rsp": {}}}
    },
    "defs": {"Mode": {"Auto": 0}},
    "bmc.demo.Fan": {"properties": {"X": {"baseType": "U8"}}},
    "bmc.demo": {"properties": {"Y": {"baseType": "U8"}}},
    "bmc.demos.Fan": {},
    "bmc.vireo.Flat": {"properties": [1, 2]},
    "Note": "text",
    "bmc.vireo.List": [1]
})";

// One entry for each way a path or an interface list can be given, absent or of the wrong type.
// The five object members give five path rows; the detail rows are six, because "Fan" lists two
// interfaces and each of the other four entries still gets one. "Comment" is no object and gives
// nothing. Tests further down subtract these 5 and 6, so a changed entry means changing those
// numbers too.
const char FAN_PATH[] = R"({
    "Fan": {"path": "/bmc/vireo/Chassis/1/Fans/${FanId}", "interfaces": ["bmc.vireo.Fan", "bmc.vireo.Flat"]},
    "Bare": {"path": "/bmc/vireo/Fans/1"},
    "Empty": {"path": "/bmc/vireo/Fans/:Id", "interfaces": []},
    "NoPath": {"interfaces": ["bmc.vireo.Fan"]},
    "Numeric": {"path": 7},
    "Comment": "not an entry"
})";

// A single property keeps the stored pretty text short enough to be compared as a whole.
const char PSU_INTF[] = R"({"bmc.vireo.Psu": {"properties": {"Watts": {"baseType": "U16"}}}})";

// GoogleTest builds a new fixture object for each test, so files written and rows parsed by one
// test are not carried to the next through these members.
class TreeParserTest : public ::testing::Test {
  protected:
    // GTEST_SKIP returns from SetUp and the test body is then not run, so a missing fixture
    // product shows up as skipped tests instead of failures. The files below are added after the
    // copy because the expected file sets mix them with the product's own models.
    void SetUp() override {
        if (!ws_.copyFixtureProduct()) {
            GTEST_SKIP() << "fixture product missing";
        }
        ws_.setRepos({{REPO, REPO}});
        writeRepo(std::string(INTF_DIR) + "vireo/Fan.json", FAN_INTF);
        writeRepo(std::string(PATH_DIR) + "vireo/Fan.json", FAN_PATH);
        // Resource tree only: "devices" is no device-tree folder.
        writeRepo(std::string(INTF_DIR) + "devices/Psu.json", PSU_INTF);
        // Escaped from the resource tree.
        writeRepo(std::string(PATH_DIR) + "demo/X.json", R"({"X": {"path": "/bmc/demo/X", "interfaces": []}})");
        writeRepo(std::string(PATH_DIR) + "dev.json", R"({"D": {"path": "/bmc/dev/D", "interfaces": []}})");
        // Not a model file.
        writeRepo(std::string(INTF_DIR) + "vireo/readme.txt", "{}");
    }

    // Takes the path as the tables store it and puts the repository folder in front, so one string
    // can serve for writing a file and for querying its rows. Writing to a path a second time is
    // how a test changes a model between two runs.
    void writeRepo(const std::string& rel, const std::string& content) {
        ws_.write(std::string(REPO) + "/" + rel, content);
    }

    // An empty filter selects the whole tree. searchDao stays unset here, and readData then reads
    // tree_intf_parser; a test that wants the rows of another table sets it afterwards.
    ParserContext newContext(const std::string& model, const std::string& filter = "",
                             const std::string& batch = BATCH) {
        ParserContext context(ws_.user());
        context.modelName = model;
        context.currentBatchId = batch;
        context.filePath = filter;
        return context;
    }

    // A full run as the grammar check does it; answers the context for its reports.
    ParserContext parse(TreeParser& parser, const std::string& model, const std::string& filter = "",
                        const std::string& batch = BATCH) {
        // Cleaning has to come first: writeData adds rows, so without it a repeated run would
        // double them. Note that errorCode is true on success. The checks are EXPECT and not
        // ASSERT because a fatal assertion can be used only in a function returning void, and this
        // one returns the context.
        ParserContext context = newContext(model, filter, batch);
        const auto cleaned = parser.cleanData(context);
        EXPECT_TRUE(cleaned.errorCode) << cleaned.msg;
        const auto written = parser.writeData(context);
        EXPECT_TRUE(written.errorCode) << written.msg;
        EXPECT_EQ(written.msg, "success");
        return context;
    }
    ParserContext parseResource(const std::string& filter = "", const std::string& batch = BATCH) {
        return parse(resource_, "resource_tree", filter, batch);
    }
    ParserContext parseDevice(const std::string& filter = "", const std::string& batch = BATCH) {
        return parse(device_, "device_tree", filter, batch);
    }

    // The tables that counts and rowKeys go through. A table left out of this list would escape
    // the checks that nothing was doubled, lost or touched.
    static const Strings& tables() {
        static const Strings NAMES = {"tree_intf_parser", "tree_intf_name_parser", "tree_defs_data_parser",
                                      "tree_path_parse", "tree_path_parse_detail"};
        return NAMES;
    }
    // Returned as a map so that two states can be compared with one EXPECT_EQ, which also prints
    // the table that differs.
    std::map<std::string, std::int64_t> counts() {
        std::map<std::string, std::int64_t> out;
        for (const std::string& table : tables()) {
            out[table] = ws_.count(table);
        }
        return out;
    }
    // "Id|FilePath|TableType" of every row of every table, to prove rows were left alone.
    StringSet rowKeys(const std::string& where) {
        // The condition goes into the SQL as it stands, and "1" selects every row. The table name
        // in front keeps rows of different tables with equal Ids apart. The bars around the path
        // let a caller search for "|path|" and match a whole path, not a part of a longer one.
        StringSet out;
        for (const std::string& table : tables()) {
            for (const auto& row : ws_.query("SELECT Id, FilePath, TableType FROM " + table + " WHERE " + where)) {
                out.insert(table + "|" + row[0] + "|" + row[1] + "|" + row[2]);
            }
        }
        return out;
    }
    // A set, because a file has as many rows in a table as it has members, interfaces or entries,
    // while the tests ask which files are present.
    StringSet files(const std::string& table, const std::string& treeType) {
        const Strings col = ws_.column(table, "FilePath", "TableType = '" + treeType + "'");
        return {col.begin(), col.end()};
    }

    // Must stay ahead of the parsers: members are initialised in the order of their declaration,
    // and both parsers call ws_.user() in their initialisers. Destruction runs the other way
    // round, so the workspace outlives them.
    TestWorkspace ws_;
    ResourceTreeParser resource_{ws_.user()};
    DeviceTreeParser device_{ws_.user()};
};

// Follows FAN_INTF through the three interface tables. "Skip" is a number and "properties" of
// bmc.vireo.Flat is a list, so neither gives a member row, yet Flat still gets its name row. Speed
// is expected ahead of Name, which shows that rows follow the order in the file and are not sorted
// by key.
TEST_F(TreeParserTest, InterfaceFilesGiveOneRowPerInterfaceMemberAndDefinitionBlock) {
    parseResource();
    const std::string fan = std::string(INTF_DIR) + "vireo/Fan.json";
    const auto members = ws_.query(
        "SELECT BatchId, TableType, IntfName, IntfType, DataKey FROM tree_intf_parser WHERE FilePath = ? ORDER BY Id",
        {fan});
    const std::vector<Strings> expectedMembers = {
        {BATCH, "resource_tree", "bmc.vireo.Fan", "properties", "Speed"},
        {BATCH, "resource_tree", "bmc.vireo.Fan", "properties", "Name"},
        {BATCH, "resource_tree", "bmc.vireo.Fan", "methods", "Reset"},
    };
    EXPECT_EQ(members, expectedMembers);
    // Demonstration names are left out; "bmc.demos." and an interface without usable members are not.
    EXPECT_EQ(ws_.column("tree_intf_name_parser", "IntfName", "FilePath = '" + fan + "'"),
              (Strings{"bmc.vireo.Fan", "bmc.demos.Fan", "bmc.vireo.Flat"}));
    // For a definition block the IntfName column holds the member's own key, "defs", and DefsData
    // holds the block below it without that key.
    EXPECT_EQ(ws_.column("tree_defs_data_parser", "IntfName", "FilePath = '" + fan + "'"), Strings{"defs"});
    EXPECT_EQ(ws_.column("tree_defs_data_parser", "DefsData", "FilePath = '" + fan + "'"),
              Strings{"{\n    \"Mode\": {\n        \"Auto\": 0\n    }\n}"});

    // Stored JSON is the 4-space pretty text.
    const std::string psu = std::string(INTF_DIR) + "devices/Psu.json";
    EXPECT_EQ(
        ws_.column("tree_intf_name_parser", "IntfData", "FilePath = '" + psu + "'"),
        Strings{"{\n    \"properties\": {\n        \"Watts\": {\n            \"baseType\": \"U16\"\n        }\n    "
                "}\n}"});
    // DataValue is the value of the property alone; its key, "Watts", is kept in DataKey.
    EXPECT_EQ(ws_.column("tree_intf_parser", "DataValue", "FilePath = '" + psu + "'"),
              Strings{"{\n    \"baseType\": \"U16\"\n}"});

    // The fixture's resource-tree interfaces; the device folder stays out.
    EXPECT_EQ(files("tree_intf_name_parser", "resource_tree"),
              (StringSet{fan, psu, std::string(INTF_DIR) + "vireo/Fru.json",
                         std::string(INTF_DIR) + "vireo/Scanner.json", std::string(INTF_DIR) + "vireo/Sensor.json",
                         std::string(INTF_DIR) + "vireo/ThermalSubsystem.json"}));
    // One row for each member: three properties and then one method, although they belong to one
    // file.
    EXPECT_EQ(ws_.column("tree_intf_parser", "IntfType", "FilePath = '" + std::string(INTF_DIR) + "vireo/Sensor.json'"),
              (Strings{"properties", "properties", "properties", "methods"}));
    EXPECT_EQ(files("tree_defs_data_parser", "resource_tree"),
              (StringSet{fan, std::string(INTF_DIR) + "vireo/Sensor.json",
                         std::string(INTF_DIR) + "vireo/ThermalSubsystem.json"}));
}

// Follows FAN_PATH into the path table and its detail table. In RegexPath both ${FanId} and :Id
// become "*", and so does the 1 after Chassis, whereas the 1 that ends the path of "Bare" stays.
TEST_F(TreeParserTest, PathEntriesGiveOneRowAndOneDetailRowPerInterface) {
    parseResource();
    const std::string fan = std::string(PATH_DIR) + "vireo/Fan.json";
    // ObjectPath is the entry's "path" member as pretty JSON, without the interfaces. It therefore
    // keeps a path of the wrong type, as {"path": 7} for "Numeric", where RawPath and RegexPath
    // are empty, and it is {} for an entry without a path.
    const std::string fanPath = "{\n    \"path\": \"/bmc/vireo/Chassis/1/Fans/${FanId}\"\n}";
    const std::string fanRegex = "/bmc/vireo/Chassis/*/Fans/*";
    const auto rows = ws_.query(
        "SELECT ObjectName, ObjectPath, RawPath, RegexPath, Interface FROM tree_path_parse WHERE FilePath = ? "
        "ORDER BY Id",
        {fan});
    const std::vector<Strings> expected = {
        {"Fan", fanPath, "/bmc/vireo/Chassis/1/Fans/${FanId}", fanRegex, R"(["bmc.vireo.Fan", "bmc.vireo.Flat"])"},
        {"Bare", "{\n    \"path\": \"/bmc/vireo/Fans/1\"\n}", "/bmc/vireo/Fans/1", "/bmc/vireo/Fans/1", ""},
        {"Empty", "{\n    \"path\": \"/bmc/vireo/Fans/:Id\"\n}", "/bmc/vireo/Fans/:Id", "/bmc/vireo/Fans/*", ""},
        {"NoPath", "{}", "", "", R"(["bmc.vireo.Fan"])"},
        {"Numeric", "{\n    \"path\": 7\n}", "", "", ""},
    };
    EXPECT_EQ(rows, expected);
    // An entry without interfaces, or with an empty list, gets one detail row with an empty
    // Interface, so that its path is not missing from this table.
    const auto details = ws_.query(
        "SELECT ObjectName, RegexPath, Interface FROM tree_path_parse_detail WHERE FilePath = ? ORDER BY Id", {fan});
    const std::vector<Strings> expectedDetails = {
        {"Fan", fanRegex, "bmc.vireo.Fan"}, {"Fan", fanRegex, "bmc.vireo.Flat"}, {"Bare", "/bmc/vireo/Fans/1", ""},
        {"Empty", "/bmc/vireo/Fans/*", ""}, {"NoPath", "", "bmc.vireo.Fan"},     {"Numeric", "", ""},
    };
    EXPECT_EQ(details, expectedDetails);

    // Fixture paths in both parameter forms; the escaped demo and dev.json files give nothing.
    EXPECT_EQ(ws_.column("tree_path_parse", "RegexPath", "ObjectName IN ('Scanner', 'Sensor')"),
              (Strings{"/bmc/vireo/Scanners/*", "/bmc/vireo/Chassis/*/ThermalSubsystem/Sensors/*"}));
    EXPECT_EQ(files("tree_path_parse", "resource_tree"),
              (StringSet{fan, std::string(PATH_DIR) + "vireo/Fru.json", std::string(PATH_DIR) + "vireo/Scanner.json",
                         std::string(PATH_DIR) + "vireo/Sensor.json",
                         std::string(PATH_DIR) + "vireo/ThermalSubsystem.json"}));
    // Follows from the rule that an entry without interfaces still has a detail row: no file can
    // appear in one of the two tables alone.
    EXPECT_EQ(files("tree_path_parse_detail", "resource_tree"), files("tree_path_parse", "resource_tree"));
}

TEST_F(TreeParserTest, DeviceTreeReadsOnlyTheDeviceFolderUnderItsOwnTableType) {
    parseResource();
    // Taken before the device run, when the tables hold resource rows alone, so the later
    // comparison also catches a row whose Id changed.
    const auto resourceRows = rowKeys("1");
    const ParserContext context = parseDevice();

    const StringSet deviceFiles = {std::string(INTF_DIR) + "dev/Chip.json",
                                   std::string(INTF_DIR) + "dev/Sensor/Temperature.json"};
    EXPECT_EQ(files("tree_intf_name_parser", "device_tree"), deviceFiles);
    EXPECT_EQ(files("tree_intf_parser", "device_tree"), deviceFiles);
    EXPECT_EQ(ws_.column("tree_intf_parser", "DataKey", "TableType = 'device_tree' AND IntfName = 'bmc.dev.Chip'"),
              (Strings{"Name", "Address"}));
    EXPECT_TRUE(files("tree_path_parse", "device_tree").empty());
    // The resource tree's rows are still all there.
    EXPECT_EQ(rowKeys("TableType = 'resource_tree'"), resourceRows);
    // The device files give member rows and name rows but no definitions and no paths. A table
    // that received nothing has no report at all, not one with an empty list.
    EXPECT_EQ(context.fileInsertDao.size(), 2U);
    EXPECT_EQ(context.fileInsertDao.at("TreeIntfNameParserDao").fileList, (std::set<std::string>(deviceFiles)));
}

// Compares the files a run reports with the files found in the tables. The reports are what the
// context offers a caller that does not query the database.
TEST_F(TreeParserTest, ReportsTheFilesWrittenIntoEachTable) {
    const ParserContext context = parseResource();
    EXPECT_TRUE(context.failedFiles.empty());
    const std::map<std::string, std::string> tableOfDao = {{"TreeIntfParserDao", "tree_intf_name_parser"},
                                                           {"TreeIntfNameParserDao", "tree_intf_name_parser"},
                                                           {"TreeDefsDataParserDao", "tree_defs_data_parser"},
                                                           {"TreePathParseDao", "tree_path_parse"},
                                                           {"TreePathParseDetailDao", "tree_path_parse_detail"}};
    // The sizes are compared first so that a report from an unexpected class fails the test too;
    // the loop looks up just the expected names. Both checks are fatal because at() would throw on
    // a missing key.
    ASSERT_EQ(context.fileInsertDao.size(), tableOfDao.size());
    for (const auto& [dao, table] : tableOfDao) {
        ASSERT_EQ(context.fileInsertDao.count(dao), 1U) << dao;
        EXPECT_EQ(context.fileInsertDao.at(dao).daoName, dao);
        const StringSet reported(context.fileInsertDao.at(dao).fileList.begin(),
                                 context.fileInsertDao.at(dao).fileList.end());
        EXPECT_EQ(reported, files(table, "resource_tree")) << dao;
    }
}

// Four kinds of failure: JSON that ends too early, a top level that is a list, "interfaces" given
// as a string, and an interface list holding a number. Such a file does not fail the run, since
// parse expects success from writeData; it is seen in failedFiles alone.
TEST_F(TreeParserTest, BadFilesAreRecordedAndSkippedWhileTheOthersAreParsed) {
    const std::string broken = std::string(INTF_DIR) + "vireo/Broken.json";
    const std::string notObject = std::string(INTF_DIR) + "vireo/List.json";
    const std::string badList = std::string(PATH_DIR) + "vireo/BadList.json";
    const std::string badItem = std::string(PATH_DIR) + "vireo/BadItem.json";
    writeRepo(broken, "{\"bmc.vireo.Broken\": {");
    writeRepo(notObject, "[1, 2]");
    // The first entry is sound, yet nothing of a failing file is written.
    writeRepo(badList, R"({"Ok": {"path": "/bmc/vireo/Ok", "interfaces": ["bmc.vireo.Fan"]},
                          "Bad": {"path": "/bmc/vireo/Bad", "interfaces": "bmc.vireo.Fan"}})");
    writeRepo(badItem, R"({"Bad": {"path": "/bmc/vireo/Bad", "interfaces": ["bmc.vireo.Fan", 3]}})");

    const ParserContext context = parseResource();
    EXPECT_EQ(context.failedFiles.size(), 4U);
    for (const std::string& file : {broken, notObject, badList, badItem}) {
        ASSERT_EQ(context.failedFiles.count(file), 1U) << file;
        EXPECT_FALSE(context.failedFiles.at(file).empty()) << file;
        // Looks in each table and in each report, because a file that fails at its second entry
        // could otherwise leave the rows of its first one behind.
        for (const std::string& table : tables()) {
            EXPECT_TRUE(ws_.column(table, "Id", "FilePath = '" + file + "'").empty()) << table << " " << file;
        }
        for (const auto& [dao, report] : context.fileInsertDao) {
            EXPECT_EQ(report.fileList.count(file), 0U) << dao << " " << file;
        }
    }
    // The recorded text has to name the member at fault, so that the author of a model can find
    // it.
    EXPECT_NE(context.failedFiles.at(badList).find("interfaces"), std::string::npos);
    // Every sound file is still there.
    EXPECT_EQ(files("tree_path_parse", "resource_tree").size(), 5U);
    // The two counts are the files of the sound models: five with paths and six with interfaces,
    // the same as in a run without the bad files.
    EXPECT_EQ(files("tree_intf_name_parser", "resource_tree").size(), 6U);
}

TEST_F(TreeParserTest, RepeatedFullRunsKeepTheRowsAndDropDeletedFiles) {
    parseResource();
    parseDevice();
    const auto first = counts();
    parseResource("", "20240102030406");
    parseDevice("", "20240102030406");
    EXPECT_EQ(counts(), first);
    // The condition is placed after WHERE, so "1 GROUP BY BatchId" gives one row per distinct
    // batch. A single value proves that no row of the first run survived the second.
    EXPECT_EQ(ws_.column("tree_path_parse", "BatchId", "1 GROUP BY BatchId"), Strings{"20240102030406"});

    // A full run clears the rows of the whole tree and not those of the files it finds, otherwise
    // the rows of a deleted file would stay for good. The file had 5 path rows and 6 detail rows,
    // hence the numbers below.
    ws_.remove(std::string(REPO) + "/" + PATH_DIR + "vireo/Fan.json");
    parseResource();
    EXPECT_TRUE(ws_.column("tree_path_parse", "Id", "FilePath LIKE '%vireo/Fan.json'").empty());
    EXPECT_EQ(ws_.count("tree_path_parse"), first.at("tree_path_parse") - 5);
    EXPECT_EQ(ws_.count("tree_path_parse_detail"), first.at("tree_path_parse_detail") - 6);
}

// A filtered re-parse replaces exactly the selected files' rows of its own tree.
TEST_F(TreeParserTest, FilteredReparseReplacesOnlyTheSelectedFiles) {
    // One filter and the files it should select. An empty set means that the filter matches
    // nothing, which must still succeed and leave each row as it was.
    struct Case {
        std::string model;
        std::string filter;
        StringSet reparsed;  // files whose rows are replaced
    };
    const std::string intfFan = std::string(INTF_DIR) + "vireo/Fan.json";
    const std::string pathFan = std::string(PATH_DIR) + "vireo/Fan.json";
    const std::string chip = std::string(INTF_DIR) + "dev/Chip.json";
    const std::vector<Case> cases = {
        // A file target: the path itself or any path ending in "/" + target.
        {"resource_tree", pathFan, {pathFan}},
        {"resource_tree", "vireo/Fan.json", {intfFan, pathFan}},
        {"resource_tree", "Fan.json", {intfFan, pathFan}},
        {"resource_tree", "ireo/Fan.json", {}},
        // A folder target: "/"-bounded segments.
        {"resource_tree",
         "json/path/mdb/bmc/vireo",
         {pathFan, std::string(PATH_DIR) + "vireo/Fru.json", std::string(PATH_DIR) + "vireo/Scanner.json",
          std::string(PATH_DIR) + "vireo/Sensor.json", std::string(PATH_DIR) + "vireo/ThermalSubsystem.json"}},
        {"resource_tree", "devices", {std::string(INTF_DIR) + "devices/Psu.json"}},
        {"resource_tree", "vir", {}},
        // LIKE wildcards in a filter are plain characters.
        {"resource_tree", "%", {}},
        {"resource_tree", "vireo/_an.json", {}},
        // Another tree's file is not this tree's business.
        {"device_tree", "vireo/Fan.json", {}},
        {"device_tree", intfFan, {}},
        {"device_tree", "json/intf/mdb/bmc", {chip, std::string(INTF_DIR) + "dev/Sensor/Temperature.json"}},
        {"device_tree", "dev/Chip.json", {chip}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model + " " + c.filter);
        // Both trees are written again for each case, so rows that the previous case left with
        // batch 499 are gone and the whole table starts from batch 405.
        parseResource("", "20240102030405");
        parseDevice("", "20240102030405");
        const auto before = counts();
        StringSet keep;
        StringSet reparsedKeys;
        // Splits the present rows into those the filter should replace and those that must survive
        // with the same Id. The bars in the search string make the path match as a whole.
        for (const std::string& key : rowKeys("1")) {
            bool selected = false;
            for (const std::string& file : c.reparsed) {
                selected = selected || key.find("|" + file + "|") != std::string::npos;
            }
            (selected ? reparsedKeys : keep).insert(key);
        }

        // The two parsers are unrelated classes apart from their base, so one side of the
        // conditional is cast to TreeParser to give both a common type.
        TreeParser& parser = c.model == "device_tree" ? static_cast<TreeParser&>(device_) : resource_;
        ParserContext context = newContext(c.model, c.filter, "20240102030499");
        // refreshData removes the selected rows and writes the new ones in one call, so no
        // cleanData goes before it.
        const auto result = parser.refreshData(context);
        ASSERT_TRUE(result.errorCode) << result.msg;

        EXPECT_EQ(counts(), before);  // same content: nothing doubled, nothing lost
        StringSet afterKeys = rowKeys("BatchId = '20240102030405'");
        EXPECT_EQ(afterKeys, keep);  // untouched rows keep their Id and batch
        StringSet rewritten;
        // Two tables are enough to find each rewritten file: interface files have a row in the
        // name table, path files one in the path table. The result is a set of files, since a file
        // may have several rows.
        for (const auto& row : ws_.query("SELECT DISTINCT FilePath FROM tree_intf_name_parser WHERE BatchId = "
                                         "'20240102030499' UNION SELECT DISTINCT FilePath FROM tree_path_parse WHERE "
                                         "BatchId = '20240102030499'")) {
            rewritten.insert(row[0]);
        }
        EXPECT_EQ(rewritten, c.reparsed);
        StringSet reported;
        for (const auto& [dao, report] : context.fileInsertDao) {
            reported.insert(report.fileList.begin(), report.fileList.end());
        }
        // The report is held to the same set as the tables, so a filtered run must not list files
        // that it passed over.
        EXPECT_EQ(reported, c.reparsed);
    }
}

// Here the content shrinks from five entries to one. Old rows of the vanished entries would show
// up as extra values, in the path table as well as in the detail table.
TEST_F(TreeParserTest, FilteredReparseOfAChangedFileReplacesItsRows) {
    parseResource();
    const std::string pathFan = std::string(PATH_DIR) + "vireo/Fan.json";
    writeRepo(pathFan, R"({"Fan": {"path": "/bmc/vireo/Fan", "interfaces": ["bmc.vireo.Fan"]}})");
    ParserContext context = newContext("resource_tree", "vireo/Fan.json");
    ASSERT_TRUE(resource_.refreshData(context).errorCode);
    EXPECT_EQ(ws_.column("tree_path_parse", "RawPath", "FilePath = '" + pathFan + "'"), Strings{"/bmc/vireo/Fan"});
    EXPECT_EQ(ws_.column("tree_path_parse_detail", "Interface", "FilePath = '" + pathFan + "'"),
              Strings{"bmc.vireo.Fan"});
}

// Cleans without writing, so that a deletion reaching too far cannot be hidden by rows written
// again. First one file of the device tree goes and its neighbour stays, then an empty filter
// removes the rest of that tree.
TEST_F(TreeParserTest, CleanDataDeletesOnlyItsTreesFilteredRows) {
    parseResource();
    parseDevice();
    const auto resourceRows = rowKeys("TableType = 'resource_tree'");

    ParserContext filtered = newContext("device_tree", "dev/Chip.json");
    ASSERT_TRUE(device_.cleanData(filtered).errorCode);
    EXPECT_EQ(files("tree_intf_name_parser", "device_tree"),
              StringSet{std::string(INTF_DIR) + "dev/Sensor/Temperature.json"});

    ParserContext all = newContext("device_tree");
    const auto result = device_.cleanData(all);
    EXPECT_TRUE(result.errorCode);
    EXPECT_EQ(result.msg, "success");
    EXPECT_TRUE(rowKeys("TableType = 'device_tree'").empty());
    EXPECT_EQ(rowKeys("TableType = 'resource_tree'"), resourceRows);
}

TEST_F(TreeParserTest, ReadDataPagesTheTreesFilteredRowsInAStableOrder) {
    // Enough interface files for three batches of files and three pages of rows.
    for (int i = 0; i < 120; ++i) {
        // Each file holds one interface with one property and so gives exactly one row in
        // tree_intf_parser, which makes 120 rows for 120 files.
        writeRepo(std::string(INTF_DIR) + "many/I" + std::to_string(i) + ".json",
                  R"({"bmc.vireo.I)" + std::to_string(i) + R"(": {"properties": {"P": {"baseType": "U8"}}}})");
    }
    parseResource();
    parseDevice();
    // 120 files from the loop and the six interface files the resource tree has without them.
    ASSERT_EQ(files("tree_intf_parser", "resource_tree").size(), 126U);

    ParserContext context = newContext("resource_tree", "many");
    context.pageSize = 50;
    Strings seen;
    // Pages are numbered from 0: 120 rows at 50 a page give 50, 50 and 20. The count is the total
    // of the filtered rows and is the same on each page, not the size of the page.
    test::readPages(resource_, context, [&seen](std::int64_t page, const auto& result) {
        EXPECT_EQ(result.count, 120);
        EXPECT_EQ(result.data.size(), page < 2 ? 50U : 20U);
        for (const auto& row : result.data) {
            EXPECT_EQ(base::util::domain::getColValue(row, "TableType"), "resource_tree");
            seen.push_back(base::util::domain::getColValue(row, "Id"));
        }
    });
    Strings expected;
    // Rows written in one run can share a CreateTime, so Id has to settle their order. Without it
    // a row could appear on two pages and another on none.
    for (const auto& row :
         ws_.query("SELECT Id FROM tree_intf_parser WHERE FilePath LIKE '%/many/%' ORDER BY CreateTime, Id")) {
        expected.push_back(row[0]);
    }
    EXPECT_EQ(seen, expected);
    // The set drops repeated Ids, so 120 distinct values show that no row came twice.
    EXPECT_EQ(StringSet(seen.begin(), seen.end()).size(), 120U);

    // Unpaged, another table of the tree, and only this tree's rows.
    ParserContext detail = newContext("device_tree");
    // searchDao decides which table is read. This table does hold rows at this point, but they
    // belong to the resource tree, so the device parser must return an empty list and still report
    // success.
    detail.searchDao = std::make_shared<base::dao::parse_table::TreePathParseDetailDao>(ws_.user());
    const auto none = device_.readData(detail);
    ASSERT_TRUE(none.errorCode);
    EXPECT_TRUE(none.data.empty());
    ParserContext devIntf = newContext("device_tree", "dev/Chip.json");
    const auto chip = device_.readData(devIntf);
    ASSERT_TRUE(chip.errorCode);
    ASSERT_EQ(chip.data.size(), 2U);
    EXPECT_EQ(base::util::domain::getColValue(chip.data[0], "DataKey"), "Name");
}

// Pages read as a consistency run reads them (no total, until a page is empty) come in the order of the
// rows' CreateTime then Id, as SQL orders them, whatever the number of rows; a write through the data-access
// class between two pages is seen by the next one.
TEST_F(TreeParserTest, PagesWithoutATotalFollowCreateTimeThenId) {
    const std::string file = "json/path/mdb/bmc/vireo/F.json";
    // Asks the database for the order anew at each call, because the test keeps adding and
    // deleting rows between its comparisons.
    auto sqlOrder = [this, &file] {
        Strings ids;
        for (const auto& row : ws_.query("SELECT Id FROM tree_path_parse WHERE FilePath = ? AND "
                                         "TableType = 'resource_tree' ORDER BY CreateTime, Id",
                                         {file})) {
            ids.push_back(row[0]);
        }
        return ids;
    };
    // The rows of this test are inserted directly and no model is parsed, so the filter is simply
    // the FilePath the rows are given.
    ParserContext context = newContext("resource_tree", file);
    context.searchDao = std::make_shared<base::dao::parse_table::TreePathParseDao>(ws_.user());
    context.pageSize = 50;
    context.countRows = false;
    auto walk = [this, &context] {
        context.forgetReads();  // as a run starts each page loop
        Strings ids;
        test::readPages(resource_, context, [&ids](std::int64_t, const auto& result) {
            for (const auto& row : result.data) {
                ids.push_back(base::util::domain::getColValue(row, "Id"));
            }
        });
        return ids;
    };
    // Rows added in turns: times out of Id order, repeated times, and rows of the other tree in between.
    int added = 0;
    // The day is 1 + (added * 7) % 5, so rows 0 to 4 get days 1, 3, 5, 2 and 4 and then the cycle
    // repeats: sorting by Id alone or by time alone gives a wrong order. Each fourth row belongs
    // to the device tree. The counter runs on between calls, so the pattern does not start again.
    auto add = [this, &file, &added](int n) {
        ws_.inTransaction([&] {
            for (int i = 0; i < n; ++i, ++added) {
                const std::string time = "2026-01-0" + std::to_string(1 + (added * 7) % 5) + " 10:00:00.000";
                ws_.exec(
                    "INSERT INTO tree_path_parse (FilePath, TableType, ObjectName, CreateTime) VALUES (?, ?, ?, ?)",
                    {file, added % 4 == 3 ? "device_tree" : "resource_tree", std::to_string(added), time});
            }
        });
    };
    // Covers an empty table, less than one page, more than one page (120 rows, 90 of them in this
    // tree), and more rows than a read holds. Three of four rows belong to this tree, so adding
    // HELD_ROWS * 4 / 3 adds about HELD_ROWS of them to the 90 already there.
    for (int n : {0, 3, 117, static_cast<int>(base::task::parser::DefaultParser::HELD_ROWS) * 4 / 3}) {
        add(n);
        const Strings expected = sqlOrder();
        EXPECT_EQ(walk(), expected) << expected.size();
    }
    // A page after a write through the data-access class, within one loop: the new row comes first.
    ws_.exec("DELETE FROM tree_path_parse WHERE Id > 60");
    // The deletion above is plain SQL and bypasses the data-access class, so what was read before
    // it has to be dropped by hand. Of Ids 1 to 60 a fourth belongs to the device tree, which
    // leaves the 45 rows expected below, fewer than one page.
    context.forgetReads();
    context.offSet = 0;
    const auto before = resource_.readData(context);
    ASSERT_TRUE(before.errorCode);
    ASSERT_EQ(before.data.size(), 45U);
    base::util::domain::SqlContext insert;
    insert.appendInsert(
        {{"FilePath", file}, {"TableType", "resource_tree"}, {"CreateTime", "2025-12-31 00:00:00.000"}});
    // Written through a new object of the data-access class, not through the one in the context,
    // and with no forgetReads after it: the next read has to notice the change by itself. The time
    // lies before those of the other rows, so the new row must come first.
    ASSERT_TRUE(base::dao::parse_table::TreePathParseDao(ws_.user()).insert(insert).errorCode);
    const auto after = resource_.readData(context);
    ASSERT_TRUE(after.errorCode);
    ASSERT_EQ(after.data.size(), 46U);
    EXPECT_EQ(base::util::domain::getColValue(after.data.front(), "Id"), sqlOrder().front());
    EXPECT_EQ(sqlOrder().size(), 46U);
}

// Beyond the rows a read holds, each page after a full one is read on from the previous page's last row, in
// the order of CreateTime (held by many rows each) then Id: with the rows of each page removed behind the
// data-access classes' back, the loop still meets every row once, in SQL's order of the rows it started with.
TEST_F(TreeParserTest, PagesBeyondTheHeldRowsReadOnFromThePreviousPagesLastRow) {
    const std::string file = "json/path/mdb/bmc/vireo/F.json";
    // Three quarters of the rows belong to the resource tree, so the factor 3 / 2 leaves 9 / 8 of
    // HELD_ROWS in it, more than one read holds. If HELD_ROWS were 1000, there would be 1500 rows
    // and 1125 of them would be read.
    const int rows = static_cast<int>(base::task::parser::DefaultParser::HELD_ROWS) * 3 / 2;
    ws_.inTransaction([&] {
        for (int i = 0; i < rows; ++i) {
            const std::string time = "2026-01-0" + std::to_string(1 + (i * 7) % 5) + " 10:00:00.000";
            ws_.exec("INSERT INTO tree_path_parse (FilePath, TableType, ObjectName, CreateTime) VALUES (?, ?, ?, ?)",
                     {file, i % 4 == 3 ? "device_tree" : "resource_tree", std::to_string(i), time});
        }
    });
    // Has to be collected before the loop, since the loop empties the table as it goes.
    Strings expected;
    for (const auto& row : ws_.query("SELECT Id FROM tree_path_parse WHERE FilePath = ? AND "
                                     "TableType = 'resource_tree' ORDER BY CreateTime, Id",
                                     {file})) {
        expected.push_back(row[0]);
    }
    ParserContext context = newContext("resource_tree", file);
    context.searchDao = std::make_shared<base::dao::parse_table::TreePathParseDao>(ws_.user());
    context.pageSize = 50;
    context.countRows = false;
    Strings ids;
    test::readPages(resource_, context, [this, &ids](std::int64_t, const auto& result) {
        for (const auto& row : result.data) {
            ids.push_back(base::util::domain::getColValue(row, "Id"));
            // Removing rows already met would upset paging by offset: with the first 50 gone, an
            // offset of 50 would pass over the next 50 that were never read. Reading on from the
            // last row's CreateTime and Id does not depend on how many rows lie before it.
            ws_.exec("DELETE FROM tree_path_parse WHERE Id = ?", {ids.back()});
        }
    });
    EXPECT_EQ(ids, expected);
}

TEST_F(TreeParserTest, FailedWritesMakeTheRunFail) {
    struct Case {
        const char* table;
        bool device;
    };
    // Each table is paired with a tree that has rows for it, so the write really reaches the
    // hidden table. The device tree stands for tree_intf_parser because it has no path rows.
    for (const Case& c : {Case{"tree_intf_name_parser", false}, Case{"tree_path_parse_detail", false},
                          Case{"tree_intf_parser", true}}) {
        SCOPED_TRACE(c.table);
        test::HiddenTable hidden(ws_, c.table);
        TreeParser& parser = c.device ? static_cast<TreeParser&>(device_) : resource_;
        ParserContext context = newContext(c.device ? "device_tree" : "resource_tree");
        // writeData is called although cleaning failed, to show that it reports the error on its
        // own. Its message has to contain the name of the table that could not be written.
        EXPECT_FALSE(parser.cleanData(context).errorCode);
        const auto written = parser.writeData(context);
        EXPECT_FALSE(written.errorCode);
        EXPECT_NE(written.msg.find(c.table), std::string::npos) << written.msg;
    }
    // A tree with nothing to write for a table is no failure.
    ParserContext context = newContext("device_tree");
    // The hidden table is back once the loop body has ended. The device tree has no definitions
    // and no paths to write, and the run must still count as a success.
    const auto written = device_.writeData(context);
    EXPECT_TRUE(written.errorCode) << written.msg;
}

// A plain TEST, because the fixture's SetUp would register a repository. With an empty repository
// list both steps succeed, no report is created and the table stays empty: having nothing to parse
// is not an error.
TEST(TreeParserNoRepoTest, WithoutMdbRepositoryNothingIsWritten) {
    TestWorkspace ws;
    ws.setRepos({});
    ResourceTreeParser parser(ws.user());
    ParserContext context(ws.user());
    context.modelName = "resource_tree";
    context.currentBatchId = BATCH;
    ASSERT_TRUE(parser.cleanData(context).errorCode);
    const auto written = parser.writeData(context);
    EXPECT_TRUE(written.errorCode) << written.msg;
    EXPECT_TRUE(context.fileInsertDao.empty());
    EXPECT_EQ(ws.count("tree_intf_parser"), 0);
}

}  // namespace
