// The walk of the sync-or-reference rules and the rules on how references, syncs and static
// references are written.
#include "base/task/grammar/strategy/csr_prop/csr_ref_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "csr_rule_env.h"

namespace {

using base::task::grammar::GrammarFileContext;
using base::task::shared_checks::RefOrSyncTargets;
using namespace base::task::grammar::strategy::csr_prop;
using base::util::json::FastJsonObject;
using csrtest::Args;
using csrtest::e;
using csrtest::echoConfig;
using csrtest::headed;
using csrtest::Lines;
using csrtest::m;
using csrtest::s;

// Records each handed-over property as "object|property|value|static,ref,sync counts".
class RecordingSyncOrRef : public GrammarSyncOrRefCheck {
  public:
    // The rule reports nothing itself, so it needs no message lines.
    RecordingSyncOrRef() : GrammarSyncOrRefCheck("test_sync_or_ref", echoConfig({})) {}
    // Stores what the walk hands over instead of judging it, so the tests see the property name,
    // the value and the target lists exactly as a real rule would receive them.
    void handleCheck(const std::string& objName, const std::string& propName, const std::string& value,
                     GrammarFileContext& /*context*/, const RefOrSyncTargets& targets) const override {
        // An absent list is written as "-", which keeps it apart from a list that is present but
        // empty, "0".
        auto size = [](const auto& list) { return list ? std::to_string(list->size()) : std::string("-"); };
        seen.push_back(csrtest::cat(objName, "|", propName, "|", value, "|", size(targets.staticRefTarget), ",",
                                    size(targets.refTarget), ",", size(targets.syncTarget)));
    }
    // Mutable because handleCheck is const and still has to append.
    mutable Lines seen;
};

// Checks the shared walk on its own: which members reach handleCheck, in what order, and with
// which target lists filled.
TEST(GrammarSyncOrRefCheckTest, HandsEveryStringPropertyOverWithItsTargets) {
    struct Case {
        const char* label;
        const char* objectJson;
        Lines expected;
    };
    // References and syncs count only when the value starts with one: "Fan #/Chip_1.Address"
    // yields no targets. Static references are found further in, so "#/A_1.B ${Slot}" gives
    // "1,1,-". Numbers, lists, plain objects and "@" keys are not handed over. Objects under a
    // "bmc.dev" key are entered one level and their members reported by bare name, while a string
    // directly under such a key is dropped.
    const Case cases[] = {
        {"reference", R"j({"A": "#/Chip_1.Address"})j", {"Fan_1|A|#/Chip_1.Address|-,1,-"}},
        {"two syncs", R"j({"A": "<=/A_1.X + <=/B_1.Y"})j", {"Fan_1|A|<=/A_1.X + <=/B_1.Y|-,-,2"}},
        {"text before the reference", R"j({"A": "Fan #/Chip_1.Address"})j", {"Fan_1|A|Fan #/Chip_1.Address|-,-,-"}},
        {"static and reference", R"j({"A": "#/A_1.B ${Slot}"})j", {"Fan_1|A|#/A_1.B ${Slot}|1,1,-"}},
        {"no strings, no @ keys",
         R"j({"N": 1, "B": false, "L": ["#/A"], "O": {"x": "#/A"}, "@Parent": "Board_1"})j",
         {}},
        {"device interface members under their own names",
         R"j({"bmc.dev.Sensor": {"Reading": "<=/Scanner_1.Value"}, "bmc.devX": {"Y": "1"}, "bmc.dev.T": "#/A.B"})j",
         {"Fan_1|Reading|<=/Scanner_1.Value|-,-,1", "Fan_1|Y|1|-,-,-"}},
        {"three strings in member order",
         R"j({"C": "c", "A": "a", "B": "b"})j",
         {"Fan_1|C|c|-,-,-", "Fan_1|A|a|-,-,-", "Fan_1|B|b|-,-,-"}},
    };
    csrtest::CsrFile file;
    for (const Case& c : cases) {
        // A new rule for each case keeps lines recorded earlier out of the comparison.
        RecordingSyncOrRef rule;
        EXPECT_EQ(file.run(rule, c.objectJson, "Fan_1"), Lines{}) << c.label;
        EXPECT_EQ(rule.seen, c.expected) << c.label;
    }
    RecordingSyncOrRef rule;
    // The object body is a JSON string here, which the walk refuses with an exception.
    EXPECT_THROW(file.run(rule, R"("x")", "Fan_1"), std::exception);
}

// Subject of the header line that headed puts before the numbered problems of one property.
std::string staticSubject(const std::string& prop) {
    return "对象（Fan_1）属性（" + prop + "）配置的静态引用";
}

TEST(GrammarRuleCsrStaticRefTest, NamesAndBracesOfStaticReferences) {
    struct Case {
        const char* value;
        bool southRebuild;
        Lines expected;
    };
    // Message 0 lists unknown names, 1 shows a malformed fragment with its repaired form. Names
    // are case sensitive and repeats are kept, giving "Foo、Foo". The fragment ends at the first
    // closing brace unless more follow directly, so "$${Slot}" is reported as "$${Slot" but
    // "${Slot}}" in full. "${{Slot}}" breaks both rules, as its name reads "{Slot". With two
    // malformed references only the first is shown. South rebuild drops the name check and keeps
    // the brace check.
    const Case cases[] = {
        {"${Slot}", false, {}},
        {"${SilkText}-${GroupPosition}", false, {}},
        {"${slot}", false, {headed(staticSubject("P"), {{e(0, {"slot"}), s(0)}})}},
        {"${Foo} ${Bar}", false, {headed(staticSubject("P"), {{e(0, {"Foo、Bar"}), s(0)}})}},
        {"${Foo} ${Foo}", false, {headed(staticSubject("P"), {{e(0, {"Foo、Foo"}), s(0)}})}},
        {"${Slot", false, {headed(staticSubject("P"), {{e(1, {"${Slot"}), s(1, {"${Slot}"})}})}},
        {"$${Slot}", false, {headed(staticSubject("P"), {{e(1, {"$${Slot"}), s(1, {"${Slot}"})}})}},
        {"${Slot}}", false, {headed(staticSubject("P"), {{e(1, {"${Slot}}"}), s(1, {"${Slot}"})}})}},
        {"${{Slot}}",
         false,
         {headed(staticSubject("P"), {{e(0, {"{Slot"}), s(0)}, {e(1, {"${{Slot"}), s(1, {"${Slot}"})}})}},
        {"$${Slot} $${GroupId}", false, {headed(staticSubject("P"), {{e(1, {"$${Slot"}), s(1, {"${Slot}"})}})}},
        {"${Foo}", true, {}},
        {"${Foo", true, {headed(staticSubject("P"), {{e(1, {"${Foo"}), s(1, {"${Foo}"})}})}},
        {"#/Chip_1.Address", false, {}},
        {"#/Chip_1.Address ${Foo}", false, {headed(staticSubject("P"), {{e(0, {"Foo"}), s(0)}})}},
    };
    csrtest::CsrFile file;
    const GrammarRuleCsrStaticRef rule(echoConfig({{1, 0}, {1, 1}}));
    for (const Case& c : cases) {
        // The file is shared by all cases, so the flag is set each time rather than carried over.
        file.setSouthRebuild(c.southRebuild);
        FastJsonObject object;
        // Building the object through put lets the JSON library do the quoting of the value.
        object.put("P", c.value);
        EXPECT_EQ(file.run(rule, object.toString(), "Fan_1"), c.expected) << c.value;
    }
    file.setSouthRebuild(false);
    // Two faulty properties give two issues, each with its own header, in member order.
    EXPECT_EQ(file.run(rule, R"({"P": "${Foo}", "Q": "${Bar"})", "Fan_1"),
              (Lines{headed(staticSubject("P"), {{e(0, {"Foo"}), s(0)}}),
                     headed(staticSubject("Q"), {{e(1, {"${Bar"}), s(1, {"${Bar}"})}})}));
    // The whole text of one issue, header form included.
    EXPECT_EQ(file.run(rule, R"({"P": "${slot}"})", "Fan_1"),
              Lines{"CSR文件（board.sr）中的对象（Fan_1）属性（P）配置的静态引用存在如下问题：\n1、E0:slot => "
                    "对CSR文件（board.sr）中的对象（Fan_1）属性（P）配置的静态引用进行如下修改：\n1、S0:"});
    // Only message 0 is configured. The missing brace needs message 1, so the rule throws instead
    // of reporting an incomplete text.
    const GrammarRuleCsrStaticRef short_(echoConfig({{1, 0}}));
    EXPECT_THROW(file.run(short_, R"({"P": "${Slot"})", "Fan_1"), std::runtime_error);
}

TEST(GrammarRefPrefixCheckTest, TargetsAndPrefixesOfReferencesAndSyncs) {
    struct Case {
        const char* value;
        bool sync;
        std::vector<std::pair<std::string, std::string>> lines;
    };
    // Message 0 names a target object that does not exist, message 1 gives a wrong prefix with its
    // correction. Targets inside expr are checked too, so one value can give two lines: Fan_8,
    // then Fan_9. A target written with "::" is not looked up among the objects. The repair also
    // drops "::", turning "</::Fan_1.Speed" into "<=/Fan_1.Speed". Each rule ignores the other's
    // notation, and "Speed <==/Fan_1.Speed" passes because the prefix is not at the start.
    const Case cases[] = {
        {"#/Fan_1.Speed", false, {}},
        {"#/Fan_9.Speed", false, {{e(0, {"Fan_9"}), s(0, {"Fan_9"})}}},
        {"#/::Fan_9.Speed", false, {}},
        {"#/Fan_8.Speed |> expr($1 + #/Fan_9.Speed)",
         false,
         {{e(0, {"Fan_8"}), s(0, {"Fan_8"})}, {e(0, {"Fan_9"}), s(0, {"Fan_9"})}}},
        {"##/Fan_1.Speed", false, {{e(1, {"##/Fan_1.Speed"}), s(1, {"#/Fan_1.Speed"})}}},
        {"#//Fan_1.Speed", false, {{e(1, {"#//Fan_1.Speed"}), s(1, {"#/Fan_1.Speed"})}}},
        {"<=/Fan_9.Speed", false, {}},
        {"<==/Fan_1.Speed", true, {{e(1, {"<==/Fan_1.Speed"}), s(1, {"<=/Fan_1.Speed"})}}},
        {"<=Fan_1.Speed", true, {{e(1, {"<=Fan_1.Speed"}), s(1, {"<=/Fan_1.Speed"})}}},
        {"</::Fan_1.Speed", true, {{e(1, {"</::Fan_1.Speed"}), s(1, {"<=/Fan_1.Speed"})}}},
        {"<=//Fan_1.Speed", true, {{e(1, {"<=//Fan_1.Speed"}), s(1, {"<=/Fan_1.Speed"})}}},
        {"<<=/Fan_1.Speed", true, {{e(1, {"<<=/Fan_1.Speed"}), s(1, {"<=/Fan_1.Speed"})}}},
        {"=/Fan_1.Speed", true, {{e(1, {"=/Fan_1.Speed"}), s(1, {"<=/Fan_1.Speed"})}}},
        {"<=/Fan_9.Speed", true, {{e(0, {"Fan_9"}), s(0, {"Fan_9"})}}},
        {"#/Fan_9.Speed", true, {}},
        {"Speed <==/Fan_1.Speed", true, {}},
        {"42", true, {}},
    };
    csrtest::CsrFile file;
    // Fan_1 is the valid target and Fan_2 the object under test; Fan_8 and Fan_9 are left out on
    // purpose so that they count as missing.
    file.setObjects(R"({"Fan_1": {}, "Fan_2": {}})");
    const GrammarRuleCsrDynamicRefCorrectness refRule(echoConfig({{1, 1}, {1, 1}}));
    const GrammarRuleCsrSyncCorrectness syncRule(echoConfig({{1, 1}, {1, 1}}));
    for (const Case& c : cases) {
        FastJsonObject object;
        object.put("P", c.value);
        Lines expected;
        // All problems of a property share one header, and a correct value must give no header at
        // all.
        if (!c.lines.empty()) {
            expected.push_back(headed(
                std::string("对象（Fan_2）属性（P）") + (c.sync ? "配置的数据同步" : "配置的动态引用"), c.lines));
        }
        if (c.sync) {
            EXPECT_EQ(file.run(syncRule, object.toString(), "Fan_2"), expected) << c.value;
        } else {
            EXPECT_EQ(file.run(refRule, object.toString(), "Fan_2"), expected) << c.value;
        }
    }
    // Replaces the whole file content, so this has to stay last. The reference is one that passed
    // above; the throw comes from the absent Objects.
    file.context().fileContent = FastJsonObject("{}");
    EXPECT_THROW(file.run(refRule, R"({"P": "#/Fan_1.Speed"})", "Fan_2"), std::exception) << "no Objects";
}

TEST(GrammarForbiddenTargetCheckTest, SyncsFromAccessorsAndReferencesToScanners) {
    struct Case {
        const char* value;
        bool scanner;
        Args targets;
    };
    // The part before the first underscore must match exactly: "Accessor" and "Accessor_A" are
    // caught, "AccessorX_1" and "accessor_1" are not. A leading "::" does not hide the target.
    // Each rule looks at one notation only, so a sync from a scanner passes the reference rule.
    const Case cases[] = {
        {"<=/Accessor_Cpu1Temp.Value", false, {"Accessor_Cpu1Temp"}},
        {"<=/Scanner_Cpu1Temp.Value", false, {}},
        {"<=/Accessor_A.X |> expr($1 + <=/Accessor_B.Y)", false, {"Accessor_A", "Accessor_B"}},
        {"<=/::Accessor_A.X", false, {"Accessor_A"}},
        {"<=/Accessor.X", false, {"Accessor"}},
        {"<=/AccessorX_1.X", false, {}},
        {"<=/accessor_1.X", false, {}},
        {"Reading <=/Accessor_A.X", false, {}},
        {"#/Scanner_Cpu1Temp.Value", true, {"Scanner_Cpu1Temp"}},
        {"#/Accessor_Cpu1Temp", true, {}},
        {"<=/Scanner_Cpu1Temp.Value", true, {}},
    };
    csrtest::CsrFile file;
    // These rules use one general message with four arguments, the last number, and a suggestion
    // with the same four. The error count of 0 fits that no numbered error line is used.
    const GrammarRuleCsrSyncAccessor accessorRule(echoConfig({{0, 4}}, 4));
    const GrammarRuleCsrRefScanner scannerRule(echoConfig({{0, 4}}, 4));
    for (const Case& c : cases) {
        FastJsonObject object;
        object.put("Reading", c.value);
        Lines expected;
        // One issue is expected for each forbidden target, in the order written: Accessor_A, then
        // Accessor_B.
        for (const std::string& target : c.targets) {
            const Args args = {"board.sr", "Sensor_1", "Reading", target};
            expected.push_back(m(args) + " => " + s(0, args));
        }
        // The two rules have different types, so both branches are cast to the common base to let
        // the conditional yield one reference.
        const auto& rule = c.scanner ? static_cast<const GrammarSyncOrRefCheck&>(scannerRule)
                                     : static_cast<const GrammarSyncOrRefCheck&>(accessorRule);
        EXPECT_EQ(file.run(rule, object.toString(), "Sensor_1"), expected) << c.value;
    }
    // Without a configured suggestion the rule throws once it has something to report.
    const GrammarRuleCsrSyncAccessor noSuggestion(echoConfig({}, 4));
    EXPECT_THROW(file.run(noSuggestion, R"({"R": "<=/Accessor_A.X"})", "Sensor_1"), std::runtime_error);
}

TEST(GrammarRuleCsrReadonlyTest, ComputedValuesNeedReadOnlyInterfaceProperties) {
    struct Case {
        const char* value;
        const char* prop;
        int line;  // -1: no issue
    };
    const Case cases[] = {
        {"<=/Fan_1.Speed", "Speed", 0},
        {"<=/Fan_1.Speed", "Locked", -1},
        {"<=/Fan_1.Speed |> expr($1 * 2)", "Speed", 1},
        {"#/Chip_1.Address |> expr($1)", "Speed", 1},
        {"#/Chip_1.Address", "Speed", -1},
        {"${Slot}", "Speed", -1},
        {"5 |> expr($1 * 2)", "Speed", -1},
        {"<=//Fan_1.Speed", "Speed", -1},
        {"<=/Fan_1.Speed", "Own", -1},
        {"<=/Fan_1.Speed", "Nowhere", -1},
        {"<=/Fan_1.Speed", "Twice", 0},
    };
    csrtest::CsrFile file;
    // Speed states false and the Twice of bmc.Fan has no flag at all; the cases expect both to
    // count as writable.
    file.setModelData("renamedFullPropsByClass", R"({"Fan": {
        "": {"Own": {}},
        "bmc.Fan": {"Speed": {"readOnly": false}, "Locked": {"readOnly": true}, "Twice": {}},
        "bmc.Other": {"Twice": {"readOnly": true}}}})");
    file.setModelData("appsByClass", R"({"Fan": "fan_app"})");
    // Both errors take five arguments but share suggestion 0 with its three, which is why the
    // second pair has 0.
    const GrammarRuleCsrReadonly rule(echoConfig({{5, 3}, {5, 0}}));
    for (const Case& c : cases) {
        FastJsonObject object;
        object.put(c.prop, c.value);
        Lines expected;
        if (c.line >= 0) {
            expected.push_back(e(c.line, {"board.sr", "Fan_2", c.prop, "fan_app", "Fan"}) + " => " +
                               s(0, {"board.sr", "Fan_2", c.prop}));
        }
        EXPECT_EQ(file.run(rule, object.toString(), "Fan_2"), expected) << c.value << " " << c.prop;
    }
    EXPECT_EQ(file.run(rule, R"({"Speed": "<=/Fan_1.Speed"})", "Board_1"), Lines{}) << "class unknown";
    // Fan is still in the class model but its app name can no longer be found, so the rule throws
    // rather than passing the value.
    file.removeModelData("appsByClass");
    EXPECT_THROW(file.run(rule, R"({"Speed": "<=/Fan_1.Speed"})", "Fan_2"), std::exception);
}

}  // namespace
