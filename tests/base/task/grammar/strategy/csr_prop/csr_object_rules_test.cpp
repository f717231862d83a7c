// The rules on object names, undefined properties, "@Default" and "@Parent".
#include "base/task/grammar/strategy/csr_prop/csr_object_rules.h"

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
using csrtest::m;
using csrtest::s;

TEST(GrammarRuleCsrNamingCheckTest, NameFormAndClasses) {
    struct Case {
        const char* objects;
        bool manifest;
        std::vector<std::pair<std::string, std::string>> lines;
    };
    const Case cases[] = {
        {R"j({"Chip_1": {}, "Fan_Board_2": {}, "_1": {}, "Chip_a.b": {}})j",
         false,
         {{e(0, {"Chip_a.b"}), s(0, {"Chip_a.b"})}}},
        {R"j({"Chip": {}, "Chip-1": {}, "Chip-1": {}})j",
         false,
         {{e(0, {"Chip、Chip-1、Chip-1"}), s(0, {"Chip、Chip-1、Chip-1"})}}},
        {R"j({"Foo_1": {}, "Foo_2": {}, "Fan_1": {}})j", false, {}},
        {R"j({"Foo_1": {}, "Foo_2": {}, "Fan_1": {}})j",
         true,
         {{e(1, {"Foo_1, Foo_2", "Foo"}), s(1, {"Foo_1, Foo_2"})}}},
        {R"j({"风扇_1": {}})j", false, {{e(0, {"风扇_1"}), s(0, {"风扇_1"})}}},
        {R"j({})j", true, {}},
    };
    csrtest::CsrFile file;
    // Foo is missing here, which is what makes its objects fail once the manifest is on.
    file.setModelData("appsByClass", R"j({"Fan": "fan_app", "Chip": "chip_app"})j");
    const GrammarRuleCsrNamingCheck rule(echoConfig({{1, 1}, {2, 1}}));
    for (const Case& c : cases) {
        file.setObjects(c.objects);
        file.setManifest(c.manifest);
        Lines expected;
        if (!c.lines.empty()) {
            expected.push_back(headed("Objects对象名称", c.lines));
        }
        // The rule works on the whole "Objects" node and not on one object, hence runObjects in
        // place of run.
        EXPECT_EQ(file.runObjects(rule), expected) << c.objects;
    }
}

// A key is accepted if its class offers it under its final name, if it starts with "@" or if the
// whitelist lists it for the class. The remaining keys go into one issue, in the order they have
// in the object.
TEST(GrammarRuleCsrPropValidationTest, KeysTheClassDoesNotOffer) {
    struct Case {
        const char* object;
        const char* name;
        std::string list;
    };
    // Hidden is reported because its alias Shown takes its place. Psu has no definitions at all,
    // so nothing on it can be called undefined.
    const Case cases[] = {
        {R"j({"Speed": 1, "Mode": 1, "@Default": {}})j", "Fan_1", "Mode"},
        {R"j({"Mode": 1, "Speed": 1, "Level": 2})j", "Fan_1", "Mode, Level"},
        {R"j({"Shown": 1, "Hidden": 1})j", "Fan_1", "Hidden"},
        {R"j({"Extra": 1})j", "Fan_1", ""},
        {R"j({"Extra": 1})j", "Board_1", "Extra"},
        {R"j({"Anything": 1})j", "Psu_1", ""},
        {R"j({"@Parent": "x"})j", "Fan_1", ""},
        {R"j({})j", "Fan_1", ""},
    };
    csrtest::CsrFile file;
    file.setModelData("propsByClass", R"j({"Fan": {"": {"Speed": {}}, "bmc.Fan": {"Hidden": {"alias": "Shown"}}},
                                           "Board": {"": {"Name": {}}}})j");
    // This rule has a main error text with 3 values and no error list, so the pair holds 0 error
    // values and 3 suggestion values.
    GrammarRuleCsrPropValidation rule(echoConfig({{0, 3}}, 3));
    // Only an array counts as a list of names: Extra passes on Fan but is still reported on Board,
    // where the entry is a bare string. The number 3 in Fan's list must do no harm.
    rule.whitelist = FastJsonObject(R"j({"Fan": ["Extra", 3], "Board": "Extra"})j");
    for (const Case& c : cases) {
        Lines expected;
        if (!c.list.empty()) {
            // The issue has no heading or numbered lines; error and suggestion take the same three
            // values.
            expected.push_back(m({"board.sr", c.name, c.list}) + " => " + s(0, {"board.sr", c.name, c.list}));
        }
        EXPECT_EQ(file.run(rule, c.object, c.name), expected) << c.object << " " << c.name;
    }
}

// Fixed to Fan_1, so the checks on Board_1 below compare the number of issues and not their text.
std::string defaultSubject() {
    return "（Fan_1）对象的@Default配置";
}

TEST(GrammarRuleCsrDefaultTest, DefaultsOfSyncedProperties) {
    struct Case {
        const char* label;
        const char* object;
        bool manifest;
        Lines expected;
    };
    // The error shows the value as it stands in JSON, so a text keeps its quotes ("abc") while 300
    // stands bare; 300 fails U8 because the range ends at 255. Twice is U16 in bmc.Fan and U8 in
    // bmc.Other, and 300 is accepted because the first group that has the name decides. Ghost has
    // no definition, so only the missing sync is reported.
    const Case cases[] = {
        {"no @Default", R"j({"Speed": 1})j", true, {}},
        {"empty @Default", R"j({"@Default": {}})j", true, {}},
        {"synced", R"j({"@Default": {"Speed": 0}, "Speed": "<=/Scanner_1.Value"})j", true, {}},
        {"not synced",
         R"j({"@Default": {"Speed": 0}, "Speed": 100})j",
         false,
         {headed(defaultSubject(), {{e(0, {"Speed"}), s(0, {"Speed"})}})}},
        {"line 0 before 3",
         R"j({"@Default": {"Speed": "<=/Scanner_2.Value", "Name": "Fan ${Slot}", "Mode": 1}, "Speed": "<=/S_1.V",
              "Name": "<=/S_1.N"})j",
         false,
         {headed(defaultSubject(),
                 {{e(0, {"Mode"}), s(0, {"Mode"})}, {e(3, {"Speed, Name"}), s(3, {"Speed, Name"})}})}},
        {"interface type with the text's quotes",
         R"j({"@Default": {"Mode": "abc"}, "Mode": "<=/S_1.V"})j",
         true,
         {headed(defaultSubject(),
                 {{e(2, {"Mode", "\"abc\"", "bmc.Fan", "U8", "0-255"}), s(2, {"Mode", "U8", "0-255"})}})}},
        {"own type names the app",
         R"j({"@Default": {"Speed": 300}, "Speed": "<=/S_1.V"})j",
         true,
         {headed(defaultSubject(),
                 {{e(1, {"Speed", "300", "fan_app", "U8", "0-255"}), s(1, {"Speed", "U8", "0-255"})}})}},
        {"first group of the class", R"j({"@Default": {"Twice": 300}, "Twice": "<=/S_1.V"})j", true, {}},
        {"no type lines without the manifest", R"j({"@Default": {"Speed": 300}, "Speed": "<=/S_1.V"})j", false, {}},
        {"undefined name gets no type line",
         R"j({"@Default": {"Ghost": 1}})j",
         true,
         {headed(defaultSubject(), {{e(0, {"Ghost"}), s(0, {"Ghost"})}})}},
    };
    csrtest::CsrFile file;
    file.setModelData("renamedFullPropsByClass", R"j({"Fan": {
        "": {"Speed": {"baseType": "U8"}},
        "bmc.Fan": {"Mode": {"baseType": "U8"}, "Twice": {"baseType": "U16"}},
        "bmc.Other": {"Twice": {"baseType": "U8"}}}})j");
    file.setModelData("appsByClass", R"j({"Fan": "fan_app"})j");
    const GrammarRuleCsrDefault rule(echoConfig({{1, 1}, {5, 3}, {5, 3}, {1, 1}, {2, 2}}));
    for (const Case& c : cases) {
        file.setManifest(c.manifest);
        EXPECT_EQ(file.run(rule, c.object, "Fan_1"), c.expected) << c.label;
    }
    EXPECT_EQ(file.run(rule, R"j({"@Default": {"Speed": 300}})j", "Board_1").size(), 1u)
        << "class unknown: line 0 only";
}

TEST(GrammarRuleCsrDefaultTest, SouthRebuildNamesDefaultsOutsideTheDeviceInterfaces) {
    csrtest::CsrFile file;
    file.setSouthRebuild(true);
    file.setManifest(true);
    // The names are found in two steps: this table leads from the class to its interfaces, and
    // propsByDevIntf from an interface to its properties. For Fan that leaves only Speed as known.
    file.setModelData("ddsChipInterfaces", R"j({"Fan": ["bmc.dev.Fan"]})j");
    file.setModelData("propsByDevIntf", R"j({"bmc.dev.Fan": {"Speed": {"baseType": "U8"}}})j");
    const GrammarRuleCsrDefault rule(echoConfig({{1, 1}, {5, 3}, {5, 3}, {1, 1}, {2, 2}}));
    const char* object = R"j({"@Default": {"Speed": 300, "Mode": 1, "Level": "#/A_1.B"}, "Speed": "<=/S_1.V"})j";
    EXPECT_EQ(file.run(rule, object, "Fan_1"),
              (Lines{e(4, {"Fan_1", "Mode, Level"}) + " => " + s(4, {"Fan_1", "Mode, Level"}),
                     headed(defaultSubject(),
                            {{e(0, {"Mode, Level"}), s(0, {"Mode, Level"})}, {e(3, {"Level"}), s(3, {"Level"})}})}));
    file.setManifest(false);
    EXPECT_EQ(file.run(rule, object, "Fan_1").size(), 1u);
    file.setManifest(true);
    file.context().dataMap.put("ddsComponentData", base::util::json::FastJsonArray());
    EXPECT_EQ(file.run(rule, object, "Board_1").size(), 1u) << "class without device interfaces";
}

TEST(GrammarRuleCsrParentTest, ParentObjectAndClass) {
    struct Case {
        const char* object;
        bool manifest;
        std::vector<std::pair<std::string, std::string>> lines;
    };
    const Case cases[] = {
        {R"j({"Speed": 1})j", true, {}},
        {R"j({"@Parent": 5})j", true, {}},
        {R"j({"@Parent": "Board_1"})j", true, {}},
        {R"j({"@Parent": "Board_9"})j", true, {{e(0, {"Board_9"}), s(0, {"Board_9"})}}},
        {R"j({"@Parent": "Chassis_9"})j", false, {{e(0, {"Chassis_9"}), s(0, {"Chassis_9"})}}},
        {R"j({"@Parent": "Case_1"})j",
         true,
         {{e(1, {"Fan_1", "Case_1"}), s(1, {"fan_app", "Fan、Case", "Fan_1、Case_1"})}}},
        {R"j({"@Parent": "Case_1"})j", false, {}},
    };
    csrtest::CsrFile file;
    file.setObjects(R"j({"Board_1": {}, "Case_1": {}})j");
    file.setModelData("appsByClass", R"j({"Fan": "fan_app"})j");
    file.setModelData("mdsClassesByName", R"j({"Fan": {"parent": "Board"}, "Psu": {}})j");
    const GrammarRuleCsrParent rule(echoConfig({{1, 1}, {2, 3}}));
    for (const Case& c : cases) {
        file.setManifest(c.manifest);
        Lines expected;
        if (!c.lines.empty()) {
            expected.push_back(headed("（Fan_1）对象的@Parent配置", c.lines));
        }
        EXPECT_EQ(file.run(rule, c.object, "Fan_1"), expected) << c.object;
    }
    file.setManifest(true);
    // Board_1 passed in the loop and now fails, as Fan declares Chassis. The new table also
    // replaces the old one as a whole, so Psu no longer has an entry for the next check.
    file.setModelData("mdsClassesByName", R"j({"Fan": {"parent": "Chassis"}})j");
    EXPECT_EQ(file.run(rule, R"j({"@Parent": "Board_1"})j", "Fan_1"),
              Lines{headed("（Fan_1）对象的@Parent配置",
                           {{e(1, {"Fan_1", "Board_1"}), s(1, {"fan_app", "Fan、Board", "Fan_1、Board_1"})}})})
        << "class declaring another parent";
    // A class with no declared parent is reported too. Psu has no app, and unlike in the dynamic
    // reference rule this leaves an empty text in the suggestion and does not throw.
    EXPECT_EQ(file.run(rule, R"j({"@Parent": "Board_1"})j", "Psu_1"),
              Lines{headed("（Psu_1）对象的@Parent配置",
                           {{e(1, {"Psu_1", "Board_1"}), s(1, {"", "Psu、Board", "Psu_1、Board_1"})}})});
}

}  // namespace
