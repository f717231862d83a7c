// The rules that hold references and syncs against the MDS classes of their targets.
#include "base/task/grammar/strategy/csr_prop/csr_mds_ref_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csr_rule_env.h"

namespace {

using base::util::json::FastJsonObject;
using namespace base::task::grammar::strategy::csr_prop;
using csrtest::e;
using csrtest::echoConfig;
using csrtest::headed;
using csrtest::Lines;
using csrtest::s;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// getProps splits a class's groups in two: names under the empty key are its own, names under the
// other keys come from interfaces. getPropsDefine instead merges the groups into one map.
TEST(GrammarBaseMdsTest, NamesAndFlattenedDefinitions) {
    const GrammarBaseMds base("test_mds", echoConfig({}));
    // A string alias replaces the name even when it is empty, so B is returned as "". C keeps its
    // name because its alias is a number.
    const FastJsonObject onlyOwn(R"j({"": {"A": {}, "B": {"alias": ""}, "C": {"alias": 5}}})j");
    auto [own, interface] = base.getProps(onlyOwn);
    EXPECT_EQ(own, (NameSet{"A", "", "C"}));
    EXPECT_TRUE(interface.empty());
    // P sits in two interface groups and in the own group, so it must come back in both sets, once
    // in each. Q comes back as its alias R, and "bad" adds nothing because its value is not an
    // object.
    const FastJsonObject mixed(R"j({"bmc.X": {"P": {"baseType": "U8"}, "Q": {"alias": "R"}},
                                    "bmc.Y": {"P": {"baseType": "U16"}}, "": {"P": {}}, "bad": 3})j");
    auto [own2, interface2] = base.getProps(mixed);
    EXPECT_EQ(own2, NameSet{"P"});
    EXPECT_EQ(interface2, (NameSet{"P", "R"}));
    // The flattened map is keyed by the defined names, not the aliases, so Q stays Q here although
    // getProps gave R. P ends up with the empty definition of the "" group, which comes last.
    const FastJsonObject flat = GrammarBaseMds::getPropsDefine(mixed);
    EXPECT_EQ(flat.getKeys(), (std::vector<std::string>{"P", "Q"}));
    EXPECT_FALSE(flat.getChild("P").hasKey("baseType")) << "the later group wins";
}

// Own is in the class's own group, so other objects may not reference it. Speed can be reached
// only as Rpm.
constexpr char CLASSES[] = R"j({
    "Fan": {"": {"Own": {}}, "bmc.Fan": {"Speed": {"alias": "Rpm"}, "Rate": {}}},
    "Chip": {"bmc.Chip": {"Address": {}}}
})j";

TEST(GrammarRuleCsrDynamicRefTest, ReferencedPropertiesExistOnTheTargetClass) {
    struct Case {
        const char* object;
        Pairs lines;
    };
    const auto line1 = [](const char* prop, const char* target, const char* targetProp) {
        return std::make_pair(e(1, {prop, target, targetProp, "Fan"}),
                              s(1, {"fan_app", "Fan", "/bmc/Fans", "bmc.Fan、bmc.Cool", targetProp}));
    };
    const Case cases[] = {
        {R"j({"P": "#/Fan_1.Rpm"})j", {}},
        {R"j({"P": "#/Fan_1.Own"})j", {line1("P", "Fan_1", "Own")}},
        {R"j({"P": "#/Fan_2.Own"})j", {}},
        {R"j({"P": "#/Fan_2.Nope"})j",
         {{e(2, {"P", "Nope", "Fan"}), s(2, {"fan_app", "Fan", "/bmc/Fans", "bmc.Fan、bmc.Cool", "Fan", "Nope"})}}},
        {R"j({"Speed": "#/Fan_2", "Q": "#/Fan_1.Rpm + #/Fan_1.Nope"})j",
         {line1("Q", "Fan_1", "Nope"), {e(0, {"Speed"}), s(0)}}},
        {R"j({"Rpm": "#/Fan_2.Rpm + #/Fan_2.Rpm"})j", {{e(0, {"Rpm、Rpm"}), s(0)}}},
        {R"j({"Speed": "#/Fan_2.Other"})j",
         {{e(2, {"Speed", "Other", "Fan"}),
           s(2, {"fan_app", "Fan", "/bmc/Fans", "bmc.Fan、bmc.Cool", "Fan", "Other"})}}},
        {R"j({"P": "#/Board_1.Any", "Q": "#/Fan_1", "R": "x #/Fan_1.Nope", "S": 5})j", {}},
    };
    csrtest::CsrFile file;
    file.setModelData("renamedFullPropsByClass", CLASSES);
    file.setModelData("appsByClass", R"j({"Fan": "fan_app", "Chip": "chip_app"})j");
    // Chip is left out here on purpose: the check after the loop needs a class with properties and
    // an app but no entry in this table.
    file.setModelData("mdsClassesByName",
                      R"j({"Fan": {"path": "/bmc/Fans", "interfaces": {"bmc.Fan": {}, "bmc.Cool": {}}}})j");
    const GrammarRuleCsrDynamicRef rule(echoConfig({{1, 0}, {4, 5}, {3, 6}}));
    for (const Case& c : cases) {
        // No lines means no issue at all, not a heading with nothing under it.
        Lines expected;
        if (!c.lines.empty()) {
            expected.push_back(headed("对象（Fan_2）属性配置的动态引用有效性", c.lines));
        }
        EXPECT_EQ(file.run(rule, c.object, "Fan_2"), expected) << c.object;
    }
    // A class without an entry in mdsClassesByName is still reported, with its path and interface
    // list left empty.
    EXPECT_EQ(file.run(rule, R"j({"P": "#/Chip_1.Nope"})j", "Fan_2"),
              Lines{headed("对象（Fan_2）属性配置的动态引用有效性",
                           {{e(1, {"P", "Chip_1", "Nope", "Chip"}), s(1, {"chip_app", "Chip", "", "", "Nope"})}})})
        << "class the parse tables lack";
    file.setModelData("appsByClass", "{}");
    EXPECT_THROW(file.run(rule, R"j({"P": "#/Fan_1.Own"})j", "Fan_2"), std::exception);
}

TEST(GrammarRuleCsrDynamicRefConsistencyTest, DeviceAccessReferences) {
    struct Case {
        const char* name;
        const char* object;
        Pairs lines;
    };
    const Case cases[] = {
        {"Fan_1", R"j({"Chip": "plain"})j", {}},
        {"Accessor_1", R"j({"Chip": "#/Chip_1"})j", {}},
        {"Accessor_1", R"j({"Chip": "#/Chip_1.Address"})j", {{e(0, {"Chip", "Accessor", "bmc.Chip"}), s(0, {"Chip"})}}},
        {"Accessor_1", R"j({"Chip": "Chip_1"})j", {{e(0, {"Chip", "Accessor", "bmc.Chip"}), s(0, {"Chip"})}}},
        {"Accessor_1", R"j({"Chip": 5})j", {{e(0, {"Chip", "Accessor", "bmc.Chip"}), s(0, {"Chip"})}}},
        {"Accessor_1", R"j({})j", {}},
        {"Accessor_1", R"j({"Other": "#/Chip_1"})j", {{e(1, {"Other", "Chip_1", "Accessor"}), s(1, {"Other"})}}},
        {"Accessor_1", R"j({"Bus": "#/Chip_1"})j", {{e(1, {"Bus", "Chip_1", "Accessor"}), s(1, {"Bus"})}}},
        {"Accessor_1", R"j({"Bus": "#/Mux_1"})j", {}},
        {"Accessor_1",
         R"j({"Chip": "#/Mux_1"})j",
         {{e(2, {"Chip", "Mux_1", "bmc.Chip", "bmc.Chip", "Accessor"}), s(2, {"Chip"})}}},
        {"Scanner_1", R"j({"Chip": "#/Chip_1.Address"})j", {{e(0, {"Chip", "Scanner", "bmc.Chip"}), s(0, {"Chip"})}}},
        {"JtagSwitch_1", R"j({"Other": "#/Chip_1"})j", {{e(1, {"Other", "Chip_1", "JtagSwitch"}), s(1, {"Other"})}}},
        {"Lm75_1", R"j({"Other": "#/Chip_1"})j", {}},
    };
    csrtest::CsrFile file;
    file.setModelData("propsByClass", R"j({
        "Accessor": {"": {"Chip": {"refInterface": "bmc.Chip"}, "Bus": {}}},
        "Scanner": {"": {"Chip": {"refInterface": "bmc.Chip"}}},
        "JtagSwitch": {"bmc.X": {}},
        "Fan": {"": {"Chip": {"refInterface": "bmc.Chip"}}}})j");
    file.setModelData("appsByClass", R"j({"Accessor": "hw_app", "Mux": "hw_app", "Chip": "chip_app"})j");
    file.setModelData("mdsClassesByName", R"j({"Chip": {"interfaces": {"bmc.Chip": {}}}, "Mux": {"interfaces": {}}})j");
    const GrammarRuleCsrDynamicRefConsistency rule(echoConfig({{3, 1}, {3, 1}, {5, 1}}));
    for (const Case& c : cases) {
        Lines expected;
        if (!c.lines.empty()) {
            // The heading names the object, which differs from case to case here, so it is built
            // from the case's name.
            expected.push_back(headed(std::string("对象（") + c.name + "）属性配置一致性", c.lines));
        }
        EXPECT_EQ(file.run(rule, c.object, c.name), expected) << c.name << " " << c.object;
    }
}

TEST(GrammarRuleCsrSyntaxTest, PlainSyncsNameInterfaceProperties) {
    struct Case {
        const char* value;
        bool manifest;
        Pairs lines;
    };
    const Case cases[] = {
        {"<=/Fan_1", false, {{e(0), s(0)}}},
        {"<=/Fan_2.Speed", false, {{e(1), s(1)}}},
        {"<=/Fan_1.Missing", false, {}},
        {"<=/Fan_1.Rpm", true, {}},
        {"<=/Fan_1.Own",
         true,
         {{e(3, {"Fan_1", "Fan", "Own"}), s(3)}, {e(2, {"Fan_1", "Own", "Fan"}), s(2, {"Fan", "Own"})}}},
        {"<=/Fan_1.Nope", true, {{e(2, {"Fan_1", "Nope", "Fan"}), s(2, {"Fan", "Nope"})}}},
        {"<=/Fan_1.Rate", true, {{e(3, {"Fan_1", "Fan", "Rate"}), s(3)}}},
        {"<=/Board_1.Any", true, {}},
        {"<=/Fan_1 |> expr($1)", true, {}},
        {"x <=/Fan_1", true, {}},
        {"<=/Fan_1 + <=/Fan_2.X", true, {{e(0), s(0)}, {e(1), s(1)}}},
    };
    csrtest::CsrFile file;
    file.setModelData("renamedFullPropsByClass", R"j({"Fan": {"": {"Own": {}, "Rate": {}},
                                                              "bmc.Fan": {"Speed": {"alias": "Rpm"}, "Rate": {}}}})j");
    const GrammarRuleCsrSyntax rule(echoConfig({{0, 0}, {0, 0}, {3, 2}, {3, 0}}));
    for (const Case& c : cases) {
        // The file is shared by all cases, so the flag is set each time; otherwise a case would
        // run with the setting of the one before it.
        file.setManifest(c.manifest);
        FastJsonObject object;
        object.put("P", c.value);
        Lines expected;
        if (!c.lines.empty()) {
            expected.push_back(headed("对象（Fan_2）属性（P）配置的动态引用有效性", c.lines));
        }
        EXPECT_EQ(file.run(rule, object.toString(), "Fan_2"), expected) << c.value;
    }
    file.setManifest(false);
    EXPECT_EQ(file.run(rule, R"j({"P": "<=/Fan_1", "Q": "<=/Fan_2.X"})j", "Fan_2").size(), 2u)
        << "one issue per property";
}

}  // namespace
