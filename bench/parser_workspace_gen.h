#pragma once
// Generator of a product workspace for the parser benchmarks: about 1,000 model files (~20 MB) of every kind:
// CSR files and DDS files in "vpd", MDB interface and path files (resource and device tree) in "mdb_interface",
// MDS model, service, types and factory files in 25 component repositories, and mapping files with Lua scripts
// and plug-ins in "rackmount". Contents are deterministic.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace parserbench {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

struct GeneratedWorkspace {
    fs::path root;
    // Repository name -> folder.
    std::map<std::string, std::string> repos;
    // Model wire text -> the files of that model (a file of both trees is listed under both).
    std::map<std::string, std::vector<fs::path>> filesByModel;
    std::size_t fileCount = 0;
    std::size_t bytes = 0;
};

namespace detail {

inline std::string n(int i) {
    return std::to_string(i);
}

inline void writeJson(GeneratedWorkspace& ws, const fs::path& file, const ordered_json& doc,
                      const std::vector<std::string>& models) {
    fs::create_directories(file.parent_path());
    const std::string text = doc.dump(4);
    std::ofstream(file, std::ios::binary) << text;
    for (const std::string& model : models) {
        ws.filesByModel[model].push_back(file);
    }
    ++ws.fileCount;
    ws.bytes += text.size();
}

inline void writeText(GeneratedWorkspace& ws, const fs::path& file, const std::string& text, const std::string& model) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    ws.filesByModel[model].push_back(file);
    ++ws.fileCount;
    ws.bytes += text.size();
}

// A board CSR file of ~40 KB: buses, chips, scanners and sensors with references between them.
inline ordered_json csrFile(int f) {
    ordered_json objects = ordered_json::object();
    ordered_json buses = ordered_json::array();
    ordered_json topology = ordered_json::object();
    for (int b = 0; b < 8; ++b) {
        const std::string bus = "I2c_" + n(b + 1);
        buses.push_back(bus);
        objects[bus] = {{"Id", b + 1}, {"Speed", 100000}};
        ordered_json chips = ordered_json::array();
        for (int c = 0; c < 6; ++c) {
            const std::string suffix = n(b) + "_" + n(c);
            const std::string chip = "Lm75_" + suffix;
            chips.push_back(chip);
            objects[chip] = {{"Address", 72 + c}, {"OffsetWidth", 1}, {"AddrWidth", 1},
                             {"WriteTmout", 100}, {"ReadTmout", 100}, {"HealthStatus", 0}};
            objects["Scanner_" + suffix] = {{"Chip", "#/" + chip}, {"Offset", c}, {"Size", 2},
                                            {"Mask", 65535},       {"Type", 0},   {"Period", 1000}};
            objects["Sensor_" + suffix] = {{"SensorNumber", b * 6 + c + 1},
                                           {"SensorType", "Temperature"},
                                           {"EntityName", "Board" + n(f)},
                                           {"Name", "Temp " + suffix},
                                           {"Reading", "<=/Scanner_" + suffix + ".Value"},
                                           {"Thresholds", {{"LowerCritical", 5.5}, {"UpperCritical", 85.0}}}};
        }
        topology[bus] = {{"Chips", chips}};
    }
    topology["Anchor"] = {{"Buses", buses}};
    return {{"FormatVersion", "1.00"},
            {"DataVersion", "1.00"},
            {"Unit", {{"Type", "Board"}, {"Name", "Board" + n(f)}}},
            {"ManagementTopology", topology},
            {"Objects", objects}};
}

inline ordered_json ddsChip(int f) {
    return {{"Schema", "dds-v1"},
            {"Type", "Chip"},
            {"DeviceCategory", "TemperatureSensor"},
            {"Path", "/bmc/dev/Chip/Chip" + n(f)},
            {"Interfaces", {"bmc.dev.Chip", "bmc.dev.Sensor.Temperature"}}};
}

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

inline ordered_json interfaceFile(const std::string& name, int f) {
    ordered_json properties = ordered_json::object();
    for (int p = 0; p < 40; ++p) {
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

inline ordered_json pathFile(int f) {
    ordered_json doc = ordered_json::object();
    for (int o = 0; o < 12; ++o) {
        doc["Object" + n(f) + "_" + n(o)] = {
            {"path", "/bmc/vireo/Chassis/${ChassisId}/Group" + n(f) + "/Item" + n(o) + "/:id"},
            {"interfaces", {"bmc.vireo.Group" + n(f), "bmc.vireo.Group" + n((f + 1) % 120)}}};
    }
    return doc;
}

inline ordered_json modelFile(int app) {
    ordered_json doc = ordered_json::object();
    for (int c = 0; c < 20; ++c) {
        const std::string cls = "Class" + n(app) + "_" + n(c);
        ordered_json props = ordered_json::object();
        for (int p = 0; p < 15; ++p) {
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

inline ordered_json serviceFile(int app) {
    ordered_json required = ordered_json::array();
    for (int r = 0; r < 5; ++r) {
        required.push_back({{"path", "*"}, {"interface", "bmc.vireo.Group" + n(r)}, {"description", "dep"}});
    }
    return {{"name", "app_" + n(app)}, {"type", "application"}, {"description", "generated"}, {"required", required}};
}

inline ordered_json typesFile(int app) {
    ordered_json defs = ordered_json::object();
    for (int t = 0; t < 20; ++t) {
        defs["Enum" + n(app) + "_" + n(t)] = {{"A", 0}, {"B", 1}, {"C", 2}};
        defs["Struct" + n(app) + "_" + n(t)] = {{"Low", {{"baseType", "Double"}}}, {"High", {{"baseType", "U32"}}}};
    }
    return {{"defs", defs}};
}

inline ordered_json factoryFile(int app) {
    ordered_json doc = ordered_json::object();
    for (int c = 0; c < 10; ++c) {
        ordered_json rules = ordered_json::array();
        for (int r = 0; r < 2; ++r) {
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
// ignoredEtag: the one "IgnoreEtags" path of every resource.
inline ordered_json mappingFile(int f, const std::string& ignoredEtag = "Status/Health") {
    ordered_json resources = ordered_json::array();
    for (int r = 0; r < 10; ++r) {
        const std::string uri = "/redfish/v1/Gen" + n(f) + "/Res" + n(r) + "/:id";
        ordered_json flows = ordered_json::array();
        for (int p = 0; p < 3; ++p) {
            flows.push_back({{"Type", "Property"},
                             {"Path", "/bmc/vireo/Gen" + n(f) + "/${Uri/id}/Item/" + n(p)},
                             {"Interface", "bmc.vireo.Group" + n(p)},
                             {"Destination", {{"Prop0", "A" + n(p)}, {"Prop1", "B" + n(p)}}}});
        }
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
        ordered_json patch = {
            {"Type", "PATCH"},
            {"LockdownAllow", false},
            {"ReqBody",
             {{"Type", "object"},
              {"Properties",
               {{"Name", {{"Type", "string"}, {"Validator", {{{"Type", "Script"}, {"Formula", "gen/check.lua"}}}}}},
                {"Count", {{"Type", "integer"}, {"Validator", {{{"Type", "Range"}, {"Formula", {0, 10}}}}}}}}}}},
            {"ProcessingFlow", {flows[0]}}};
        resources.push_back({{"Uri", uri}, {"IgnoreEtags", {ignoredEtag}}, {"Interfaces", {get, patch}}});
    }
    return {{"Resources", resources}};
}

// A mapping file of another type (cli with Echoes, snmp with Sequence, web_backend), 10 resources each.
inline ordered_json otherMappingFile(const std::string& type, int f) {
    ordered_json resources = ordered_json::array();
    for (int r = 0; r < 10; ++r) {
        ordered_json flow = {{"Type", "Property"},
                             {"Path", "/bmc/vireo/Gen" + n(f) + "/Item/" + n(r)},
                             {"Interface", "bmc.vireo.Group" + n(r % 3)},
                             {"Destination", {{"Prop0", "A0"}, {"Prop1", "B0"}}}};
        ordered_json get = {{"Type", "GET"},
                            {"RspBody",
                             {{"Name", "${ProcessingFlow[1]/Destination/A0}"},
                              {"User", "${Context/UserName}"},
                              {"Link", "/x/{{ManagerId}}"}}},
                            {"ProcessingFlow", {flow}}};
        ordered_json resource;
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
            const std::string uri = "/UI/Rest/Gen" + n(f) + "/Res" + n(r) + "/:id";
            get["ResourceExist"] = {{"${Uri/id}", "${ProcessingFlow[1]/Destination/A0}"}};
            ordered_json patch = {
                {"Type", "PATCH"},
                {"LockdownAllow", false},
                {"ReqBody", {{"Type", "object"}, {"Properties", {{"Name", {{"Type", "string"}}}}}}},
                {"ProcessingFlow",
                 {{{"Type", "Property"}, {"Path", "/bmc/a/${Uri/id}"}, {"Params", {"${ReqBody/Name}"}}}}}};
            resource = {{"Uri", uri}, {"Interfaces", {get, patch}}};
        }
        resources.push_back(resource);
    }
    return {{"Resources", resources}};
}

inline std::string luaScript(int f) {
    std::string text = "-- generated script " + n(f) + "\n";
    for (int l = 0; l < 40; ++l) {
        text += "local v" + n(l) + " = Uri.id .. ReqBody.Name .. ProcessingFlow[" + n(l % 3 + 1) + "].Destination.A0\n";
    }
    return text + "return v0\n";
}

inline std::string luaPlugin(int f) {
    std::string text = "local M = {}\n";
    for (int l = 0; l < 20; ++l) {
        text += "function M.f" + n(l) + "(a, b)\n    return a + b + " + n(f) + "\nend\n";
        text += "local function g" + n(l) + "(x)\n    return x\nend\nM.h" + n(l) + " = g" + n(l) + "\n";
    }
    return text + "return M\n";
}

}  // namespace detail

struct GeneratorOptions {
    // 30 of the 80 mapping files become cli (with Echoes), snmp (with Sequence) and web_backend files, so
    // that every file-type binding of the mapping rules has work, and the redfish files ignore an etag their
    // GET body has. Off for the other benchmarks.
    bool mixedMappingTypes = false;
};

inline GeneratedWorkspace generateParserWorkspace(const fs::path& root, const GeneratorOptions& options = {}) {
    using namespace detail;
    GeneratedWorkspace ws;
    ws.root = root;

    const fs::path vpd = root / "vpd";
    ws.repos["vpd"] = vpd.string();
    for (int f = 0; f < 300; ++f) {
        writeJson(ws, vpd / ("board" + n(f % 10)) / ("Board" + n(f) + ".sr"), csrFile(f), {"csr"});
    }
    for (int f = 0; f < 200; ++f) {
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
    for (int f = 0; f < 120; ++f) {
        writeJson(ws, mdb / "json/intf/mdb/bmc/vireo" / ("Group" + n(f) + ".json"),
                  interfaceFile("bmc.vireo.Group" + n(f), f), {"resource_tree"});
    }
    for (int f = 0; f < 60; ++f) {
        writeJson(ws, mdb / "json/intf/mdb/bmc/dev" / ("Dev" + n(f) + ".json"), interfaceFile("bmc.dev.Dev" + n(f), f),
                  {"device_tree"});
    }
    for (int f = 0; f < 120; ++f) {
        writeJson(ws, mdb / "json/path/mdb/bmc/vireo" / ("Group" + n(f) + ".json"), pathFile(f), {"resource_tree"});
    }

    for (int app = 0; app < 25; ++app) {
        const std::string name = "app_" + n(app);
        const fs::path repo = root / name;
        ws.repos[name] = repo.string();
        writeJson(ws, repo / "mds/service.json", serviceFile(app), {"mds"});
        writeJson(ws, repo / "mds/model.json", modelFile(app), {"mds"});
        writeJson(ws, repo / "mds/types.json", typesFile(app), {"mds"});
        writeJson(ws, repo / "mds/factory.json", factoryFile(app), {"factory"});
    }

    const fs::path mapping = root / "rackmount";
    ws.repos["rackmount"] = mapping.string();
    writeJson(ws, mapping / "interface_config/redfish/config.json",
              ordered_json{{"GlobalVariable", {{"ManagerId", "1"}, {"Port", "443"}}}}, {"interface_mapping"});
    for (int f = 0; f < 80; ++f) {
        if (options.mixedMappingTypes && f >= 50) {
            const std::string type = f < 60 ? "cli" : f < 70 ? "snmp" : "web_backend";
            const fs::path folder = type == "cli" ? mapping / "interface_config/cli/tarvget/gen"
                                                  : mapping / "interface_config" / type / "mapping_config/gen";
            writeJson(ws, folder / ("M" + n(f) + ".json"), otherMappingFile(type, f), {"interface_mapping"});
            continue;
        }
        writeJson(ws, mapping / "interface_config/redfish/mapping_config" / ("Gen" + n(f % 8)) / ("M" + n(f) + ".json"),
                  options.mixedMappingTypes ? mappingFile(f, "Text") : mappingFile(f), {"interface_mapping"});
    }
    if (options.mixedMappingTypes) {
        for (const char* type : {"cli", "snmp", "web_backend"}) {
            writeJson(ws, mapping / "interface_config" / type / "config.json",
                      ordered_json{{"GlobalVariable", {{"ManagerId", "1"}}}}, {"interface_mapping"});
        }
        for (int f = 0; f < 10; ++f) {
            writeText(ws, mapping / "interface_config/cli/echoes/tarvget" / ("e" + n(f) + ".txt"),
                      "echo " + n(f) + "\n", "interface_mapping");
        }
    }
    for (int f = 0; f < 10; ++f) {
        writeText(ws, mapping / "interface_config/redfish/script/gen" / ("s" + n(f) + ".lua"), luaScript(f),
                  "interface_mapping");
        writeText(ws, mapping / "interface_config/redfish/plugins/gen" / ("p" + n(f) + ".lua"), luaPlugin(f),
                  "interface_mapping");
    }
    return ws;
}

}  // namespace parserbench
