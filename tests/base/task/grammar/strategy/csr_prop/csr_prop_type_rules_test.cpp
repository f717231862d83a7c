// The property type and range rules and the upstream lookup they share.
#include "base/task/grammar/strategy/csr_prop/csr_prop_type_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csr_rule_env.h"

namespace {

using base::util::json::FastJsonObject;
using base::util::json::JsonValue;
using namespace base::task::grammar::strategy::csr_prop;
using csrtest::e;
using csrtest::echoConfig;
using csrtest::Lines;
using csrtest::s;

// Builds the expected text of one issue. The helpers echo their index and arguments, so an error
// built by e(0, {"slot"}) reads "E0:slot", and a comparison fails when a rule picks another
// message line or passes its arguments in another order.
std::string issue(const std::string& err, const std::string& sug) {
    return err + " => " + sug;
}

// Class Fan: own Speed (U8), Level (Boolean); interface bmc.Fan: Mode (String enum On/Off), Rate
// (Double), Big (U64), List (U8[]), Items (Array of U8), Kind (a named enum), Both (also own).
constexpr char CLASSES[] = R"j({
    "Fan": {
        "": {"Speed": {"baseType": "U8"}, "Level": {"baseType": "Boolean"}, "Both": {"baseType": "U8"},
             "Count": {"baseType": "S32"}},
        "bmc.Fan": {"Mode": {"baseType": "String", "enum": ["On", "Off"]}, "Rate": {"baseType": "Double"},
                    "Big": {"baseType": "U64"}, "List": {"baseType": "U8[]"},
                    "Items": {"baseType": "Array", "items": {"baseType": "U8"}}, "Kind": {"baseType": "FanKind"},
                    "Both": {"baseType": "U8"}, "Any": {}, "State": {"baseType": "Enum"}}
    },
    "Chip": {"bmc.Chip": {"Addr": {"baseType": "U16", "enum": [80, 81]}, "Name": {"baseType": "String"}}}
})j";

// Loads the model and the objects that references resolve against. In the model, group "" holds
// the class's own properties, which are reported under the app name, while another group key is an
// interface name and is reported as such. Each case passes its own object to run, so the objects
// loaded here serve only as upstreams.
void prepare(csrtest::CsrFile& file, const std::string& objectsJson) {
    file.setModelData("renamedFullPropsByClass", CLASSES);
    file.setModelData("appsByClass", R"j({"Fan": "fan_app", "Chip": "chip_app"})j");
    file.setObjects(objectsJson);
}

// Pins the three outcomes of getRef: a literal found in the target object, a dynamic result when
// the target is itself a sync, and not found.
TEST(CsrGetRefTest, FollowsTheFirstResolvingTargetOneStep) {
    const FastJsonObject objs(R"j({"Chip_1": {"Addr": 80, "Link": "<=/Bus_1.Addr"}, "Text": "x"})j");
    auto ref = [&](const char* text) { return getRef(JsonValue(std::string(text)), objs); };
    // Missing_1 does not exist, so the lookup moves on to Chip_1 and returns its number 80.
    CsrUpstream direct = ref("#/Missing_1.Addr + #/Chip_1.Addr");
    EXPECT_TRUE(direct.found);
    EXPECT_EQ(direct.kind, "direct");
    EXPECT_EQ(direct.value.dump(), "80");
    EXPECT_EQ(direct.objectName, "Chip_1");
    // Chip_1.Link holds another sync, "<=/Bus_1.Addr". The lookup stops there and returns the text
    // it was asked for, not the content of Link.
    CsrUpstream dynamic = ref("<=/Chip_1.Link");
    EXPECT_EQ(dynamic.kind, "dynamic");
    EXPECT_EQ(dynamic.value.asString(), "<=/Chip_1.Link");
    // A pipeline may change the value, so nothing is found even though Chip_1.Addr exists.
    EXPECT_FALSE(ref("<=/Chip_1.Addr |> expr($1)").found);
    EXPECT_FALSE(ref("${Slot}").found);
    EXPECT_FALSE(ref("#/Chip_1.None").found);
    // Text is a string and not an object; the lookup must report not found instead of throwing.
    EXPECT_FALSE(ref("#/Text.x").found);
}

TEST(GrammarRuleCsrPropTypeTest, LiteralsAndUpstreamsAgainstTheMdsTypes) {
    struct Case {
        const char* label;
        const char* fanJson;
        Lines expected;
    };
    // The index of the expected message tells which path was taken: 1 is an own property, 2 an
    // interface property, 3 an upstream value. Speed 255 fits U8 and 256 does not. A list gives
    // one issue quoting the whole list, here because 300 exceeds 255. For U64 the value is 2^63,
    // one past the signed maximum, and an issue is expected. Both is defined in two groups, so
    // even 999 gives none.
    const Case cases[] = {
        {"U8 255", R"j({"Speed": 255})j", {}},
        {"U8 256",
         R"j({"Speed": 256})j",
         {issue(e(1, {"board.sr", "Fan_1", "Speed", "256", "fan_app", "U8"}),
                s(1, {"board.sr", "Fan_1", "Speed", "fan_app", "Speed"}))}},
        {"string 12 with its quotes",
         R"j({"Speed": "12"})j",
         {issue(e(1, {"board.sr", "Fan_1", "Speed", "\"12\"", "fan_app", "U8"}),
                s(1, {"board.sr", "Fan_1", "Speed", "fan_app", "Speed"}))}},
        {"interface property",
         R"j({"Rate": "fast"})j",
         {issue(e(2, {"board.sr", "Fan_1", "Rate", "\"fast\"", "bmc.Fan", "Double"}),
                s(2, {"board.sr", "Fan_1", "Rate", "bmc.Fan", "Rate"}))}},
        {"Double takes integers", R"j({"Rate": 3})j", {}},
        {"S32 rejects 3.5",
         R"j({"Count": 3.5})j",
         {issue(e(1, {"board.sr", "Fan_1", "Count", "3.5", "fan_app", "S32"}),
                s(1, {"board.sr", "Fan_1", "Count", "fan_app", "Count"}))}},
        {"U64 above the signed maximum",
         R"j({"Big": 9223372036854775808})j",
         {issue(e(2, {"board.sr", "Fan_1", "Big", "9223372036854775808", "bmc.Fan", "U64"}),
                s(2, {"board.sr", "Fan_1", "Big", "bmc.Fan", "Big"}))}},
        {"U8[] skips references",
         R"j({"List": [1, "#/A_1.B", 300]})j",
         {issue(e(2, {"board.sr", "Fan_1", "List", "[1,\"#/A_1.B\",300]", "bmc.Fan", "U8[]"}),
                s(2, {"board.sr", "Fan_1", "List", "bmc.Fan", "List"}))}},
        {"Array items",
         R"j({"Items": [1, 300]})j",
         {issue(e(2, {"board.sr", "Fan_1", "Items", "[1,300]", "bmc.Fan", "Array<U8>"}),
                s(2, {"board.sr", "Fan_1", "Items", "bmc.Fan", "Items"}))}},
        {"two groups are not checked", R"j({"Both": 999})j", {}},
        {"@ keys and unknown keys", R"j({"@Default": {"Speed": 999}, "Other": 999})j", {}},
        {"pipeline not followed", R"j({"Speed": "<=/Chip_1.Name |> expr($1)"})j", {}},
        {"upstream literal casts", R"j({"Speed": "#/Chip_1.Addr"})j", {}},
        {"upstream text does not cast",
         R"j({"Speed": "#/Chip_2.Addr"})j",
         {issue(e(3, {"board.sr", "Fan_1", "Speed", "Chip_2", "Addr", "U8", "U16"}),
                s(3, {"board.sr", "Fan_1", "Speed", "Chip_2", "Addr"}))}},
        {"dynamic upstream", R"j({"Speed": "#/Chip_3.Addr"})j", {}},
        {"missing upstream object", R"j({"Speed": "#/Chip_9.Addr"})j", {}},
        {"cast into a named enum passes", R"j({"Kind": "#/Chip_2.Addr"})j", {}},
        {"cast into an Enum passes", R"j({"State": "#/Chip_2.Addr"})j", {}},
        {"cast into a definition without type passes", R"j({"Any": "#/Chip_2.Addr"})j", {}},
    };
    csrtest::CsrFile file;
    // One upstream per outcome when read into the U8 Speed: 80 casts although Chip declares Addr
    // as U16, "abc" does not cast, and the sync in Chip_3 has no literal to judge. "abc" also
    // feeds Kind, State and Any, whose types accept it.
    prepare(file, R"j({"Chip_1": {"Addr": 80}, "Chip_2": {"Addr": "abc"}, "Chip_3": {"Addr": "<=/Bus_1.Addr"}})j");
    // Pair n gives the argument counts of error n and suggestion n, so {7, 5} matches the seven
    // values of e(3, ...) and the five of s(3, ...).
    const GrammarRuleCsrPropType rule(echoConfig({{5, 4}, {6, 5}, {6, 5}, {7, 5}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.fanJson, "Fan_1"), c.expected) << c.label;
    }
    // Board is absent from the class model, so there is no type to compare 999 with and no issue
    // arises.
    EXPECT_EQ(file.run(rule, R"j({"Speed": 999})j", "Board_1"), Lines{}) << "class unknown to the model";
    // This replaces the app table for the rest of the test, so it has to come after the cases. Fan
    // is still in the class model, and the missing app throws even though the value 1 fits U8.
    file.setModelData("appsByClass", "{}");
    EXPECT_THROW(file.run(rule, R"j({"Speed": 1})j", "Fan_1"), std::exception) << "class without app";
}

// In this mode the definitions come from propsByDevIntf and problems use message 0. P has one
// defining interface, while Q has two.
TEST(GrammarRuleCsrPropTypeTest, SouthRebuildChecksDeviceInterfaceDefinitions) {
    csrtest::CsrFile file;
    file.setSouthRebuild(true);
    file.setModelData("propsByDevIntf", R"j({"bmc.dev.Foo": {"P": {"baseType": "U8"}, "Q": {"baseType": "U8"}},
                                           "bmc.dev.Bar": {"Q": {"baseType": "U8"}}})j");
    const GrammarRuleCsrPropType rule(echoConfig({{5, 4}, {6, 5}, {6, 5}, {7, 5}}));
    // The arguments leave the value out, so 300 and 301 would give the same line. Only the number
    // of lines shows how many values were reported.
    auto line0 = [](const char* prop, const char* intf) {
        return issue(e(0, {"Fan_1", "", prop, intf, "U8"}), s(0, {"Fan_1", "", prop, "U8"}));
    };
    // One line is expected, not two: P inside the bmc.dev.Foo member is checked, while the direct
    // P beside it is left alone.
    EXPECT_EQ(file.run(rule, R"j({"bmc.dev.Foo": {"P": 300}, "P": 301})j", "Fan_1"), Lines{line0("P", "bmc.dev.Foo")})
        << "member checked, direct one skipped";
    // The direct P resolves to its single interface. "@P" is ignored, and Q is passed over because
    // Foo and Bar both define it.
    EXPECT_EQ(file.run(rule, R"j({"P": 301, "@P": 1, "Q": 999})j", "Fan_1"), Lines{line0("P", "bmc.dev.Foo")})
        << "Q defined by two interfaces";
    // Here Bar is present as a member and its Q of 1 fits. The direct Q is then matched with the
    // remaining interface, Foo, and 999 is reported against it. P holds a reference and gives no
    // issue.
    EXPECT_EQ(file.run(rule, R"j({"bmc.dev.Bar": {"Q": 1}, "Q": 999, "P": "#/X_1.Y"})j", "Fan_1"),
              Lines{line0("Q", "bmc.dev.Foo")});
}

TEST(GrammarRuleCsrPropRangeTest, ValuesWithinTheAllowedRange) {
    struct Case {
        const char* label;
        const char* fanJson;
        Lines expected;
    };
    // Message 0 is for own properties, 1 for interface properties and 2 for upstream values. The
    // allowed range is shown as text: "0-255" for U8, the list for an enum or Boolean, the type
    // name for Double. Enum matching is case sensitive, so "on" fails against "On". For upstreams
    // the last error argument is the upstream's own range: an enum wins over the base type, giving
    // "[80, 81]" for the U16 Addr, and a property the class lacks gives an empty text.
    const Case cases[] = {
        {"U8 200", R"j({"Speed": 200})j", {}},
        {"U8 300",
         R"j({"Speed": 300})j",
         {issue(e(0, {"board.sr", "Fan_1", "Speed", "300", "fan_app", "0-255"}),
                s(0, {"board.sr", "Fan_1", "Speed", "0-255", "fan_app", "Speed"}))}},
        {"string 5",
         R"j({"Speed": "5"})j",
         {issue(e(0, {"board.sr", "Fan_1", "Speed", "\"5\"", "fan_app", "0-255"}),
                s(0, {"board.sr", "Fan_1", "Speed", "0-255", "fan_app", "Speed"}))}},
        {"enum member", R"j({"Mode": "On"})j", {}},
        {"not an enum member",
         R"j({"Mode": "on"})j",
         {issue(e(1, {"board.sr", "Fan_1", "Mode", "\"on\"", "bmc.Fan", "[\"On\", \"Off\"]"}),
                s(1, {"board.sr", "Fan_1", "Mode", "[\"On\", \"Off\"]", "bmc.Fan", "Mode"}))}},
        {"Boolean holding 1",
         R"j({"Level": 1})j",
         {issue(e(0, {"board.sr", "Fan_1", "Level", "1", "fan_app", "[true, false]"}),
                s(0, {"board.sr", "Fan_1", "Level", "[true, false]", "fan_app", "Level"}))}},
        {"Double holding text",
         R"j({"Rate": "fast"})j",
         {issue(e(1, {"board.sr", "Fan_1", "Rate", "\"fast\"", "bmc.Fan", "Double"}),
                s(1, {"board.sr", "Fan_1", "Rate", "Double", "bmc.Fan", "Rate"}))}},
        {"two groups are not checked", R"j({"Both": 999})j", {}},
        {"upstream in the list", R"j({"Mode": "#/Chip_1.Name"})j", {}},
        {"upstream outside the list",
         R"j({"Mode": "#/Chip_2.Name"})j",
         {issue(e(2, {"board.sr", "Fan_1", "Mode", "Chip_2", "Name", "[\"On\", \"Off\"]", "String"}),
                s(2, {"board.sr", "Fan_1", "Mode", "Fan_1", "Mode", "Chip_2", "Name"}))}},
        {"upstream property the class lacks",
         R"j({"Mode": "#/Chip_2.Extra"})j",
         {issue(e(2, {"board.sr", "Fan_1", "Mode", "Chip_2", "Extra", "[\"On\", \"Off\"]", ""}),
                s(2, {"board.sr", "Fan_1", "Mode", "Fan_1", "Mode", "Chip_2", "Extra"}))}},
        {"upstream out of the range",
         R"j({"Speed": "#/Chip_2.Addr"})j",
         {issue(e(2, {"board.sr", "Fan_1", "Speed", "Chip_2", "Addr", "0-255", "[80, 81]"}),
                s(2, {"board.sr", "Fan_1", "Speed", "Fan_1", "Speed", "Chip_2", "Addr"}))}},
        {"dynamic upstream passes", R"j({"Mode": "#/Chip_3.Name"})j", {}},
    };
    csrtest::CsrFile file;
    // Extra is set on Chip_2 but not defined for Chip, which is what produces the empty upstream
    // range.
    prepare(file, R"j({"Chip_1": {"Name": "On"}, "Chip_2": {"Name": "Up", "Extra": "Down", "Addr": "abc"},
                      "Chip_3": {"Name": "<=/Bus_1.Name"}})j");
    const GrammarRuleCsrPropRange rule(echoConfig({{6, 6}, {6, 6}, {7, 7}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.fanJson, "Fan_1"), c.expected) << c.label;
    }
}

// Chip defines Name in two groups with different ranges, so the message shows which one was taken.
TEST(GrammarRuleCsrPropRangeTest, UpstreamRangeTakesTheFirstGroupOfTheClass) {
    csrtest::CsrFile file;
    file.setModelData("renamedFullPropsByClass", R"j({
        "Fan": {"": {"Mode": {"baseType": "String", "enum": ["On"]}}},
        "Chip": {"bmc.Z": {"Name": {"baseType": "U8"}}, "": {"Name": {"baseType": "String", "enum": ["Up"]}}}})j");
    // Chip has no app here, and the upstream lookup still has to work without one.
    file.setModelData("appsByClass", R"j({"Fan": "fan_app"})j");
    file.setObjects(R"j({"Chip_1": {"Name": "Up"}})j");
    const GrammarRuleCsrPropRange rule(echoConfig({{6, 6}, {6, 6}, {7, 7}}));
    // "Up" is outside Fan's list ["On"], hence the issue. The upstream range reads "0-255" from
    // bmc.Z, the first group in the model, although the enum in group "" would contain "Up".
    EXPECT_EQ(file.run(rule, R"j({"Mode": "#/Chip_1.Name"})j", "Fan_1"),
              Lines{issue(e(2, {"board.sr", "Fan_1", "Mode", "Chip_1", "Name", "[\"On\"]", "0-255"}),
                          s(2, {"board.sr", "Fan_1", "Mode", "Fan_1", "Mode", "Chip_1", "Name"}))});
}

}  // namespace
