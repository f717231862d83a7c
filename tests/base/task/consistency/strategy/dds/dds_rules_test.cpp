// The DDS rules over parse rows written by the real parsers: the clean fixture product, its broken twins
// and small workspaces written for the edge cases.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/task/consistency/strategy/dds/dds_rule_table.h"
#include "base/task/grammar/unique_code.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/json/fast_json_object.h"
#include "support/dds_twins.h"
#include "support/rule_driver.h"

namespace {

using base::util::json::FastJsonObject;
using test::CheckContext;
using test::CheckResultContext;
using test::HiddenTable;
using test::RowMap;
using test::RuleContext;
using test::shippedRuleContext;
using Strings = std::vector<std::string>;

// Every rule of the family's table a check runs: the clean product and each twin are checked by all of
// them.
std::vector<std::string> ddsRuleIds() {
    return test::shippedRuleIds(base::task::consistency::strategy::dds::DDS_RULE_TABLE());
}

// Short templates such as "1%|2%" make each filled value readable in the result: "Old.dds|dds-v0"
// shows the file name first and the schema second.
RuleContext ruleContext(const std::string& ruleId, const std::string& main, std::vector<std::string> sug) {
    return test::ruleContext(ruleId, "dds", main, std::move(sug));
}

// The rule driver over the DDS rules' parse tables (DDS, CSR and both trees) and their source rows.
class DdsRuleWorkspace : public test::ConsistencyRuleDriver {
  public:
    // An empty workspace with the DDS/CSR repository and the MDB repository, for files a test writes.
    void useEmpty() {
        // The .keep files give both repositories a directory, and the device tree folder a place,
        // before a test adds anything.
        ws.write("vpd/vendor/.keep", "");
        ws.write("mdb_interface/json/intf/mdb/bmc/dev/.keep", "");
        ws.setRepos({{"vpd", "vpd"}, {"mdb_interface", "mdb_interface"}});
    }
    // Fills the parse tables the DDS rules read; every file must parse.
    void parse() {
        using base::task::parser::ParserStrategy;
        // The rules compare DDS rows with CSR files and tree interfaces, so the four parsers must
        // have run before run(). A failed ASSERT returns from this method, not from the test that
        // called it.
        for (ParserStrategy strategy :
             {ParserStrategy::dds, ParserStrategy::csr, ParserStrategy::device_tree, ParserStrategy::resource_tree}) {
            // The qualification is needed: this class's own parse() hides the inherited one, and
            // an unqualified call with an argument would not compile.
            const test::ParseOutcome outcome = ConsistencyRuleDriver::parse(strategy.toString());
            ASSERT_TRUE(outcome.cleaned) << strategy.toString() << ": " << outcome.msg;
            ASSERT_TRUE(outcome.written) << strategy.toString() << ": " << outcome.msg;
            // The text streamed into the assertion is evaluated just when it fails, so begin() is
            // not dereferenced on an empty collection.
            ASSERT_TRUE(outcome.failedFiles.empty())
                << strategy.toString() << ": " << outcome.failedFiles.begin()->first;
        }
    }
    // The dds_file_parser rows in Id order.
    std::vector<RowMap> rows() { return tableRows("rule_dds_01"); }
    // The rule's life cycle on every row; a row that throws ends the run with its exception.
    test::RuleRun run(const RuleContext& rule) {
        // A new rule object for each run, so nothing kept in a rule can carry over from an earlier
        // one. The rows are read again as well, which lets a test rewrite its files, parse and run
        // once more.
        auto check = newRule(rule.ruleId);
        return runRows(*check, rule, rows(), test::RowError::rethrow);
    }
};

// A placeholder ("1%", "2%", ...) left in a text shown to the user.
bool hasPlaceholder(const std::string& text) {
    // Starts at 1 because each step looks at the character before. Any digit followed by a percent
    // sign counts, so "see 2%" is a hit and "%2" is not, and a text that rightly contains a
    // percentage would be one too.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '%' && text[i - 1] >= '0' && text[i - 1] <= '9') {
            return true;
        }
    }
    return false;
}

// Gives the link data of the single suggestion as JSON text. Any other number of suggestions gives
// a text naming that number, so a failed comparison says what was wrong; a suggestion without data
// gives an empty string.
std::string linksOf(const CheckResultContext& finding) {
    const auto suggestions = finding.repairSugJson.getObjectArray("repairSug");
    if (suggestions.size() != 1) {
        return "suggestions: " + std::to_string(suggestions.size());
    }
    const auto data = suggestions[0].get("data");
    return data ? base::util::json::FastJsonArray(*data).toString() : "";
}

// at(0) throws when there is no suggestion, which fails the test instead of reading past the end.
std::string suggestionMsg(const CheckResultContext& finding) {
    return finding.repairSugJson.getObjectArray("repairSug").at(0).getString("msg");
}

// Every finding of the family's rules over the workspace.
std::vector<CheckResultContext> allFindings(DdsRuleWorkspace& env) {
    std::vector<CheckResultContext> out;
    for (const std::string& id : ddsRuleIds()) {
        const auto run = env.run(shippedRuleContext(id));
        // Each rule's preExecute must accept each row. Without this check, a rule that skipped its
        // rows would look the same as one that found nothing wrong.
        EXPECT_EQ(run.passedRows, static_cast<int>(env.rows().size())) << id;
        out.insert(out.end(), run.findings.begin(), run.findings.end());
    }
    return out;
}

TEST(DdsRules, CleanProductHasNoFinding) {
    DdsRuleWorkspace env;
    env.useProduct();
    env.parse();
    // Proves there were rows to check; with none, the loop below would pass without testing
    // anything.
    ASSERT_EQ(env.rows().size(), 3u);
    for (const CheckResultContext& finding : allFindings(env)) {
        // Reports each unexpected finding with its rule, file and message, instead of just a wrong
        // count.
        ADD_FAILURE() << finding.ruleId << " on " << finding.filePath << ": " << finding.errorMsg;
    }
}

// A twin is the fixture product with one fault laid over it. All the family's rules run over it
// and exactly one finding may result, so the test shows both that the intended rule reacts and
// that the others stay quiet.
TEST(DdsRules, EachBrokenTwinTriggersItsRule) {
    for (const test::DdsTwin& twin : test::DDS_TWINS()) {
        SCOPED_TRACE(twin.fault);
        DdsRuleWorkspace env;
        env.useProduct(twin.fault);
        env.parse();
        const auto findings = allFindings(env);
        ASSERT_EQ(findings.size(), 1u);
        const CheckResultContext& f = findings[0];
        EXPECT_EQ(f.ruleId, twin.ruleId);
        EXPECT_EQ(f.modelName, "dds");
        EXPECT_EQ(f.getCategory(), "");
        EXPECT_EQ(f.filePath, twin.file);
        EXPECT_EQ(f.fileType, twin.fileType);
        // The code is built from the rule id and the file path alone, so the same fault in the
        // same file gets the same code in each run.
        EXPECT_EQ(f.uniqueCode, base::task::grammar::formatUniqueCode(std::string("dds-") + twin.ruleId + "-Some(" +
                                                                      twin.file + ")"));
        for (const std::string& text : twin.inMessage) {
            EXPECT_NE(f.errorMsg.find(text), std::string::npos) << f.errorMsg << " lacks " << text;
        }
        EXPECT_FALSE(hasPlaceholder(f.errorMsg)) << f.errorMsg;
        EXPECT_EQ(linksOf(f), twin.links);
        EXPECT_EQ(f.repairJson.toString(), twin.repair);
        // The plain suggestion is the suggestion object's text with its link keys turned into the labels.
        const std::string msg = suggestionMsg(f);
        std::string expected = msg;
        for (std::size_t i = 0; i < twin.labels.size(); ++i) {
            const std::string key = std::to_string(i + 1) + "%";
            // Guards the next line: replace() throws std::out_of_range when find() returned npos.
            ASSERT_NE(expected.find(key), std::string::npos) << msg;
            // Replaces the first occurrence of the key. With labels {"X", "Y"}, "open 1% and 2%"
            // becomes "open X" with the 2% still there, and then "open X and Y".
            expected.replace(expected.find(key), key.size(), twin.labels[i]);
        }
        EXPECT_EQ(f.repairSugString, expected);
        EXPECT_FALSE(hasPlaceholder(f.repairSugString)) << f.repairSugString;
    }
}

// A small workspace of written files, parsed.
class DdsRuleEdgeTest : public ::testing::Test {
  protected:
    void SetUp() override { env_.useEmpty(); }

    // DDS and CSR files share the vpd repository, so this helper and the next write to the same
    // place; the extension in the name is what differs.
    void dds(const std::string& rel, const std::string& content) { env_.ws.write("vpd/" + rel, content); }
    void csr(const std::string& rel, const std::string& content) { env_.ws.write("vpd/" + rel, content); }
    void deviceTree(const std::string& name, const std::string& interfaceName) {
        // The interface name is the JSON key inside the file and may differ from the file name, as
        // with Chip and bmc.dev.Chip.
        env_.ws.write("mdb_interface/json/intf/mdb/bmc/dev/" + name + ".json",
                      "{\"" + interfaceName + "\": {\"properties\": {}}}");
    }
    // File name -> error message and plain suggestion of each finding of the rule.
    std::map<std::string, std::pair<std::string, std::string>> findings(const RuleContext& rule) {
        std::map<std::string, std::pair<std::string, std::string>> out;
        for (const CheckResultContext& f : env_.run(rule).findings) {
            // emplace refuses a path that is already there, so this also checks that a rule
            // reports a file at most once. Keying by path keeps the expected values independent of
            // the order of the rows.
            EXPECT_TRUE(out.emplace(f.filePath, std::make_pair(f.errorMsg, f.repairSugString)).second) << f.filePath;
        }
        return out;
    }

    DdsRuleWorkspace env_;
};

using Found = std::map<std::string, std::pair<std::string, std::string>>;

// The schema is compared as exact text: a different case is as wrong as a different version. A
// file without a Schema is reported too, with 空 in place of the value. Std.dds must not appear in
// the result.
TEST_F(DdsRuleEdgeTest, SchemaMustBeExactlyTheStandardVersion) {
    dds("vendor/A/Chip/Std.dds", R"({"Schema": "dds-v1", "Type": "Chip"})");
    dds("vendor/A/Chip/Upper.dds", R"({"Schema": "DDS-V1", "Type": "Chip"})");
    dds("vendor/A/Chip/Old.dds", R"({"Schema": "dds-v0", "Type": "Chip"})");
    dds("vendor/A/Chip/Bare.dds", R"({"Type": "Chip"})");
    env_.parse();
    EXPECT_EQ(findings(ruleContext("rule_dds_01", "1%|2%", {"set dds-v1"})),
              (Found{{"vendor/A/Chip/Bare.dds", {"Bare.dds|空", "set dds-v1"}},
                     {"vendor/A/Chip/Old.dds", {"Old.dds|dds-v0", "set dds-v1"}},
                     {"vendor/A/Chip/Upper.dds", {"Upper.dds|DDS-V1", "set dds-v1"}}}));
}

TEST_F(DdsRuleEdgeTest, InterfacesMustBeDefinedInTheDeviceTree) {
    deviceTree("Chip", "bmc.dev.Chip");
    // This interface lies outside the bmc/dev folder, so it does not count as a device tree
    // interface, and ResourceOnly.dds is reported although the name is defined.
    env_.ws.write("mdb_interface/json/intf/mdb/bmc/vireo/Thing.json", R"({"bmc.vireo.Thing": {"properties": {}}})");
    dds("vendor/A/Chip/Defined.dds", R"({"Type": "Chip", "Interfaces": ["bmc.dev.Chip"]})");
    dds("vendor/A/Chip/None.dds", R"({"Type": "Chip"})");
    dds("vendor/A/Chip/ResourceOnly.dds", R"({"Type": "Chip", "Interfaces": ["bmc.vireo.Thing"]})");
    // Traced through the rule: the top level gives X; A repeats X and adds Chip, which is defined;
    // B adds Y and repeats X. The message lists X and Y once each, in the order first seen.
    dds("vendor/A/Component/Repeated.dds", R"({"Type": "Component", "ID": "R", "Interfaces": ["bmc.dev.X"],
        "Objects": {"A": {"Path": ":Parent/A", "Interfaces": ["bmc.dev.X", "bmc.dev.Chip"]},
                    "B": {"Path": ":Parent/B", "Interfaces": ["bmc.dev.Y", "bmc.dev.X"]}}})");
    env_.parse();
    // The two templates number their placeholders separately. In the message 1% is the file and 2%
    // the names; in the suggestion 1% is the link's label and 2% the names.
    const auto rule = ruleContext("rule_dds_02", "1%|2%", {"define 2% in 1%"});
    EXPECT_EQ(findings(rule),
              (Found{{"vendor/A/Chip/ResourceOnly.dds",
                      {"ResourceOnly.dds|bmc.vireo.Thing", "define bmc.vireo.Thing in 设备树接口"}},
                     {"vendor/A/Component/Repeated.dds",
                      {"Repeated.dds|bmc.dev.X, bmc.dev.Y", "define bmc.dev.X, bmc.dev.Y in 设备树接口"}}}));
    const auto repeated = env_.run(rule).findings.back();
    EXPECT_EQ(repeated.repairJson.toString(), R"({"undefinedInterfaces":["bmc.dev.X","bmc.dev.Y"]})");

    // A failed look-up finds nothing defined.
    HiddenTable hidden(env_.ws, "tree_intf_name_parser");
    // Defined.dds had no finding in the run above. With the interface table out of reach, its
    // interface counts as undefined and is reported.
    EXPECT_EQ(findings(rule).at("vendor/A/Chip/Defined.dds").first, "Defined.dds|bmc.dev.Chip");
}

// A CSR file matches by its base name, so Board2 is found in a subfolder. Case counts: the ID
// "board3" does not match Board3.sr. A component without an ID is reported as well, while the Chip
// and the Bus are left alone although no CSR file bears their ID.
TEST_F(DdsRuleEdgeTest, ComponentNeedsACsrFileNamedAfterItsId) {
    csr("Board1.sr", R"({"Objects": {}})");
    csr("boards/Board2.sr", R"({"Objects": {}})");
    csr("Board3.sr", R"({"Objects": {}})");
    dds("vendor/A/Component/One.dds", R"({"Type": "Component", "ID": "Board1"})");
    dds("vendor/A/Component/Two.dds", R"({"Type": "Component", "ID": "Board2"})");
    dds("vendor/A/Component/Three.dds", R"({"Type": "Component", "ID": "board3"})");
    dds("vendor/A/Component/NoId.dds", R"({"Type": "Component"})");
    dds("vendor/A/Chip/Board9.dds", R"({"Type": "Chip", "ID": "Board9"})");
    dds("vendor/A/Bus/Bus9.dds", R"({"Type": "Bus", "ID": "Bus9"})");
    env_.parse();
    const auto rule = ruleContext("rule_dds_03", "1%", {"1%+2%"});
    EXPECT_EQ(findings(rule), (Found{{"vendor/A/Component/NoId.dds", {"NoId.dds", "CSR模型+DDS模型NoId.dds"}},
                                     {"vendor/A/Component/Three.dds", {"Three.dds", "CSR模型+DDS模型Three.dds"}}}));

    // The count is not optional: a failing one reaches the caller.
    HiddenTable hidden(env_.ws, "csr_parser");
    EXPECT_THROW(env_.run(rule), std::runtime_error);
}

// A chip is in use when its file's base name is the class of some key under a CSR file's Objects:
// Pca9545 through "Pca9545_1" and Eeprom through the bare key. Tmp and Adc occur just inside
// values, and Lm75 is not the class Lm75a.
TEST_F(DdsRuleEdgeTest, ChipMustBeAnObjectClassOfSomeCsrFile) {
    csr("Board.sr", R"({"Objects": {"Pca9545_1": {"Chip": "#/Tmp_1", "Note": "Adc_9"}, "Eeprom": {},
                                   "Lm75a_1": {}}})");
    for (const char* chip : {"Pca9545", "Eeprom", "Tmp", "Adc", "Lm75"}) {
        dds(std::string("vendor/A/Chip/") + chip + ".dds", R"({"Type": "Chip"})");
    }
    // This rule judges chips alone: no CSR object is called Pcb, yet the component is not
    // reported.
    dds("vendor/A/Component/Pcb.dds", R"({"Type": "Component", "ID": "Board"})");
    env_.parse();
    const auto rule = ruleContext("rule_dds_04", "1%", {"1%+2%+3%"});
    // Named in a value, or only the start of a longer class name: not a use.
    EXPECT_EQ(findings(rule), (Found{{"vendor/A/Chip/Adc.dds", {"Adc.dds", "CSR模型+DDS模型+Adc"}},
                                     {"vendor/A/Chip/Lm75.dds", {"Lm75.dds", "CSR模型+DDS模型+Lm75"}},
                                     {"vendor/A/Chip/Tmp.dds", {"Tmp.dds", "CSR模型+DDS模型+Tmp"}}}));
}

TEST_F(DdsRuleEdgeTest, ChipQueryFailureSkipsTheRowWithItsMessage) {
    dds("vendor/A/Chip/Tmp.dds", R"({"Type": "Chip"})");
    env_.parse();
    // Read before the CSR table is hidden. The steps are then driven by hand because run() returns
    // findings, whereas this test needs the result of doExecute.
    const RowMap row = env_.rows().at(0);
    HiddenTable hidden(env_.ws, "csr_parser");
    auto rule = env_.newRule("rule_dds_04");
    CheckContext context(env_.ws.user());
    context.ruleContext = ruleContext("rule_dds_04", "1%", {"1%+2%+3%"});
    context.dataMap = row;
    // The row itself is complete, so preExecute lets it through and the failure can come from the
    // query alone.
    ASSERT_TRUE(rule->preExecute(context).errorCode);
    const auto result = rule->doExecute(context);
    // Unlike the count in rule_dds_03, a failing query here does not throw: it comes back as a
    // failed result whose message names the table.
    EXPECT_FALSE(result.errorCode);
    EXPECT_NE(result.msg.find("csr_parser"), std::string::npos) << result.msg;
}

TEST_F(DdsRuleEdgeTest, UnusedParentObjectsOfAComponentAreReportedTogether) {
    // Two CSR files share the base name Board, and their objects count together: I2c and Lm75 come
    // from this one, Eeprom from the next.
    csr("Board.sr", R"({"Objects": {"I2c_1": {}, "Lm75_Cpu": {}}})");
    csr("extra/Board.sr", R"({"Objects": {"Eeprom_1": {}}})");
    // The candidates are the objects whose Path begins with ":Parent", which includes ":ParentPsu"
    // and the bare ":Parent" but neither Root nor NoPath. Taking away the used I2c, Lm75 and
    // Eeprom leaves Fan1, Psu and Fan2, in the order of the file.
    dds("vendor/A/Component/Board.dds", R"({"Type": "Component", "ID": "Board", "Objects": {
        "I2c": {"Path": ":Parent/I2c"}, "Fan1": {"Path": ":Parent/Fan"}, "Lm75": {"Path": ":Parent/I2c/Lm75"},
        "Root": {"Path": "/bmc/dev/Root"}, "Psu": {"Path": ":ParentPsu"}, "Eeprom": {"Path": ":Parent"},
        "NoPath": {}, "Fan2": {"Path": ":Parent/Fan2"}}})");
    dds("vendor/A/Component/Used.dds",
        R"({"Type": "Component", "ID": "Board", "Objects": {"I2c": {"Path": ":Parent/I2c"}}})");
    // Four files that must stay quiet: Used.dds has no unused object, Ghost.dds and NoId.dds have
    // no CSR file to compare with, and the last one is a Chip, not a Component.
    dds("vendor/A/Component/Ghost.dds",
        R"({"Type": "Component", "ID": "Ghost", "Objects": {"Fan": {"Path": ":Parent/Fan"}}})");
    dds("vendor/A/Component/NoId.dds", R"({"Type": "Component", "Objects": {"Fan": {"Path": ":Parent/Fan"}}})");
    dds("vendor/A/Chip/Board.dds", R"({"Type": "Chip", "ID": "Board", "Objects": {"Fan": {"Path": ":Parent/Fan"}}})");
    env_.parse();
    const auto rule = ruleContext("rule_dds_05", "1%|2%|3%", {"1%+2%+3%"});
    const auto found = env_.run(rule).findings;
    ASSERT_EQ(found.size(), 1u);
    const CheckResultContext& f = found[0];
    EXPECT_EQ(f.filePath, "vendor/A/Component/Board.dds");
    // Board.sr is named once although two files bear that name.
    EXPECT_EQ(f.errorMsg, "Board.dds|Fan1, Psu, Fan2|Board.sr");
    EXPECT_EQ(f.repairSugString, "Board.sr CSR模型+Board.dds DDS模型+Fan1, Psu, Fan2");
    EXPECT_EQ(f.repairJson.toString(), R"({"unusedObjectNames":["Fan1","Psu","Fan2"]})");
    // The CSR link opens the first CSR file the query returns.
    const auto first = env_.ws.query("SELECT FileId FROM csr_parser WHERE BaseName = ?", {"Board"});
    // With two matching files, the link check below can tell the first from the second.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(linksOf(f).find("\"id\":\"" + first[0][0] + "\""), std::string::npos) << linksOf(f);

    // The code ignores the listed names: a later run that lists others replaces the stored finding.
    dds("vendor/A/Component/Board.dds",
        R"({"Type": "Component", "ID": "Board", "Objects": {"Fan3": {"Path": ":Parent"}}})");
    env_.parse();
    const auto again = env_.run(rule).findings;
    // One finding and not two: the second parse replaced the earlier rows of Board.dds instead of
    // adding to them.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].errorMsg, "Board.dds|Fan3|Board.sr");
    EXPECT_EQ(again[0].uniqueCode, f.uniqueCode);

    // A failed CSR look-up counts as a component without CSR files.
    HiddenTable hidden(env_.ws, "csr_parser");
    EXPECT_TRUE(env_.run(rule).findings.empty());
}

TEST_F(DdsRuleEdgeTest, RowsMissingAColumnAreSkippedNamingTheFirst) {
    dds("vendor/A/Component/Board.dds", R"({"Schema": "dds-v0", "Type": "Component", "ID": "Board"})");
    env_.parse();
    const RowMap row = env_.rows().at(0);
    // Where two columns are gone, the message names the one the rule looks for first, whatever the
    // order of removal: the last case removes Objects before FileType, and FileType is named.
    const struct {
        const char* ruleId;
        Strings removed;
        const char* missing;
    } cases[] = {
        {"rule_dds_01", {"Schema"}, "Schema"},
        {"rule_dds_01", {"FilePath"}, "FilePath"},
        {"rule_dds_02", {"Objects"}, "Objects"},
        {"rule_dds_02", {"Interfaces", "Objects"}, "Interfaces"},
        {"rule_dds_03", {"ComponentId"}, "ComponentId"},
        {"rule_dds_04", {"BaseName"}, "BaseName"},
        {"rule_dds_05", {"Objects", "FileType"}, "FileType"},
    };
    for (const auto& c : cases) {
        auto rule = env_.newRule(c.ruleId);
        CheckContext context(env_.ws.user());
        context.ruleContext = shippedRuleContext(c.ruleId);
        // A fresh copy of the complete row for each case, so the removals do not add up.
        context.dataMap = row;
        for (const std::string& key : c.removed) {
            context.dataMap.erase(key);
        }
        const auto result = rule->preExecute(context);
        EXPECT_FALSE(result.errorCode) << c.ruleId;
        EXPECT_EQ(result.msg, std::string("missing ") + c.missing + " in batch Some(" + DdsRuleWorkspace::BATCH + ")");
    }
}

TEST(DdsRules, TemplatesWithoutTheFilledPlaceholderFailTheRow) {
    // Each twin makes its rule build a finding; a suggestion template without the placeholder the rule fills,
    // or no suggestion template at all, fails instead of storing a half-filled text.
    const struct {
        const char* fault;
        const char* ruleId;
        const char* main;
        const char* sug;
    } cases[] = {
        {"dds_schema_version_invalid", "rule_dds_01", "1%|2%", nullptr},
        {"dds_interface_undefined", "rule_dds_02", "1%|2%", "1% only"},
        {"dds_component_id_without_csr", "rule_dds_03", "1%", nullptr},
        {"dds_chip_unused", "rule_dds_04", "1%", "1%+2%"},
        {"dds_component_object_unused", "rule_dds_05", "1%|2%|3%", "1%+2%"},
    };
    // The main templates hold the placeholders their rules fill, so the failure comes from the
    // suggestion. "1% only" lacks the 2% of rule_dds_02, and "1%+2%" lacks the 3% of rules 04 and
    // 05.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ruleId);
        DdsRuleWorkspace env;
        env.useProduct(c.fault);
        env.parse();
        // The empty list stands for a definition without any suggestion template and is tried for
        // each rule. A null sug means that this is the rule's single case.
        EXPECT_THROW(env.run(ruleContext(c.ruleId, c.main, {})), std::runtime_error);
        if (c.sug != nullptr) {
            try {
                env.run(ruleContext(c.ruleId, c.main, {c.sug}));
                // ADD_FAILURE records the miss and lets the remaining cases run, where FAIL would
                // leave the test.
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Failed to format message, placeholder not found");
            }
        }
    }
}

}  // namespace
