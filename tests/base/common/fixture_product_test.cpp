// The fixture product is the clean workspace that parser and check tests copy. These tests keep it
// clean: every model file parses, and every name one model file takes from another exists there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/common/model_class_path.h"
#include "base/common/repos/repo_path_util.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/regex.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::util::json::FastJsonObject;

namespace {

using NameSet = std::set<std::string>;

// Built on the first call and kept for the whole run. The paths that filesBelow returns are
// relative to this folder, and readJson joins them to it again, so a result of the one can go
// straight into the other.
const fs::path& productDir() {
    static const fs::path DIR = fs::path(KESTREL_FIXTURES_DIR) / "product";
    return DIR;
}

FastJsonObject readJson(const fs::path& rel) {
    return FastJsonObject(productDir() / rel, true);
}

// Files below `rel` with one of `extensions` (with the dot; empty set = any), relative to the product, sorted.
std::vector<fs::path> filesBelow(const fs::path& rel, const NameSet& extensions = {}) {
    std::vector<fs::path> files;
    const fs::path root = productDir() / rel;
    // recursive_directory_iterator throws on a folder that does not exist, so a missing folder
    // ends here as an empty list. Callers that need files therefore have to check the count
    // themselves.
    if (!fs::is_directory(root)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // extension() gives the last suffix with its dot, which is why the sets hold ".json" and
        // not "json". Folders are walked into but not listed.
        if (entry.is_regular_file() &&
            (extensions.empty() || extensions.count(entry.path().extension().string()) > 0)) {
            files.push_back(fs::relative(entry.path(), productDir()));
        }
    }
    // A directory walk has no fixed order. Sorting keeps failure output stable and decides which
    // file wins when treeInterfaces meets the same name twice.
    std::sort(files.begin(), files.end());
    return files;
}

// With 0 as the last allowed position, rfind can match only at the start of the text, so the rest
// is not searched. An empty prefix matches any text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The class part of a CSR object name: the text before the first "_".
std::string objectClass(const std::string& objectName) {
    // "Chip_Temp1" gives "Chip". Without a "_", find returns npos and substr hands back the whole
    // name, so a bare class name is its own class.
    return objectName.substr(0, objectName.find('_'));
}

// The device tree's folder lies inside this one, so a walk from here also meets the device
// interfaces. treeInterfaces has to leave them out when it is asked for the resource tree.
const fs::path INTF_DIR = "mdb_interface/json/intf/mdb/bmc";
const fs::path DEV_INTF_DIR = "mdb_interface/json/intf/mdb/bmc/dev";
const fs::path PATH_DIR = "mdb_interface/json/path/mdb/bmc";
const fs::path MDS = "sensor_app/mds";

// Interface name -> its object, from the interface files of one tree.
std::map<std::string, FastJsonObject> treeInterfaces(bool deviceTree) {
    std::map<std::string, FastJsonObject> result;
    for (const auto& file : filesBelow(deviceTree ? DEV_INTF_DIR : INTF_DIR, {".json"})) {
        // Drops the nested device files from the resource tree; without this a device interface
        // would also pass as a resource interface. The slashes around the folder name make it
        // match as a whole: "bmc/dev/x.json" is skipped, while a file "bmc/dev.json" would stay.
        if (!deviceTree && (file.generic_string() + "/").find("/bmc/dev/") != std::string::npos) {
            continue;
        }
        for (const auto& [key, value] : readJson(file)) {
            // Top-level keys without this prefix are not taken as interfaces and are passed over
            // without a failure.
            if (startsWith(key, "bmc.")) {
                // emplace keeps the first entry of a repeated name, which is the one from the file
                // that sorts first. A duplicate is not reported.
                result.emplace(key, value);
            }
        }
    }
    return result;
}

// One top-level entry of a path file: `object` is its key and `file` is relative to the product. A
// file with several keys gives several entries that share the same `file`.
struct PathEntry {
    fs::path file;
    std::string object;
    std::string path;
    std::vector<std::string> interfaces;
};

std::vector<PathEntry> pathEntries() {
    std::vector<PathEntry> entries;
    for (const auto& file : filesBelow(PATH_DIR, {".json"})) {
        for (const auto& [name, entry] : readJson(file)) {
            entries.push_back({file, name, entry.getString("path"), entry.getStringArray("interfaces")});
        }
    }
    return entries;
}

TEST(FixtureProductTest, RepositoriesHoldTheirModelFiles) {
    struct Case {
        fs::path folder;
        NameSet extensions;
        // A lower bound, so files can be added to the fixture without touching the table.
        std::size_t atLeast;
    } cases[] = {
        {"vpd", {".sr"}, 2},
        {"vpd/vendor/Norvane/General/Chip", {".dds"}, 1},
        {"vpd/vendor/Norvane/Component", {".dds"}, 1},
        {INTF_DIR, {".json"}, 4},
        {DEV_INTF_DIR, {".json"}, 1},
        {PATH_DIR, {".json"}, 1},
        {"rackmount/interface_config/redfish/mapping_config", {".json"}, 1},
        {"rackmount/interface_config/redfish/script", {".lua"}, 1},
        {"rackmount/interface_config/redfish/plugins", {".lua"}, 1},
        {"rackmount/interface_config/cli/tarvget", {".json"}, 1},
        {"rackmount/interface_config/cli/echoes/tarvget", {}, 1},
        {MDS, {".json"}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        // A folder that is missing counts as 0 files and fails against its minimum, with the
        // folder's name in the trace, and the loop goes on to the next one.
        EXPECT_GE(filesBelow(c.folder, c.extensions).size(), c.atLeast);
    }
    // Later tests open service.json, model.json and factory.json by these exact names, so a count
    // of files alone would not be enough.
    for (const char* name : {"service.json", "model.json", "types.json", "factory.json"}) {
        EXPECT_TRUE(fs::is_regular_file(productDir() / MDS / name)) << name;
    }
    EXPECT_TRUE(fs::is_regular_file(productDir() / "rackmount/interface_config/redfish/config.json"));
    // Repositories are plain folders; tests that need git initialise a copy.
    for (const auto& entry : fs::recursive_directory_iterator(productDir())) {
        // The walk yields folders as well as files, so a ".git" of either kind is found at any
        // depth.
        EXPECT_NE(entry.path().filename().string(), ".git") << entry.path();
    }
}

TEST(FixtureProductTest, EveryModelFileParsesAsJsonObject) {
    const auto files = filesBelow("", {".json", ".sr", ".dds"});
    // Keeps the loop from passing because it had nothing to read, as it would if the product
    // folder were missing and the list came back empty.
    ASSERT_GE(files.size(), 20u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.generic_string());
        // EXPECT and not ASSERT, so one run names each file that does not parse and not just the
        // first.
        EXPECT_NO_THROW(readJson(file));
    }
}

TEST(FixtureProductTest, ServiceNamesTheRepositoryAndRequiresTreeInterfaces) {
    const auto service = readJson(MDS / "service.json");
    EXPECT_EQ(service.getString("name"), "sensor_app");
    EXPECT_EQ(service.getString("type"), "application");
    const auto resourceIntfs = treeInterfaces(false);
    const auto required = service.getObjectArray("required");
    // With an empty list the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(required.empty());
    for (const auto& entry : required) {
        EXPECT_TRUE(entry.hasKey("path"));
        // The map holds resource interfaces only, so a required interface that exists just in the
        // device tree counts 0 and fails.
        EXPECT_EQ(resourceIntfs.count(entry.getString("interface")), 1u) << entry.getString("interface");
    }
}

TEST(FixtureProductTest, ModelInterfacesAndTheirPropertiesAreResourceTreeInterfaces) {
    const auto resourceIntfs = treeInterfaces(false);
    std::size_t seen = 0;
    for (const auto& [className, cls] : readJson(MDS / "model.json")) {
        for (const auto& [intfName, intf] : cls.getChild("interfaces", false)) {
            SCOPED_TRACE(className + " " + intfName);
            ++seen;
            // Ends the whole test at the first unknown interface, because at() on the next line
            // would throw for it.
            ASSERT_EQ(resourceIntfs.count(intfName), 1u) << "not in the resource tree";
            const auto treeProps = resourceIntfs.at(intfName).getChild("properties", false);
            // Checked in one direction: the tree's interface may have properties that the model
            // leaves out, but the model may not name one the tree lacks.
            for (const auto& prop : intf.getChild("properties", false).getKeys()) {
                EXPECT_TRUE(treeProps.hasKey(prop)) << prop;
            }
        }
    }
    // `seen` proves that the nested loops reached real interfaces; a model without them would
    // otherwise pass unchecked.
    EXPECT_GE(seen, 3u);
}

TEST(FixtureProductTest, ModelClassPathsAreTreePathsInFilesNamedAfterTheClass) {
    const auto model = readJson(MDS / "model.json");
    const auto classPaths = base::common::getPathsFromModel(model, "sensor_app", true);
    const auto entries = pathEntries();
    for (const auto& [className, cls] : model) {
        // A class without interfaces needs no tree path, so it is left out before its path is
        // looked up.
        if (!cls.hasKey("interfaces")) {
            continue;
        }
        SCOPED_TRACE(className);
        ASSERT_EQ(classPaths.count(className), 1u);
        // The tree's path goes through translatePath before it is compared with the path from
        // getPathsFromModel. The search stops at the first match, so if two entries translated to
        // the same path, only the earlier file would be checked.
        auto match = std::find_if(entries.begin(), entries.end(), [&](const PathEntry& e) {
            return base::common::repos::translatePath(e.path, true) == classPaths.at(className);
        });
        // Must stay an ASSERT: the lines below dereference `match`, which is not allowed for
        // end().
        ASSERT_TRUE(match != entries.end()) << "no tree path " << classPaths.at(className);
        // The path of a class "Foo" has to come from a file "Foo.json", in whichever folder below
        // PATH_DIR that file lies.
        EXPECT_EQ(match->file.stem().string(), className);
        for (const auto& intf : cls.getChild("interfaces").getKeys()) {
            EXPECT_TRUE(contains(match->interfaces, intf)) << intf << " is not listed at " << match->path;
        }
    }
}

TEST(FixtureProductTest, PathFilesAndResourceTreeInterfacesUseEachOther) {
    const auto resourceIntfs = treeInterfaces(false);
    // Filled by the first loop and read by the second. The first shows that listed interfaces
    // exist, the second that existing ones are listed. An unknown name that gets in here has
    // already failed and does not disturb the second loop, which walks the tree's names.
    NameSet used;
    for (const auto& entry : pathEntries()) {
        EXPECT_TRUE(startsWith(entry.path, "/bmc/")) << entry.path;
        for (const auto& intf : entry.interfaces) {
            EXPECT_EQ(resourceIntfs.count(intf), 1u) << entry.object << " lists " << intf;
            used.insert(intf);
        }
    }
    for (const auto& [name, intf] : resourceIntfs) {
        EXPECT_EQ(used.count(name), 1u) << name << " is on no path";
    }
}

TEST(FixtureProductTest, DdsFilesMatchCsrFilesAndDeviceTree) {
    NameSet csrBaseNames;
    NameSet csrClasses;
    for (const auto& file : filesBelow("vpd", {".sr"})) {
        // The bare file name, without folder or suffix, is what the ID of a component DDS is
        // compared with below.
        csrBaseNames.insert(file.stem().string());
        for (const auto& key : readJson(file).getChild("Objects", false).getKeys()) {
            // Many objects fall together into one class here: "Chip_1" and "Chip_2" both add just
            // "Chip".
            csrClasses.insert(objectClass(key));
        }
    }
    const auto deviceIntfs = treeInterfaces(true);
    NameSet usedDeviceIntfs;
    const auto ddsFiles = filesBelow("vpd/vendor", {".dds"});
    ASSERT_FALSE(ddsFiles.empty());
    for (const auto& file : ddsFiles) {
        SCOPED_TRACE(file.generic_string());
        const auto dds = readJson(file);
        EXPECT_EQ(dds.getString("Schema", ""), "dds-v1");
        const std::string type = dds.getString("Type");
        if (type == "Component") {
            // A component DDS belongs to the CSR file named by its ID.
            EXPECT_EQ(csrBaseNames.count(dds.getString("ID")), 1u) << dds.getString("ID");
        }
        // For a chip the DDS file's own name has to be the class of some CSR object. Types other
        // than Component and Chip get no check of this kind, but their interfaces are still
        // checked.
        if (type == "Chip") {
            EXPECT_EQ(csrClasses.count(file.stem().string()), 1u);
        }
        // Starts with the interfaces of the DDS itself; the loop over its objects appends theirs,
        // so both kinds go through the same check at the end.
        std::vector<std::string> intfs = dds.getStringArray("Interfaces", false);
        for (const auto& [objName, obj] : dds.getChild("Objects", false)) {
            if (startsWith(obj.getString("Path", ""), ":Parent")) {
                // The object's name is looked up whole, not cut at "_", so under a ":Parent" path
                // it must be a class name as it stands.
                EXPECT_EQ(csrClasses.count(objName), 1u) << objName;
            }
            const auto objIntfs = obj.getStringArray("Interfaces", false);
            intfs.insert(intfs.end(), objIntfs.begin(), objIntfs.end());
        }
        for (const auto& intf : intfs) {
            EXPECT_EQ(deviceIntfs.count(intf), 1u) << intf;
            usedDeviceIntfs.insert(intf);
        }
    }
    // The reverse direction: a device interface that no DDS uses fails too, so adding an interface
    // file to the device tree also means using it in a DDS.
    for (const auto& [name, intf] : deviceIntfs) {
        EXPECT_EQ(usedDeviceIntfs.count(name), 1u) << name << " is in no DDS";
    }
}

TEST(FixtureProductTest, CsrObjectsUseModelClassesAndTheirProperties) {
    const auto model = readJson(MDS / "model.json");
    for (const auto& file : filesBelow("vpd", {".sr"})) {
        for (const auto& [objName, obj] : readJson(file).getChild("Objects", false)) {
            SCOPED_TRACE(file.generic_string() + " " + objName);
            const std::string cls = objectClass(objName);
            // Stops the test before the class is fetched from the model for its properties.
            ASSERT_TRUE(model.hasKey(cls));
            // The names an object of this class may set: the class's own properties together with
            // those of its interfaces. A name found in both places simply falls together in the
            // set.
            NameSet props;
            for (const auto& key : model.getChild(cls).getChild("properties", false).getKeys()) {
                props.insert(key);
            }
            for (const auto& [intfName, intf] : model.getChild(cls).getChild("interfaces", false)) {
                for (const auto& key : intf.getChild("properties", false).getKeys()) {
                    props.insert(key);
                }
            }
            for (const auto& key : obj.getKeys()) {
                EXPECT_EQ(props.count(key), 1u) << key;
            }
        }
    }
}

TEST(FixtureProductTest, FactoryRulesUseModelClassesAndTreeInterfaces) {
    const auto model = readJson(MDS / "model.json");
    const auto deviceIntfs = treeInterfaces(true);
    const auto resourceIntfs = treeInterfaces(false);
    // Group 1 is the tree and group 2 the interface name: "DeviceTree[bmc.dev.X]" gives
    // "DeviceTree" and "bmc.dev.X". The quotes stay outside the group, so the quoted form gives
    // the same name.
    const base::util::Regex declaration(R"(^(DeviceTree|ResourceTree)\['?([\w.]+)'?\]$)");
    std::size_t rules = 0;
    for (const auto& [className, cls] : readJson(MDS / "factory.json")) {
        EXPECT_TRUE(model.hasKey(className)) << className;
        for (const auto& rule : cls.getObjectArray("rules")) {
            // Counted before the declarations are read, so a rule that declares nothing still adds
            // to the total.
            ++rules;
            for (const auto& [name, text] : rule.getChild("declare", false).toStringMap()) {
                SCOPED_TRACE(className + " " + name);
                auto m = declaration.matchFull(text);
                // The match has to exist before its groups are read below.
                ASSERT_TRUE(m.has_value()) << text;
                // The pattern admits just two words, so whatever is not "DeviceTree" is
                // "ResourceTree". A name that exists only in the other tree fails.
                const auto& tree = m->group(1) == "DeviceTree" ? deviceIntfs : resourceIntfs;
                EXPECT_EQ(tree.count(m->group(2)), 1u) << text;
            }
        }
    }
    EXPECT_GE(rules, 3u);
}

TEST(FixtureProductTest, MappingFilesNameExistingInterfacesScriptsPluginsEchoesAndVariables) {
    const auto resourceIntfs = treeInterfaces(false);
    const fs::path config = "rackmount/interface_config";
    NameSet globals;
    // Only the names count, not their values. This one set, from the redfish configuration, also
    // serves for the placeholders in the cli files.
    for (const auto& [key, value] : readJson(config / "redfish/config.json").getChild("GlobalVariable").toStringMap()) {
        globals.insert(key);
    }
    const base::util::Regex placeholder(R"(\{\{(\w+)\}\})");
    // `folder` holds the mapping files; `typeDir` is the folder below which the scripts, plug-ins
    // and echoes they name are looked up, so a redfish mapping cannot lean on a cli file.
    struct Case {
        fs::path folder;
        fs::path typeDir;
    } cases[] = {
        {config / "redfish/mapping_config", config / "redfish"},
        {config / "cli/tarvget", config / "cli"},
    };
    std::size_t flows = 0;
    for (const auto& c : cases) {
        for (const auto& file : filesBelow(c.folder, {".json"})) {
            SCOPED_TRACE(file.generic_string());
            // Searches the raw text and not the parsed object, so a placeholder is found wherever
            // it stands, in a key or deep inside a formula. For "{{Name}}" group 1 is "Name".
            for (const auto& m : placeholder.findAll(test::readFile(productDir() / file))) {
                EXPECT_EQ(globals.count(m.group(1)), 1u) << m.str();
            }
            for (const auto& resource : readJson(file).getObjectArray("Resources")) {
                for (const auto& intf : resource.getObjectArray("Interfaces")) {
                    for (const auto& flow : intf.getObjectArray("ProcessingFlow", false)) {
                        ++flows;
                        EXPECT_EQ(resourceIntfs.count(flow.getString("Interface")), 1u) << flow.getString("Interface");
                    }
                    for (const auto& echo : intf.getStringArray("Echoes", false)) {
                        EXPECT_TRUE(fs::is_regular_file(productDir() / c.typeDir / "echoes/tarvget" / echo)) << echo;
                    }
                    for (const auto& [stmtName, stmt] : intf.getChild("Statements", false)) {
                        for (const auto& step : stmt.getObjectArray("Steps")) {
                            const std::string formula = step.getString("Formula");
                            // For a script the formula is itself the file name below "script".
                            // Steps of types other than Script and Plugin are passed over.
                            if (step.getString("Type") == "Script") {
                                EXPECT_TRUE(fs::is_regular_file(productDir() / c.typeDir / "script" / formula))
                                    << formula;
                            } else if (step.getString("Type") == "Plugin") {
                                // a.b.f(x) calls f of the plug-in a/b.lua.
                                std::string module = formula.substr(0, formula.find('('));
                                // The argument list has to be gone before the last dot is sought:
                                // for "a.b.f(x.y)" the last dot would otherwise be the one between
                                // x and y. Here "a.b.f" becomes "a.b", and the next line turns
                                // that into "a/b".
                                module = module.substr(0, module.rfind('.'));
                                std::replace(module.begin(), module.end(), '.', '/');
                                EXPECT_TRUE(
                                    fs::is_regular_file(productDir() / c.typeDir / "plugins" / (module + ".lua")))
                                    << formula;
                            }
                        }
                    }
                }
            }
        }
    }
    // The total over both folders. It shows that the walk got down to real flows and did not pass
    // on empty lists.
    EXPECT_GE(flows, 3u);
}

}  // namespace
