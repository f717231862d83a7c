// The class-to-path-file rule, the parent rule and the service-name rule.
#include "base/task/grammar/strategy/mds/mds_name_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::mds::GrammarRuleMds01;
using base::task::grammar::strategy::mds::GrammarRuleMds02;
using base::task::grammar::strategy::mds::GrammarRuleMds09;
using test::APP;
using test::echoConfig;
using test::echoLine;
using Lines = std::vector<std::string>;

// Checks three naming rules, each against a different source of truth. The path rule takes a class
// name, finds the class in the file content and looks its path up in the model data
// "mdbFileByPath"; the parent rule takes the class object, with its name as object key, and looks
// the parent up in the file content; the service rule compares a plain string with the app name.
// Content and model data therefore have to be set before a rule runs.
constexpr char PATH_FILE[] = "mdb_interface/json/path/mdb/bmc/vireo/Chassis/Sensor.json";

TEST(GrammarRuleMds01Test, PathMustBeDeclaredInAFileNamedAfterTheClass) {
    struct Case {
        const char* label;
        const char* classJson;
        Lines expected;
    };
    const Case cases[] = {
        {"placeholder and colon segments become *", R"({"path": "/bmc/vireo/Chassis/${Id}/:Slot/Sensors/7/"})", {}},
        {"another class name",
         R"({"path": "/bmc/vireo/Chassis/${Id}/Fans/1/"})",
         {echoLine(0, {APP, "Sensor", "/bmc/vireo/Chassis/${Id}/Fans/1/", "Sensor", "mdb_interface/path/Fan"},
                   {APP, "Sensor", "Fan"})}},
        {"empty segment looked up as /*/",
         R"({"path": "/bmc/vireo//Other"})",
         {echoLine(0, {APP, "Sensor", "/bmc/vireo//Other", "Sensor", "no_extension/Other."},
                   {APP, "Sensor", "Other"})}},
        {"path unknown to the resource tree", R"({"path": "/bmc/vireo/Unknown/${Id}"})", {}},
        {"no path", R"({"interfaces": {}})", {}},
        {"non-string path", R"({"path": 5})", {}},
    };
    test::MdsFile file;
    // Keys are stored in the normalized form with * segments, and a trailing slash is part of the
    // key. A path that matches no key yields no issue.
    file.setModelData("mdbFileByPath", std::string(R"({
        "/bmc/vireo/Chassis/*/*/Sensors/*/": ")") +
                                           PATH_FILE + R"(",
        "/bmc/vireo/Chassis/*/Fans/*/": "mdb_interface/path/Fan",
        "/bmc/vireo/*/Other": "no_extension/Other."
    })");
    const GrammarRuleMds01 rule(echoConfig({{5, 3}}));
    for (const Case& c : cases) {
        // The class is placed in the file content because the rule's own value is just the class
        // name.
        file.setContent(std::string(R"({"Sensor": )") + c.classJson + "}");
        EXPECT_EQ(file.run(rule, R"("Sensor")"), c.expected) << c.label;
    }
}

TEST(GrammarRuleMds01Test, FailsOnValuesItCannotRead) {
    test::MdsFile file;
    file.setContent(R"({"Sensor": {"path": "/bmc/a"}, "Text": "x"})");
    // The path is found, but its entry is the number 3 instead of a file name, which makes the
    // "Sensor" run below throw.
    file.setModelData("mdbFileByPath", R"({"/bmc/a": 3})");
    const GrammarRuleMds01 rule(echoConfig({{5, 3}}));
    EXPECT_THROW(file.run(rule, "5"), std::exception) << "class name not a string";
    EXPECT_THROW(file.run(rule, R"("Missing")"), std::runtime_error) << "class not in the file";
    EXPECT_THROW(file.run(rule, R"("Sensor")"), std::exception) << "file path not a string";
    // A name that exists but holds a plain string is passed over silently, whereas the absent name
    // "Missing" throws.
    EXPECT_EQ(file.run(rule, R"("Text")"), Lines{}) << "a member that is no class object";
}

TEST(GrammarRuleMds02Test, ParentMustBeAClassWithPath) {
    struct Case {
        const char* label;
        const char* classJson;
        Lines expected;
    };
    // A parent without a path, one that is no object and one that is absent all give the same
    // issue. "OddPath" passes with a null path, so the presence of the key decides and not its
    // value.
    const Case cases[] = {
        {"parent with path", R"({"parent": "Chassis"})", {}},
        {"parent with a path of any kind", R"({"parent": "OddPath"})", {}},
        {"parent without path", R"({"parent": "Lm75"})", {echoLine(0, {APP, "Sensor", "Lm75"}, {APP, "Sensor"})}},
        {"parent not an object", R"({"parent": "Text"})", {echoLine(0, {APP, "Sensor", "Text"}, {APP, "Sensor"})}},
        {"parent missing", R"({"parent": "Nowhere"})", {echoLine(0, {APP, "Sensor", "Nowhere"}, {APP, "Sensor"})}},
        {"non-string parent", R"({"parent": 1})", {}},
        {"no parent", R"({})", {}},
    };
    test::MdsFile file;
    // "Sensor" itself is not in the content: the rule gets that class as its value and its name
    // from the object key.
    file.setContent(R"({"Chassis": {"path": "/bmc/c"}, "OddPath": {"path": null}, "Lm75": {}, "Text": "t"})");
    const GrammarRuleMds02 rule(echoConfig({{3, 2}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.classJson, "Sensor"), c.expected) << c.label;
    }
    // Reporting needs the class name from the object key, so a faulty parent without a key throws,
    // while the valid parent below passes without one.
    EXPECT_THROW(file.run(rule, R"({"parent": "Lm75"})"), std::runtime_error) << "no object key";
    EXPECT_EQ(file.run(rule, R"({"parent": "Chassis"})"), Lines{}) << "the key is read only to report";
    EXPECT_THROW(file.run(rule, "[]", "Sensor"), std::exception);
}

TEST(GrammarRuleMds09Test, ServiceNameIsTheAppNameWithServiceSuffix) {
    struct Case {
        const char* value;
        Lines expected;
    };
    const std::string expected = std::string(APP) + ".service";
    // The comparison is exact: a change of letter case or one trailing space is enough for an
    // issue, and the suggestion then carries the full expected name.
    const Case cases[] = {
        {R"("sensor_app.service")", {}},
        {R"("Sensor_App.service")", {echoLine(0, {APP, "Sensor_App.service"}, {APP, expected})}},
        {R"("sensor_app.service ")", {echoLine(0, {APP, "sensor_app.service "}, {APP, expected})}},
        {R"("sensor_app")", {echoLine(0, {APP, "sensor_app"}, {APP, expected})}},
    };
    test::MdsFile file;
    const GrammarRuleMds09 rule(echoConfig({{2, 2}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.value), c.expected) << c.value;
    }
    EXPECT_THROW(file.run(rule, "{}"), std::exception);
}

}  // namespace
