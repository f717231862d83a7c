/*
 * Builds JSON documents and Lua or plain texts in memory and writes them below one root folder,
 * noting each write in a GeneratedWorkspace that goes back to the caller. generateParserWorkspace
 * drives it: it loops over file numbers, asks a builder in detail for the content and hands that
 * to writeJson or writeText, the two places that touch the disk and keep the counters. The
 * builders share no state, and the file or app number makes one document differ from the next.
 * They agree instead on names: objects, interfaces, scripts and echo files are referred to by text
 * put together from the same numbers, so a loop bound or name pattern changed in one builder
 * usually has to change in another. The CSR option builders extend objects csrFile has already
 * made, so they run after its bus loop.
 */
#pragma once
// Generator of a product workspace for the parser benchmarks: about 1,000 model files (~20 MB) of every kind:
// CSR files and DDS files in "vpd", MDB interface and path files (resource and device tree) in "mdb_interface",
// MDS model, service, types and factory files in 25 component repositories, and mapping files with Lua scripts
// and plug-ins in "rackmount". Contents are deterministic.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/task/grammar/strategy/csr_key/csr_key_list_check.h"

namespace parserbench {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// What the generator adds beyond its default content; each option feeds one CSR rule family.
struct WorkspaceOptions {
    // Each board file also holds a Component with its Fru, two CPU, four Memory, a PCIeCard, a SOL, a
    // MemoryRAS, a PowerPoint, an FDMDomain, an FDMService and a PCIeDevice object, complete and right
    // but in one file of ten, where some lack required keys or hold values of the wrong kind or range.
    bool csrKeyObjects = false;
    // The CSR files also carry what the CSR property rules read (per bus a synced pipeline with its
    // "@Default", a "${Slot}" text, an "@Parent" and references with properties; one file in ten with
    // faults) and an app "csr_classes" defines their object classes.
    bool csrRuleContent = false;
    // Per board CSR file: a connector, an accessor, a debounce object per scanner, an SmcDfxInfo over two
    // scanners, events, sensors with their entity, a DftLm75 and a NandFlashCtrl; one file in ten with
    // faults in them.
    bool deviceAccessObjects = false;
    // 30 of the 80 mapping files become cli (with Echoes), snmp (with Sequence) and web_backend files, so
    // that every file-type binding of the mapping rules has work, and the redfish files ignore an etag their
    // GET body has.
    bool mixedMappingTypes = false;
    // Every repository's file count times this; 1 is the 1,000-file workspace, larger ones show how a run
    // grows with its input.
    int scale = 1;
};

// The record of one generator run. Its lists and counters grow with each writeJson or writeText
// call, so they describe what was written by that run and not what else may lie in the folder.
struct GeneratedWorkspace {
    fs::path root;
    // Repository name -> folder.
    std::map<std::string, std::string> repos;
    // Model wire text -> the files of that model (a file of both trees is listed under both).
    std::map<std::string, std::vector<fs::path>> filesByModel;
    // Counts write calls, not model entries: a file listed under two models adds one here.
    std::size_t fileCount = 0;
    // Sum of the text sizes as handed to the streams, indentation of the JSON included.
    std::size_t bytes = 0;
};

namespace detail {

// Decimal text without padding, so file 7 gives "Board7" and file 10 gives "Board10".
inline std::string n(int i) {
    return std::to_string(i);
}

// Writes the document and records the file under each model in the list. Files land in a model's
// list in the order they are written, and a model gets its list on first use.
inline void writeJson(GeneratedWorkspace& ws, const fs::path& file, const ordered_json& doc,
                      const std::vector<std::string>& models) {
    fs::create_directories(file.parent_path());
    // Serialized once, so the bytes written and the bytes counted come from the same text. The
    // four-space indentation is a good part of the file sizes.
    const std::string text = doc.dump(4);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read as soon as the function returns. Binary mode keeps line ends as they are, so
    // the size on disk matches the count below.
    std::ofstream(file, std::ios::binary) << text;
    for (const std::string& model : models) {
        ws.filesByModel[model].push_back(file);
    }
    ++ws.fileCount;
    ws.bytes += text.size();
}

// The counterpart of writeJson for Lua scripts, plug-ins and echo files: the text goes out
// unchanged and belongs to one model. It feeds the same counters, so these files are part of
// fileCount and bytes too.
inline void writeText(GeneratedWorkspace& ws, const fs::path& file, const std::string& text, const std::string& model) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    ws.filesByModel[model].push_back(file);
    ++ws.fileCount;
    ws.bytes += text.size();
}

// The device-access, SMC DFX, event, sensor and entity objects of a board file; faulty ones in one
// file in ten.
// The texts joined by appends (g++ 12 warns falsely on chains of "text" + std::string).
inline std::string join(std::initializer_list<std::string_view> parts) {
    // The parts are views, often of temporaries such as n(f). Those live until the end of the
    // caller's full expression, which is long enough because the result is an owning string; the
    // views themselves must not be kept.
    std::string out;
    for (std::string_view part : parts) {
        out.append(part);
    }
    return out;
}

// Adds to a board that csrFile has already filled: the buses in topology and the Scanner and Lm75
// objects must exist. Subscripting a missing name would not fail but create an object holding just
// the key set here.
inline void addDeviceAccessObjects(int f, ordered_json& objects, ordered_json& topology) {
    // Files 0, 10, 20 and so on carry the faults, which makes 30 of the 300 board files at scale
    // 1. The other option builders use the same test, so with several options on the faults gather
    // in the same files.
    const bool faulty = f % 10 == 0;
    const std::string board = join({"Board", n(f)});
    // Added beside the "Chips" list the bus node already has.
    topology["I2c_1"]["Connectors"] = ordered_json::array({join({"Connector_", board})});
    objects[join({"Connector_", board})] = {
        {"Slot", 1}, {"Position", f}, {"Presence", faulty ? 2 : 1}, {"IdentifyMode", 1}, {"Buses", {"I2c_1"}}};
    objects[join({"Accessor_", board})] = {
        {"Chip", "#/Lm75_0_0"}, {"Size", 1}, {"Type", faulty ? 0 : 1}, {"Offset", 4}};
    // The bounds 8 and 6 repeat those of the bus and chip loops in csrFile. With larger ones the
    // two Scanner assignments would make new scanners without a chip, with smaller ones some
    // scanners would have no debounce object.
    for (int b = 0; b < 8; ++b) {
        for (int c = 0; c < 6; ++c) {
            const std::string suffix = join({n(b), "_", n(c)});
            objects[join({"MidAvg_", suffix})] = {{"DefaultValue", 20}, {"Window", 4}};
            objects[join({"Scanner_", suffix})]["Debounce"] = join({"#/MidAvg_", suffix});
            // The debounce object's DefaultValue is 20, so 21 is a mismatch. It hits chip 0 of
            // each bus, eight scanners in a faulty file; the other forty stay equal.
            objects[join({"Scanner_", suffix})]["NominalValue"] = faulty && c == 0 ? 21 : 20;
        }
    }
    // The SmcDfxInfo serves two scanners of one chip.
    objects["Scanner_0_1"]["Chip"] = "#/Lm75_0_0";
    // Both scanners named in "Mapping" sit on Lm75_0_0 because of the line above; csrFile had put
    // Scanner_0_1 on Lm75_0_1. The names $Temp and $Volt in the expressions are the ones "Config"
    // introduces, so the two parts must be changed together.
    objects[join({"SmcDfxInfo_", board})] = {
        {"Chip", "#/Lm75_0_0"},
        {"Offset", 0},
        {"Size", faulty ? 2 : 8},
        {"Period", faulty ? 150 : 1000},
        {"SmcVersion", 1},
        {"Config", {{"1", {{"Temp", 1}}}, {"4", {{"Volt", 2}}}}},
        {"Mapping", {{"Scanner_0_0", {{"Value", "expr($Temp * 2)"}}}, {"Scanner_0_1", {{"Value", "$Volt"}}}}}};
    objects[join({"Entity_", board})] = {{"Id", f}, {"Instance", 1}};
    // Event number e reads the first scanner of bus e: e = 2 gives Scanner_2_0. Four events
    // therefore need at least four buses in csrFile.
    for (int e = 0; e < 4; ++e) {
        const std::string suffix = join({n(e), "_0"});
        objects[join({"Event_", board, "_", n(e)})] = {{"Reading", join({"<=/Scanner_", suffix, ".Value"})},
                                                       {"Component", join({"#/Accessor_", board})}};
        // SensorObject names the DiscreteSensor that is added at the end of the same pass. The
        // order does not matter here, since a reference is plain text until the file is parsed.
        objects[join({"DiscreteEvent_", board, "_", n(e)})] = {
            {"ListenType", faulty ? 3 : 0},
            {"Property", join({"<=/Scanner_", suffix, ".Value"})},
            {"SensorObject", join({"#/DiscreteSensor_", board, "_", n(e)})}};
        objects[join({"ThresholdSensor_", board, "_", n(e)})] = {
            {"Reading", join({"<=/Scanner_", suffix, ".Value"})},
            {"EntityId", join({"<=/Entity_", board, ".Id"})},
            {"EntityInstance", join({"<=/Entity_", board, ".Instance"})}};
        objects[join({"DiscreteSensor_", board, "_", n(e)})] = {{"EntityId", join({"#/Entity_", board, ".Id"})}};
    }
    // Chip suffixes run from 0_0 to 7_5, so Lm75_9_9 is a reference to an object that does not
    // exist, while Lm75_0_1 does.
    objects[join({"DftLm75_", board})] = {{"RefChip", faulty ? "#/Lm75_9_9" : "#/Lm75_0_1"}};
    objects[join({"NandFlashCtrl_", board})] = {{"WriteProtection", faulty}};
}

// An object of a class with a required-key list: every key of the list, less `without`.
inline ordered_json keyListObject(std::string_view objectClass, const std::vector<std::string>& without = {}) {
    // Starts as an empty object and not as null, so a class without a row in the list still gives
    // "{}" in the file.
    ordered_json object = ordered_json::object();
    // The keys come from the table the check itself uses, so a key added there appears in the
    // generated objects without a change here. The loop does not stop at the first match: a class
    // with several rows gets the keys of them all.
    for (const auto& row : base::task::grammar::strategy::csr_key::CSR_KEY_LIST_RULES) {
        if (row.objectClass != objectClass) {
            continue;
        }
        for (std::string_view key : row.keys) {
            if (std::find(without.begin(), without.end(), key) == without.end()) {
                // The value is 1 whatever the key means; these objects exercise the presence of
                // keys, not their values.
                object[std::string(key)] = 1;
            }
        }
    }
    return object;
}

// Adds self-contained objects that refer to nothing on the buses; the one reference, Component_1
// to Fru_1, stays within this function. In one file of ten each kind but Fru and Memory gets a
// missing key or a wrong value.
inline void addCsrKeyObjects(ordered_json& objects, int f) {
    const bool broken = f % 10 == 0;
    objects["Component_1"] = {
        {"FruId", "#/Fru_1.FruId"}, {"GroupId", 1},   {"Type", 1}, {"Presence", 1}, {"Instance", 0},
        {"Name", "Board" + n(f)},   {"PowerState", 1}};
    // Built complete first and then cut, so the good and the faulty Component differ in this one
    // key.
    if (broken) {
        objects["Component_1"].erase("Instance");
    }
    objects["Fru_1"] = {{"FruId", 1}, {"FruName", "Board" + n(f)}};
    for (int i = 1; i <= 2; ++i) {
        // In a faulty file CPU_2 lacks two keys while CPU_1 stays complete, so a good and a bad
        // object of one class stand side by side.
        objects["CPU_" + n(i)] = keyListObject(
            "CPU", broken && i == 2 ? std::vector<std::string>{"Health", "Name"} : std::vector<std::string>{});
    }
    for (int i = 1; i <= 4; ++i) {
        objects["Memory_" + n(i)] = keyListObject("Memory");
    }
    objects["PCIeCard_1"] =
        keyListObject("PCIeCard", broken ? std::vector<std::string>{"SlotID"} : std::vector<std::string>{});
    objects["SOL_1"] = keyListObject("SOL", broken ? std::vector<std::string>{"Mode"} : std::vector<std::string>{});
    // Both branches of the DimmId choice are wrapped in ordered_json on purpose. A plain "broken ?
    // 1.5 : 0" has type double, and the good files would then hold 0.0 instead of the integer 0.
    objects["MemoryRAS_1"] = {{"SystemId", 1},
                              {"Name", "DIMM0"},
                              {"LogicalCpuId", 0},
                              {"LogicalChannelId", 0},
                              {"DimmId", broken ? ordered_json(1.5) : ordered_json(0)},
                              {"SerialNumber", n(f)}};
    objects["PowerPoint_1"] = {{"Id", 1}, {"PowerType", broken ? 4 : 1}, {"PowerWatts", 10}, {"Status", 0}};
    objects["FDMDomain_1"] = {{"GlobalSystemId", 1},
                              {"LocalSystemId", 0},
                              {"Soc", 0},
                              {"SysStatus", 0},
                              {"SystemCPUErrorRestart", 0},
                              {"ProcessorsStatus", 0},
                              {"ClearSystemCPUErrorRestart", 0},
                              {"ErrorModuleInfo", 0},
                              {"ErrModuleStatus1", 0}};
    // Added afterwards, so that in a faulty file the key is absent altogether and not present with
    // a null value.
    if (!broken) {
        objects["FDMDomain_1"]["ErrModuleStatus2"] = 0;
    }
    // The faulty policy differs from the good one by the case of its first letter alone.
    ordered_json service = {
        {"FDMEnable", 1}, {"UnknownCaterrPolicy", broken ? "reset" : "Reset"}, {"IdentifiedCaterrPolicy", "PowerOff"}};
    // These eleven switches get the same value in good and faulty files; the fault of this object
    // is in the policy above.
    for (const char* key :
         {"MemPoorContactAlarmEnabled", "MemFaultIsolationEnabled", "MemPageOfflineEnabled", "MemADDDCEnabled",
          "MemSoftPPREnabled", "MemHardPPREnabled", "MemACLSEnabled", "HbmFPCEnabled", "HbmFaultIsolationEnabled",
          "HbmPageOfflineEnabled", "MemFaultIsolationMode"}) {
        service[key] = 1;
    }
    objects["FDMService_1"] = service;
    // FunctionClass is written as 1.0 in a faulty file and as 1 in a good one: equal numbers, but
    // a float and an integer in the JSON. The ordered_json wrappers keep the two types apart, as
    // with DimmId.
    objects["PCIeDevice_1"] = {{"DeviceType", 1},
                               {"FunctionClass", broken ? ordered_json(1.0) : ordered_json(1)},
                               {"GroupPosition", "PCIe1"},
                               {"Container", "Board" + n(f)},
                               {"DeviceName", "Riser1"}};
}

// A board CSR file of ~40 KB: buses, chips, scanners and sensors with references between them.
inline ordered_json csrFile(int f, const WorkspaceOptions& options) {
    ordered_json objects = ordered_json::object();
    // Collects the bus names during the loop; the anchor can list them only once the loop is done.
    ordered_json buses = ordered_json::array();
    ordered_json topology = ordered_json::object();
    for (int b = 0; b < 8; ++b) {
        // Bus names count from 1 but chip, scanner and sensor suffixes from 0: I2c_1 carries
        // Lm75_0_0 to Lm75_0_5, and I2c_8 carries Lm75_7_0 to Lm75_7_5.
        const std::string bus = "I2c_" + n(b + 1);
        buses.push_back(bus);
        objects[bus] = {{"Id", b + 1}, {"Speed", 100000}};
        ordered_json chips = ordered_json::array();
        for (int c = 0; c < 6; ++c) {
            const std::string suffix = n(b) + "_" + n(c);
            const std::string chip = "Lm75_" + suffix;
            chips.push_back(chip);
            // Addresses run from 72 to 77 and start again on the next bus, so they are distinct
            // within a bus but not within the file.
            objects[chip] = {{"Address", 72 + c}, {"OffsetWidth", 1}, {"AddrWidth", 1},
                             {"WriteTmout", 100}, {"ReadTmout", 100}, {"HealthStatus", 0}};
            // Scanner, chip and sensor share one suffix, which is what ties them: Sensor_3_2 reads
            // Scanner_3_2, which reads Lm75_3_2. The option builders rely on this pattern.
            objects["Scanner_" + suffix] = {{"Chip", "#/" + chip}, {"Offset", c}, {"Size", 2},
                                            {"Mask", 65535},       {"Type", 0},   {"Period", 1000}};
            // Sensor numbers are unique in the file: bus 0, chip 0 gives 1 and bus 7, chip 5 gives
            // 7 * 6 + 5 + 1 = 48. A change of six chips per bus must also reach the factor 6 here.
            objects["Sensor_" + suffix] = {{"SensorNumber", b * 6 + c + 1},
                                           {"SensorType", "Temperature"},
                                           {"EntityName", "Board" + n(f)},
                                           {"Name", "Temp " + suffix},
                                           {"Reading", "<=/Scanner_" + suffix + ".Value"},
                                           {"Thresholds", {{"LowerCritical", 5.5}, {"UpperCritical", 85.0}}}};
        }
        topology[bus] = {{"Chips", chips}};
        if (options.csrRuleContent) {
            std::string pipeline = "<=/Scanner_";
            pipeline.append(n(b)).append("_0.Value |> expr($1 * 2) |> string.format('%d', $1)");
            std::string name = "Pipe ${Slot} ";
            name.append(n(b));
            std::string reference = "#/Lm75_";
            reference.append(n(b)).append("_1.Address");
            // Numbers 100 to 107 stay clear of the 1 to 48 of the plain sensors. For bus index 3
            // the object is Sensor_Pipe3 with parent I2c_4, reading Scanner_3_0 through the
            // pipeline and taking its EntityName from Lm75_3_1.
            objects["Sensor_Pipe" + n(b)] = {
                {"@Parent", bus}, {"@Default", {{"Reading", 0}}}, {"SensorNumber", 100 + b}, {"EntityName", reference},
                {"Name", name},   {"Reading", pipeline}};
        }
    }
    // Each property breaks something else: 300 does not fit the U8 that csrClassesModel declares
    // for SensorNumber, "Mode" is not a property there, "${slot}" has the wrong case, "<==/" and
    // "##/" are malformed prefixes, and the pipeline has an unclosed bracket and a $2 with one
    // source.
    if (options.csrRuleContent && f % 10 == 0) {
        objects["Sensor_Faulty"] = {{"SensorNumber", 300},
                                    {"Mode", 1},
                                    {"Name", "${slot} <==/Scanner_0_0.Value"},
                                    {"EntityName", "##/Lm75_0_0.Address"},
                                    {"Reading", "<=/Scanner_0_0.Value |> expr(($1 + $2) |> string.title($1)"}};
        // Replaces the 0 the loop stored, hence its place after the loop. With the next line the
        // two objects refer to each other, which makes a reference cycle.
        objects["Lm75_0_0"]["HealthStatus"] = "#/Sensor_Faulty";
        objects["Sensor_Faulty"]["Thresholds"] = "#/Lm75_0_0";
    }
    // ordered_json keeps insertion order, so the anchor lands behind the eight buses here. Without
    // the device-access option it is written in that last position.
    topology["Anchor"] = {{"Buses", buses}};
    if (options.deviceAccessObjects) {
        // The anchor feeds the buses, so it comes first.
        ordered_json ordered = {{"Anchor", topology["Anchor"]}};
        // Copies the bus nodes behind the anchor in their old order. Assigning to an existing key
        // would not move it, so a new object is needed to change the order.
        for (const auto& [name, node] : topology.items()) {
            if (name != "Anchor") {
                ordered[name] = node;
            }
        }
        topology = ordered;
        // Called on the reordered topology, whose I2c_1 node it extends, and after the bus loop
        // whose scanners it changes.
        addDeviceAccessObjects(f, objects, topology);
    }
    if (options.csrKeyObjects) {
        addCsrKeyObjects(objects, f);
    }
    return {{"FormatVersion", "1.00"},
            {"DataVersion", "1.00"},
            {"Unit", {{"Type", "Board"}, {"Name", "Board" + n(f)}}},
            {"ManagementTopology", topology},
            {"Objects", objects}};
}

// The small DDS kind, a single chip with two interfaces and no nested objects; the even file
// numbers get it.
inline ordered_json ddsChip(int f) {
    return {{"Schema", "dds-v1"},
            {"Type", "Chip"},
            {"DeviceCategory", "TemperatureSensor"},
            {"Path", "/bmc/dev/Chip/Chip" + n(f)},
            {"Interfaces", {"bmc.dev.Chip", "bmc.dev.Sensor.Temperature"}}};
}

// The large DDS kind: 40 buses and 40 chips, 80 objects in all, with chip i placed below bus i.
// The odd file numbers get it.
inline ordered_json ddsComponent(int f) {
    ordered_json objects = ordered_json::object();
    for (int i = 0; i < 40; ++i) {
        objects["I2c" + n(i)] = {{"Path", ":Parent/I2c" + n(i)}};
        objects["Chip" + n(i)] = {{"Path", ":Parent/I2c" + n(i) + "/Chip" + n(i)},
                                  {"Interfaces", {"bmc.dev.Chip", "bmc.dev.Sensor.Temperature"}}};
    }
    return {{"Schema", "dds-v1"},
            {"Type", "Component"},
            {"DeviceCategory", "Board"},
            {"ID", "Component" + n(f)},
            {"Path", "/bmc/dev/Board/Component" + n(f)},
            {"Objects", objects}};
}

// One interface under its full name, with 40 properties and four methods. The enum "State" is
// defined in the same file, so the references to it resolve without another file; its "Index"
// value varies with f.
inline ordered_json interfaceFile(const std::string& name, int f) {
    ordered_json properties = ordered_json::object();
    for (int p = 0; p < 40; ++p) {
        // Of 40 properties, those divisible by 4 are enums (10), the odd ones U32 (20) and the
        // rest String (10). Both branches must be ordered_json for the conditional to compile with
        // braced content.
        properties["Prop" + n(p)] =
            p % 4 == 0 ? ordered_json{{"baseType", "Enum"}, {"$ref", "#/defs/State"}}
                       : ordered_json{{"baseType", p % 2 ? "U32" : "String"}, {"options", {{"volatile", p % 3 == 0}}}};
    }
    ordered_json methods = ordered_json::object();
    for (int m = 0; m < 4; ++m) {
        methods["Method" + n(m)] = {{"req", {{"Arg", {{"baseType", "String"}}}}},
                                    {"rsp", {{"Result", {{"baseType", "Boolean"}}}}}};
    }
    return {{name, {{"properties", properties}, {"methods", methods}}},
            {"defs", {{"State", {{"Ok", 0}, {"Warning", 1}, {"Critical", 2}, {"Index", f}}}}}};
}

// groups must be the number of Group interface files. Each object names its own group and the next
// one, and the modulo wraps the last file to the first: with 120 groups, file 119 names Group119
// and Group0, both of which exist.
inline ordered_json pathFile(int f, int groups) {
    ordered_json doc = ordered_json::object();
    for (int o = 0; o < 12; ++o) {
        doc["Object" + n(f) + "_" + n(o)] = {
            {"path", "/bmc/vireo/Chassis/${ChassisId}/Group" + n(f) + "/Item" + n(o) + "/:id"},
            {"interfaces", {"bmc.vireo.Group" + n(f), "bmc.vireo.Group" + n((f + 1) % groups)}}};
    }
    return doc;
}

// Twenty classes, each with 15 properties of its own and one interface with ten more. The app
// number is part of class, path and interface names, so two repositories never define the same
// one.
inline ordered_json modelFile(int app) {
    ordered_json doc = ordered_json::object();
    for (int c = 0; c < 20; ++c) {
        const std::string cls = "Class" + n(app) + "_" + n(c);
        ordered_json props = ordered_json::object();
        for (int p = 0; p < 15; ++p) {
            // Type and usage follow different moduli, so the combinations mix: property 3 is a
            // String with CSR alone, property 4 a U32 with CSR and PoweroffPer.
            props["Prop" + n(p)] = {{"baseType", p % 3 ? "U32" : "String"},
                                    {"usage", p % 2 ? ordered_json{"CSR"} : ordered_json{"CSR", "PoweroffPer"}}};
        }
        ordered_json intfProps = ordered_json::object();
        for (int p = 0; p < 10; ++p) {
            intfProps["Value" + n(p)] = {{"baseType", "Double"}, {"readOnly", true}};
        }
        doc[cls] = {{"path", "/bmc/vireo/App" + n(app) + "/" + cls + "/${Id}"},
                    {"description", "Generated class " + cls},
                    {"interfaces", {{"bmc.vireo.App" + n(app) + ".I" + n(c), {{"properties", intfProps}}}}},
                    {"properties", props}};
    }
    return doc;
}

// The name must equal the repository name that generateParserWorkspace builds, "app_" and the
// number. The required interfaces Group0 to Group4 are ones that interfaceFile declares.
inline ordered_json serviceFile(int app) {
    ordered_json required = ordered_json::array();
    for (int r = 0; r < 5; ++r) {
        required.push_back({{"path", "*"}, {"interface", "bmc.vireo.Group" + n(r)}, {"description", "dep"}});
    }
    return {{"name", "app_" + n(app)}, {"type", "application"}, {"description", "generated"}, {"required", required}};
}

// Twenty enums and twenty structs, with the app number in each name to keep them apart across
// repositories.
inline ordered_json typesFile(int app) {
    ordered_json defs = ordered_json::object();
    for (int t = 0; t < 20; ++t) {
        defs["Enum" + n(app) + "_" + n(t)] = {{"A", 0}, {"B", 1}, {"C", 2}};
        defs["Struct" + n(app) + "_" + n(t)] = {{"Low", {{"baseType", "Double"}}}, {"High", {{"baseType", "U32"}}}};
    }
    return {{"defs", defs}};
}

// Covers the first ten of the twenty classes modelFile writes for the same app, with two rules
// each. Interface names and the properties Value0 and Value1 follow modelFile, so renaming them
// there has to be repeated here.
inline ordered_json factoryFile(int app) {
    ordered_json doc = ordered_json::object();
    for (int c = 0; c < 10; ++c) {
        ordered_json rules = ordered_json::array();
        for (int r = 0; r < 2; ++r) {
            // The two rules of a class are alike except for Value1, which is the rule number 0 or
            // 1.
            rules.push_back({{"import", {"DeviceTree"}},
                             {"declare", {{"temp", "DeviceTree['bmc.dev.Sensor.Temperature']"}}},
                             {"create",
                              {{"Path", "/bmc/vireo/App" + n(app) + "/Class" + n(c) + "/${temp.Name}"},
                               {"ObjectName", "Obj_${temp.Name}"},
                               {"Interfaces",
                                {{{"Name", "bmc.vireo.App" + n(app) + ".I" + n(c)},
                                  {"Properties", {{"Value0", "<=/temp.Temperature"}, {"Value1", r}}}}}}}}});
        }
        doc["Class" + n(app) + "_" + n(c)] = {{"rules", rules}};
    }
    return doc;
}

// A Redfish mapping file of ~40 KB: resources with statements, processing flows and request bodies.
// ignoredEtag: the one "IgnoreEtags" path of every resource; richBody: PATCH bodies with every validator kind.
inline ordered_json mappingFile(int f, const std::string& ignoredEtag = "Status/Health", bool richBody = false) {
    ordered_json resources = ordered_json::array();
    for (int r = 0; r < 10; ++r) {
        const std::string uri = "/redfish/v1/Gen" + n(f) + "/Res" + n(r) + "/:id";
        // The texts below count the flows from 1: flows[1] holds "A1", and the statement reads it
        // as ProcessingFlow[2]/Destination/A1. Reordering the flows would leave those references
        // pointing at names that are not there.
        ordered_json flows = ordered_json::array();
        for (int p = 0; p < 3; ++p) {
            flows.push_back({{"Type", "Property"},
                             {"Path", "/bmc/vireo/Gen" + n(f) + "/${Uri/id}/Item/" + n(p)},
                             {"Interface", "bmc.vireo.Group" + n(p)},
                             {"Destination", {{"Prop0", "A" + n(p)}, {"Prop1", "B" + n(p)}}}});
        }
        // Text in the body comes from the statement Fmt, which runs a script, a plug-in and a
        // count step in turn. Script and plug-in names use f % 10, so ten files of each serve any
        // number of mapping files.
        ordered_json get = {
            {"Type", "GET"},
            {"ResourceExist", {{"${Uri/id}", "${ProcessingFlow[1]/Destination/A0}"}}},
            {"RspBody",
             {{"@odata.id", uri}, {"Name", "${ProcessingFlow[1]/Destination/A0}"}, {"Text", "${Statements/Fmt()}"}}},
            {"Statements",
             {{"Fmt",
               {{"Input", "${ProcessingFlow[2]/Destination/A1}"},
                {"Steps",
                 {{{"Type", "Script"}, {"Formula", "gen/s" + n(f % 10) + ".lua"}},
                  {{"Type", "Plugin"}, {"Formula", "gen.p" + n(f % 10) + ".fmt(${ProcessingFlow[1]/Destination/A0})"}},
                  {{"Type", "Count"}}}}}}}},
            {"ProcessingFlow", flows}};
        // The PATCH reuses the first flow by copy, so both methods address the same object.
        ordered_json patch = {
            {"Type", "PATCH"},
            {"LockdownAllow", false},
            {"ReqBody",
             {{"Type", "object"},
              {"Required", true},
              {"Properties",
               {{"Name",
                 {{"Type", "string"},
                  {"Validator", {{{"Type", "Script"}, {"Formula", "gen/s" + n(f % 10) + ".lua"}}}}}},
                {"Count", {{"Type", "integer"}, {"Validator", {{{"Type", "Range"}, {"Formula", {0, 10}}}}}}}}}}},
            {"ProcessingFlow", {flows[0]}}};
        if (richBody) {
            // Every request-body validator kind and an array property, so each body rule has work.
            ordered_json& props = patch["ReqBody"]["Properties"];
            // props refers into patch, so these validators become part of it. They have to be
            // added before the resource is put together below, because that step copies patch.
            props["Name"]["Validator"].push_back({{"Type", "Enum"}, {"Formula", {"a", "b"}}});
            props["Name"]["Validator"].push_back({{"Type", "Length"}, {"Formula", {1, 64}}});
            props["Name"]["Validator"].push_back({{"Type", "Regex"}, {"Formula", "^[a-z]+$"}});
            props["Tags"] = {{"Type", "array"},
                             {"Items", {{"Type", "string"}}},
                             {"minItems", 1},
                             {"maxItems", 8},
                             {"uniqueItems", true}};
        }
        // The GET body has the keys @odata.id, Name and Text. The default etag path
        // "Status/Health" is therefore not in the body, while "Text", passed for mixed mapping
        // types, is.
        resources.push_back({{"Uri", uri}, {"IgnoreEtags", {ignoredEtag}}, {"Interfaces", {get, patch}}});
    }
    return {{"Resources", resources}};
}

// A mapping file of another type (cli with Echoes, snmp with Sequence, web_backend), 10 resources each.
inline ordered_json otherMappingFile(const std::string& type, int f) {
    ordered_json resources = ordered_json::array();
    for (int r = 0; r < 10; ++r) {
        // Groups 0 to 2 and the properties Prop0 and Prop1 are all declared by interfaceFile, so
        // the flow points at a known interface.
        ordered_json flow = {{"Type", "Property"},
                             {"Path", "/bmc/vireo/Gen" + n(f) + "/Item/" + n(r)},
                             {"Interface", "bmc.vireo.Group" + n(r % 3)},
                             {"Destination", {{"Prop0", "A0"}, {"Prop1", "B0"}}}};
        // {{ManagerId}} is a global variable, which the config.json of each mapping type defines.
        ordered_json get = {{"Type", "GET"},
                            {"RspBody",
                             {{"Name", "${ProcessingFlow[1]/Destination/A0}"},
                              {"User", "${Context/UserName}"},
                              {"Link", "/x/{{ManagerId}}"}}},
                            {"ProcessingFlow", {flow}}};
        ordered_json resource;
        // The types differ in shape: cli and snmp resources have a GET alone, and cli adds the
        // echo file e0.txt to e9.txt chosen by f % 10.
        if (type == "cli") {
            get["Echoes"] = {"e" + n(f % 10) + ".txt"};
            resource = {{"Uri", "/cli/v1/gen" + n(f) + "r" + n(r)}, {"Interfaces", {get}}};
        } else if (type == "snmp") {
            resource = {{"Uri", "/snmp/1.3.6.1.4.1.2011." + n(f) + "." + n(r) + "/item" + n(r) + "/Readonly"},
                        {"Sequence",
                         {{{"Name", "Id"}, {"Type", "integer"}, {"Access", "Readonly"}, {"Primary", true}},
                          {{"Name", "Text"}, {"Type", "string"}, {"Access", "Readonly"}}}},
                        {"Interfaces", {get}}};
        } else {
            // Any type other than cli and snmp ends up here. Its Uri has an ":id" part, which is
            // why the existence check and the PATCH can use ${Uri/id}.
            const std::string uri = "/UI/Rest/Gen" + n(f) + "/Res" + n(r) + "/:id";
            get["ResourceExist"] = {{"${Uri/id}", "${ProcessingFlow[1]/Destination/A0}"}};
            ordered_json patch = {
                {"Type", "PATCH"},
                {"LockdownAllow", false},
                {"ReqBody", {{"Type", "object"}, {"Required", true}, {"Properties", {{"Name", {{"Type", "string"}}}}}}},
                {"ProcessingFlow",
                 {{{"Type", "Property"}, {"Path", "/bmc/a/${Uri/id}"}, {"Params", {"${ReqBody/Name}"}}}}}};
            resource = {{"Uri", uri}, {"Interfaces", {get, patch}}};
        }
        resources.push_back(resource);
    }
    return {{"Resources", resources}};
}

// Forty lines that each read the Uri, the request body and a flow; l % 3 + 1 walks through flows
// 1, 2 and 3, the number each resource of mappingFile has.
inline std::string luaScript(int f) {
    std::string text = "-- generated script " + n(f) + "\n";
    for (int l = 0; l < 40; ++l) {
        text += "local v" + n(l) + " = Uri.id .. ReqBody.Name .. ProcessingFlow[" + n(l % 3 + 1) + "].Destination.A0\n";
    }
    return text + "return v0\n";
}

// Defines functions in two ways, twenty times each: directly on the module table, and as a local
// function exported under another name. The added constant f makes the files differ.
inline std::string luaPlugin(int f) {
    std::string text = "local M = {}\n";
    for (int l = 0; l < 20; ++l) {
        text += "function M.f" + n(l) + "(a, b)\n    return a + b + " + n(f) + "\nend\n";
        text += "local function g" + n(l) + "(x)\n    return x\nend\nM.h" + n(l) + " = g" + n(l) + "\n";
    }
    return text + "return M\n";
}

}  // namespace detail

// The MDS classes of the CSR objects, for the CSR property rules.
inline ordered_json csrClassesModel() {
    // A property as the CSR files may set it. Properties with another usage or a readOnly mark are
    // written out in full below.
    auto prop = [](const char* type) { return ordered_json{{"baseType", type}, {"usage", {"CSR"}}}; };
    // The class names are what stands before the first underscore in the object names of csrFile:
    // Lm75_0_0 is an Lm75, Sensor_Pipe3 a Sensor. A property added to those objects needs an entry
    // here, or it counts as unknown to its class. Sensor names I2c as parent, which fits the
    // "@Parent" of the pipeline sensors.
    return {{"I2c", {{"properties", {{"Id", prop("U8")}, {"Speed", prop("U32")}}}}},
            {"Lm75",
             {{"interfaces", {{"bmc.vireo.Lm75", {{"properties", {{"Address", prop("U8")}}}}}}},
              {"properties",
               {{"OffsetWidth", prop("U8")},
                {"AddrWidth", prop("U8")},
                {"WriteTmout", prop("U32")},
                {"ReadTmout", prop("U32")},
                {"HealthStatus", prop("U8")}}}}},
            {"Scanner",
             {{"interfaces",
               {{"bmc.vireo.Scanner", {{"properties", {{"Value", {{"baseType", "U32"}, {"readOnly", true}}}}}}}}},
              {"properties",
               {{"Chip", prop("String")},
                {"Offset", prop("U32")},
                {"Size", prop("U8")},
                {"Mask", prop("U32")},
                {"Type", prop("U8")},
                {"Period", prop("U32")},
                {"Debounce", prop("String")},
                {"NominalValue", prop("U32")}}}}},
            {"MidAvg", {{"properties", {{"DefaultValue", prop("U32")}, {"Window", prop("U8")}}}}},
            {"Sensor",
             {{"parent", "I2c"},
              {"interfaces",
               {{"bmc.vireo.Sensor",
                 {{"properties",
                   {{"Name", prop("String")},
                    {"Reading", {{"baseType", "Double"}, {"usage", {"CSR"}}, {"readOnly", true}}}}}}}}},
              {"properties",
               {{"SensorNumber", prop("U8")},
                {"SensorType", prop("String")},
                {"EntityName", prop("String")},
                {"Thresholds", {{"baseType", "Struct"}, {"usage", {"CSR"}}}}}}}}};
}

// Writes the whole workspace below root and returns its record. Folders are made as needed and
// files of the same name are overwritten, but nothing is deleted, so a root that already holds
// files can contain more than the record lists. Equal options give equal contents.
inline GeneratedWorkspace generateParserWorkspace(const fs::path& root, const WorkspaceOptions& options = {}) {
    using namespace detail;
    GeneratedWorkspace ws;
    ws.root = root;

    const fs::path vpd = root / "vpd";
    ws.repos["vpd"] = vpd.string();
    // Zero and negative values count as 1, so the workspace is never empty.
    const int scale = std::max(options.scale, 1);
    // Spread over ten folders, board0 to board9, by the last digit of the number: Board127.sr goes
    // to board7.
    for (int f = 0; f < 300 * scale; ++f) {
        writeJson(ws, vpd / join({"board", n(f % 10)}) / join({"Board", n(f), ".sr"}), csrFile(f, options), {"csr"});
    }
    // Half chips and half components, spread over five vendors. File 7 becomes
    // vendor/Vendor2/Component/D7.dds.
    for (int f = 0; f < 200 * scale; ++f) {
        const bool chip = f % 2 == 0;
        // Appends, not "text" + std::string: g++ 12 warns falsely on the latter here.
        std::string vendor = "Vendor";
        vendor += n(f % 5);
        std::string file = "D";
        file += n(f);
        file += ".dds";
        writeJson(ws, vpd / "vendor" / vendor / (chip ? "Chip" : "Component") / file,
                  chip ? ddsChip(f) : ddsComponent(f), {"dds"});
    }

    const fs::path mdb = root / "mdb_interface";
    ws.repos["mdb_interface"] = mdb.string();
    // The same bound, 120 * scale, is passed to pathFile further down as its number of groups. If
    // the two drift apart, path files name interfaces no file declares.
    for (int f = 0; f < 120 * scale; ++f) {
        writeJson(ws, mdb / "json/intf/mdb/bmc/vireo" / join({"Group", n(f), ".json"}),
                  interfaceFile("bmc.vireo.Group" + n(f), f), {"resource_tree"});
    }
    for (int f = 0; f < 60 * scale; ++f) {
        writeJson(ws, mdb / "json/intf/mdb/bmc/dev" / join({"Dev", n(f), ".json"}),
                  interfaceFile("bmc.dev.Dev" + n(f), f), {"device_tree"});
    }
    for (int f = 0; f < 120 * scale; ++f) {
        writeJson(ws, mdb / "json/path/mdb/bmc/vireo" / join({"Group", n(f), ".json"}), pathFile(f, 120 * scale),
                  {"resource_tree"});
    }

    // Each app is a repository of its own with four files; factory.json belongs to the factory
    // model and the other three to mds.
    for (int app = 0; app < 25 * scale; ++app) {
        const std::string name = join({"app_", n(app)});
        const fs::path repo = root / name;
        ws.repos[name] = repo.string();
        writeJson(ws, repo / "mds/service.json", serviceFile(app), {"mds"});
        writeJson(ws, repo / "mds/model.json", modelFile(app), {"mds"});
        writeJson(ws, repo / "mds/types.json", typesFile(app), {"mds"});
        writeJson(ws, repo / "mds/factory.json", factoryFile(app), {"factory"});
    }

    // One extra repository, the same at each scale, because the board files share one set of
    // object classes.
    if (options.csrRuleContent) {
        const fs::path repo = root / "csr_classes";
        ws.repos["csr_classes"] = repo.string();
        writeJson(ws, repo / "mds/service.json",
                  ordered_json{{"name", "csr_classes"}, {"type", "application"}, {"description", "CSR object classes"}},
                  {"mds"});
        writeJson(ws, repo / "mds/model.json", csrClassesModel(), {"mds"});
        writeJson(ws, repo / "mds/types.json", ordered_json{{"defs", ordered_json::object()}}, {"mds"});
    }

    const fs::path mapping = root / "rackmount";
    ws.repos["rackmount"] = mapping.string();
    writeJson(ws, mapping / "interface_config/redfish/config.json",
              ordered_json{{"GlobalVariable", {{"ManagerId", "1"}, {"Port", "443"}}}}, {"interface_mapping"});
    for (int f = 0; f < 80 * scale; ++f) {
        // Taken modulo 80, so the share stays the same as the workspace grows: in each block of
        // 80, numbers 50 to 59 are cli, 60 to 69 snmp and 70 to 79 web_backend, which leaves 50
        // redfish files.
        if (options.mixedMappingTypes && f % 80 >= 50) {
            const std::string type = f % 80 < 60 ? "cli" : f % 80 < 70 ? "snmp" : "web_backend";
            const fs::path folder = type == "cli" ? mapping / "interface_config/cli/tarvget/gen"
                                                  : mapping / "interface_config" / type / "mapping_config/gen";
            writeJson(ws, folder / join({"M", n(f), ".json"}), otherMappingFile(type, f), {"interface_mapping"});
            continue;
        }
        writeJson(
            ws,
            mapping / "interface_config/redfish/mapping_config" / join({"Gen", n(f % 8)}) / join({"M", n(f), ".json"}),
            options.mixedMappingTypes ? mappingFile(f, "Text", true) : mappingFile(f), {"interface_mapping"});
    }
    if (options.mixedMappingTypes) {
        // Redfish has its config.json already, so this adds the ones of the other three types.
        for (const char* type : {"cli", "snmp", "web_backend"}) {
            writeJson(ws, mapping / "interface_config" / type / "config.json",
                      ordered_json{{"GlobalVariable", {{"ManagerId", "1"}}}}, {"interface_mapping"});
        }
        // Ten files are enough at any scale, since otherMappingFile picks the name by f % 10.
        for (int f = 0; f < 10; ++f) {
            writeText(ws, mapping / "interface_config/cli/echoes/tarvget" / join({"e", n(f), ".txt"}),
                      "echo " + n(f) + "\n", "interface_mapping");
        }
    }
    // Not scaled either, for the same reason: mappingFile refers to s0 to s9 and p0 to p9.
    for (int f = 0; f < 10; ++f) {
        writeText(ws, mapping / "interface_config/redfish/script/gen" / join({"s", n(f), ".lua"}), luaScript(f),
                  "interface_mapping");
        writeText(ws, mapping / "interface_config/redfish/plugins/gen" / join({"p", n(f), ".lua"}), luaPlugin(f),
                  "interface_mapping");
    }
    // With default options fileCount is 1001: 300 CSR, 200 DDS, 300 interface and path files, 100
    // in the app repositories, 80 mapping files, one config.json and 20 Lua files. At scale 2 the
    // first 980 double and the last 21 stay, which gives 1981.
    return ws;
}

}  // namespace parserbench
