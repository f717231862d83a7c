#pragma once
// The broken twins of the DDS consistency rules (tests/fixtures/broken/<fault>/), one row per twin: the
// fault, the rule that guards it and the one finding it gives. The DDS rule tests run each twin through
// every rule of the family over the parse tables; the check command tests run it through the built
// kestrel-check. A new DDS rule adds its twin here.
#include <string>
#include <vector>

namespace test {

struct DdsTwin {
    const char* fault;
    const char* ruleId;
    const char* file;  // relative to the vpd repository
    const char* fileType;
    std::vector<std::string> inMessage;  // texts the error message must show
    const char* links;                   // the suggestion's "data", compact
    const char* repair;
    std::vector<std::string> labels;  // what the link keys of the suggestion become
};

inline const std::vector<DdsTwin>& DDS_TWINS() {
    static const char* const COMPONENT = "vendor/Norvane/Component/SensorBoard.dds";
    static const std::vector<DdsTwin> TWINS{
        {"dds_schema_version_invalid",
         "rule_dds_01",
         "vendor/Norvane/General/Chip/Lm75.dds",
         "Chip",
         {"Lm75.dds", "dds-v2"},
         "",
         "{}",
         {}},
        {"dds_interface_undefined",
         "rule_dds_02",
         COMPONENT,
         "Component",
         {"SensorBoard.dds", "bmc.dev.Sensor.Humidity"},
         R"([{"key":"1%","label":"设备树接口","model":"device_tree"}])",
         R"({"undefinedInterfaces":["bmc.dev.Sensor.Humidity"]})",
         {"设备树接口"}},
        {"dds_component_id_without_csr",
         "rule_dds_03",
         COMPONENT,
         "Component",
         {"SensorBoard.dds"},
         R"([{"key":"1%","label":"CSR模型","model":"csr"},)"
         R"({"key":"2%","label":"DDS模型SensorBoard.dds","model":"dds","id":"vendor/Norvane/Component/SensorBoard.dds",)"
         R"("type":"Component"}])",
         "{}",
         {"CSR模型", "DDS模型SensorBoard.dds"}},
        {"dds_chip_unused",
         "rule_dds_04",
         "vendor/Norvane/General/Chip/Tmp75.dds",
         "Chip",
         {"Tmp75.dds"},
         R"([{"key":"1%","label":"CSR模型","model":"csr"},)"
         R"({"key":"2%","label":"DDS模型","model":"dds","id":"vendor/Norvane/General/Chip/Tmp75.dds","type":"Chip"}])",
         "{}",
         {"CSR模型", "DDS模型"}},
        {"dds_component_object_unused",
         "rule_dds_05",
         COMPONENT,
         "Component",
         {"SensorBoard.dds", "Eeprom", "SensorBoard.sr"},
         R"([{"key":"1%","label":"SensorBoard.sr CSR模型","model":"csr","id":"vpd/SensorBoard.sr"},)"
         R"({"key":"2%","label":"SensorBoard.dds DDS模型","model":"dds","id":"vendor/Norvane/Component/SensorBoard.dds",)"
         R"("type":"Component"}])",
         R"({"unusedObjectNames":["Eeprom"]})",
         {"SensorBoard.sr CSR模型", "SensorBoard.dds DDS模型"}},
    };
    return TWINS;
}

}  // namespace test
