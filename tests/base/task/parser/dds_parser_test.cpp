/*
 * Runs the DDS parser over .dds files in a test workspace and checks the three tables it fills:
 * one row per file, one per object, and one per interface of an object. The fixture's parse cleans
 * and then writes with one context, which afterwards holds the files reported per table and the
 * files that failed. A file is written to all the tables it has rows for or, if it is malformed,
 * to none. Filters limit cleaning and writing to the same files, and a database error fails the
 * run while a bad file does not.
 */
#include "base/task/parser/dds_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/task/parser/parser_context.h"
#include "support/test_workspace.h"

namespace {

using base::sqlite::SqlRows;
using base::task::parser::DdsParser;
using base::task::parser::ParserContext;
using test::HiddenTable;
using test::TestWorkspace;
using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

constexpr char FIRST[] = "20240101120000";
constexpr char SECOND[] = "20240102120000";
// File, object and interface rows, in that order. The names are joined straight into SQL text, so
// they must stay plain table names.
const Strings TABLES = {"dds_file_parser", "dds_parser", "dds_intf_parser"};

// A valid file without Objects and with a single interface, so it gives exactly one row in each
// table. The row counts in later tests rely on this.
constexpr char CHIP[] = R"({"Schema": "dds-v1", "Type": "Chip", "Path": "/bmc/dev/Chip/X",
                             "Interfaces": ["bmc.dev.Chip"]})";

class DdsParserTest : public ::testing::Test {
  protected:
    // cleanData then writeData, as the callers run a parse.
    base::util::KestrelResult<std::string> parse(const std::string& filter = "", const char* batch = FIRST) {
        // Replaces the context of the previous run, so reported and failed files describe the
        // latest parse only.
        last_ = std::make_unique<ParserContext>(ws_.user());
        last_->modelName = "dds";
        last_->currentBatchId = batch;
        last_->filePath = filter;
        DdsParser parser(ws_.user());
        const auto cleaned = parser.cleanData(*last_);
        // The function returns a value, which rules out gtest's ASSERT macros; after a failed
        // cleaning the write still runs.
        EXPECT_TRUE(cleaned.errorCode) << cleaned.msg;
        return parser.writeData(*last_);
    }
    // The DAO name is a parameter because each table reports its own files, and these sets can
    // differ. Call it only after a parse, as last_ is null before.
    StringSet reported(const std::string& dao) const {
        const auto it = last_->fileInsertDao.find(dao);
        return it == last_->fileInsertDao.end() ? StringSet{} : it->second.fileList;
    }
    // Per table, the (FilePath, BatchId, Id) of every row, in Id order.
    std::map<std::string, SqlRows> snapshot() const {
        // Callers use the columns by position: row[0] is the path and row[1] the batch id. The Id
        // makes a rewritten row differ from one that was left alone.
        std::map<std::string, SqlRows> out;
        for (const std::string& table : TABLES) {
            out[table] = ws_.query("SELECT FilePath, BatchId, Id FROM " + table + " ORDER BY Id");
        }
        return out;
    }
    // Paths in the tables start below the repository folder: vpd/vendor/a.dds on disk is
    // vendor/a.dds in the rows and in the reported sets.
    void useVpd() { ws_.setRepos({{"vpd", "vpd"}}); }

    TestWorkspace ws_;
    std::unique_ptr<ParserContext> last_;
};

TEST_F(DdsParserTest, FixtureProductRows) {
    ASSERT_TRUE(ws_.copyFixtureProduct());
    ws_.setRepos(
        {{"vpd", "vpd"}, {"mdb_interface", "mdb_interface"}, {"rackmount", "rackmount"}, {"sensor_app", "sensor_app"}});
    const auto result = parse();
    ASSERT_TRUE(result.errorCode) << result.msg;
    EXPECT_EQ(result.msg, "success");

    const std::string component = "vendor/Norvane/Component/SensorBoard.dds";
    const std::string bus = "vendor/Norvane/General/Bus/I2c.dds";
    const std::string chip = "vendor/Norvane/General/Chip/Lm75.dds";
    // The object table keeps the interface list with a space after the comma, while the file table
    // keeps the same list without one. The two texts are therefore spelled out separately.
    const std::string pair = R"(["bmc.dev.Chip", "bmc.dev.Sensor.Temperature"])";

    // Missing members become empty text, but a missing interface list becomes "[]", as the
    // component and bus rows show.
    EXPECT_EQ(ws_.query("SELECT BatchId, FilePath, BaseName, Schema, FileType, DeviceCategory, ComponentId, ChipPath, "
                        "Interfaces FROM dds_file_parser ORDER BY FilePath"),
              (SqlRows{{FIRST, component, "SensorBoard", "dds-v1", "Component", "Board", "SensorBoard",
                        "/bmc/dev/Board/SensorBoard", "[]"},
                       {FIRST, bus, "I2c", "dds-v1", "Bus", "Bus", "", "/bmc/dev/Bus/I2c", "[]"},
                       {FIRST, chip, "Lm75", "dds-v1", "Chip", "TemperatureSensor", "", "/bmc/dev/Chip/Lm75",
                        R"(["bmc.dev.Chip","bmc.dev.Sensor.Temperature"])"}}));
    // Objects is stored as compact JSON with the members in the order shown, so a change in
    // spacing or order fails this comparison.
    EXPECT_EQ(ws_.query("SELECT Objects FROM dds_file_parser WHERE FilePath = ?", {component})[0][0],
              R"({"I2c":{"Path":":Parent/I2c"},"Lm75":{"Path":":Parent/I2c/Lm75",)"
              R"("Interfaces":["bmc.dev.Chip","bmc.dev.Sensor.Temperature"]}})");

    // Objects of a component replace the file's own row; a chip without objects is one row itself.
    EXPECT_EQ(
        ws_.query("SELECT BatchId, FilePath, SchemaId, DdsType, DeviceCategory, DeviceId, ObjectName, DdsPath, "
                  "Interface FROM dds_parser ORDER BY Id"),
        (SqlRows{{FIRST, component, "dds-v1", "Component", "Board", "SensorBoard", "I2c", ":Parent/I2c", ""},
                 {FIRST, component, "dds-v1", "Component", "Board", "SensorBoard", "Lm75", ":Parent/I2c/Lm75", pair},
                 {FIRST, bus, "dds-v1", "Bus", "Bus", "", "", "/bmc/dev/Bus/I2c", ""},
                 {FIRST, chip, "dds-v1", "Chip", "TemperatureSensor", "", "", "/bmc/dev/Chip/Lm75", pair}}));
    // One row per object and interface: Lm75 has two interfaces and gives two rows, while the I2c
    // object and the bus file have none and give no row.
    EXPECT_EQ(ws_.query("SELECT FilePath, ObjectName, DdsPath, Interface FROM dds_intf_parser ORDER BY Id"),
              (SqlRows{{component, "Lm75", ":Parent/I2c/Lm75", "bmc.dev.Chip"},
                       {component, "Lm75", ":Parent/I2c/Lm75", "bmc.dev.Sensor.Temperature"},
                       {chip, "", "/bmc/dev/Chip/Lm75", "bmc.dev.Chip"},
                       {chip, "", "/bmc/dev/Chip/Lm75", "bmc.dev.Sensor.Temperature"}}));

    EXPECT_EQ(reported("DdsFileParserDao"), (StringSet{component, bus, chip}));
    EXPECT_EQ(reported("DdsParserDao"), (StringSet{component, bus, chip}));
    // The bus file is absent because it wrote no interface row; a file is reported only for tables
    // in which it has rows.
    EXPECT_EQ(reported("DdsIntfParserDao"), (StringSet{component, chip}));
    EXPECT_TRUE(last_->failedFiles.empty());
}

TEST_F(DdsParserTest, FixtureProductWithADdsWithoutTypeStillParsesTheOthers) {
    ASSERT_TRUE(ws_.copyFixtureProduct());
    // Valid JSON that lacks only Type, placed beside the good chip file.
    ws_.write("vpd/vendor/Norvane/General/Chip/NoType.dds", R"({"Schema": "dds-v1", "Path": "/bmc/dev/Chip/N"})");
    useVpd();
    const auto result = parse();
    ASSERT_TRUE(result.errorCode) << result.msg;
    // Comparing the whole map shows that this file is the only failure, and also fixes its key and
    // the exact reason.
    EXPECT_EQ(last_->failedFiles, (std::map<std::string, std::string>{{"vendor/Norvane/General/Chip/NoType.dds",
                                                                       "Missing key 'Type' in json object"}}));
    EXPECT_EQ(ws_.column("dds_file_parser", "FilePath"),
              (Strings{"vendor/Norvane/Component/SensorBoard.dds", "vendor/Norvane/General/Bus/I2c.dds",
                       "vendor/Norvane/General/Chip/Lm75.dds"}));
}

TEST_F(DdsParserTest, MemberForms) {
    struct Case {
        const char* name;
        const char* content;
        // The column order has to match the SELECT below, since the row is compared as a whole.
        Strings fileRow;     // Schema, FileType, DeviceCategory, ComponentId, ChipPath, Interfaces, Objects
        SqlRows objectRows;  // SchemaId, ObjectName, DdsPath, Interface
        // Number of interface rows the file must give over all of its objects.
        std::size_t intfRows;
    };
    // The two tables treat the same member differently: Schema 1 is empty in the file row but
    // becomes the text "1" in the object row. An empty Objects member still counts as present, so
    // emptyObjects gives no object row and its top-level interface gives no interface row. In
    // lenientFileRow the object A brings two interfaces, hence one object row and two interface
    // rows.
    const Case cases[] = {
        {"bare", R"({"Type": "Chip"})", {"", "Chip", "", "", "", "[]", "{}"}, {{"", "", "", ""}}, 0},
        {"numericSchema",
         R"({"Type": "Chip", "Schema": 1, "Interfaces": []})",
         {"", "Chip", "", "", "", "[]", "{}"},
         {{"1", "", "", ""}},
         0},
        {"emptyObjects",
         R"({"Type": "Component", "Objects": {}, "Interfaces": ["bmc.dev.A"]})",
         {"", "Component", "", "", "", R"(["bmc.dev.A"])", "{}"},
         {},
         0},
        // Top-level members of the wrong kind are empty in the file row, and not read for an object row.
        {"lenientFileRow",
         R"({"Type": "Component", "Schema": [2], "Path": 3, "Interfaces": "x",
             "Objects": {"A": {"Interfaces": ["bmc.dev.A", "bmc.dev.B"]}}})",
         {"", "Component", "", "", "", "[]", R"({"A":{"Interfaces":["bmc.dev.A","bmc.dev.B"]}})"},
         {{"[2]", "A", "", R"(["bmc.dev.A", "bmc.dev.B"])"}},
         2},
    };
    for (const Case& c : cases) {
        ws_.write(std::string("vpd/vendor/") + c.name + ".dds", c.content);
    }
    useVpd();
    ASSERT_TRUE(parse().errorCode);
    // Path 3 and Interfaces "x" are tolerated in lenientFileRow because the file has Objects;
    // without Objects such members make a file fail, as the bad-file test shows.
    EXPECT_TRUE(last_->failedFiles.empty());
    for (const Case& c : cases) {
        const std::string file = std::string("vendor/") + c.name + ".dds";
        const auto fileRows = ws_.query(
            "SELECT Schema, FileType, DeviceCategory, ComponentId, ChipPath, Interfaces, Objects FROM dds_file_parser "
            "WHERE FilePath = ?",
            {file});
        ASSERT_EQ(fileRows.size(), 1U) << c.name;
        EXPECT_EQ(fileRows[0], c.fileRow) << c.name;
        // Rows come back in insertion order. The expected list is empty for emptyObjects, so this
        // also checks that no row was written.
        EXPECT_EQ(ws_.query("SELECT SchemaId, ObjectName, DdsPath, Interface FROM dds_parser WHERE FilePath = ? "
                            "ORDER BY Id",
                            {file}),
                  c.objectRows)
            << c.name;
        // The path is put into the condition as quoted text, which works because no case name
        // contains a quote.
        EXPECT_EQ(ws_.column("dds_intf_parser", "Interface", "FilePath = '" + file + "'").size(), c.intfRows) << c.name;
    }
    // emptyObjects is left out: it has a file row but no object row.
    EXPECT_EQ(reported("DdsParserDao"),
              (StringSet{"vendor/bare.dds", "vendor/numericSchema.dds", "vendor/lenientFileRow.dds"}));
    EXPECT_EQ(reported("DdsIntfParserDao"), StringSet{"vendor/lenientFileRow.dds"});
}

TEST_F(DdsParserTest, BadFileIsRecordedAndTheOthersAreParsed) {
    struct Case {
        const char* name;
        const char* content;
        // Tested by its first character further down, so it must be an empty string and never a
        // null pointer.
        const char* reason;  // exact reason, or "" when any reason will do
    };
    // Type is needed even when Objects is empty and would give no object row. Objects must be a
    // JSON object whose members are objects too. Without Objects, the file's own Path and
    // DeviceCategory must be text and its Interfaces a list of text. In memberText and
    // interfaceNumber the first element is valid and a later one is not, so rows could already
    // have been prepared when the fault is found.
    const Case cases[] = {
        {"noType", R"({"Path": "/bmc/dev/X", "Interfaces": ["bmc.dev.Chip"]})", "Missing key 'Type' in json object"},
        {"noTypeNoObjects", R"({"Objects": {}})", "Missing key 'Type' in json object"},
        {"typeNumber", R"({"Type": 1})", ""},
        {"objectsList", R"({"Type": "Component", "Objects": []})", ""},
        {"memberText", R"({"Type": "Component", "Objects": {"A": {"Path": "/a"}, "B": "x"}})", ""},
        {"pathNumber", R"({"Type": "Chip", "Path": 7})", ""},
        {"categoryNumber", R"({"Type": "Chip", "DeviceCategory": 7})", ""},
        {"interfacesText", R"({"Type": "Chip", "Interfaces": "bmc.dev.Chip"})", ""},
        {"interfaceNumber", R"({"Type": "Chip", "Interfaces": ["bmc.dev.Chip", 5]})", ""},
        {"notJson", R"({"Type": )", ""},
    };
    for (const Case& c : cases) {
        ws_.write(std::string("vpd/vendor/bad/") + c.name + ".dds", c.content);
    }
    // Stands beside the bad files in the same run, to show that they do not hold it back.
    ws_.write("vpd/vendor/good/Chip.dds", CHIP);
    useVpd();
    const auto result = parse();
    // Ten refused files still leave the run successful; the reasons are found only in failedFiles.
    ASSERT_TRUE(result.errorCode) << result.msg;

    // With the exact size, the good file cannot be among the failures.
    ASSERT_EQ(last_->failedFiles.size(), std::size(cases));
    for (const Case& c : cases) {
        const std::string file = std::string("vendor/bad/") + c.name + ".dds";
        // Checked first because at() below throws for a path that is missing.
        ASSERT_EQ(last_->failedFiles.count(file), 1U) << c.name;
        if (*c.reason != '\0') {
            EXPECT_EQ(last_->failedFiles.at(file), c.reason) << c.name;
        } else {
            EXPECT_FALSE(last_->failedFiles.at(file).empty()) << c.name;
        }
    }
    // A failing file is written to no table, not even partly; the good one is complete.
    for (const std::string& table : TABLES) {
        // DISTINCT reduces the result to file names, so a single leftover row of a bad file would
        // appear as a second entry.
        EXPECT_EQ(ws_.column(table, "DISTINCT FilePath"), Strings{"vendor/good/Chip.dds"}) << table;
    }
    // The interface before the faulty 5 in interfaceNumber must not be counted; the one row
    // belongs to the good chip.
    EXPECT_EQ(ws_.count("dds_intf_parser"), 1);
    EXPECT_EQ(reported("DdsFileParserDao"), StringSet{"vendor/good/Chip.dds"});
}

TEST_F(DdsParserTest, FilteredReparseReplacesExactlyTheSelectedFiles) {
    // x.dds exists in two folders, and xx.dds ends in the text "x.dds" without being that file.
    const Strings files = {"vendor/A/x.dds", "vendor/B/x.dds", "vendor/B/y.dds", "vendor/B/sub/xx.dds"};
    for (const std::string& file : files) {
        ws_.write("vpd/" + file, CHIP);
    }
    useVpd();
    struct Case {
        std::string filter;
        StringSet selected;
    };
    // A path filter matches from its end at segment borders, so "x.dds" selects both x.dds files
    // but not xx.dds, and "B/x.dds" only one. A leading slash changes nothing. "_/x.dds" would
    // select two files if the underscore stood for any character.
    const Case cases[] = {
        {"B/x.dds", {"vendor/B/x.dds"}},
        {"x.dds", {"vendor/A/x.dds", "vendor/B/x.dds"}},
        {"vendor/B/y.dds", {"vendor/B/y.dds"}},
        {"B", {"vendor/B/x.dds", "vendor/B/y.dds", "vendor/B/sub/xx.dds"}},
        {"vendor/B/sub", {"vendor/B/sub/xx.dds"}},
        {"_/x.dds", {}},  // LIKE wildcards are literal
        {"/x.dds", {"vendor/A/x.dds", "vendor/B/x.dds"}},
    };
    for (const Case& c : cases) {
        // Each case starts with all four files under FIRST, whatever the previous filter replaced.
        ASSERT_TRUE(parse("", FIRST).errorCode) << c.filter;
        // Must be taken between the two parses, because the full parse gives new rows to every
        // file.
        const auto before = snapshot();
        ASSERT_TRUE(parse(c.filter, SECOND).errorCode) << c.filter;
        const auto after = snapshot();

        for (const std::string& table : TABLES) {
            // The selected files' rows were replaced, every other row is the very same.
            SqlRows kept;
            SqlRows replaced;
            // Splits the old rows by whether the filter selects their file. With "B", each table
            // has three rows to be replaced and one to be kept.
            for (const auto& row : before.at(table)) {
                (c.selected.count(row[0]) != 0 ? replaced : kept).push_back(row);
            }
            SqlRows keptAfter;
            // Counted and not compared row by row, since the new rows have another batch id and
            // may have other ids.
            std::size_t rewritten = 0;
            for (const auto& row : after.at(table)) {
                if (c.selected.count(row[0]) != 0) {
                    EXPECT_EQ(row[1], SECOND) << table << " " << c.filter;
                    ++rewritten;
                } else {
                    keptAfter.push_back(row);
                }
            }
            // Path, batch id and Id must all agree, so deleting a row and inserting it again with
            // a new id is noticed.
            EXPECT_EQ(keptAfter, kept) << table << " " << c.filter;
            // More rows than before would mean that old ones were not deleted, fewer that a file
            // was not written back.
            EXPECT_EQ(rewritten, replaced.size()) << table << " " << c.filter;
        }
        EXPECT_EQ(reported("DdsFileParserDao"), c.selected) << c.filter;
    }
}

TEST_F(DdsParserTest, RepeatedFullParsesKeepTheRowCounts) {
    ws_.write("vpd/vendor/a.dds", CHIP);
    // Object A has two interfaces and B has none, so this file adds two object rows and two
    // interface rows.
    ws_.write("vpd/vendor/b.dds", R"({"Type": "Component", "Objects": {"A": {"Interfaces": ["i", "j"]}, "B": {}}})");
    useVpd();
    ASSERT_TRUE(parse("", FIRST).errorCode);
    // The chip file adds one row to each table: 1 + 1 file rows, 1 + 2 object rows and 1 + 2
    // interface rows.
    const std::map<std::string, std::int64_t> counts = {
        {"dds_file_parser", 2}, {"dds_parser", 3}, {"dds_intf_parser", 3}};
    ASSERT_TRUE(parse("", SECOND).errorCode);
    for (const auto& [table, n] : counts) {
        EXPECT_EQ(ws_.count(table), n) << table;
        // A single batch id per table shows that no row of the first run survived beside the new
        // ones.
        EXPECT_EQ(ws_.column(table, "DISTINCT BatchId"), Strings{SECOND}) << table;
    }
    // A refresh of one file replaces its rows instead of adding a second copy.
    ParserContext refresh(ws_.user());
    // The context is filled by hand because refreshData is called alone here, without the
    // fixture's separate clean and write steps.
    refresh.modelName = "dds";
    refresh.currentBatchId = FIRST;
    // Only b.dds is refreshed, so the rows of a.dds must stay for the totals to hold.
    refresh.filePath = "b.dds";
    ASSERT_TRUE(DdsParser(ws_.user()).refreshData(refresh).errorCode);
    for (const auto& [table, n] : counts) {
        EXPECT_EQ(ws_.count(table), n) << table;
    }
    // A deleted file leaves no rows.
    ws_.remove("vpd/vendor/b.dds");
    // A full parse, because the deleted file can no longer be found on disk and its old rows have
    // to go with the rest.
    ASSERT_TRUE(parse("", FIRST).errorCode);
    for (const std::string& table : TABLES) {
        EXPECT_EQ(ws_.column(table, "DISTINCT FilePath"), Strings{"vendor/a.dds"}) << table;
    }
}

TEST_F(DdsParserTest, ManyFilesAreAllWrittenAcrossBatches) {
    // More than two batches, the last one partial, with a bad file in the middle one.
    for (int i = 0; i < 120; ++i) {
        // File 70 has no Type and must fail by itself, without taking the other files of its batch
        // along.
        ws_.write("vpd/vendor/many/c" + std::to_string(i) + ".dds", i == 70 ? R"({"Path": "/x"})" : CHIP);
    }
    useVpd();
    ASSERT_TRUE(parse().errorCode);
    // 120 files less the bad one, and each chip gives one row per table, so all three counts are
    // 119.
    EXPECT_EQ(ws_.count("dds_file_parser"), 119);
    EXPECT_EQ(ws_.count("dds_parser"), 119);
    EXPECT_EQ(ws_.count("dds_intf_parser"), 119);
    // The reported set has to grow from batch to batch; if it were replaced each time, only the
    // files of the last batch would remain.
    EXPECT_EQ(reported("DdsFileParserDao").size(), 119U);
    EXPECT_EQ(last_->failedFiles.count("vendor/many/c70.dds"), 1U);
}

TEST_F(DdsParserTest, DatabaseFailuresFailTheRun) {
    ws_.write("vpd/vendor/a.dds", CHIP);
    useVpd();
    // Only the last of the three tables is hidden. The file and object tables are still there, and
    // yet both steps must fail.
    HiddenTable hidden(ws_, "dds_intf_parser");
    // A separate context is used because the fixture's parse would itself fail the test when
    // cleaning does not succeed.
    ParserContext context(ws_.user());
    context.modelName = "dds";
    context.currentBatchId = FIRST;
    DdsParser parser(ws_.user());
    EXPECT_FALSE(parser.cleanData(context).errorCode);
    // Success for the two tables that are present must not hide the failure of the third.
    EXPECT_FALSE(parser.writeData(context).errorCode);
    // The failed batch's files are not offered to the checks.
    EXPECT_TRUE(context.fileInsertDao.empty());
}

}  // namespace
