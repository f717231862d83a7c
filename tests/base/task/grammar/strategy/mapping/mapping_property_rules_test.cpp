// Per rule a table of (request-body properties -> issue texts) with echoing templates: the boolean
// attributes LockdownAllow (026), Required (028) and Sensitive (029, true only).
#include "base/task/grammar/strategy/mapping/mapping_property_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_rule_env.h"

namespace {

using namespace base::task::grammar::strategy::mapping;
using mappingtest::e;
using mappingtest::MappingFile;
using mappingtest::s;
using Lines = std::vector<std::string>;

std::string intf(const std::string& properties) {
    return R"({"Type": "PATCH", "ReqBody": {"Type": "object", "Properties": )" + properties + "}}";
}

TEST(PropertyAttributeRulesTest, OffendingPropertiesOfOneInterfaceInOneIssue) {
    const RuleIntfMapping026 r026(mappingtest::echoConfig({{6, 4}}));
    const RuleIntfMapping028 r028(mappingtest::echoConfig({{6, 5}}));
    const RuleIntfMapping029 r029(mappingtest::echoConfig({{6, 5}}));
    const Lines head{"redfish", "Test.json", "2", "PATCH"};
    auto issue = [&](const std::string& names, const std::string& values, bool sugNames) {
        Lines err = head;
        err.push_back(names);
        err.push_back(values);
        Lines sug = head;
        if (sugNames) {
            sug.push_back(names);
        }
        return Lines{e(0, err) + " => " + s(0, sug)};
    };
    MappingFile file;
    // Required "yes" and 1 for 028; false passes 026 and 028 but not 029.
    const std::string props = R"({"A": {"Required": "yes", "Sensitive": false, "LockdownAllow": false},
        "B": {"Required": 1, "LockdownAllow": null, "Properties": {"C": {"Required": 5, "Sensitive": 1}}},
        "D": "text", "E": [{"Required": 2}], "F": {"Sensitive": true, "Required": true}})";
    EXPECT_EQ(file.interface(r028, intf(props)), issue("A, B", "\"yes\", 1", true));
    EXPECT_EQ(file.interface(r029, intf(props)), issue("A", "false", true));
    EXPECT_EQ(file.interface(r026, intf(props)), issue("B", "null", false));
    for (const PropertyAttributeCheck* rule : std::vector<const PropertyAttributeCheck*>{&r026, &r028, &r029}) {
        EXPECT_TRUE(file.interface(*rule, R"({"Type": "PATCH", "ReqBody": {"Type": "object"}})").empty());
        EXPECT_TRUE(
            file.interface(*rule, R"({"Type": "PATCH", "ReqBody": {"Properties": [{"Required": 1}]}})").empty());
        EXPECT_TRUE(file.interface(*rule, R"({"Type": "GET"})").empty());
    }
}

}  // namespace

namespace {

std::string propIssue(const char* errHeading, const char* sugHeading, const std::string& property, int line,
                      const Lines& args) {
    const Lines head{"redfish", "Test.json", "2", "PATCH", property};
    return mappingtest::numbered(mappingtest::fill(errHeading, head), {e(line, args)}) + " => " +
           mappingtest::numbered(mappingtest::fill(sugHeading, head), {s(line)});
}

TEST(RuleIntfMapping027Test, PropertyTypes) {
    const RuleIntfMapping027 rule(mappingtest::echoConfig({{0, 0}, {1, 0}, {1, 0}}));
    auto issue = [](const std::string& property, int line, const Lines& args) {
        return propIssue(RuleIntfMapping027::ERROR_HEADING, RuleIntfMapping027::SUGGESTION_HEADING, property, line,
                         args);
    };
    MappingFile file;
    EXPECT_EQ(file.interface(rule, intf(R"({"A": {}, "B": {"Type": {}}, "C": {"Type": "int"},
        "D": {"Type": ["string", "int", 5, "float"]}, "E": {"Type": []}, "F": {"Type": ["null", 1]},
        "G": {"Type": "String"}, "H": 5, "I": {"Type": "object", "Properties": {"J": {"Type": "bad"}}}})")),
              (Lines{issue("A", 0, {}), issue("B", 1, {"object"}), issue("C", 2, {"int"}),
                     issue("D", 2, {"int, float"}), issue("G", 2, {"String"})}));
    EXPECT_TRUE(file.interface(rule, R"({"Type": "PATCH", "ReqBody": {"Type": "object"}})").empty());
}

TEST(RuleIntfMapping030Test, ObjectPropertiesListMembers) {
    const RuleIntfMapping030 rule(mappingtest::echoConfig({{0, 0}, {1, 0}, {0, 0}}));
    auto issue = [](const std::string& property, int line, const Lines& args) {
        return propIssue(RuleIntfMapping030::ERROR_HEADING, RuleIntfMapping030::SUGGESTION_HEADING, property, line,
                         args);
    };
    MappingFile file;
    EXPECT_EQ(file.interface(rule, intf(R"({"A": {"Type": "object"}, "B": {"Type": "object", "Properties": []},
        "C": {"Type": "object", "Properties": {}}, "D": {"Type": "object", "Properties": {"x": {}}},
        "E": {"Type": "array", "Properties": 1}, "F": {"Properties": 1}, "G": {"Type": ["object"]}})")),
              (Lines{issue("A", 0, {}), issue("B", 1, {"array"}), issue("C", 2, {})}));
}

}  // namespace

namespace {

TEST(RuleIntfMapping038Test, IpFormatValidatorsWithAFormula) {
    const RuleIntfMapping038 rule(mappingtest::echoConfig({{5, 5}}));
    MappingFile file;
    const Lines args{"redfish", "Test.json", "2", "PATCH", "Ip, Mask"};
    EXPECT_EQ(
        file.interface(rule, intf(R"({"Ip": {"Type": "string", "Validator": [{"Type": "IPFormat", "Formula": null}]},
        "Gw": {"Type": "string", "Validator": [{"Type": "IPFormat"}, {"Type": "IPFormat", "Formula": "x"}]},
        "Mask": {"Type": "string", "Validator": [5, {"Type": "IPFormat", "Formula": ["v4"]}]},
        "Name": {"Type": "string", "Validator": {"Type": "IPFormat", "Formula": 1}}})")),
        (Lines{e(0, args) + " => " + s(0, args)}));
    EXPECT_TRUE(file.interface(rule, intf(R"({"Ip": {"Validator": [{"Type": "IPFormat"}]}})")).empty());
}

}  // namespace
