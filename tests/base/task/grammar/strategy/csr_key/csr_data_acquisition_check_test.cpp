// The value-check rules: per row the kind and value tests of its keys, guarded checks that test the
// key before the value, and the FDMDomain branches on "LocalSystemId".
#include "base/task/grammar/strategy/csr_key/csr_data_acquisition_check.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::csr_key::CSR_DATA_ACQUISITION_RULES;
using base::task::grammar::strategy::csr_key::CsrDataAcquisitionCheck;
using base::task::grammar::strategy::csr_key::CsrDataAcquisitionRule;
using base::task::grammar::strategy::csr_key::DataCheck;
using base::task::grammar::strategy::csr_key::GrammarRuleCsrFDMDomain;
using base::task::grammar::strategy::csr_key::GrammarRuleCsrPCIeRASCollector;
using base::task::grammar::strategy::csr_key::KeyReport;
using base::task::grammar::strategy::csr_key::ValueTest;
using base::util::json::FastJsonObject;
using test::cat;
using Lines = std::vector<std::string>;

// Runs value-check rows and two separate rule classes over small JSON objects and compares the
// complete issue texts. A row is looked up by id, shapeOf derives from its checks how many
// template lines it needs and which take a key, and an echoing configuration of that shape makes
// each reported line show its template index. The fixture's run joins these steps and returns the
// issues of that one call, while issue builds the expected text from index and key pairs. The
// FDMDomain and PCIeRASCollector rules get hand-written shapes instead. The fixture's CsrFile
// keeps its context between runs of one test.
const CsrDataAcquisitionRule& row(std::string_view ruleId) {
    for (const CsrDataAcquisitionRule& r : CSR_DATA_ACQUISITION_RULES) {
        if (r.ruleId == ruleId) {
            return r;
        }
    }
    // An unknown id throws instead of yielding a default row, so a mistyped id in a test case ends
    // that test with the id in the message.
    throw std::runtime_error(cat("no row ", ruleId));
}

// The lines a row uses, each with one argument where a missing key fills it.
test::TemplateShape shapeOf(std::span<const DataCheck> checks, test::TemplateShape shape = {}) {
    auto widen = [&shape](std::size_t line, int args) {
        if (shape.size() <= line) {
            shape.resize(line + 1, {0, 0});
        }
        shape[line] = {args, args};
    };
    // Starts from the shape passed in, so a caller can supply lines that the checks themselves do
    // not mention.
    for (const DataCheck& c : checks) {
        // An unguarded check has one line for both a missing key and a bad value, so its keyLine
        // is left out of the shape. That line takes the key as argument when the test itself is
        // the keyed one.
        if (c.keyReport == KeyReport::unguarded) {
            widen(c.line, c.test == ValueTest::keyed ? 1 : 0);
        } else {
            widen(c.keyLine, c.keyReport == KeyReport::keyed ? 1 : 0);
            widen(c.line, 0);
        }
    }
    return shape;
}

// One numbered line: template index and the key filling it ("" for none).
using L = std::pair<int, std::string>;

// Builds the text of one issue: error header and lines, " => ", then suggestion header and lines.
// The subject is passed in whole because rows word it differently. With no lines it would still
// return both headers, so a case that expects no issue has to use an empty Lines instead.
std::string issue(const std::string& subject, const std::vector<L>& lines) {
    std::string error = cat("CSR文件（Board.sr）中的", subject, "存在如下问题：");
    std::string suggestion = cat("对CSR文件（Board.sr）中的", subject, "进行如下修改：");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Two numbers meet in a line: n counts the reported lines from 1, while index is the
        // template's position in the configuration. The pairs {0, ""} and {2, ""} give "1、E0:" and
        // "2、E2:", so a wrong template shows up even when the number of findings is right.
        const std::string n = std::to_string(i + 1);
        const std::string index = std::to_string(lines[i].first);
        error += cat("\n", n, "、E", index, ":", lines[i].second);
        suggestion += cat("\n", n, "、S", index, ":", lines[i].second);
    }
    return cat(error, " => ", suggestion);
}

// GoogleTest creates a new fixture object for each test, so issues gathered in one test do not
// reach the next.
class CsrDataAcquisitionCheckTest : public ::testing::Test {
  protected:
    // Builds a new rule for each call with a configuration that has every line the row's checks
    // can report. An out-of-range line or a wrong argument count therefore comes from the rule and
    // not from the test setup.
    Lines run(std::string_view ruleId, const std::string& object, const std::string& json) {
        const CsrDataAcquisitionRule& r = row(ruleId);
        const CsrDataAcquisitionCheck rule(r, test::echoConfig(shapeOf(r.checks)));
        return file_.run(rule, json, object);
    }
    // Shared by all runs of a test. Its issue count adds up over them, although each run returns
    // just its own issues.
    test::CsrFile file_;
};

constexpr char MEMORY_RAS_ENTRY[] =
    R"({"SystemId": 1, "Name": "m", "LogicalCpuId": 0, "LogicalChannelId": 0, "DimmId": 0, "SerialNumber": "s")";
// Also open at the end, and without ManageChip, which each case using this entry appends with its
// own value.
constexpr char BOARD_RAS_ENTRY[] = R"({"Name": "b", "BoardLogChip": "c", "GetLenthCmd": "g", "SetStartPosCmd": "s")";
constexpr char FDM_SERVICE_TAIL[] =
    R"("MemPoorContactAlarmEnabled": 1, "MemFaultIsolationEnabled": 1, "MemPageOfflineEnabled": 1,
       "MemADDDCEnabled": 1, "MemSoftPPREnabled": 1, "MemHardPPREnabled": 1, "MemACLSEnabled": 1,
       "HbmFPCEnabled": 1, "HbmFaultIsolationEnabled": 1, "HbmPageOfflineEnabled": 1, "MemFaultIsolationMode": 1})";

// The arguments are raw JSON and are pasted in unquoted, so a string value has to bring its own
// quotes. That lets one helper produce "Reset" as a string, 5 as a number and true as a boolean
// for the kind tests.
std::string fdmService(const std::string& enable, const std::string& unknown, const std::string& identified) {
    return cat(R"({"FDMEnable": )", enable, R"(, "UnknownCaterrPolicy": )", unknown, R"(, "IdentifiedCaterrPolicy": )",
               identified, ", ", FDM_SERVICE_TAIL);
}

// Each case runs one object through one row. Findings for an object are merged into a single
// issue, so expected holds either one text or nothing.
TEST_F(CsrDataAcquisitionCheckTest, ChecksKindsAndValuesOnTheirLines) {
    struct Case {
        const char* label;
        const char* ruleId;
        std::string object;
        std::string json;
        Lines expected;
    };
    // Rule_csr_050 wraps the object name in a longer subject, whereas the other rows in this table
    // use the bare name.
    const std::string pcie = "对象（PCIeDevice_1）配置";
    const Case cases[] = {
        {"PCIeDevice empty position, no class",
         "rule_csr_050",
         "PCIeDevice_1",
         R"({"GroupPosition": "", "DeviceName": "d"})",
         {issue(pcie, {{0, ""}, {2, ""}})}},
        {"PCIeDevice blank position passes",
         "rule_csr_050",
         "PCIeDevice_1",
         R"({"GroupPosition": " ", "DeviceName": "d", "FunctionClass": 1})",
         {}},
        {"PCIeDevice float class",
         "rule_csr_050",
         "PCIeDevice_1",
         R"({"GroupPosition": "g", "DeviceName": "d", "FunctionClass": 1.0})",
         {issue(pcie, {{2, ""}})}},
        {"MemoryRAS empty name, float dimm",
         "rule_csr_078",
         "MemoryRAS_0",
         cat(MEMORY_RAS_ENTRY, R"(, "Name": "", "DimmId": 1.5})"),
         {issue("MemoryRAS_0", {{1, ""}, {4, ""}})}},
        {"MemoryRAS channel as string",
         "rule_csr_078",
         "MemoryRAS_0",
         cat(MEMORY_RAS_ENTRY, R"(, "LogicalChannelId": "3"})"),
         {issue("MemoryRAS_0", {{3, ""}})}},
        {"MemoryRAS cpu id only present",
         "rule_csr_078",
         "MemoryRAS_0",
         cat(MEMORY_RAS_ENTRY, R"(, "LogicalCpuId": "3"})"),
         {}},
        {"BoardRAS lower-case chip",
         "rule_csr_083",
         "BoardRAS_1",
         cat(BOARD_RAS_ENTRY, R"(, "ManageChip": "mcu"})"),
         {issue("BoardRAS_1", {{1, ""}})}},
        {"BoardRAS upper-case chip",
         "rule_csr_083",
         "BoardRAS_1",
         cat(BOARD_RAS_ENTRY, R"(, "ManageChip": "MCU"})"),
         {issue("BoardRAS_1", {{1, ""}})}},
        {"BoardRAS empty chip",
         "rule_csr_083",
         "BoardRAS_1",
         cat(BOARD_RAS_ENTRY, R"(, "ManageChip": ""})"),
         {issue("BoardRAS_1", {{1, ""}})}},
        {"BoardRAS numeric chip",
         "rule_csr_083",
         "BoardRAS_1",
         cat(BOARD_RAS_ENTRY, R"(, "ManageChip": 1})"),
         {issue("BoardRAS_1", {{1, ""}})}},
        {"BoardRAS Cpld", "rule_csr_083", "BoardRAS_1", cat(BOARD_RAS_ENTRY, R"(, "ManageChip": "Cpld"})"), {}},
        {"BoardRAS Mcu", "rule_csr_083", "BoardRAS", cat(BOARD_RAS_ENTRY, R"(, "ManageChip": "Mcu"})"), {}},
        {"BoardRAS empty name",
         "rule_csr_083",
         "BoardRAS_1",
         cat(BOARD_RAS_ENTRY, R"(, "ManageChip": "Mcu", "Name": ""})"),
         {issue("BoardRAS_1", {{0, ""}})}},
        {"BoardRASX ignored", "rule_csr_083", "BoardRASX_1", "{}", {}},
        {"RASErrorCode float subject, empty list",
         "rule_csr_080",
         "RASErrorCode_1",
         R"({"Subject": 1.0, "Type": 2, "CodeList": []})",
         {issue("RASErrorCode_1", {{0, ""}, {2, ""}})}},
        {"RASErrorCode object list",
         "rule_csr_080",
         "RASErrorCode_1",
         R"({"Subject": 1, "Type": 2, "CodeList": {}})",
         {issue("RASErrorCode_1", {{2, ""}})}},
        {"RASErrorCode no list",
         "rule_csr_080",
         "RASErrorCode_1",
         R"({"Subject": 1, "Type": 2})",
         {issue("RASErrorCode_1", {{2, ""}})}},
        {"SystemRAS null id", "rule_csr_081", "SystemRAS_1", R"({"SystemId": null})", {}},
        {"CPURAS without suffix", "rule_csr_077", "CPURAS", "{}", {issue("CPURAS", {{0, ""}, {1, ""}, {2, ""}})}},
        {"CPURASX ignored", "rule_csr_077", "CPURASX_1", "{}", {}},
        {"cpuras ignored", "rule_csr_077", "cpuras_1", "{}", {}},
        {"NPURAS missing die",
         "rule_csr_079",
         "NPURAS_1",
         R"({"CarrierBoardId": 1, "NPUIndex": 0})",
         {issue("NPURAS_1", {{2, ""}})}},
        {"RASIPMBChannelMap empty maps",
         "rule_csr_084",
         "RASIPMBChannelMap_1",
         R"({"Maps": []})",
         {issue("RASIPMBChannelMap_1", {{0, ""}})}},
        {"FaultPrediction kinds",
         "rule_csr_100",
         "FaultPrediction_1",
         R"({"DfpEnable": 1, "DiskLifespanEstimateEnabled": "true", "DiskLifespanEstimateAlarmEnabled": false})",
         {issue("FaultPrediction_1", {{0, ""}, {1, ""}})}},
        {"DataAcquisitionService 2",
         "rule_csr_099",
         "DataAcquisitionService_1",
         R"({"Enabled": 2})",
         {issue("DataAcquisitionService_1", {{0, ""}})}},
        {"DataAcquisitionService true",
         "rule_csr_099",
         "DataAcquisitionService_1",
         R"({"Enabled": true})",
         {issue("DataAcquisitionService_1", {{0, ""}})}},
        {"DataAcquisitionService string",
         "rule_csr_099",
         "DataAcquisitionService_1",
         R"({"Enabled": "1"})",
         {issue("DataAcquisitionService_1", {{0, ""}})}},
        {"DataAcquisitionService missing",
         "rule_csr_099",
         "DataAcquisitionService_1",
         "{}",
         {issue("DataAcquisitionService_1", {{0, ""}})}},
        {"DataAcquisitionService 0", "rule_csr_099", "DataAcquisitionService_1", R"({"Enabled": 0})", {}},
        {"DataAcquisitionService 1", "rule_csr_099", "DataAcquisitionService_1", R"({"Enabled": 1})", {}},
        {"PowerPoint without Id and Status",
         "rule_csr_120",
         "PowerPoint_1",
         R"({"PowerType": 2, "PowerWatts": 10})",
         {issue("PowerPoint_1", {{0, "Id"}, {0, "Status"}})}},
        {"PowerPoint type 4",
         "rule_csr_120",
         "PowerPoint_1",
         R"({"Id": 1, "PowerType": 4, "PowerWatts": 10, "Status": 0})",
         {issue("PowerPoint_1", {{1, ""}})}},
        {"PowerPoint type as string is a finding",
         "rule_csr_120",
         "PowerPoint_1",
         R"({"Id": 1, "PowerType": "1", "PowerWatts": 10})",
         {issue("PowerPoint_1", {{1, ""}, {0, "Status"}})}},
        {"PowerPoint missing type: key line only",
         "rule_csr_120",
         "PowerPoint_1",
         R"({"Id": 1, "PowerWatts": 10, "Status": 0})",
         {issue("PowerPoint_1", {{0, "PowerType"}})}},
        {"PowerPoint type 2",
         "rule_csr_120",
         "PowerPoint_1",
         R"({"Id": 1, "PowerType": 2, "PowerWatts": 1, "Status": 0})",
         {}},
        {"PowerPointMgmt empty ids",
         "rule_csr_121",
         "PowerPointMgmt_1",
         R"({"Function": 1, "DeviceTypeIds": []})",
         {issue("PowerPointMgmt_1", {{2, ""}})}},
        {"PowerPointMgmt ids as object is a finding",
         "rule_csr_121",
         "PowerPointMgmt_1",
         R"({"Function": 1, "DeviceTypeIds": {}})",
         {issue("PowerPointMgmt_1", {{2, ""}})}},
        {"PowerPointMgmt without Function",
         "rule_csr_121",
         "PowerPointMgmt_1",
         R"({"DeviceTypeIds": [0]})",
         {issue("PowerPointMgmt_1", {{0, "Function"}})}},
        {"PowerPointMgmt without ids",
         "rule_csr_121",
         "PowerPointMgmt_1",
         R"({"Function": 1})",
         {issue("PowerPointMgmt_1", {{1, "DeviceTypeIds"}})}},
        {"FDMService only FDMEnable",
         "rule_csr_076",
         "FDMService_1",
         R"({"FDMEnable": 1})",
         {issue("FDMService_1", {{2, ""},
                                 {4, ""},
                                 {6, ""},
                                 {7, ""},
                                 {8, ""},
                                 {9, ""},
                                 {10, ""},
                                 {11, ""},
                                 {12, ""},
                                 {13, ""},
                                 {14, ""},
                                 {15, ""},
                                 {16, ""}})}},
        {"FDMService complete", "rule_csr_076", "FDMService_1", fdmService("1", R"("Reset")", R"("NoAction")"), {}},
        {"FDMService enable 2",
         "rule_csr_076",
         "FDMService_1",
         fdmService("2", R"("Reset")", R"("NoAction")"),
         {issue("FDMService_1", {{1, ""}})}},
        {"FDMService enable true is a finding",
         "rule_csr_076",
         "FDMService_1",
         fdmService("true", R"("Reset")", R"("NoAction")"),
         {issue("FDMService_1", {{1, ""}})}},
        {"FDMService lower-case policy",
         "rule_csr_076",
         "FDMService_1",
         fdmService("0", R"("reset")", R"("PowerOff")"),
         {issue("FDMService_1", {{3, ""}})}},
        {"FDMService empty policy",
         "rule_csr_076",
         "FDMService_1",
         fdmService("0", R"("PowerOff")", R"("")"),
         {issue("FDMService_1", {{5, ""}})}},
        {"FDMService numeric policy is a finding",
         "rule_csr_076",
         "FDMService_1",
         fdmService("0", R"("PowerOff")", "5"),
         {issue("FDMService_1", {{5, ""}})}},
    };
    // EXPECT_EQ does not stop the loop, so one run shows every failing case, told apart by its
    // label.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.ruleId, c.object, c.json), c.expected) << c.label;
    }
}

// This rule chooses its later checks by the value of LocalSystemId, which is why it is tested
// apart from the table rows.
TEST_F(CsrDataAcquisitionCheckTest, FdmDomainBranchesOnTheLocalSystemId) {
    struct Case {
        const char* label;
        const char* json;
        // Template indexes in the order they must be reported. The key text is empty for each, as
        // this rule's lines take no argument.
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"CPU branch", R"({"LocalSystemId": 0})", {0, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"other branch", R"({"LocalSystemId": 2})", {0, 2, 3, 10}},
        {"other branch, complete",
         R"({"GlobalSystemId": 1, "Soc": 1, "SysStatus": 1, "LocalSystemId": 1,
                                      "ClearSysStatusRstOut": 1})",
         {}},
        {"absent", R"({"ClearSysStatusRstOut": 1, "ProcessorsStatus": 1})", {0, 2, 3, 1}},
        {"string", R"({"LocalSystemId": "0"})", {0, 2, 3}},
        {"float", R"({"LocalSystemId": 0.0})", {0, 2, 3}},
        {"lines in check order", R"({"SysStatus": 1})", {0, 2, 1}},
    };
    // Eleven lines cover the indexes 0 to 10, the highest being the one for a nonzero
    // LocalSystemId.
    const GrammarRuleCsrFDMDomain rule(test::echoConfig(test::TemplateShape(11, {0, 0})));
    for (const Case& c : cases) {
        std::vector<L> lines;
        for (int i : c.lines) {
            lines.emplace_back(i, "");
        }
        // An empty index list stands for no issue at all, which issue cannot express because it
        // would still write the headers.
        EXPECT_EQ(file_.run(rule, c.json, "FDMDomain_1"),
                  c.lines.empty() ? Lines{} : Lines{issue("FDMDomain_1", lines)})
            << c.label;
    }
    // The empty object would lack every required key, so the empty result shows that FDMDomainX is
    // not taken for FDMDomain.
    EXPECT_EQ(file_.run(rule, "{}", "FDMDomainX_1"), Lines{});
}

// A rule collects its lines first and appends the issue at the end, so an exception midway must
// leave the context without a partial issue. All runs here share one context, and the count at the
// end covers them together.
TEST_F(CsrDataAcquisitionCheckTest, FailsWithoutAppendingOnBadConfigurationOrContext) {
    const CsrDataAcquisitionRule& memoryRas = row("rule_csr_078");
    const CsrDataAcquisitionCheck shortConfig(memoryRas, test::echoConfig(test::TemplateShape(4, {0, 0})));
    EXPECT_THROW(file_.run(shortConfig, R"({"SystemId": 1, "DimmId": "x"})", "MemoryRAS_1"), std::out_of_range)
        << "line 4 missing: the earlier lines are lost";
    // The same short configuration causes no error for a complete entry, since templates are
    // looked up when there is a finding and not when the rule is built.
    EXPECT_EQ(file_.run(shortConfig, cat(MEMORY_RAS_ENTRY, "}"), "MemoryRAS_1"), Lines{}) << "no finding, no line read";
    const CsrDataAcquisitionRule& powerPoint = row("rule_csr_120");
    const CsrDataAcquisitionCheck keyedWithoutPlaceholder(powerPoint, test::echoConfig({{0, 0}, {0, 0}}));
    EXPECT_THROW(file_.run(keyedWithoutPlaceholder, "{}", "PowerPoint_1"), std::runtime_error);
    const CsrDataAcquisitionCheck complete(memoryRas, test::echoConfig(shapeOf(memoryRas.checks)));
    // Without the object argument the context has no object key, and the rule throws even though
    // its configuration is complete.
    EXPECT_THROW(file_.run(complete, "{}"), std::runtime_error) << "no object key";
    EXPECT_THROW(file_.run(complete, "[1]", "MemoryRAS_1"), std::exception) << "entry that is not an object";
    const GrammarRuleCsrFDMDomain fdmShort(test::echoConfig(test::TemplateShape(10, {0, 0})));
    EXPECT_THROW(file_.run(fdmShort, R"({"LocalSystemId": 1})", "FDMDomain_1"), std::out_of_range);
    // Neither the throwing runs nor the complete MemoryRAS entry may have added an issue.
    EXPECT_EQ(file_.context().issuesCount(), 0);
}

// The rule must stay silent for its own class, with and without a suffix, and for a foreign class.
TEST_F(CsrDataAcquisitionCheckTest, PcieRasCollectorReportsNothing) {
    const GrammarRuleCsrPCIeRASCollector rule(test::echoConfig({{0, 0}}));
    for (const char* object : {"PCIeRASCollector_1", "PCIeRASCollector", "Bios_1"}) {
        EXPECT_EQ(file_.run(rule, "{}", object), Lines{}) << object;
        // An array as entry makes the table-driven check throw, but here it must pass without an
        // exception.
        EXPECT_EQ(file_.run(rule, "[1]", object), Lines{}) << object;
    }
}

}  // namespace
