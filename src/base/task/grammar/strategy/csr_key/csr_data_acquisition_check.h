#pragma once
// The CSR rules that check, beside presence, the kind and value of some keys of every object of one
// class, one row per rule.
//
// Each check of a row runs, in row order, whatever the earlier ones found, and a failed check adds its
// line of both templates. A guarded check first tests the key (missing: its key line) and tests the
// value only when the key is there. A kind test is exact: 1.0 is not an integer, "1" not a number, and a
// value of the wrong kind is a finding of the check, never a failure of the rule.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_issue.h"
#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/task/grammar/strategy/csr_key/csr_sub_system_check_key_exists.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"

namespace base::task::grammar::strategy::csr_key {

enum class ValueTest {
    // The key is there, whatever its value (null included).
    present,
    // As present, but a missing key's line is filled with [key].
    keyed,
    integer,
    boolean,
    nonEmptyString,
    nonEmptyArray,
    // A string equal to one of `strings`.
    stringFromList,
    // An integer equal to one of `integers`.
    integerFromList,
};

// How a guarded check reports a missing key before its value test.
enum class KeyReport { unguarded, plain, keyed };

struct DataCheck {
    std::string_view key;
    ValueTest test;
    std::size_t line;
    KeyReport keyReport = KeyReport::unguarded;
    std::size_t keyLine = 0;
    std::span<const std::string_view> strings = {};
    std::span<const std::int64_t> integers = {};
};

// The heading's "2%": the object's name, or "对象（" + name + "）配置".
enum class Subject { objectName, objectConfig };

struct CsrDataAcquisitionRule {
    std::string_view ruleId;
    // Names the rule in logs and test names.
    std::string_view name;
    std::string_view objectClass;
    Subject subject;
    std::span<const DataCheck> checks;
};

namespace data_checks {
using V = ValueTest;
inline constexpr std::int64_t ZERO_ONE[] = {0, 1};
inline constexpr std::int64_t POWER_TYPES[] = {1, 2, 3};
inline constexpr std::string_view MANAGE_CHIPS[] = {"Mcu", "Cpld"};
inline constexpr std::string_view CATERR_POLICIES[] = {"NoAction", "Reset", "PowerOff"};

inline constexpr DataCheck PCIE_DEVICE[] = {
    {"GroupPosition", V::nonEmptyString, 0},
    {"DeviceName", V::nonEmptyString, 1},
    {"FunctionClass", V::integer, 2},
};
inline constexpr DataCheck FDM_SERVICE[] = {
    {"FDMEnable", V::integerFromList, 1, KeyReport::plain, 0, {}, ZERO_ONE},
    {"UnknownCaterrPolicy", V::stringFromList, 3, KeyReport::plain, 2, CATERR_POLICIES},
    {"IdentifiedCaterrPolicy", V::stringFromList, 5, KeyReport::plain, 4, CATERR_POLICIES},
    {"MemPoorContactAlarmEnabled", V::present, 6},
    {"MemFaultIsolationEnabled", V::present, 7},
    {"MemPageOfflineEnabled", V::present, 8},
    {"MemADDDCEnabled", V::present, 9},
    {"MemSoftPPREnabled", V::present, 10},
    {"MemHardPPREnabled", V::present, 11},
    {"MemACLSEnabled", V::present, 12},
    {"HbmFPCEnabled", V::present, 13},
    {"HbmFaultIsolationEnabled", V::present, 14},
    {"HbmPageOfflineEnabled", V::present, 15},
    {"MemFaultIsolationMode", V::present, 16},
};
inline constexpr DataCheck CPU_RAS[] = {
    {"SystemId", V::present, 0},
    {"LogicalId", V::present, 1},
    {"TotemRstOut", V::present, 2},
};
inline constexpr DataCheck MEMORY_RAS[] = {
    {"SystemId", V::present, 0},         {"Name", V::nonEmptyString, 1}, {"LogicalCpuId", V::present, 2},
    {"LogicalChannelId", V::integer, 3}, {"DimmId", V::integer, 4},      {"SerialNumber", V::nonEmptyString, 5},
};
inline constexpr DataCheck NPU_RAS[] = {
    {"CarrierBoardId", V::present, 0},
    {"NPUIndex", V::present, 1},
    {"DieIndex", V::present, 2},
};
inline constexpr DataCheck RAS_ERROR_CODE[] = {
    {"Subject", V::integer, 0},
    {"Type", V::integer, 1},
    {"CodeList", V::nonEmptyArray, 2},
};
inline constexpr DataCheck SYSTEM_RAS[] = {{"SystemId", V::present, 0}};
inline constexpr DataCheck BOARD_RAS[] = {
    {"Name", V::nonEmptyString, 0},
    {"ManageChip", V::stringFromList, 1, KeyReport::unguarded, 0, MANAGE_CHIPS},
    {"BoardLogChip", V::nonEmptyString, 2},
    {"GetLenthCmd", V::nonEmptyString, 3},
    {"SetStartPosCmd", V::nonEmptyString, 4},
};
inline constexpr DataCheck RAS_IPMB_CHANNEL_MAP[] = {{"Maps", V::nonEmptyArray, 0}};
inline constexpr DataCheck DATA_ACQUISITION_SERVICE[] = {
    {"Enabled", V::integerFromList, 0, KeyReport::unguarded, 0, {}, ZERO_ONE}};
inline constexpr DataCheck FAULT_PREDICTION[] = {
    {"DfpEnable", V::boolean, 0},
    {"DiskLifespanEstimateEnabled", V::boolean, 1},
    {"DiskLifespanEstimateAlarmEnabled", V::boolean, 2},
};
inline constexpr DataCheck POWER_POINT[] = {
    {"Id", V::keyed, 0},
    {"PowerType", V::integerFromList, 1, KeyReport::keyed, 0, {}, POWER_TYPES},
    {"PowerWatts", V::keyed, 0},
    {"Status", V::keyed, 0},
};
inline constexpr DataCheck POWER_POINT_MGMT[] = {
    {"Function", V::keyed, 0},
    {"DeviceTypeIds", V::nonEmptyArray, 2, KeyReport::keyed, 1},
};
inline constexpr DataCheck FDM_DOMAIN[] = {
    {"GlobalSystemId", V::present, 0},
    {"Soc", V::present, 2},
    {"SysStatus", V::present, 3},
    {"LocalSystemId", V::present, 1},
};
inline constexpr DataCheck FDM_DOMAIN_CPU[] = {
    {"SystemCPUErrorRestart", V::present, 4},      {"ProcessorsStatus", V::present, 5},
    {"ClearSystemCPUErrorRestart", V::present, 6}, {"ErrorModuleInfo", V::present, 7},
    {"ErrModuleStatus1", V::present, 8},           {"ErrModuleStatus2", V::present, 9},
};
inline constexpr DataCheck FDM_DOMAIN_OTHER[] = {{"ClearSysStatusRstOut", V::present, 10}};
}  // namespace data_checks

// Ordered by rule id.
inline constexpr std::array CSR_DATA_ACQUISITION_RULES{
    CsrDataAcquisitionRule{"rule_csr_050", "GrammarRuleCsrPCIeDevice", "PCIeDevice", Subject::objectConfig,
                           data_checks::PCIE_DEVICE},
    CsrDataAcquisitionRule{"rule_csr_076", "GrammarRuleCsrFDMService", "FDMService", Subject::objectName,
                           data_checks::FDM_SERVICE},
    CsrDataAcquisitionRule{"rule_csr_077", "GrammarRuleCsrCPURAS", "CPURAS", Subject::objectName, data_checks::CPU_RAS},
    CsrDataAcquisitionRule{"rule_csr_078", "GrammarRuleCsrMemoryRAS", "MemoryRAS", Subject::objectName,
                           data_checks::MEMORY_RAS},
    CsrDataAcquisitionRule{"rule_csr_079", "GrammarRuleCsrNPURAS", "NPURAS", Subject::objectName, data_checks::NPU_RAS},
    CsrDataAcquisitionRule{"rule_csr_080", "GrammarRuleCsrRASErrorCode", "RASErrorCode", Subject::objectName,
                           data_checks::RAS_ERROR_CODE},
    CsrDataAcquisitionRule{"rule_csr_081", "GrammarRuleCsrSystemRAS", "SystemRAS", Subject::objectName,
                           data_checks::SYSTEM_RAS},
    CsrDataAcquisitionRule{"rule_csr_083", "GrammarRuleCsrBoardRAS", "BoardRAS", Subject::objectName,
                           data_checks::BOARD_RAS},
    CsrDataAcquisitionRule{"rule_csr_084", "GrammarRuleCsrRASIPMBChannelMap", "RASIPMBChannelMap", Subject::objectName,
                           data_checks::RAS_IPMB_CHANNEL_MAP},
    CsrDataAcquisitionRule{"rule_csr_099", "GrammarRuleCsrDataAcquisitionService", "DataAcquisitionService",
                           Subject::objectName, data_checks::DATA_ACQUISITION_SERVICE},
    CsrDataAcquisitionRule{"rule_csr_100", "GrammarRuleCsrFaultPrediction", "FaultPrediction", Subject::objectName,
                           data_checks::FAULT_PREDICTION},
    CsrDataAcquisitionRule{"rule_csr_120", "GrammarRuleCsrPowerPoint", "PowerPoint", Subject::objectName,
                           data_checks::POWER_POINT},
    CsrDataAcquisitionRule{"rule_csr_121", "GrammarRuleCsrPowerPointMgmt", "PowerPointMgmt", Subject::objectName,
                           data_checks::POWER_POINT_MGMT},
};

class CsrDataAcquisitionCheck : public CsrSubSystemCheckKeyExists {
  public:
    // row: kept by reference (a constant of this header).
    CsrDataAcquisitionCheck(const CsrDataAcquisitionRule& row, const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    // Value: one entry of "Objects", its name the context's object key (throws when none is set, and
    // when an entry of the class is not an object).
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    // Called for every object of every CSR file: straight to the value form.
    void validate(const schema::SchemaCheckPayLoad& payload, GrammarFileContext& context) const override {
        validate(payload.value, context);
    }

    const CsrDataAcquisitionRule& row() const { return row_; }

  protected:
    // The row's checks; a rule with checks beyond its row adds them here.
    virtual void checkDataAcquisition(const util::json::FastJsonObject& obj, GrammarIssue& issue) const;
    void runChecks(const util::json::FastJsonObject& obj, GrammarIssue& issue, std::span<const DataCheck> checks) const;

  private:
    // Adds line `line` of both templates, as written.
    void report(GrammarIssue& issue, std::size_t line) const;

    const CsrDataAcquisitionRule& row_;
};

// FDMDomain objects: the four common keys, then by "LocalSystemId" (an integer; other kinds stop here)
// the CPU keys when it is 0, "ClearSysStatusRstOut" otherwise.
class GrammarRuleCsrFDMDomain : public CsrDataAcquisitionCheck {
  public:
    static constexpr char RULE_ID[] = "rule_csr_075";
    static constexpr CsrDataAcquisitionRule ROW{RULE_ID, "GrammarRuleCsrFDMDomain", "FDMDomain", Subject::objectName,
                                                data_checks::FDM_DOMAIN};
    explicit GrammarRuleCsrFDMDomain(const util::json::FastJsonObject& config);

  protected:
    void checkDataAcquisition(const util::json::FastJsonObject& obj, GrammarIssue& issue) const override;
};

// Registered so that a configuration naming it loads; it has no check of its own and reports nothing.
class GrammarRuleCsrPCIeRASCollector : public ComplexCheckRule {
  public:
    static constexpr char RULE_ID[] = "rule_csr_082";
    explicit GrammarRuleCsrPCIeRASCollector(const util::json::FastJsonObject& config);
};

}  // namespace base::task::grammar::strategy::csr_key
