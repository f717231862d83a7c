/*
 * Checks the reference scanners, name lookups and class tables of CsrCheckCommon, together with
 * the critical object lookup of DdsCheckCommon. The plain tests call static functions on literal
 * values and need no workspace. The CsrLookupTest cases build a workspace from a fixture product,
 * optionally add files, run the real parsers to fill database tables, and then query those tables
 * through CsrCheckCommon. Files and the repository list therefore have to be in place before a
 * parse, and the parse has to precede the lookups that expect its rows. Expected key lists are
 * mostly ordered, so the order of merging and renaming is checked as well as the content.
 */
#include "base/task/shared_checks/csr_check_common.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/task/parser/dds_parser.h"
#include "base/task/parser/mds_parser.h"
#include "base/task/parser/model_tree_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/task/shared_checks/dds_check_common.h"
#include "base/util/json/json_value.h"
#include "base/util/regex.h"
#include "support/test_workspace.h"

namespace {

using base::task::shared_checks::CsrCheckCommon;
using base::task::shared_checks::CsrRefTarget;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;
using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;
using Targets = std::optional<std::vector<CsrRefTarget>>;
using Names = std::optional<Strings>;

// Shared by the parser contexts, the hand-inserted rows and the BatchId assertion, so that all
// rows of a test belong to one batch.
const char BATCH[] = "20240101120000";

TEST(CsrCheckCommonSyntax, EveryPatternCompiles) {
    for (std::string_view pattern : {base::task::shared_checks::REF_PATTERN, base::task::shared_checks::SYNC_PATTERN,
                                     base::task::shared_checks::STATIC_REF_PATTERN}) {
        EXPECT_NO_THROW(base::util::Regex{pattern}) << pattern;
    }
    // The group numbers matter to callers: groups 1 to 3 hold the colons, the object name and the
    // property name. Adding a capturing group to a pattern would shift them even though it still
    // compiles.
    EXPECT_EQ(CsrCheckCommon::refRegex().captureCount(), 3U);
    EXPECT_EQ(CsrCheckCommon::syncRegex().captureCount(), 3U);
    EXPECT_EQ(CsrCheckCommon::staticRefRegex().captureCount(), 1U);
}

TEST(CsrCheckCommonSyntax, RefTargets) {
    // The expectation is an optional list: a value without any target gives nullopt, not an empty
    // vector. In each target the flag tells whether one or two colons stood before the object
    // name, and the property is empty when none was read.
    struct Case {
        const char* value;
        Targets expected;
    };
    // One or two colons are accepted and both set the flag to true, while three make the target
    // invalid. So "#/:Board.Slot" gives {true, "Board", "Slot"} and "#/:::A" gives nothing.
    const Case cases[] = {
        {"#/Chip_Cpld1.Value", std::vector<CsrRefTarget>{{false, "Chip_Cpld1", "Value"}}},
        {"#/::Board", std::vector<CsrRefTarget>{{true, "Board", ""}}},
        {"#/:Board.Slot", std::vector<CsrRefTarget>{{true, "Board", "Slot"}}},
        // Every target of the value, also those of a pipeline behind the first.
        {"#/A_1.x |> expr($1 + #/B.y)", std::vector<CsrRefTarget>{{false, "A_1", "x"}, {false, "B", "y"}}},
        // The object name stops at the first character that is no word character.
        {"#/Obj_${Slot}.Value", std::vector<CsrRefTarget>{{false, "Obj_", ""}}},
        // A data sync inside a reference value is found by neither operation.
        {"#/A.x <=/B.y", std::vector<CsrRefTarget>{{false, "A", "x"}}},
        {"#/", std::nullopt},
        {"#/-x", std::nullopt},
        {"#/:::A", std::nullopt},
        {" #/A.x", std::nullopt},  // the prefix is tested at the very start only
        {"Chip_Cpld1.Value", std::nullopt},
        {"<=/A.x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsrCheckCommon::getRefTarget(c.value), c.expected) << c.value;
    }
}

TEST(CsrCheckCommonSyntax, SyncTargets) {
    struct Case {
        const char* value;
        Targets expected;
    };
    // Mirrors the reference cases with the other marker. The value must begin with "<=/", so "x
    // <=/A.x" yields nothing, but once it does, later "<=/" targets in the pipeline are collected
    // too. A "#/" target behind a sync is left out.
    const Case cases[] = {
        {"<=/Scanner_A.Value", std::vector<CsrRefTarget>{{false, "Scanner_A", "Value"}}},
        {"<=/Scanner_A.Value |> expr($1 * 2 + $2) <=/Scanner_B.Value",
         std::vector<CsrRefTarget>{{false, "Scanner_A", "Value"}, {false, "Scanner_B", "Value"}}},
        {"<=/::Board", std::vector<CsrRefTarget>{{true, "Board", ""}}},
        {"<=/A.x #/B.y", std::vector<CsrRefTarget>{{false, "A", "x"}}},
        {"<=/", std::nullopt},
        {"<=A.x", std::nullopt},
        {"#/A.x", std::nullopt},
        {"x <=/A.x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsrCheckCommon::getSyncTarget(c.value), c.expected) << c.value;
    }
}

// The targets are scanned by hand: they must be exactly what the shipped patterns find.
TEST(CsrCheckCommonSyntax, TargetsAgreeWithThePatterns) {
    // Builds the expected result from the regex alone: a non-empty group 1 becomes the flag, and
    // no match becomes nullopt, as the scanner reports it. It has no test for a leading marker,
    // which is fine because each value below is built to start with one.
    auto byPattern = [](const base::util::Regex& regex, const std::string& value) -> Targets {
        std::vector<CsrRefTarget> out;
        for (const auto& m : regex.findAll(value)) {
            out.emplace_back(!m.group(1).empty(), m.group(2), m.group(3));
        }
        return out.empty() ? Targets{} : Targets{out};
    };
    // Tails are chosen to stop the scan at awkward places: empty names, repeated dots, too many
    // colons, adjacent markers. With "#/" in front, the last one gives A.b, skips ":::C" and goes
    // on to D.e with the flag set. The non-ASCII tails make the scanner share the regex's idea of
    // a word character without this test spelling out what that is.
    const char* tails[] = {"A",
                           "A.b",
                           "::A.b",
                           ":A",
                           ":::A",
                           "::::A.b",
                           "A.",
                           "A..b",
                           "A.b.c",
                           "_9.x_1",
                           "中文.x",
                           "A.中文",
                           "é",
                           "A b",
                           "",
                           "-",
                           ":",
                           "::",
                           "A.b|> expr($1) #/C.d <=/E.f",
                           "A#/B.c",
                           "A<=/B.c",
                           "A.b#/#/C",
                           "x.${Slot}",
                           "#/A",
                           "<=/A",
                           "A.b#/:::C#/::D.e"};
    for (const char* tail : tails) {
        // Each tail runs behind both markers, so a tail holding "#/" or "<=/" is a further target
        // for one operation and plain text for the other.
        const std::string ref = std::string("#/") + tail;
        const std::string sync = std::string("<=/") + tail;
        EXPECT_EQ(CsrCheckCommon::getRefTarget(ref), byPattern(CsrCheckCommon::refRegex(), ref)) << ref;
        EXPECT_EQ(CsrCheckCommon::getSyncTarget(sync), byPattern(CsrCheckCommon::syncRegex(), sync)) << sync;
    }
}

TEST(CsrCheckCommonSyntax, StaticRefTargets) {
    struct Case {
        const char* value;
        Names expected;
    };
    // Unlike the two marker forms, a static reference is found anywhere in the value, with no
    // prefix required. An empty name as in "${}" does not count, and an unclosed or incomplete
    // marker yields nothing.
    const Case cases[] = {
        {"Chip_${Slot}", Strings{"Slot"}},
        {"${a}${b}", Strings{"a", "b"}},
        {"${a}}", Strings{"a"}},  // the shortest text up to the next "}"
        {"#/Obj_${Slot}.Value", Strings{"Slot"}},
        {"${}", std::nullopt},
        {"${a", std::nullopt},
        {"$a}", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsrCheckCommon::getStaticRefTarget(c.value), c.expected) << c.value;
    }
}

TEST(CsrCheckCommonSyntax, RefOrSyncTargetsOfOneValue) {
    // Static names do not add to the count once a sync or reference target exists: one sync target
    // plus the names a and b gives 1, not 3.
    const auto mixed = CsrCheckCommon::getRefOrSyncTargets("<=/Scanner_A.Value |> string.format('${a}${b}', $1)");
    EXPECT_EQ(mixed.syncTarget, (Targets{std::vector<CsrRefTarget>{{false, "Scanner_A", "Value"}}}));
    EXPECT_EQ(mixed.refTarget, std::nullopt);
    EXPECT_EQ(mixed.staticRefTarget, (Names{Strings{"a", "b"}}));
    EXPECT_EQ(mixed.count, 1);

    const auto slot = CsrCheckCommon::getRefOrSyncTargets("#/Obj_${Slot}.Value");
    EXPECT_EQ(slot.refTarget, (Targets{std::vector<CsrRefTarget>{{false, "Obj_", ""}}}));
    EXPECT_EQ(slot.staticRefTarget, (Names{Strings{"Slot"}}));
    EXPECT_EQ(slot.count, 1);

    // Without a reference or sync target the static names themselves are counted, here a and b.
    EXPECT_EQ(CsrCheckCommon::getRefOrSyncTargets("${a}${b}").count, 2);

    const auto none = CsrCheckCommon::getRefOrSyncTargets("${}");
    EXPECT_FALSE(none.staticRefTarget || none.refTarget || none.syncTarget);
    EXPECT_EQ(none.count, 0);
}

TEST(CsrCheckCommonSyntax, DynamicValues) {
    struct Case {
        const char* json;
        bool dynamic;
    };
    // Only a JSON string can be dynamic. The array and the object contain "#/A" but are not
    // searched, so a caller has to descend into containers itself. "${}" stays static because it
    // yields no name.
    const Case cases[] = {
        {"5", false},          {R"("${Slot}")", true},     {R"("abc")", false},     {R"("#/A")", true},
        {R"("<=/A.b")", true}, {R"("#A")", false},         {R"("a ${x} b")", true}, {"null", false},
        {R"(["#/A"])", false}, {R"({"v": "#/A"})", false}, {R"("${}")", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsrCheckCommon::isDynamicValue(JsonValue::parse(c.json)), c.dynamic) << c.json;
    }
}

TEST(CsrCheckCommonSyntax, ScannerAndDebounceClasses) {
    // The class list may hold non-string items such as 5, which are passed over. The object name
    // is reduced to the part before its underscore and that part must equal an entry, so
    // "Scanner_Cpu0" matches "Scanner" but "ScannerX_1" does not.
    const JsonValue scanners = JsonValue::parse(R"([5, "Scanner"])");
    EXPECT_TRUE(CsrCheckCommon::isScanner(scanners, "Scanner_Cpu0"));
    EXPECT_TRUE(CsrCheckCommon::isScanner(scanners, "Scanner"));
    EXPECT_FALSE(CsrCheckCommon::isScanner(scanners, "ScannerX_1"));
    // The full object name in the list does not help, since the comparison uses "Scanner". A bare
    // string in place of the array is no match either.
    EXPECT_FALSE(CsrCheckCommon::isScanner(JsonValue::parse(R"(["Scanner_Cpu0"])"), "Scanner_Cpu0"));
    EXPECT_FALSE(CsrCheckCommon::isScanner(JsonValue::parse(R"("Scanner")"), "Scanner_Cpu0"));

    struct Case {
        const char* objectName;
        bool debounce;
    };
    // "Cont_A_B" shows that the class ends at the first underscore: cutting at the last one would
    // give "Cont_A". "ContX_1" shows that the class must match whole, not as a prefix.
    const Case cases[] = {{"MidAvg_1", true},  {"Median", true},     {"Cont_A_B", true},
                          {"ContBin_2", true}, {"Scanner_1", false}, {"ContX_1", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(CsrCheckCommon::isDebounce(c.objectName), c.debounce) << c.objectName;
    }
}

TEST(DdsCheckCommon, CriticalObjectIsTheFirstBelowTheDeviceTree) {
    // Objects are taken in document order. Board is passed over for its ":Parent" path and Note
    // because it is no object, so Chip wins over the equally suitable Chip2.
    const FastJsonObject objects(std::string(R"({"Board": {"Path": ":Parent/x"}, "Note": "text",
        "Chip": {"Path": "/bmc/dev/Chip/A"}, "Chip2": {"Path": "/bmc/dev/Chip/B"}})"));
    EXPECT_EQ(base::task::shared_checks::DdsCheckCommon::getCriticalObjectName(objects), "Chip");
    EXPECT_EQ(base::task::shared_checks::DdsCheckCommon::getCriticalObjectName(
                  FastJsonObject(std::string(R"({"A": {"Path": "/bmc/devices"}, "B": {"Path": 3}})"))),
              "A");  // a prefix test, as for the component files
    // When nothing qualifies the result is an empty string, and an object without a "Path" is
    // simply passed over.
    EXPECT_EQ(base::task::shared_checks::DdsCheckCommon::getCriticalObjectName(
                  FastJsonObject(std::string(R"({"A": {"Path": "/bmc/vireo/x"}, "B": {}})"))),
              "");
}

// ---- Lookups over rows written by the parsers from the fixture product ----

class CsrLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp also keeps the test body from running, so no lookup is tried on an
        // empty workspace.
        if (!ws_.copyFixtureProduct()) {
            GTEST_SKIP() << "fixture product missing";
        }
        // Tests that write their own components call setRepos again before they parse.
        ws_.setRepos({{"mdb_interface", "mdb_interface"}, {"sensor_app", "sensor_app"}, {"vpd", "vpd"}});
    }

    template <typename Parser>
    void parse(const char* model) {
        // Each parser gets a fresh context, so failedFiles and the model name never carry over
        // from one run to the next. The function has to return void because the ASSERT macros
        // leave it with a plain return.
        base::task::parser::ParserContext context(ws_.user());
        context.modelName = model;
        context.currentBatchId = BATCH;
        Parser parser(ws_.user());
        // Here errorCode is true on success, so these assertions do check for a good result. The
        // clean step comes before the write.
        ASSERT_TRUE(parser.cleanData(context).errorCode);
        const auto result = parser.writeData(context);
        ASSERT_TRUE(result.errorCode) << result.msg;
        // Checked apart from errorCode, so a file listed as failed fails the test even if the run
        // as a whole reports success. The streamed begin() is evaluated only when the assertion
        // fails, thus never on an empty map.
        ASSERT_TRUE(context.failedFiles.empty()) << context.failedFiles.begin()->first;
    }
    void parseDds() { parse<base::task::parser::DdsParser>("dds"); }
    // The class tables need both sides: the mds rows give the classes and the resource tree gives
    // the interface definitions merged into them. The device tree feeds the lookup by interface
    // name.
    void parseModels() {
        parse<base::task::parser::MdsParser>("mds");
        parse<base::task::parser::ResourceTreeParser>("resource_tree");
        parse<base::task::parser::DeviceTreeParser>("device_tree");
    }

    test::TestWorkspace ws_;
};

// Chip DDS files besides the fixture's Lm75 (a chip) and I2c (of type "Bus", so no chip at all).
void writeChipFiles(const test::TestWorkspace& ws) {
    // The argument is pasted in as raw JSON, so it must be a complete array text such as "[]".
    // Type and Path are the same for all these files, which leaves folder, base name and
    // interfaces as the differences the lookups can react to.
    const auto chip = [](const char* interfaces) {
        return std::string(R"({"Schema": "dds-v1", "Type": "Chip", "Path": "/bmc/dev/X", "Interfaces": )") +
               interfaces + "}";
    };
    ws.write("vpd/vendor/Norvane/General/Bus/Smbus.dds", chip(R"(["bmc.dev.Bus"])"));
    ws.write("vpd/vendor/Norvane/General/Bus/Riser.dds", R"({"Type": "Component", "ID": "Riser", "Objects": {}})");
    ws.write("vpd/vendor/Norvane/General/Connector/Slot.dds", chip(R"(["bmc.dev.Connector"])"));
    ws.write("vpd/vendor/Norvane/General/Mux/Pca9545.dds", chip("[]"));
    ws.write("vpd/vendor/Norvane/General/Scanner/Reg.dds", chip(R"(["bmc.dev.Scanner"])"));
    // Has the same base name as the fixture's Lm75 with other interfaces, which forces a choice
    // where results are keyed by base name.
    ws.write("vpd/vendor/Norvane/General/ChipExtra/Lm75.dds", chip(R"(["bmc.dev.Other"])"));
    // Differs from the real chip folder in letter case only, so its name Tmp shows up just where
    // no folder filter applies.
    ws.write("vpd/vendor/norvane/general/chip/Tmp.dds", chip("[]"));
}

TEST_F(CsrLookupTest, NameSetsOutsideSouthRebuildComeFromTheCategories) {
    // The extra files are written to show that they have no influence here: Slot, Reg and the rest
    // appear in none of the sets.
    writeChipFiles(ws_);
    parseDds();
    const CsrCheckCommon common(ws_.user());

    EXPECT_EQ(common.getBusNames(), (StringSet{"Jtag", "JtagOverGpio", "JtagOverLocalBus", "Gpio", "Drabus", "I2c",
                                               "Adc", "Can", "LocalBus"}));
    // The counts pin the full size of the larger sets while the samples below check membership, so
    // a change to the categories has to be reflected here.
    EXPECT_EQ(common.getChipNames().size(), 14U);
    EXPECT_TRUE(common.getChipNames().contains("Pca9548"));
    EXPECT_FALSE(common.getChipNames().contains("Smbus"));
    const StringSet connectors = common.getConnectorNames();
    EXPECT_EQ(connectors.size(), 7U);
    EXPECT_TRUE(connectors.contains("UBCPortConnector") && connectors.contains("IEUPortConnector"));
    EXPECT_EQ(common.getScannerNames(), StringSet{"Scanner"});
    // No multiplexer class joins the sets.
    EXPECT_FALSE(common.getChipNames().contains("I2cMux") || common.getBusNames().contains("I2cMux"));
}

TEST_F(CsrLookupTest, NameSetsOnSouthRebuildComeFromTheChipDdsFolders) {
    writeChipFiles(ws_);
    parseDds();
    // Files and parsed rows are the same as in the preceding test; this switch alone moves the
    // source of the names from the categories to the DDS rows.
    ws_.user().setSouthRebuildBranch(true);
    const CsrCheckCommon common(ws_.user());

    struct Case {
        const char* what;
        StringSet actual;
        StringSet expected;
    };
    // The central set joins the bus, chip, connector and mux folders, hence Pca9545 is in it and
    // the scanner Reg is not. An empty folder list means no folder filter, so Tmp and Reg join in,
    // whereas Riser stays out because it is a component.
    const Case cases[] = {
        // The fixture's I2c.dds is of type "Bus" and Riser.dds a component: neither names a bus.
        {"bus", common.getBusNames(), {"Smbus"}},
        // ChipExtra/ is another folder, and the prefix is matched case-sensitively.
        {"chip", common.getChipNames(), {"Lm75"}},
        {"connector", common.getConnectorNames(), {"Slot"}},
        {"scanner", common.getScannerNames(), {"Reg"}},
        {"central", common.getCentralChipNames(), {"Smbus", "Lm75", "Slot", "Pca9545"}},
        {"all chips", common.getDdsChipNames({}), {"Smbus", "Lm75", "Slot", "Pca9545", "Reg", "Tmp"}},
        {"two folders",
         common.getDdsChipNames(
             {std::string(CsrCheckCommon::BUS_DDS_DIR), std::string(CsrCheckCommon::SCANNER_DDS_DIR)}),
         {"Smbus", "Reg"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }

    // The rows come back whole.
    const auto rows = common.getDdsChipData({std::string(CsrCheckCommon::CONNECTOR_DDS_DIR)});
    // Fatal on purpose, since rows[0] is read next.
    ASSERT_EQ(rows.size(), 1U);
    // Stored paths are relative to the repository: the file was written below "vpd/", and that
    // part is gone.
    EXPECT_EQ(rows[0].at("FilePath"), "vendor/Norvane/General/Connector/Slot.dds");
    EXPECT_EQ(rows[0].at("ChipPath"), "/bmc/dev/X");
    EXPECT_EQ(rows[0].at("BatchId"), BATCH);
}

TEST_F(CsrLookupTest, SouthRebuildWithoutDdsRowsHasNoNames) {
    // An empty table is a normal state for the lookups: they return empty sets and do not fall
    // back to the categories.
    ws_.user().setSouthRebuildBranch(true);
    const CsrCheckCommon common(ws_.user());
    EXPECT_TRUE(common.getBusNames().empty());
    EXPECT_TRUE(common.getChipNames().empty());
    EXPECT_TRUE(common.getScannerNames().empty());

    // The instance was created and queried before this parse, so the next result shows that an
    // earlier empty answer is not kept. Only the fixture's Lm75 is found, as the extra chip files
    // are not written here.
    parseDds();
    EXPECT_EQ(common.getChipNames(), StringSet{"Lm75"});
    // The table stays hidden until this object goes out of scope at the end of the test. A failed
    // query is reported as an empty result, not as an exception.
    test::HiddenTable hidden(ws_, "dds_file_parser");
    EXPECT_TRUE(common.getChipNames().empty());
    EXPECT_TRUE(common.getDdsChipInterfaces().empty());
    EXPECT_TRUE(common.getDdsComponentData("SensorBoard").empty());
    // Outside south-rebuild branches the database does not matter.
    ws_.user().setSouthRebuildBranch(false);
    EXPECT_EQ(common.getScannerNames(), StringSet{"Scanner"});
}

TEST_F(CsrLookupTest, ChipInterfacesPerBaseName) {
    writeChipFiles(ws_);
    parseDds();
    // Texts the parser never writes.
    for (const auto& [name, text] : std::map<std::string, std::string>{{"Mixed", R"(["a", 7])"}, {"Broken", "{oops"}}) {
        // Inserted after parseDds, whose first step is a cleanData call. The FileType has to be
        // "Chip", because rows of other types do not enter the interface map.
        ws_.exec(
            "INSERT INTO dds_file_parser (BatchId, FilePath, BaseName, FileType, Interfaces) VALUES (?, ?, ?, ?, ?)",
            {BATCH, "vendor/x/" + name + ".dds", name, "Chip", text});
    }
    const auto interfaces = CsrCheckCommon(ws_.user()).getDdsChipInterfaces();

    EXPECT_EQ(interfaces.at("Smbus"), Strings{"bmc.dev.Bus"});
    EXPECT_EQ(interfaces.at("Slot"), Strings{"bmc.dev.Connector"});
    // A chip without interfaces still has an entry holding an empty list. This differs from a name
    // that is no chip, which has no key at all, so at() would throw for it.
    EXPECT_EQ(interfaces.at("Pca9545"), Strings{});
    EXPECT_EQ(interfaces.at("Mixed"), Strings{"a"});  // non-string items skipped
    EXPECT_EQ(interfaces.at("Broken"), Strings{});    // a stored text that is no array
    EXPECT_FALSE(interfaces.contains("SensorBoard") || interfaces.contains("I2c"));

    // Two Lm75 files: the later row wins.
    const auto lm75 = ws_.query("SELECT FilePath FROM dds_file_parser WHERE BaseName = 'Lm75' ORDER BY Id");
    ASSERT_EQ(lm75.size(), 2U);
    const Strings expected = lm75[1][0] == "vendor/Norvane/General/ChipExtra/Lm75.dds"
                                 ? Strings{"bmc.dev.Other"}
                                 : Strings{"bmc.dev.Chip", "bmc.dev.Sensor.Temperature"};
    EXPECT_EQ(interfaces.at("Lm75"), expected);
}

TEST_F(CsrLookupTest, ComponentDataOfOneComponent) {
    writeChipFiles(ws_);
    parseDds();
    const CsrCheckCommon common(ws_.user());

    const auto rows = common.getDdsComponentData("SensorBoard");
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].at("FilePath"), "vendor/Norvane/Component/SensorBoard.dds");
    // The Objects column comes back as JSON text and has to be parsed again before its keys can be
    // read in document order.
    EXPECT_EQ(FastJsonObject(rows[0].at("Objects")).getKeys(), (Strings{"I2c", "Lm75"}));
    EXPECT_EQ(rows[0].at("Interfaces"), "[]");

    EXPECT_TRUE(common.getDdsComponentData("Nope").empty());
    // Chip files have no "ID": an empty id does not select them.
    EXPECT_TRUE(common.getDdsComponentData("").empty());
    // Components are selected by their id and not by their folder: Riser.dds lies in the bus chip
    // folder and is found all the same.
    EXPECT_EQ(common.getDdsComponentData("Riser").size(), 1U);
}

TEST_F(CsrLookupTest, NonChipClassesAndMatchingComponentFiles) {
    ws_.write("vpd/vendor/Norvane/Component/Mixed.dds",
              R"({"Type": "Component", "ID": "Mixed", "Objects": {"Scanner_1": {"Path": ":Parent/S"},
                 "Sensor_1": {"Path": ":Parent/T"}, "Chip_1": {"Path": "/bmc/dev/Chip/1"}}})");
    ws_.write("vpd/vendor/Norvane/Component/Plain.dds",
              R"({"Type": "Component", "ID": "Plain", "Objects": {"Scanner": {}, "Sensor_X": {}, "Fan": {}}})");
    parseDds();
    const CsrCheckCommon common(ws_.user());

    // The class is the part of each key before the underscore. Lm75 drops out as a chip and the
    // two scanners count once, which leaves Scanner and Sensor in order of first appearance.
    const std::string objects = R"({"Lm75_Cpu": {}, "Scanner_A": {}, "Scanner_B": {}, "Sensor_A": {}})";
    EXPECT_EQ(CsrCheckCommon::getCsrObjectKeys(objects), (Strings{"Lm75_Cpu", "Scanner_A", "Scanner_B", "Sensor_A"}));
    EXPECT_TRUE(CsrCheckCommon::getCsrObjectKeys("{oops").empty());
    EXPECT_EQ(common.getNonChipNames(objects), (Strings{"Scanner", "Sensor"}));

    // Mixed covers the classes but has an object below /bmc/dev; Plain covers them.
    EXPECT_EQ(common.matchDdsFiles(objects), Strings{"Plain.dds"});
    // If no class is left after the chips are removed, nothing matches, although an empty
    // requirement would be met by any file. An unknown class such as Pump also matches nothing.
    EXPECT_TRUE(common.matchDdsFiles(R"({"Lm75_1": {}})").empty());
    EXPECT_TRUE(common.matchDdsFiles(R"({"Pump_1": {}})").empty());
}

TEST_F(CsrLookupTest, ClassInfoKeepsTheCsrPropertiesMergedWithTheResourceTree) {
    parseModels();
    // The first result maps class to interface to property, with the class's own properties under
    // the empty interface name. The second maps each class to its application. The defaults filter
    // by usage.
    const auto [classInfo, apps] = CsrCheckCommon(ws_.user()).getClassInfoTab();

    // No property of ThermalSubsystem is meant for CSR files: absent here, present in the applications.
    EXPECT_EQ(classInfo.getKeys(),
              (Strings{"Sensor", "Scanner", "Lm75", "I2c", "Component", "Fru", "SPIRate", "BMC", "PCIeDevice",
                       "PowerPoint", "SystemRAS", "FDMDomain", "Memory", "MemoryRAS", "FDMService"}));
    EXPECT_EQ(apps.toString(),
              R"({"ThermalSubsystem":"sensor_app","Sensor":"sensor_app","Scanner":"sensor_app",)"
              R"("Lm75":"sensor_app","I2c":"sensor_app","Component":"sensor_app","Fru":"sensor_app",)"
              R"("SPIRate":"sensor_app","BMC":"sensor_app","PCIeDevice":"sensor_app","PowerPoint":"sensor_app",)"
              R"("SystemRAS":"sensor_app","FDMDomain":"sensor_app","Memory":"sensor_app",)"
              R"("MemoryRAS":"sensor_app","FDMService":"sensor_app"})");

    const FastJsonObject sensor = classInfo.getChild("Sensor");
    // Unit does not survive the filter, and no Thresholds entry is found among the class's own
    // properties below.
    EXPECT_EQ(sensor.getKeys(), (Strings{"bmc.vireo.Sensor", ""}));
    // Resource-tree members first, the class's own members after them and winning.
    EXPECT_EQ(sensor.getChild("bmc.vireo.Sensor").toString(),
              R"({"Name":{"baseType":"String","usage":["CSR"]},)"
              R"("Reading":{"baseType":"Double","usage":["CSR"],"readOnly":true}})");
    EXPECT_EQ(sensor.getChild("").getKeys(), (Strings{"SensorNumber", "SensorType", "EntityName"}));
    // Scanner's only interface property is not for CSR files.
    EXPECT_EQ(classInfo.getChild("Scanner").getKeys(), Strings{""});
}

TEST_F(CsrLookupTest, ClassInfoUnfilteredKeepsInterfacePropertiesOnly) {
    parseModels();
    // The arguments are filterCSR and renameProps. Switching the filter off brings back
    // ThermalSubsystem, Sensor's Unit and the interface of Scanner.
    const auto [classInfo, apps] = CsrCheckCommon(ws_.user()).getClassInfoTab(false, true);

    EXPECT_EQ(classInfo.getKeys(),
              (Strings{"ThermalSubsystem", "Sensor", "Scanner", "Lm75", "I2c", "Component", "Fru", "SPIRate", "BMC",
                       "PCIeDevice", "PowerPoint", "SystemRAS", "FDMDomain", "Memory", "MemoryRAS", "FDMService"}));
    EXPECT_EQ(classInfo.getChild("Sensor").getChild("bmc.vireo.Sensor").getKeys(),
              (Strings{"Name", "Reading", "Unit"}));
    // The two members come from different sides: the resource tree defines Value with just its
    // baseType, and readOnly is added by the class.
    EXPECT_EQ(classInfo.getChild("Scanner").getChild("bmc.vireo.Scanner").toString(),
              R"({"Value":{"baseType":"U32","readOnly":true}})");
    // The class's own properties are filtered all the same: Thresholds has no "usage".
    EXPECT_EQ(classInfo.getChild("Sensor").getChild("").getKeys(),
              (Strings{"SensorNumber", "SensorType", "EntityName"}));
}

// A class whose interface the resource tree defines with more properties, one aliased.
void writeAliasModel(const test::TestWorkspace& ws) {
    ws.write("chip_app/mds/service.json", R"({"name": "chip_app", "type": "application"})");
    // The empty alias on Bus counts as no alias, so Bus keeps its name and place when properties
    // are renamed.
    ws.write("chip_app/mds/model.json", R"({"Chip": {"interfaces": {"bmc.vireo.Chip": {"properties": {
        "Address": {"baseType": "U8", "usage": ["CSR"], "alias": "Addr"},
        "Bus": {"baseType": "String", "usage": ["CSR"], "alias": ""},
        "Width": {"baseType": "U8"}}}}}})");
    // Address conflicts on purpose in baseType, U16 here against U8 in the class, while the
    // description exists only here. Extra and Tagged are unknown to the class and show that tree
    // properties are added to it.
    ws.write("mdb_interface/json/intf/mdb/bmc/vireo/Chip.json", R"({"bmc.vireo.Chip": {"properties": {
        "Address": {"baseType": "U16", "description": "7-bit address"},
        "Extra": {"baseType": "U8"},
        "Tagged": {"baseType": "U8", "usage": ["CSR"]}}}})");
}

TEST_F(CsrLookupTest, AliasedPropertiesMoveToTheEndUnderTheirAlias) {
    writeAliasModel(ws_);
    // mdb_interface has to stay in the list, as it supplies the resource-tree side of the merge.
    ws_.setRepos({{"mdb_interface", "mdb_interface"}, {"chip_app", "chip_app"}});
    parseModels();
    const CsrCheckCommon common(ws_.user());

    struct Case {
        bool filterCSR;
        bool renameProps;
        Strings keys;
    };
    // Properties start with those of the class, followed by the ones found only in the tree.
    // Renaming removes Address from the front and appends Addr, which is why it ends up behind
    // Tagged.
    const Case cases[] = {
        // Width and Extra have no "usage" with "CSR"; Tagged comes from the resource tree alone.
        {true, false, {"Address", "Bus", "Tagged"}},
        {true, true, {"Bus", "Tagged", "Addr"}},
        {false, false, {"Address", "Bus", "Width", "Extra", "Tagged"}},
        {false, true, {"Bus", "Width", "Extra", "Tagged", "Addr"}},
    };
    for (const auto& c : cases) {
        const auto [classInfo, apps] = common.getClassInfoTab(c.filterCSR, c.renameProps);
        const FastJsonObject props = classInfo.getChild("Chip").getChild("bmc.vireo.Chip");
        EXPECT_EQ(props.getKeys(), c.keys) << c.filterCSR << c.renameProps;
        const FastJsonObject address = props.getChild(c.renameProps ? "Addr" : "Address");
        // baseType stands first, as in the tree, but has the class's value U8. The alias member is
        // kept after renaming, so the text is the same under either name.
        EXPECT_EQ(address.toString(),
                  R"({"baseType":"U8","description":"7-bit address","usage":["CSR"],"alias":"Addr"})");
        EXPECT_EQ(apps.getString("Chip"), "chip_app");
    }
}

TEST(CsrCheckCommonInfo, RenameIntfPropsInPlace) {
    FastJsonObject props(std::string(R"({"A": {"alias": "X"}, "B": {}, "C": {"alias": "B"}, "D": 5,
        "E": {"alias": 3}})"));
    // Traced in order: A is removed and X appended, giving B, C, D, E, X. Then C is removed and
    // its value stored under the existing key B. D is no object and E's alias is no string, so
    // both stay as they are.
    CsrCheckCommon::renameIntfProps(props);
    // C's alias replaces B in place; A moves to the end as X.
    EXPECT_EQ(props.toString(), R"({"B":{"alias":"B"},"D":5,"E":{"alias":3},"X":{"alias":"X"}})");
}

TEST_F(CsrLookupTest, ClassRowsOfSeveralComponents) {
    // Dup appears in both components, with a CSR property only in a_app, which makes the effect of
    // the row order visible.
    ws_.write("event_policy/mds/model.json",
              R"({"Event": {"properties": {"Level": {"usage": ["CSR"]}}}, "Dup": {"properties": {"P": {}}}})");
    ws_.write("a_app/mds/model.json", R"({"Event": {"properties": {"Code": {"usage": ["CSR"]}}},
        "Dup": {"properties": {"Q": {"usage": ["CSR"]}}}, "Empty": {}})");
    // Rows are read in repository order: a_app, event_policy.
    ws_.setRepos({{"a_app", "a_app"}, {"event_policy", "event_policy"}});
    parseModels();
    const CsrCheckCommon common(ws_.user());
    const auto [classInfo, apps] = common.getClassInfoTab();

    // Event of event_policy is left out entirely; Event of another component is kept.
    EXPECT_EQ(classInfo.getChild("Event").toString(), R"({"":{"Code":{"usage":["CSR"]}}})");
    EXPECT_EQ(apps.getString("Event"), "a_app");
    // The later row of Dup has no CSR property: the earlier entry stays, the application is the later one.
    EXPECT_EQ(classInfo.getChild("Dup").toString(), R"({"":{"Q":{"usage":["CSR"]}}})");
    EXPECT_EQ(apps.getString("Dup"), "event_policy");
    // An empty class object is skipped before it names an application.
    EXPECT_FALSE(classInfo.hasKey("Empty") || apps.hasKey("Empty"));

    // With two rows for Dup this returns the earlier one, from a_app, although the table above
    // names event_policy as the application.
    EXPECT_EQ(common.getMdsClass("Dup").toString(), R"({"properties":{"Q":{"usage":["CSR"]}}})");
    // A class stored as an empty object and an unknown class give the same empty result, so a
    // caller cannot tell them apart here.
    EXPECT_TRUE(common.getMdsClass("Empty").isEmpty());
    EXPECT_TRUE(common.getMdsClass("Nope").isEmpty());
}

TEST_F(CsrLookupTest, MalformedUsageFails) {
    // The usage is a string where an array is expected. The parsers accept and store it, since
    // parseModels checks for success, and the error surfaces as an exception only when the class
    // table is built.
    ws_.write("bad_app/mds/model.json", R"({"X": {"properties": {"P": {"usage": "CSR"}}}})");
    ws_.setRepos({{"bad_app", "bad_app"}});
    parseModels();
    EXPECT_THROW(CsrCheckCommon(ws_.user()).getClassInfoTab(), base::util::json::JsonKindError);
}

TEST_F(CsrLookupTest, MdsClassIsTheUnfilteredObject) {
    parseModels();
    const FastJsonObject sensor = CsrCheckCommon(ws_.user()).getMdsClass("Sensor");
    // The path is returned as stored, with its "${SensorId}" placeholder unresolved.
    EXPECT_EQ(sensor.getString("path"), ":parent/Sensors/${SensorId}");
    EXPECT_TRUE(sensor.getChild("properties").hasKey("Thresholds"));
}

TEST_F(CsrLookupTest, InterfaceDefinitionsOfTheResourceTree) {
    parseModels();
    const CsrCheckCommon common(ws_.user());
    const auto defs = common.getIntfPropDef();

    EXPECT_EQ(defs.size(), 4U);
    EXPECT_EQ(defs.at("bmc.vireo.Sensor").getKeys(), (Strings{"Name", "Reading", "Unit"}));
    // This is the definition before any merge with a class, hence no readOnly.
    EXPECT_EQ(defs.at("bmc.vireo.Scanner").toString(), R"({"Value":{"baseType":"U32"}})");
    EXPECT_FALSE(defs.contains("bmc.dev.Chip"));  // a device-tree interface

    // The device-tree side, by interface name.
    const auto [props, files] = common.getIntfInfo({"bmc.dev.Chip", "bmc.vireo.Sensor", "bmc.dev.Nope"});
    EXPECT_EQ(props, (std::map<std::string, Strings>{{"bmc.dev.Chip", {"Name", "Address"}}}));
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"bmc.dev.Chip", "json/intf/mdb/bmc/dev/Chip.json"}}));
    // An empty list of names selects nothing, in contrast to the empty folder list of
    // getDdsChipNames, which selects all chips.
    EXPECT_TRUE(common.getIntfInfo({}).first.empty());

    // As with the DDS table, an unreadable table leads to an empty map and not to an exception.
    test::HiddenTable hidden(ws_, "tree_intf_name_parser");
    EXPECT_TRUE(common.getIntfPropDef().empty());
}

}  // namespace
