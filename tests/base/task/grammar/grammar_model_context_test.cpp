// Model contexts: the mapping lookups (MDB path match, Lua file existence), the conversion to the
// mapping context, and the precomputed data each model reads from the parse tables of the product.
#include "base/task/grammar/grammar_model_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/task/grammar/grammar_check_option.h"
#include "base/task/parser/default_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/task/parser/parser_strategy.h"
#include "base/util/json/fast_json_array.h"
#include "support/test_workspace.h"

namespace {

using base::constant::ModelName;
using base::task::grammar::CsrModelContext;
using base::task::grammar::FactoryModelContext;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::MappingModelContext;
using base::task::grammar::MdsModelContext;
using base::util::json::FastJsonObject;
using Keys = std::vector<std::string>;

// One option object serves every context in these tests, including those of other models: the
// model a context works on is its own second argument.
class GrammarModelContextTest : public ::testing::Test {
  protected:
    GrammarModelContextTest() : option_(false, true, std::vector<ModelName>{ModelName::interface_mapping}) {}

    // Parses the product's models that the contexts read.
    void parseProduct() {
        // Each model gets a new ParserContext and a parser looked up by the model's name. The
        // batch id is the same fixed text for all of them, so the setup does not depend on the
        // time of the run.
        for (const char* model : {"dds", "device_tree", "resource_tree", "mds", "csr", "interface_mapping"}) {
            base::task::parser::ParserContext context(ws_.user());
            context.modelName = model;
            context.currentBatchId = "20260101000000";
            auto parser = base::task::parser::DefaultParser::findStrategy(model).getFunc(ws_.user());
            parser->cleanData(context);
            parser->writeData(context);
        }
    }

    test::TestWorkspace ws_{test::WorkspaceFor::grammarRun};
    GrammarCheckOption option_;
};

TEST_F(GrammarModelContextTest, MatchMdbPathInfPrefersExactSegmentsAndReportsTheLastPathSeen) {
    MappingModelContext context(option_, ModelName::interface_mapping, ws_.user());
    // Puts one path into the lookup tree. pattern decides where the node sits, with * for a
    // variable segment, while raw is the spelling that a match reports, such as ${Id} in place of
    // *.
    auto store = [&](const std::string& pattern, const std::string& raw, const std::vector<std::string>& intfs) {
        FastJsonObject data;
        data.put("intfNames", intfs);
        data.put("path", raw);
        context.mdbPathRoot.addNodeFromPath(pattern).dataMap = data;
    };
    store("/bmc/vireo/Chassis/*/Sensor", "/bmc/vireo/Chassis/${Id}/Sensor", {"bmc.A"});
    store("/bmc/vireo/Chassis/1/Sensor", "/bmc/vireo/Chassis/1/Sensor", {"bmc.B"});
    context.mdbPathRoot.addNodeFromPath("/bmc/vireo/Fan").endFlag = true;  // a path without data

    struct Case {
        const char* input;
        const char* intf;
        std::pair<std::string, bool> expected;
    };
    // For Chassis/1 the exact node is tried first, so bmc.B is found there. bmc.A is not on it, so
    // the search goes on to the * node and succeeds. bmc.C is on neither, and the result is false
    // with the path seen last, the ${Id} one. Chassis/7 can reach only the * node. Extra slashes
    // at either end are ignored, and a * in the input also matches the literal segment 1. Fan
    // exists but has no data, so its path stays empty as for an unknown one.
    const Case cases[] = {
        {"/bmc/vireo/Chassis/1/Sensor", "bmc.B", {"/bmc/vireo/Chassis/1/Sensor", true}},
        {"/bmc/vireo/Chassis/1/Sensor", "bmc.A", {"/bmc/vireo/Chassis/${Id}/Sensor", true}},
        {"/bmc/vireo/Chassis/1/Sensor", "bmc.C", {"/bmc/vireo/Chassis/${Id}/Sensor", false}},
        {"//bmc/vireo/Chassis/7/Sensor/", "bmc.A", {"/bmc/vireo/Chassis/${Id}/Sensor", true}},
        {"/bmc/vireo/Chassis/7/Sensor", "bmc.B", {"/bmc/vireo/Chassis/${Id}/Sensor", false}},
        {"/bmc/vireo/Chassis/*/Sensor", "bmc.B", {"/bmc/vireo/Chassis/1/Sensor", true}},
        {"/bmc/vireo/Fan", "bmc.A", {"", false}},
        {"/bmc/vireo/Nothing", "bmc.A", {"", false}},
        {"", "bmc.A", {"", false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(context.matchMdbPathInf(c.input, c.intf), c.expected) << c.input << " " << c.intf;
    }
}

TEST_F(GrammarModelContextTest, LuaFileLookupsCompareExactlyPerFileType) {
    MappingModelContext context(option_, ModelName::interface_mapping, ws_.user());
    // Without the prepared key the lookup throws instead of answering false, so a forgotten
    // prepareData is not mistaken for a missing file.
    EXPECT_THROW(context.scriptFileExists("a.lua", "redfish"), std::runtime_error);  // before prepareData
    // The data is put in by hand, so no parse run is needed. The number under cli is deliberately
    // not an object: that type then counts as having no files, without an exception.
    context.dataMap.put("scriptFiles", FastJsonObject(R"({"redfish": {"sensor/reading.lua": true}, "cli": 1})"));
    context.dataMap.put("pluginFiles", FastJsonObject(R"({"redfish": {"utils/unit.lua": true}})"));
    context.dataMap.put("echoesFiles", FastJsonObject(R"({})"));
    EXPECT_TRUE(context.scriptFileExists("sensor/reading.lua", "redfish"));
    // The lookup is case-sensitive, so a capital S is a different file.
    EXPECT_FALSE(context.scriptFileExists("Sensor/reading.lua", "redfish"));
    EXPECT_FALSE(context.scriptFileExists("sensor/reading.lua", "snmp"));
    EXPECT_FALSE(context.scriptFileExists("sensor/reading.lua", "cli"));
    EXPECT_TRUE(context.pluginFileExists("utils/unit.lua", "redfish"));
    // The script path exists, but not among the plugin files; each lookup reads its own key.
    EXPECT_FALSE(context.pluginFileExists("sensor/reading.lua", "redfish"));
    // echoesFiles is present but empty, which gives false and not the exception seen before
    // preparation.
    EXPECT_FALSE(context.echoesFileExists("sensor_list.txt", "cli"));
}

TEST_F(GrammarModelContextTest, OnlyTheMappingContextConvertsToItself) {
    MappingModelContext mapping(option_, ModelName::interface_mapping, ws_.user());
    // Addresses are compared to show that the same object is returned, not a converted copy.
    EXPECT_EQ(&mapping.asMapping(), &mapping);
    CsrModelContext csr(option_, ModelName::csr, ws_.user());
    // The other model contexts share the method but must refuse; the text of the exception is part
    // of what is checked.
    try {
        csr.asMapping();
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to convert to MappingModelContext");
    }
}

TEST_F(GrammarModelContextTest, PrepareDataPutsEachModelsKeysInOrder) {
    // Has to come first, because prepareData reads the tables that the parsers fill.
    parseProduct();

    MdsModelContext mds(option_, ModelName::mds, ws_.user());
    mds.prepareData();
    // getKeys is compared as an ordered list, so adding, dropping or reordering a key in
    // prepareData makes this fail.
    EXPECT_EQ(mds.dataMap.getKeys(), (Keys{"mdbFileByPath", "mdbDefsByFile", "typesByApp"}));
    EXPECT_TRUE(mds.dataMap.getChild("typesByApp").hasKey("sensor_app"));
    EXPECT_FALSE(mds.dataMap.getChild("mdbFileByPath").isEmpty());

    CsrModelContext csr(option_, ModelName::csr, ws_.user());
    csr.prepareData();
    EXPECT_EQ(csr.dataMap.getKeys(),
              (Keys{"propsByClass", "renamedFullPropsByClass", "appsByClass", "mdsClassesByName", "ddsChipInterfaces",
                    "propsByDevIntf", "busNames", "chipNames", "connectorNames", "scannerNames"}));
    // The map leads from a class name to the app that owns it.
    EXPECT_EQ(csr.dataMap.getChild("appsByClass").getString("ThermalSubsystem", false), "sensor_app");
    EXPECT_TRUE(
        csr.dataMap.getChild("mdsClassesByName").hasKey("ThermalSubsystem", base::util::json::JsonKind::Object));
    EXPECT_EQ(csr.dataMap.getStringArray("scannerNames"), (std::vector<std::string>{"Scanner"}));
    EXPECT_FALSE(csr.dataMap.getStringArray("busNames").empty());

    MappingModelContext mapping(option_, ModelName::interface_mapping, ws_.user());
    mapping.prepareData();
    EXPECT_EQ(mapping.dataMap.getKeys(),
              (Keys{"intfNames", "propsByIntf", "methodsByIntf", "scriptRefs", "scriptFormulas", "pluginFormulas",
                    "pluginFunctions", "scriptFiles", "pluginFiles", "echoesFiles", "globalVariables"}));
    const std::vector<std::string> names = mapping.dataMap.getStringArray("intfNames");
    // Only membership is tested, so other interfaces of the product may be present in any order.
    EXPECT_NE(std::find(names.begin(), names.end(), "bmc.vireo.Sensor"), names.end());
    // Besides dataMap, prepareData fills the two path trees. Here the concrete ids 1 and 2 are
    // matched in the MDB tree together with the interface, and the next line matches a path in the
    // model tree.
    EXPECT_TRUE(mapping.matchMdbPathInf("/bmc/vireo/Chassis/1/ThermalSubsystem/Sensors/2", "bmc.vireo.Sensor").second);
    EXPECT_TRUE(mapping.modelPathRoot.matchNodeFromPath("/bmc/vireo/Chassis/1/ThermalSubsystem"));

    FactoryModelContext factory(option_, ModelName::factory, ws_.user());
    factory.prepareData();
    // The factory model prepares no data, so its map stays empty even though the parse tables are
    // filled.
    EXPECT_TRUE(factory.dataMap.isEmpty());
}

}  // namespace
