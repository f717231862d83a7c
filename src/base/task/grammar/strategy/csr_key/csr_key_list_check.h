/*
 * Holds key lists and rule rows as compile-time tables, together with the one class that applies
 * them. A row names an object class, a list from the keys namespace and a line form;
 * CsrKeyListCheck is built with a row and refers to it for its whole lifetime. The payload form of
 * validate() passes the value to the other form, which skips objects of other classes and hands
 * incomplete ones to checkKeys(). The rules therefore differ in their row data, not in code.
 */
#pragma once
// The CSR rules that require a fixed list of keys in every object of one class, one row per rule.
//
// A row's object class is compared with the class part of the object's name (text before the first
// "_"), exactly. Each object of the class gets at most one issue, headed with the file and object
// names, with one numbered line per missing key in list order. Line form:
// - indexed: the key at position i uses template line i, as written (one line per key);
// - keyed: every key uses template line 0, its "1%" filled with the key.
#include <array>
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

// The form decides whether list order matters beyond the order of the output. Under indexed,
// moving a key pairs it with another key's message; under keyed, a move only reorders the reported
// lines.
enum class KeyLineForm { indexed, keyed };

// A row owns no text or keys: its views and span point at string literals and at the constexpr
// arrays below, which live as long as the program. A row built from temporaries would leave them
// dangling.
struct CsrKeyListRule {
    // Copied into a std::string when the check is constructed, and passed to the base class.
    std::string_view ruleId;
    // Names the rule in logs and test names.
    std::string_view name;
    // The whole class part must match: "NPUCard_1" gives "NPUCard" and so meets the row of
    // rule_csr_073, not the "NPU" row of rule_csr_061.
    std::string_view objectClass;
    // With an empty list validate() would find nothing missing and return before building an
    // issue, so the rule would report nothing.
    std::span<const std::string_view> keys;
    KeyLineForm form;
};

namespace keys {
using K = std::string_view;
inline constexpr K BIOS[] = {"SystemId", "ResetCmos", "UpgradeFailed", "RecoverFailed"};
inline constexpr K SECURE_BOOT_OPTIONS[] = {"SystemId", "CertificateExpired"};
inline constexpr K SYSTEM_FIRMWARE_PROGRESS[] = {"KBCError", "VideoError"};
inline constexpr K MAPS[] = {"Maps"};
inline constexpr K SPI_RATE[] = {"Rate"};
inline constexpr K BIOS_FIRMWARE_CUSTOM_CONFIG[] = {"CMSSignEnable"};
inline constexpr K NPU[] = {"Name",
                            "Id",
                            "SystemId",
                            "CapabilitySupportMask",
                            "ComputeCapability",
                            "Presence",
                            "Architecture",
                            "InstructionSet",
                            "Manufacturer",
                            "Version",
                            "Model",
                            "TotalCores",
                            "Health",
                            "ECCAlarmStatus",
                            "DiagnosticFault",
                            "PredictiveFault",
                            "PowerOn",
                            "ThermalTrip",
                            "Position",
                            "Location",
                            "Slot",
                            "PowerState"};
inline constexpr K NPU_FIRMWARE[] = {"Address", "RefChip", "Slot"};
// Keyed, with 23 keys. Only presence is asked for, so the kind of value behind a key such as
// "TemperatureCelsius" is not examined here.
inline constexpr K CPU[] = {"SystemId",
                            "PhysicalId",
                            "LogicalId",
                            "Presence",
                            "Architecture",
                            "CATERR",
                            "Position",
                            "DeviceLocator",
                            "Enabled",
                            "Health",
                            "Name",
                            "IsMemoryPresence",
                            "Id",
                            "DiagnosticFault",
                            "PredictiveFault",
                            "ProcessorHot",
                            "ThermalTrip",
                            "ClearThermalTrip",
                            "PowerGood",
                            "TemperatureCelsius",
                            "MaxMemoryTemperatureCelsius",
                            "MaxMemoryTemperatureName",
                            "Manufacturer"};
// Serves both rule_csr_064 and rule_csr_066, whose rows differ in object class: CPUMetrics for the
// first, MemoryMetrics for the second.
inline constexpr K BANDWIDTH_THRESHOLD[] = {"BandwidthThresholdPercent"};
// Keyed, so the 18 keys can be regrouped without touching the templates; only the order of the
// reported lines would change.
inline constexpr K MEMORY[] = {"SystemId",
                               "DimmNum",
                               "Name",
                               "DimmName",
                               "Presence",
                               "CpuId",
                               "NodeId",
                               "ChannelId",
                               "LogicalChannelId",
                               "DimmId",
                               "DiagnosticFault",
                               "PredictiveFault",
                               "OriginalPartNumber",
                               "Position",
                               "DeviceLocator",
                               "SilkText",
                               "SerialNumber",
                               "Health"};
inline constexpr K PMU[] = {"PmuType", "ResetPmu", "SFPMaxTemperature", "SystemId"};
// Positions count across the rows of the initialiser: "Name" closes the first row at index 3 and
// "PhysicalChannelId" opens the second at index 4.
inline constexpr K MEMORY_CHANNEL[] = {"DiagnosticFault",   "LogicalChannelId", "LogicalCpuId", "Name",
                                       "PhysicalChannelId", "SystemId"};
inline constexpr K DFT_PERIODIC[] = {"DeviceNum", "Id", "ItemName", "ProcessPeriod", "Type"};
inline constexpr K DFT_MCU[] = {"DeviceNum", "Id", "ItemName", "Slot", "Type"};
// Shared by rule_csr_072 and rule_csr_074. "Maps" is index 1 here but index 0 in MAPS, so
// templates written for one list do not fit the other.
inline constexpr K DEVICE_TYPE_MAPS[] = {"DeviceType", "Maps"};
inline constexpr K NPU_CARD[] = {"Name",       "CardDescription", "DeviceName",      "RefChip",
                                 "RefEeprom",  "RefFrudata",      "Model",           "SlotNumber",
                                 "PcbVersion", "BoardID",         "FirmwareVersion", "CardPartNumber"};
inline constexpr K LSW_SWITCH_INFO[] = {"PowerState", "ErrorCode", "SlotNumber", "Type", "Unit"};
// "Unit" sits at index 7 here, at 4 in LSW_SWITCH_INFO and LSW_PHY_INFO, and at 1 in
// LSW_VLAN_INFO. The template line belongs to the position in the list, not to the key's name.
inline constexpr K LSW_PORT_INFO[] = {"AccFrameType", "ConPhyAddr", "ExtMode",  "LogicId",
                                      "PVid",         "PhysicalId", "PortType", "Unit"};
inline constexpr K LSW_PHY_INFO[] = {"ChipRst", "PhysicalAddr", "PhysicalId", "PowerState", "Unit"};
inline constexpr K LSW_VLAN_INFO[] = {"Member", "Unit", "Untaged", "VlanId"};
inline constexpr K DEVICE_CHIP[] = {"Chip", "DeviceType", "Slot"};
inline constexpr K PCIE_DEVICE[] = {"DeviceType", "FunctionClass", "GroupPosition", "Container"};
inline constexpr K PCIE_CARD[] = {"BoardName",     "Bus",    "Description", "DevBus",      "DevDevice",
                                  "DevFunction",   "Device", "DeviceID",    "DeviceName",  "Function",
                                  "FunctionClass", "Health", "LaneOwner",   "Model",       "Name",
                                  "Position",      "SlotID", "SubDeviceID", "SubVendorID", "VendorID"};
inline constexpr K PCIE_ADDR_INFO[] = {"ComponentType",     "ContainerSlot", "ContainerUID",
                                       "ContainerUnitType", "GroupPosition", "Location"};
inline constexpr K BUSINESS_CONNECTOR[] = {"ConnectorType", "Direction", "LinkWidth", "MaxLinkRate", "Name", "Slot"};
inline constexpr K SER_DES[] = {"ID", "LinkWidth", "ModeConfigs", "Name", "SocketID", "WorkMode"};
// "Configurations" is looked up as a key of the object itself; what it contains is not inspected
// by this check.
inline constexpr K UNIT_CONFIGURATION[] = {"Configurations", "Port1LinkInfo", "SlotNumber", "SlotSilkText", "SlotType"};
inline constexpr K BUSINESS_TOPO_NODE[] = {"RefSmcChip", "Slot", "Type"};
inline constexpr K BDF_CONFIG[] = {"BDFConfigs", "SocketId"};
inline constexpr K LOG_SERVICES[] = {"OperationLogAlmostFull", "SecurityLogAlmostFull"};
// Keyed, with 11 keys. The similar names are separate requirements: "ProductName" does not stand
// in for "ProductAlias" or "DefaultProductAlias".
inline constexpr K PRODUCT[] = {"ProductName",     "ProductAlias",       "DefaultProductAlias", "ProductPicture",
                                "ProductUniqueID", "ProductVendorID",    "ProductId",           "ProductVersion",
                                "DeviceOwnerId",   "DeviceSerialNumber", "DeviceName"};
inline constexpr K CONTACT[] = {"Copyright", "DefaultCopyright", "QRCodeSupported"};
inline constexpr K BMC[] = {"SoftwareName", "SoftwareType"};
// Has the DFT_PERIODIC keys plus "Slot", but is used in keyed form by rule_csr_126, rule_csr_127,
// rule_csr_128 and rule_csr_138. Appending a key needs no new template line, yet tightens all four
// rules.
inline constexpr K DFT_SLOT[] = {"DeviceNum", "Id", "ItemName", "ProcessPeriod", "Type", "Slot"};
inline constexpr K RMCP_CIPHER_SUITES[] = {"SuitId", "Enabled", "AuthenticationAlgorithm", "IntegrityAlgorithm",
                                           "ConfidentialityAlgorithm"};
inline constexpr K SOL[] = {"Id",           "Enabled",    "SerialDirect",   "Mode",
                            "AuthenWay",    "EncryWay",   "PrivilegeLevel", "SendThreshold",
                            "SendInterval", "RetryCount", "SetProgress",    "IPMISOLEnabled"};
// "StandardPayloadSupport" also appears in CHANNEL_CONFIG. Each list is tested on one object of
// its own class, so having the key in a ChannelConfig object does not satisfy this one.
inline constexpr K USER_PAYLOAD[] = {"Id", "StandardPayloadSupport", "StandardPayloadEnable"};
inline constexpr K CHANNEL_CONFIG[] = {"Id",
                                       "PrivilegeLimit",
                                       "AccessSet",
                                       "PEFEnable",
                                       "AuthMethod",
                                       "UserAuthEnable",
                                       "AccessMode",
                                       "PrivilegeSet",
                                       "StandardPayloadSupport",
                                       "SessionPayloadSupport",
                                       "OEMPayloadSupport",
                                       "KGValue"};
inline constexpr K UMS[] = {"Name",        "CapacityKB", "FileSystem",           "MountPoint",         "Enable",
                            "BiosSupport", "FlashDev",   "FreeUpdateSpaceBytes", "MaxUpdateSpaceBytes"};
inline constexpr K SP[] = {"BootCount", "SPTimeout", "SPFinished"};
// With a single key the early return in validate() settles the matter: an issue is built exactly
// when "State" is absent.
inline constexpr K VONDRA[] = {"State"};
// The keys are required independently of each other: an object must hold "PortNum" whatever
// "Supported" or "Enabled" says.
inline constexpr K USB_LOCAL_OM_SERVICE[] = {"Supported",
                                             "Presence",
                                             "Enabled",
                                             "RefCcChipOn",
                                             "RefCcChipSgm",
                                             "CcChipOnAttachStatus",
                                             "CcChipSgmAttachStatus",
                                             "GLedStatus",
                                             "RLedStatus",
                                             "RndisHostIpAddr",
                                             "PortNum"};
}  // namespace keys

// Short names for the last column of the table. The form has no default of its own, and a row that
// left it out would be value-initialised to indexed, the first enumerator.
inline constexpr KeyLineForm INDEXED = KeyLineForm::indexed;
inline constexpr KeyLineForm KEYED = KeyLineForm::keyed;

// Ordered by rule id.
inline constexpr std::array CSR_KEY_LIST_RULES{
    CsrKeyListRule{"rule_csr_052", "GrammarRuleCsrBiosComponentCheck", "Bios", keys::BIOS, INDEXED},
    CsrKeyListRule{"rule_csr_054", "GrammarRuleCsrSecureBootOptionsComponentCheck", "SecureBootOptions",
                   keys::SECURE_BOOT_OPTIONS, INDEXED},
    CsrKeyListRule{"rule_csr_055", "GrammarRuleCsrSystemFirmwareProgressComponentCheck", "SystemFirmwareProgress",
                   keys::SYSTEM_FIRMWARE_PROGRESS, INDEXED},
    CsrKeyListRule{"rule_csr_056", "GrammarRuleCsrBIOSIPMIChannelConfigComponentCheck", "BIOSIPMIChannelConfig",
                   keys::MAPS, INDEXED},
    CsrKeyListRule{"rule_csr_057", "GrammarRuleCsrSPIRateComponentCheck", "SPIRate", keys::SPI_RATE, INDEXED},
    CsrKeyListRule{"rule_csr_058", "GrammarRuleCsrBIOSMultihostConfigComponentCheck", "BIOSMultihostConfig", keys::MAPS,
                   INDEXED},
    CsrKeyListRule{"rule_csr_060", "GrammarRuleCsrBiosFirmwareCustomConfigComponentCheck", "BiosFirmwareCustomConfig",
                   keys::BIOS_FIRMWARE_CUSTOM_CONFIG, INDEXED},
    CsrKeyListRule{"rule_csr_061", "GrammarRuleCsrNPUComponentCheck", "NPU", keys::NPU, KEYED},
    CsrKeyListRule{"rule_csr_062", "GrammarRuleCsrNPUFirmwareComponentCheck", "NPUFirmware", keys::NPU_FIRMWARE,
                   INDEXED},
    CsrKeyListRule{"rule_csr_063", "GrammarRuleCsrCPUComponentCheck", "CPU", keys::CPU, KEYED},
    CsrKeyListRule{"rule_csr_064", "GrammarRuleCsrCPUMetricsComponentCheck", "CPUMetrics", keys::BANDWIDTH_THRESHOLD,
                   INDEXED},
    CsrKeyListRule{"rule_csr_065", "GrammarRuleCsrMemoryComponentCheck", "Memory", keys::MEMORY, KEYED},
    CsrKeyListRule{"rule_csr_066", "GrammarRuleCsrMemoryMetricsComponentCheck", "MemoryMetrics",
                   keys::BANDWIDTH_THRESHOLD, INDEXED},
    CsrKeyListRule{"rule_csr_067", "GrammarRuleCsrPmuComponentCheck", "Pmu", keys::PMU, INDEXED},
    CsrKeyListRule{"rule_csr_068", "GrammarRuleCsrMemoryChannelComponentCheck", "MemoryChannel", keys::MEMORY_CHANNEL,
                   INDEXED},
    CsrKeyListRule{"rule_csr_069", "GrammarRuleCsrDftPmuComponentCheck", "DftPmu", keys::DFT_PERIODIC, INDEXED},
    CsrKeyListRule{"rule_csr_070", "GrammarRuleCsrDftSPIComponentCheck", "DftSPI", keys::DFT_PERIODIC, INDEXED},
    CsrKeyListRule{"rule_csr_071", "GrammarRuleCsrDftMcuComponentCheck", "DftMcu", keys::DFT_MCU, INDEXED},
    CsrKeyListRule{"rule_csr_072", "GrammarRuleCsrNPUBDFConfigComponentCheck", "NPUBDFConfig", keys::DEVICE_TYPE_MAPS,
                   INDEXED},
    CsrKeyListRule{"rule_csr_073", "GrammarRuleCsrNPUCardComponentCheck", "NPUCard", keys::NPU_CARD, INDEXED},
    CsrKeyListRule{"rule_csr_074", "GrammarRuleCsrCPUIPMIChannelConfigComponentCheck", "CPUIPMIChannelConfig",
                   keys::DEVICE_TYPE_MAPS, INDEXED},
    CsrKeyListRule{"rule_csr_093", "GrammarRuleCsrLswSwitchInfoComponentCheck", "LswSwitchInfo", keys::LSW_SWITCH_INFO,
                   INDEXED},
    CsrKeyListRule{"rule_csr_094", "GrammarRuleCsrLswPortInfoComponentCheck", "LswPortInfo", keys::LSW_PORT_INFO,
                   INDEXED},
    CsrKeyListRule{"rule_csr_095", "GrammarRuleCsrLswPhyInfoComponentCheck", "LswPhyInfo", keys::LSW_PHY_INFO, INDEXED},
    CsrKeyListRule{"rule_csr_096", "GrammarRuleCsrLswVlanInfoComponentCheck", "LswVlanInfo", keys::LSW_VLAN_INFO,
                   INDEXED},
    CsrKeyListRule{"rule_csr_097", "GrammarRuleCsrDeviceChipComponentCheck", "DeviceChip", keys::DEVICE_CHIP, INDEXED},
    CsrKeyListRule{"rule_csr_101", "GrammarRuleCsrLogServices", "LogServices", keys::LOG_SERVICES, KEYED},
    CsrKeyListRule{"rule_csr_102", "GrammarRuleCsrPCIeDeviceComponentCheck", "PCIeDevice", keys::PCIE_DEVICE, INDEXED},
    CsrKeyListRule{"rule_csr_103", "GrammarRuleCsrPCIeCardComponentCheck", "PCIeCard", keys::PCIE_CARD, INDEXED},
    CsrKeyListRule{"rule_csr_104", "GrammarRuleCsrOCPCardComponentCheck", "OCPCard", keys::PCIE_CARD, INDEXED},
    CsrKeyListRule{"rule_csr_105", "GrammarRuleCsrPcieAddrInfoComponentCheck", "PcieAddrInfo", keys::PCIE_ADDR_INFO,
                   INDEXED},
    CsrKeyListRule{"rule_csr_106", "GrammarRuleCsrBusinessConnectorComponentCheck", "BusinessConnector",
                   keys::BUSINESS_CONNECTOR, INDEXED},
    CsrKeyListRule{"rule_csr_107", "GrammarRuleCsrSerDesComponentCheck", "SerDes", keys::SER_DES, INDEXED},
    CsrKeyListRule{"rule_csr_108", "GrammarRuleCsrUnitConfigurationComponentCheck", "UnitConfiguration",
                   keys::UNIT_CONFIGURATION, INDEXED},
    CsrKeyListRule{"rule_csr_109", "GrammarRuleCsrBusinessTopoNodeComponentCheck", "BusinessTopoNode",
                   keys::BUSINESS_TOPO_NODE, INDEXED},
    CsrKeyListRule{"rule_csr_110", "GrammarRuleCsrBDFConfigComponentCheck", "BDFConfig", keys::BDF_CONFIG, INDEXED},
    CsrKeyListRule{"rule_csr_111", "GrammarRuleCsrPCIeIPMIChannelConfigComponentCheck", "PCIeIPMIChannelConfig",
                   keys::MAPS, INDEXED},
    CsrKeyListRule{"rule_csr_123", "GrammarRuleCsrProduct", "Product", keys::PRODUCT, KEYED},
    CsrKeyListRule{"rule_csr_124", "GrammarRuleCsrContact", "Contact", keys::CONTACT, KEYED},
    CsrKeyListRule{"rule_csr_125", "GrammarRuleCsrBMC", "BMC", keys::BMC, KEYED},
    CsrKeyListRule{"rule_csr_126", "GrammarRuleCsrDftKeyBoard", "DftKeyBoard", keys::DFT_SLOT, KEYED},
    CsrKeyListRule{"rule_csr_127", "GrammarRuleCsrDftCD", "DftCD", keys::DFT_SLOT, KEYED},
    CsrKeyListRule{"rule_csr_128", "GrammarRuleCsrDftNewVideo", "DftNewVideo", keys::DFT_SLOT, KEYED},
    CsrKeyListRule{"rule_csr_129", "GrammarRuleCsrRMCPCipherSuites", "RMCPCipherSuites", keys::RMCP_CIPHER_SUITES,
                   KEYED},
    CsrKeyListRule{"rule_csr_130", "GrammarRuleCsrSOL", "SOL", keys::SOL, KEYED},
    CsrKeyListRule{"rule_csr_131", "GrammarRuleCsrUserPayload", "UserPayload", keys::USER_PAYLOAD, KEYED},
    CsrKeyListRule{"rule_csr_132", "GrammarRuleCsrChannelConfig", "ChannelConfig", keys::CHANNEL_CONFIG, KEYED},
    CsrKeyListRule{"rule_csr_134", "GrammarRuleCsrUms", "Ums", keys::UMS, KEYED},
    CsrKeyListRule{"rule_csr_135", "GrammarRuleCsrSP", "SP", keys::SP, KEYED},
    CsrKeyListRule{"rule_csr_136", "GrammarRuleCsrVondra", "Vondra", keys::VONDRA, KEYED},
    CsrKeyListRule{"rule_csr_137", "GrammarRuleCsrUsbLocalOMService", "UsbLocalOMService", keys::USB_LOCAL_OM_SERVICE,
                   KEYED},
    CsrKeyListRule{"rule_csr_138", "GrammarRuleCsrDftUsb", "DftUsb", keys::DFT_SLOT, KEYED},
};

// Adds only the row reference to the base class state. validate() is const and builds its issue
// locally, so this class carries nothing over from one object to the next.
class CsrKeyListCheck : public CsrSubSystemCheckKeyExists {
  public:
    // row: an element of CSR_KEY_LIST_RULES (kept by reference).
    CsrKeyListCheck(const CsrKeyListRule& row, const util::json::FastJsonObject& config);

    using ComplexCheckRule::validate;
    // Value: one entry of "Objects", its name the context's object key (throws when none is set, and
    // when an entry of the class is not an object).
    void validate(const util::json::JsonValue& value, GrammarFileContext& context) const override;
    // Called for every object of every CSR file: straight to the value form.
    void validate(const schema::SchemaCheckPayLoad& payload, GrammarFileContext& context) const override {
        validate(payload.value, context);
    }

    // Returns the row by reference, so a caller can read its name, class and keys without a copy.
    const CsrKeyListRule& row() const { return row_; }

  private:
    // Called after validate() has found at least one key missing and has put the heading on the
    // issue. It walks the whole list, adds lines for the missing keys and leaves appending the
    // issue to validate().
    void checkKeys(const util::json::FastJsonObject& obj, GrammarIssue& issue) const;
    // Indexed form: a missing key adds line `index` of both templates, as written.
    void checkObjHasKey(const util::json::FastJsonObject& obj, GrammarIssue& issue, std::string_view key,
                        std::size_t index) const;

    // The row must outlive the check. Being a reference, it is fixed at construction and also
    // rules out assigning one check to another.
    const CsrKeyListRule& row_;
};

}  // namespace base::task::grammar::strategy::csr_key
