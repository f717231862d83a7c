// Per rule a table of (placed files -> issue texts) for the rules on the Lua files themselves: scripts
// (058) and plug-ins (060) no formula of their type names, plug-in functions no formula calls (061). The
// mapping files and the Lua file are placed in a repository, parsed by the real mapping parser and read
// by the model's prepareData, as a grammar run does; templates echo their arguments.
#include "base/task/grammar/strategy/mapping/mapping_lua_file_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/task/grammar/strategy/mapping/mapping_rule_env.h"

namespace {

using namespace base::task::grammar::strategy::mapping;
using base::task::grammar::ComplexCheckRule;
using base::util::json::FastJsonObject;
using nlohmann::ordered_json;
using Lines = std::vector<std::string>;
// Path below "rackmount/interface_config" -> content.
using Files = std::vector<std::pair<std::string, std::string>>;

// One repository layout with its outcome. The name ends up in the gtest test name, so it has to be
// unique within its suite and consist of letters, digits and underscores.
struct Case {
    const char* name;
    // The Lua file and the mapping files together; a case without a mapping file lists just the
    // Lua file. Paths start with the interface type, such as "redfish" or "web_backend".
    Files files;
    // The Lua file checked, below "rackmount/interface_config".
    std::string checked;
    // Complete texts of the form "error => suggestion". An empty list means the Lua file counts as
    // used, or that the finding is left to another rule.
    Lines expected;
};

// Lets gtest print the case by name when a test fails, in place of a dump of the object's bytes.
// It stands in the same namespace as Case so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// The error of these rules comes from the main template and the suggestion from template 0. That
// is why the error count of template 0 is zero and the two arguments go to different places.
FastJsonObject config(int mainArgs, int sugArgs) {
    FastJsonObject entry = mappingtest::echoConfig({{0, sugArgs}});
    entry.put("mainErrorTemplate", test::echoTemplate("M", mainArgs));
    return entry;
}

// A mapping file whose statements hold one step per (Type, Formula).
std::string stepsFile(const std::vector<std::pair<std::string, std::string>>& steps) {
    // Builds the statements as an ordered object, so S1, S2 and so on are written in the order of
    // the given steps.
    ordered_json statements = ordered_json::object();
    // Each pair gets a statement of its own. Two pairs therefore give S1 and S2 with one step
    // each, not one statement with two steps, and a repeated formula does not overwrite the
    // earlier one.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The array is requested by name because nlohmann otherwise deduces array or object from
        // the shape of the braces.
        statements["S" + std::to_string(i + 1)] = {
            {"Steps", ordered_json::array({{{"Type", steps[i].first}, {"Formula", steps[i].second}}})}};
    }
    // The response body is a plain constant, so the steps are the one place in the file where a
    // script or plug-in is mentioned.
    const ordered_json intf = {{"Type", "GET"}, {"RspBody", {{"Id", "1"}}}, {"Statements", statements}};
    return ordered_json{{"Resources", {{{"Uri", "/redfish/v1/Systems"}, {"Interfaces", {intf}}}}}}.dump(4);
}

// A mapping file whose request body names the formula in a "Script" validator of a nested property.
std::string validatorFile(const std::string& formula) {
    // The property "Name" with its validator sits inside "Oem", so the formula is reached by
    // descending through two levels of "Properties", not by looking at the first one.
    const ordered_json inner = {
        {"Type", "object"},
        {"Properties",
         {{"Name",
           {{"Type", "string"}, {"Validator", ordered_json::array({{{"Type", "Script"}, {"Formula", formula}}})}}}}}};
    const ordered_json body = {{"Type", "object"}, {"Properties", {{"Oem", inner}}}};
    // This interface has no "Statements". If the rule looked for formulas in steps alone, the
    // script would be reported as unused.
    const ordered_json intf = {{"Type", "PATCH"}, {"ReqBody", body}};
    return ordered_json{{"Resources", {{{"Uri", "/redfish/v1/Systems"}, {"Interfaces", {intf}}}}}}.dump(4);
}

// A fixed script text that all cases of rule 058 share. The differing results therefore come from
// the mapping files and from where the script is placed, not from its content.
std::string script() {
    return "return ProcessingFlow[1].Destination.Reading\n";
}

// A plug-in module defining get, set and reset.
std::string powerPlugin() {
    // The functions are declared in the order get, set, reset, which is not alphabetical. The
    // expected "get, reset, set" of rule 061 can thus tell sorting by name from the order of
    // declaration.
    return "local M = {}\n"
           "function M.get(x)\n    return x\nend\n"
           "function M.set(x, y)\n    return y\nend\n"
           "function M.reset()\n    return 0\nend\n"
           "return M\n";
}

// The first folder is the interface type, the part that ties a mapping file to the scripts and
// plug-ins it can use. The same formula in this file and in the "web_backend" one gives different
// results.
const char REDFISH[] = "redfish/mapping_config/A.json";
// A second mapping file of the same type, one folder deeper, for cases where the formulas are
// spread over several files.
const char REDFISH2[] = "redfish/mapping_config/sub/B.json";
// Same file name as the first path but under another interface type, so that only the type folder
// differs.
const char WEB_BACKEND[] = "web_backend/mapping_config/A.json";

// Shared steps of the three suites. Gtest builds a new fixture object for each parameter, so each
// case starts with its own file_. The rule suites derive from this class to get separate parameter
// tables.
class LuaFileRuleTest : public ::testing::TestWithParam<Case> {
  protected:
    // Places the files, parses them and then runs the rule on the checked Lua file. The order
    // matters: the parser has to find the placed files, and the rule depends on the formulas the
    // parser read.
    Lines run(const ComplexCheckRule& rule) {
        const Case& c = GetParam();
        // All files go in before the single parse below, so a case with two mapping files has both
        // read in the same pass.
        for (const auto& [rel, content] : c.files) {
            file_.place("rackmount/interface_config/" + rel, content);
        }
        const test::ParseOutcome parsed = file_.parsePlaced();
        // EXPECT and not ASSERT, because the fatal macros need a function returning void and this
        // one returns the lines. The parser's message is added so that a broken fixture is not
        // mistaken for a wrong finding.
        EXPECT_TRUE(parsed.ok()) << parsed.msg;
        // The prefix matches the one used when placing, so the checked path must be written
        // exactly as it appears in the files of the case.
        return file_.runPlaced(rule, "rackmount/interface_config/" + c.checked);
    }

    // Bound to the interface_mapping model in the "rackmount" repository, which is why the placed
    // paths start with that folder. The checked Lua file is not fixed here but passed to runPlaced
    // for each case.
    test::RuleFile<base::task::grammar::MappingModelContext> file_{
        {"rackmount", &base::common::repos::RepoGenrePool::MAPPING(), base::constant::ModelName::interface_mapping,
         "rackmount/interface_config/redfish/mapping_config/A.json"}};
};

// ---- 058 ----

class Rule058Test : public LuaFileRuleTest {};

// One body for all cases of rule 058: build the rule, run it on the placed layout and compare the
// complete texts.
TEST_P(Rule058Test, ReportsScriptsNoFormulaOfTheirTypeNames) {
    // The error takes the interface type and the script path, the suggestion just the path. A
    // different split would no longer fit the expected texts below.
    const RuleIntfMapping058 rule(config(2, 1));
    EXPECT_EQ(run(rule), GetParam().expected);
}

// The path is given below the "script" folder of the type: "redfish/script/sensor/reading.lua"
// becomes "sensor/reading.lua", with "redfish" as a separate value.
const std::string READING_UNUSED = "M:redfish|sensor/reading.lua => S0:sensor/reading.lua";

// A script counts as used when a "Script" formula of the same interface type equals its path below
// "script". "reading.lua" lacks the folder and "return sensor/reading.lua" is code that merely
// contains the path, so both leave the script unused. A "Plugin" formula with similar words does
// not count either. The last case swaps the types and expects "web_backend" in the error. The
// lambda turns the case name into the test name suffix.
INSTANTIATE_TEST_SUITE_P(Scripts, Rule058Test,
                         ::testing::Values(Case{"named_by_a_script_step",
                                                {{REDFISH, stepsFile({{"Script", "sensor/reading.lua"}})},
                                                 {"redfish/script/sensor/reading.lua", script()}},
                                                "redfish/script/sensor/reading.lua",
                                                {}},
                                           Case{"named_only_by_a_request_body_validator",
                                                {{REDFISH, validatorFile("sensor/reading.lua")},
                                                 {"redfish/script/sensor/reading.lua", script()}},
                                                "redfish/script/sensor/reading.lua",
                                                {}},
                                           Case{"two_files_naming_it",
                                                {{REDFISH, stepsFile({{"Script", "sensor/reading.lua"}})},
                                                 {REDFISH2, stepsFile({{"Script", "sensor/reading.lua"}})},
                                                 {"redfish/script/sensor/reading.lua", script()}},
                                                "redfish/script/sensor/reading.lua",
                                                {}},
                                           Case{"no_mapping_file",
                                                {{"redfish/script/sensor/reading.lua", script()}},
                                                "redfish/script/sensor/reading.lua",
                                                {READING_UNUSED}},
                                           Case{"named_only_by_another_interface_type",
                                                {{WEB_BACKEND, stepsFile({{"Script", "sensor/reading.lua"}})},
                                                 {"redfish/script/sensor/reading.lua", script()}},
                                                "redfish/script/sensor/reading.lua",
                                                {READING_UNUSED}},
                                           Case{"inline_code_names_no_file",
                                                {{REDFISH, stepsFile({{"Script", "return sensor/reading.lua"}})},
                                                 {"redfish/script/sensor/reading.lua", script()}},
                                                "redfish/script/sensor/reading.lua",
                                                {READING_UNUSED}},
                                           Case{"bare_name_of_a_script_in_a_sub_folder",
                                                {{REDFISH, stepsFile({{"Script", "reading.lua"}})},
                                                 {"redfish/script/sensor/reading.lua", script()}},
                                                "redfish/script/sensor/reading.lua",
                                                {READING_UNUSED}},
                                           Case{"plugin_formula_names_no_script",
                                                {{REDFISH, stepsFile({{"Plugin", "sensor.reading.get(x)"}})},
                                                 {"redfish/script/sensor/reading.lua", script()}},
                                                "redfish/script/sensor/reading.lua",
                                                {READING_UNUSED}},
                                           Case{"other_type_reported_with_its_type",
                                                {{REDFISH, stepsFile({{"Script", "sensor/reading.lua"}})},
                                                 {"web_backend/script/sensor/reading.lua", script()}},
                                                "web_backend/script/sensor/reading.lua",
                                                {"M:web_backend|sensor/reading.lua => S0:sensor/reading.lua"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- 060 ----

class Rule060Test : public LuaFileRuleTest {};

// Same course as for rule 058, but the checked file is a plug-in and the match goes through the
// module path of a call.
TEST_P(Rule060Test, ReportsPluginsNoFormulaOfTheirTypeCalls) {
    // Again type and path for the error and the path alone for the suggestion, as with the
    // scripts.
    const RuleIntfMapping060 rule(config(2, 1));
    EXPECT_EQ(run(rule), GetParam().expected);
}

// The path keeps its slashes and its ending, as in the folder, although formulas write the module
// with dots.
const std::string POWER_UNUSED = "M:redfish|chassis/power.lua => S0:chassis/power.lua";

// In "chassis.power.get(x)" the last name is the function and the rest is the module, which leads
// to "chassis/power.lua". A call of "other", which the plug-in does not define, still uses the
// file, as this rule looks at the module alone. "power.get(x)" names a different module, and a
// "Script" formula holding the plug-in's path is no call, so both leave it unused.
INSTANTIATE_TEST_SUITE_P(Plugins, Rule060Test,
                         ::testing::Values(Case{"called_through_its_module_path",
                                                {{REDFISH, stepsFile({{"Plugin", "chassis.power.get(x)"}})},
                                                 {"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {}},
                                           Case{"call_of_a_function_it_lacks_still_uses_it",
                                                {{REDFISH, stepsFile({{"Plugin", "chassis.power.other(x)"}})},
                                                 {"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {}},
                                           Case{"no_formula",
                                                {{"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {POWER_UNUSED}},
                                           Case{"called_only_from_another_interface_type",
                                                {{WEB_BACKEND, stepsFile({{"Plugin", "chassis.power.get(x)"}})},
                                                 {"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {POWER_UNUSED}},
                                           Case{"another_module_path",
                                                {{REDFISH, stepsFile({{"Plugin", "power.get(x)"}})},
                                                 {"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {POWER_UNUSED}},
                                           Case{"script_formula_uses_no_plugin",
                                                {{REDFISH, stepsFile({{"Script", "chassis/power.lua"}})},
                                                 {"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {POWER_UNUSED}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- 061 ----
// The names come in the order the function data yields them (by name).

class Rule061Test : public LuaFileRuleTest {};

// Works on single functions where rule 060 works on whole files, so the same plug-in can pass
// there and be reported here.
TEST_P(Rule061Test, ReportsFunctionsNoFormulaCalls) {
    // Error and suggestion both take three values here: type, path and the list of function names.
    const RuleIntfMapping061 rule(config(3, 3));
    EXPECT_EQ(run(rule), GetParam().expected);
}

// Both halves of the text share one argument string. For "set" the result is
// "M:redfish|chassis/power.lua|set => S0:redfish|chassis/power.lua|set".
std::string uncalled(const std::string& names) {
    const std::string args = "redfish|chassis/power.lua|" + names;
    return "M:" + args + " => S0:" + args;
}

// The calls of all mapping files of the type are combined: get, called twice in one file, and
// reset in another leave just "set". Calling an undefined function makes the plug-in used but
// covers none of its own functions, so all three are listed. Without any call the rule is silent,
// as that finding belongs to rule 060. A call from "web_backend" does not cover "set" for
// "redfish". The argument "a,b" checks that a comma inside a string does not disturb the reading
// of the call.
INSTANTIATE_TEST_SUITE_P(PluginFunctions, Rule061Test,
                         ::testing::Values(Case{"only_get_called",
                                                {{REDFISH, stepsFile({{"Plugin", "chassis.power.get(x)"}})},
                                                 {"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {uncalled("reset, set")}},
                                           Case{"calls_spread_over_files_and_repeated",
                                                {{REDFISH, stepsFile({{"Plugin", "chassis.power.get(x)"},
                                                                      {"Plugin", "chassis.power.get(y)"}})},
                                                 {REDFISH2, stepsFile({{"Plugin", "chassis.power.reset()"}})},
                                                 {"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {uncalled("set")}},
                                           Case{"every_function_called",
                                                {{REDFISH, stepsFile({{"Plugin", "chassis.power.get(x)"},
                                                                      {"Plugin", "chassis.power.set(x, \"a,b\")"},
                                                                      {"Plugin", "chassis.power.reset()"}})},
                                                 {"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {}},
                                           Case{"calls_only_functions_it_lacks",
                                                {{REDFISH, stepsFile({{"Plugin", "chassis.power.other(x)"}})},
                                                 {"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {uncalled("get, reset, set")}},
                                           Case{"unused_plugin_is_not_its_finding",
                                                {{"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {}},
                                           Case{"calls_of_another_type_do_not_count",
                                                {{REDFISH, stepsFile({{"Plugin", "chassis.power.get(x)"}})},
                                                 {WEB_BACKEND, stepsFile({{"Plugin", "chassis.power.set(x, y)"}})},
                                                 {"redfish/plugins/chassis/power.lua", powerPlugin()}},
                                                "redfish/plugins/chassis/power.lua",
                                                {uncalled("reset, set")}},
                                           Case{"plugin_without_functions",
                                                {{REDFISH, stepsFile({{"Plugin", "chassis.power.get(x)"}})},
                                                 {"redfish/plugins/chassis/power.lua", "return {}\n"}},
                                                "redfish/plugins/chassis/power.lua",
                                                {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
