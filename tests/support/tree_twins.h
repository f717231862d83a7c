#pragma once
// The broken twins of the tree consistency rules (tests/fixtures/broken/<fault>/), one row per twin: the
// fault, the rule that guards it and the one finding it gives, with the shipped texts. The tree rule tests
// run each twin through its rule over the parse tables; the check command tests run it through the built
// kestrel-check on the tree repository. A new tree rule adds its twin here.
#include <ostream>
#include <vector>

namespace test {

struct TreeTwin {
    const char* fault;
    const char* ruleId;
    const char* filePath;  // relative to the mdb_interface repository
    const char* errorMsg;
    const char* repairSugString;
};

// The twin's name instead of a byte dump on its test's lines.
inline void PrintTo(const TreeTwin& twin, std::ostream* os) {
    *os << twin.fault;
}

inline const std::vector<TreeTwin>& TREE_TWINS() {
    static const std::vector<TreeTwin> TWINS{
        {"device_tree_defs_cycle", "rule_device_tree_01", "json/intf/mdb/bmc/dev/Chip.json",
         "接口bmc.dev.Chip引用的自定义类型存在循环引用：BusInfo，BusLink\n"
         "结构体BusInfo的成员Parent引用了字典BusLink\n"
         "字典BusLink的值value引用了结构体BusInfo",
         "请修改接口bmc.dev.Chip所在文件中自定义类型BusInfo，BusLink之间的引用关系，消除循环引用"},
        {"device_tree_defs_unreferenced", "rule_device_tree_02", "json/intf/mdb/bmc/dev/Chip.json",
         "接口bmc.dev.Chip所在文件中的自定义类型PowerState未被任何接口、模型或其他类型引用",
         "请删除接口bmc.dev.Chip所在文件中未被引用的自定义类型PowerState"},
        {"device_tree_intf_unused_in_dds", "rule_device_tree_03", "json/intf/mdb/bmc/dev/Fan.json",
         "设备树接口bmc.dev.Fan未被任何DDS对象使用",
         "请在DDS中为需要该接口的对象添加接口，并在CSR和Factory中完成相应配置；若该接口不再需要，请删除该接口"},
        {"device_tree_intf_undeclared", "rule_device_tree_04", "json/intf/mdb/bmc/dev/Fan.json",
         "设备树接口bmc.dev.Fan被DDS文件Lm75.dds使用，但未在任何Factory规则中声明",
         "请在Factory模型中为接口bmc.dev.Fan添加DeviceTree声明，或从DDS文件Lm75.dds中删除该接口"},
        {"resource_tree_defs_cycle", "rule_resource_tree_01", "json/intf/mdb/bmc/vireo/Sensor.json",
         "接口bmc.vireo.Sensor引用的自定义类型存在循环引用：Threshold\n"
         "结构体Threshold的成员Next引用了结构体Threshold",
         "请修改接口bmc.vireo.Sensor所在文件中自定义类型Threshold之间的引用关系，消除循环引用"},
        {"resource_tree_defs_unreferenced", "rule_resource_tree_02", "json/intf/mdb/bmc/vireo/ThermalSubsystem.json",
         "接口bmc.vireo."
         "ThermalSubsystem所在文件中的自定义类型CoolingPolicy，CoolingMode未被任何接口、模型或其他类型引用",
         "请删除接口bmc.vireo.ThermalSubsystem所在文件中未被引用的自定义类型CoolingPolicy，CoolingMode"},
        {"resource_tree_intf_unused", "rule_resource_tree_03", "json/intf/mdb/bmc/vireo/Fan.json",
         "资源协作接口bmc.vireo.Fan未被任何资源树对象使用",
         "若接口bmc.vireo.Fan不再需要，请在资源协作接口中删除该接口\n"
         "请在资源协作路径中为需要接口bmc.vireo.Fan的对象添加该接口"},
        {"resource_tree_path_intf_undefined", "rule_resource_tree_04", "json/path/mdb/bmc/vireo/Scanner.json",
         "资源树对象/bmc/vireo/Scanners/:ScannerId使用的接口bmc.vireo.Scanner.Statistics未定义",
         "请在资源协作接口中定义接口bmc.vireo.Scanner.Statistics，或从对象/bmc/vireo/Scanners/"
         ":ScannerId的接口列表中删除这些接口"},
        {"resource_tree_path_unimplemented", "rule_resource_tree_05", "json/path/mdb/bmc/vireo/Fan.json",
         "资源树路径/bmc/vireo/Chassis/${ChassisId}/Fans/${FanId}未被任何组件的MDS模型实现",
         "请在MDS中添加实现该路径的类，并在Factory中添加创建该路径对象的规则"},
        {"resource_tree_path_shared", "rule_resource_tree_06", "json/path/mdb/bmc/vireo/Scanner.json",
         "资源树路径/bmc/vireo/Scanners/:ScannerId同时被多个组件的MDS模型声明：scan_app，sensor_app",
         "请检查组件scan_app，sensor_app的MDS模型，确保路径/bmc/vireo/Scanners/:ScannerId只由一个组件声明"},
        // The walk from the scanner (the first row) closes the loop; the sensor's row finds it again and is
        // quiet.
        {"resource_tree_factory_cycle", "rule_resource_tree_07", "json/path/mdb/bmc/vireo/Scanner.json",
         "1、组件sensor_app的类Scanner（路径/bmc/vireo/Scanners/:ScannerId）通过接口bmc.vireo.Sensor依赖路径"
         "/bmc/vireo/Chassis/${ChassisId}/ThermalSubsystem/Sensors/${SensorId}上组件sensor_app的类Sensor\n"
         "2、组件sensor_app的类Sensor（路径/bmc/vireo/Chassis/${ChassisId}/ThermalSubsystem/Sensors/${SensorId}）"
         "通过接口bmc.vireo.Scanner依赖路径/bmc/vireo/Scanners/:ScannerId上组件sensor_app的类Scanner",
         "请检查组件sensor_app的Factory规则，消除类Scanner，Sensor之间的循环依赖"},
    };
    return TWINS;
}

}  // namespace test
