// The event, sensor and entity rules with their shared "Reading" and entity checks.
#include "base/task/grammar/strategy/csr_topology/csr_event_sensor_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csr_rule_env.h"

namespace {

namespace topo = base::task::grammar::strategy::csr_topology;
using csrtest::cat;
using csrtest::echoConfig;
using csrtest::issue;
using csrtest::Issues;
using csrtest::line;

// Checks event, sensor and entity rules by feeding them small JSON contents and comparing the text
// of the issues they add. The rules are built with echoing templates, so an expected string shows
// which template was used, with which arguments and in what order. For the event and sensor rules,
// runCases wraps a member list in one named object and hands that object to the rule. The entity
// rule gets the whole "Objects" value instead, because it compares entities with each other. Calls
// to runWhole cover the headings that the summaries leave out.
struct Case {
    const char* label;
    std::string members;
    Issues expected;
};

// One CsrFile serves all cases: run replaces the content and returns only the issues added by that
// call, so earlier cases do not leak into later ones.
void runCases(const base::task::grammar::ComplexCheckRule& rule, const std::string& objName,
              const std::vector<Case>& cases) {
    csrtest::CsrFile csr;
    for (const Case& c : cases) {
        // objName goes into both the content and the path, because the driver looks the object up
        // by that last segment and passes it on as the object key.
        EXPECT_EQ(csr.run(rule, cat(R"({"Objects": {")", objName, R"(": {)", c.members, "}}}"), "Objects/" + objName),
                  c.expected)
            << c.label;
    }
}

TEST(GrammarRuleCsrEventTest, ReadingAndComponent) {
    // Each pair holds the argument counts of the error and suggestion templates; its position is
    // the index used in line().
    const topo::GrammarRuleCsrEvent rule(echoConfig({{1, 0}, {1, 0}}));
    runCases(rule, "Event_Cpu0",
             {
                 {"nothing", "", {}},
                 {"synced reading, referenced component",
                  R"("Reading": "<=/Scanner_Temp.Value", "Component": "#/Anything_1")",
                  {}},
                 {"reading a number", R"("Reading": 12)", {issue({line(0, {"12"}, {})})}},
                 {"reading a text", R"("Reading": "12")", {issue({line(0, {"\"12\""}, {})})}},
                 {"reading only the sync mark", R"("Reading": "<=/")", {issue({line(0, {"\"<=/\""}, {})})}},
                 {"component without reference",
                  R"("Component": "Component_Cpu")",
                  {issue({line(1, {"Component_Cpu"}, {})})}},
                 {"component a number",
                  R"("Reading": null, "Component": 5)",
                  {issue({line(0, {"null"}, {}), line(1, {""}, {})})}},
             });
    // The key contains "Event_" but does not start with it, so a substring match would wrongly
    // report this Reading.
    runCases(rule, "DiscreteEvent_Cpu0", {{"other class", R"("Reading": 1)", {}}});
    runCases(rule, "Event", {{"without suffix", R"("Reading": 1)", {issue({line(0, {"1"}, {})})}}});
    csrtest::CsrFile csr;
    // The "1、" numbering follows a heading in both the error and the suggestion; summary() would
    // drop both headings.
    EXPECT_EQ(csr.runWhole(rule, R"({"Objects": {"Event_1": {"Reading": 1}}})", "Objects/Event_1"),
              (Issues{"CSR文件（Board.sr）中的精细化事件对象（Event_1）配置有效性存在如下问题：\n1、E0:1 => "
                      "对CSR文件（Board.sr）中的精细化事件对象（Event_1）配置有效性进行如下修改：\n1、S0:"}));
}

TEST(GrammarRuleCsrDiscreteEventTest, ListenTypeSensorAndProperty) {
    const topo::GrammarRuleCsrDiscreteEvent rule(echoConfig({{1, 0}, {0, 0}, {1, 0}}));
    const std::string prop = R"("Property": "<=/Scanner_Fan.Value")";
    runCases(rule, "DiscreteEvent_Cpu0",
             {
                 {"synced property", prop, {}},
                 {"listen types", cat(prop, R"(, "ListenType": 1)"), {}},
                 {"listen type 2", cat(prop, R"(, "ListenType": 2)"), {issue({line(0, {"2"}, {})})}},
                 {"listen type text", cat(prop, R"(, "ListenType": "1")"), {issue({line(0, {"\"1\""}, {})})}},
                 {"listen type beyond int64",
                  cat(prop, R"(, "ListenType": 18446744073709551615)"),
                  {issue({line(0, {"18446744073709551615"}, {})})}},
                 {"sensor object", cat(prop, R"(, "SensorObject": "#/DiscreteSensor_Fan1")"), {}},
                 {"threshold sensor object",
                  cat(prop, R"(, "SensorObject": "#/ThresholdSensor_Fan1")"),
                  {issue({line(2, {"#/ThresholdSensor_Fan1"}, {})})}},
                 {"synced sensor object",
                  cat(prop, R"(, "SensorObject": "<=/DiscreteSensor_Fan1.Value")"),
                  {issue({line(2, {"<=/DiscreteSensor_Fan1.Value"}, {})})}},
                 {"property not synced", R"("Property": "Health")", {issue({line(1, {}, {})})}},
                 {"event dir synced", R"("Property": "Health", "EventDir": "<=/Scanner_1.Dir")", {}},
                 {"line 1 twice", "", {issue({line(1, {}, {}), line(1, {}, {})})}},
             });
}

TEST(GrammarSensorCheckTest, ThresholdSensor) {
    const topo::GrammarRuleCsrThresholdSensor rule(echoConfig({{3, 1}, {1, 0}}));
    // The member name is both the first error argument and the sole suggestion argument: EntityId
    // 7 gives "E0:EntityId|7|Id => S0:EntityId".
    auto entity = [](const std::string& key, const std::string& text, const std::string& prop) {
        return line(0, {key, text, prop}, {key});
    };
    // EntityId must point at property Id and EntityInstance at Instance, both on an Entity object;
    // "#/" and "<=/" are both accepted, as are blanks and a "::" scope. With two targets in one
    // text, Sensor_A gives a line and Entity_B none, and the argument is the whole text.
    runCases(
        rule, "ThresholdSensor_Cpu0Temp",
        {
            {"synced",
             R"("Reading": "<=/Scanner_Cpu0Temp.Value", "EntityId": "<=/Entity_Cpu0.Id",
                 "EntityInstance": "<=/Entity_Cpu0.Instance")",
             {}},
            {"absent", "", {}},
            {"blanks removed, scopes",
             R"("EntityId": " #/Entity_Cpu .Id", "EntityInstance": "<=/::Entity_Cpu.Instance")",
             {}},
            {"swapped properties",
             R"("EntityId": "#/Entity_Cpu0.Instance", "EntityInstance": "#/Entity_Cpu0.Id")",
             {issue({entity("EntityId", "#/Entity_Cpu0.Instance", "Id"),
                     entity("EntityInstance", "#/Entity_Cpu0.Id", "Instance")})}},
            {"no property, other class",
             R"("EntityId": "#/Entity_Cpu", "EntityInstance": "#/Sensor_Cpu.Instance")",
             {issue({entity("EntityId", "#/Entity_Cpu", "Id"),
                     entity("EntityInstance", "#/Sensor_Cpu.Instance", "Instance")})}},
            {"a number", R"("EntityId": 7)", {issue({entity("EntityId", "7", "Id")})}},
            {"a line per target ahead of the match",
             R"("EntityInstance": "#/Sensor_A.Instance#/Entity_B.Instance")",
             {issue({entity("EntityInstance", "#/Sensor_A.Instance#/Entity_B.Instance", "Instance")})}},
            {"numbered in check order",
             R"("EntityInstance": 1, "EntityId": 2, "Reading": 5)",
             {issue({line(1, {"5"}, {}), entity("EntityId", "2", "Id"), entity("EntityInstance", "1", "Instance")})}},
        });
}

TEST(GrammarSensorCheckTest, DiscreteSensor) {
    const topo::GrammarRuleCsrDiscreteSensor rule(echoConfig({{3, 1}}));
    runCases(rule, "DiscreteSensor_1",
             {
                 {"reading not examined", R"("Reading": 5)", {}},
                 {"entity id",
                  R"("EntityId": "#/Entity_1.Instance")",
                  {issue({line(0, {"EntityId", "#/Entity_1.Instance", "Id"}, {"EntityId"})})}},
             });
    runCases(rule, "ThresholdSensor_1", {{"other class", R"("EntityId": 1)", {}}});
    csrtest::CsrFile csr;
    EXPECT_EQ(
        csr.runWhole(rule, R"({"Objects": {"DiscreteSensor_1": {"EntityId": 1}}})", "Objects/DiscreteSensor_1"),
        (Issues{"CSR文件（Board.sr）中的离散传感器对象（DiscreteSensor_1）配置存在如下问题：\n1、E0:EntityId|1|Id => "
                "对CSR文件（Board.sr）中的离散传感器对象（DiscreteSensor_1）配置进行如下修改：\n1、S0:EntityId"}));
}

TEST(GrammarRuleCsrEntityTest, IdsAndIdentities) {
    const topo::GrammarRuleCsrEntity rule(echoConfig({{1, 1}, {1, 1}}));
    csrtest::CsrFile csr;
    // The path is just "Objects", so the rule sees all entities at once and can find duplicates
    // among them.
    auto run = [&](const std::string& objects) {
        return csr.run(rule, cat(R"({"Objects": )", objects, "}"), "Objects");
    };
    EXPECT_EQ(run(R"({"Entity_A": {"Id": 1, "Instance": 1}, "Entity_B": {"Id": 1, "Instance": 2}, "X": {"Id": 1}})"),
              Issues{});
    EXPECT_EQ(run(R"({"Entity_Cpu0": {"Id": 3, "Instance": 1}, "Entity_Cpu1": {"Id": 3, "Instance": 1}})"),
              (Issues{issue({line(1, {"Entity_Cpu0、Entity_Cpu1"}, {"Entity_Cpu0、Entity_Cpu1"})})}));
    // A missing Instance compares equal to 96, so A and B clash, while the text "96" in C stays
    // apart from the number.
    EXPECT_EQ(
        run(R"({"Entity_A": {"Id": 3}, "Entity_B": {"Id": 3, "Instance": 96}, "Entity_C": {"Id": 3, "Instance": "96"}})"),
        (Issues{issue({line(1, {"Entity_A、Entity_B"}, {"Entity_A、Entity_B"})})}));
    // Only B lacks an Id; the text Id of A counts as present. In the comparison the two still fall
    // together, so both lines appear.
    EXPECT_EQ(run(R"({"Entity_A": {"Id": "3"}, "Entity_B": {"Instance": 96}})"),
              (Issues{issue(
                  {line(0, {"Entity_B"}, {"Entity_B"}), line(1, {"Entity_A、Entity_B"}, {"Entity_A、Entity_B"})})}));
    // Joining Id and Instance without a separator would give "111" for both entities and report a
    // false duplicate.
    EXPECT_EQ(run(R"({"Entity_A": {"Id": 1, "Instance": 11}, "Entity_B": {"Id": 11, "Instance": 1}})"), Issues{});
    // C holds the int64 maximum: clamping larger Ids to it would wrongly pull C into the group of
    // A and B.
    EXPECT_EQ(run(R"({"Entity_A": {"Id": 18446744073709551615}, "Entity_B": {"Id": 18446744073709551615},
                      "Entity_C": {"Id": 9223372036854775807}})"),
              (Issues{issue({line(1, {"Entity_A、Entity_B"}, {"Entity_A、Entity_B"})})}));
    // Interleaved duplicates make one issue with a line per shared Id, ordered by each group's
    // first entity.
    EXPECT_EQ(run(R"({"Entity_1": {"Id": 1}, "Entity_2": {"Id": 2}, "Entity_3": {"Id": 1}, "Entity_4": {"Id": 2},
                      "Entity_5": {"Id": 1}})"),
              (Issues{issue({line(1, {"Entity_1、Entity_3、Entity_5"}, {"Entity_1、Entity_3、Entity_5"}),
                             line(1, {"Entity_2、Entity_4"}, {"Entity_2、Entity_4"})})}));
    // The heading names no single object, since the rule ran on the whole "Objects" value.
    EXPECT_EQ(csr.runWhole(rule, R"({"Objects": {"Entity_1": {}}})", "Objects"),
              (Issues{"CSR文件（Board.sr）中的Entity对象配置存在如下问题：\n1、E0:Entity_1 => "
                      "对CSR文件（Board.sr）中的Entity对象配置进行如下修改：\n1、S0:Entity_1"}));
}

}  // namespace
