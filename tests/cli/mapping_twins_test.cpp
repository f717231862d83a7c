// The interface mapping rules through the built kestrel-check: the clean product gives no record, and
// each broken twin gives exactly the records of the rule that guards its fault (with the shipped texts).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_body_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_member_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_property_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_structure_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_uri_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_validator_rules.h"
#include "base/util/domain/message_builder.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "cli/check_runner.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
// Item paths inside the checked repository.
namespace mapping = base::task::grammar::strategy::mapping;
using base::util::domain::MessageBuilder;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using namespace test::cli;

// Lays a broken twin, a small folder of replacement files, over a fresh copy of the clean product,
// runs kestrel-check on its mapping repository and compares issues.json with the records expected
// for that fault. Expected texts are not written out: the helpers fill the message templates of
// the built program's own rule files, partly under headings taken from the rule classes, so a test
// pins which rule speaks, which template entry it uses and with which values. TWINS pairs each
// fault with a function that builds its records when the test runs. Number and order of the
// records count as well as their content.
const std::string REDFISH = "interface_config/redfish/mapping_config/Chassis/ThermalSubsystem.json";
const std::string CLI = "interface_config/cli/tarvget/sensor.json";
const std::string WEB = "interface_config/web_backend/mapping_config/AccessMgnt.json";
const std::string SNMP = "interface_config/snmp/mapping_config/Fan.json";
// The address of the redfish file's second resource. Several messages quote it, and its parameter
// names are in lower case, which some faults below depend on.
const std::string REDFISH_URI2 = "/redfish/v1/Chassis/:chassisid/ThermalSubsystem/Sensors/:sensorid";

// Reads and parses the rule file anew on each call, from the folder the program under test was
// built into, so the test and the program see the same templates.
FastJsonObject entry(const std::string& ruleId) {
    return FastJsonObject(fs::path(KESTREL_BIN_DIR) / "data" / "complex_rules.json", true).getChild(ruleId);
}
// `list` is the key of a template array and `index` a position in it, counted from 0. Rewording a
// template leaves the tests intact, but inserting or moving one shifts the numbers used throughout
// TWINS.
std::string line(const std::string& ruleId, const char* list, std::size_t index, const std::vector<std::string>& args) {
    return MessageBuilder::formatMessage(entry(ruleId).getStringArray(list).at(index), args);
}
std::string err(const std::string& ruleId, std::size_t index, const std::vector<std::string>& args = {}) {
    return line(ruleId, "errorListTemplate", index, args);
}
std::string sug(const std::string& ruleId, std::size_t index, const std::vector<std::string>& args = {}) {
    return line(ruleId, "repairSugTemplate", index, args);
}
// For rules that keep one whole sentence under a key of its own instead of a list of lines.
std::string mainErr(const std::string& ruleId, const std::vector<std::string>& args) {
    return MessageBuilder::formatMessage(entry(ruleId).getString("mainErrorTemplate"), args);
}
// Gives the heading, a line break and the first numbered line, as in "heading\n1、text". Rules that
// report a second line add "\n2、" themselves.
std::string headed(const std::string& heading, const std::vector<std::string>& args, const std::string& first) {
    return MessageBuilder::formatMessage(heading, args) + "\n1、" + first;
}

// The four fields of an issue that the tests compare. Other fields of issues.json are not looked
// at.
struct Record {
    std::string rule;  // the entry's "name"
    std::string filepath;
    std::string error;
    std::string suggestion;
};

// Callers pass a rule id, but issues.json carries the rule's display name, so the id is translated
// here once for all.
Record record(const std::string& ruleId, const std::string& file, const std::string& error,
              const std::string& suggestion) {
    return {entry(ruleId).getString("name"), file, error, suggestion};
}

// A line-0 reference issue of resource 2's GET interface of the redfish file.
Record refRecord(const std::string& ruleId, const std::string& rejected) {
    // The values are the interface type, the file, the resource number, the method and the
    // rejected reference. A fault placed in another resource or method needs its own record.
    return record(ruleId, REDFISH, err(ruleId, 0, {"redfish", "ThermalSubsystem.json", "2", "GET", rejected}),
                  sug(ruleId, 0, {"redfish", "ThermalSubsystem.json"}));
}
// The method varies but the resource is fixed at 2 in both texts, so a twin using this helper must
// put its fault there.
Record contextRecord(const std::string& ruleId, const std::string& file, const std::string& method,
                     const std::string& ref, const std::string& key) {
    const std::string name = fs::path(file).filename().string();
    return record(ruleId, file, err(ruleId, 0, {name, "2", method, ref, key}), sug(ruleId, 0, {name, "2"}));
}
// `index` picks the same line from both lists, but only the error line gets `args`. The headings
// come from the rule object, as this family keeps them as members.
Record uriRecord(const std::string& ruleId, const std::string& file, const std::string& uri, std::size_t index,
                 const std::vector<std::string>& args, const mapping::UriFormCheck& rule) {
    const std::string name = fs::path(file).filename().string();
    std::vector<std::string> sugArgs{name, "2"};
    // Some of these rules repeat the address in the suggestion's heading and others do not. The
    // rule's own flag decides, so the helper follows it and does not guess from the rule number.
    if (rule.suggestionNamesUri) {
        sugArgs.push_back(uri);
    }
    return record(ruleId, file, headed(rule.errorHeading, {name, "2", uri}, err(ruleId, index, args)),
                  headed(rule.suggestionHeading, sugArgs, sug(ruleId, index)));
}

// A one-line issue on a request-body property of resource 2's PATCH interface of the redfish file.
template <typename Rule>
std::vector<Record> propertyRecord(const std::string& property, std::size_t index,
                                   const std::vector<std::string>& errArgs,
                                   const std::vector<std::string>& sugArgs = {}) {
    // Both headings take the same five values. Rule supplies its id and headings as static
    // members, so the call names the class and the compiler checks that it exists.
    const std::vector<std::string> head{"redfish", "ThermalSubsystem.json", "2", "PATCH", property};
    return {record(Rule::RULE_ID, REDFISH, headed(Rule::ERROR_HEADING, head, err(Rule::RULE_ID, index, errArgs)),
                   headed(Rule::SUGGESTION_HEADING, head, sug(Rule::RULE_ID, index, sugArgs)))};
}

// One collected line under the rule's entry-0 headings, both filled with `head`.
Record linedRecord(const std::string& ruleId, const std::vector<std::string>& head, std::size_t index,
                   const std::vector<std::string>& errArgs, const std::vector<std::string>& sugArgs) {
    // In these rules entry 0 of both lists is the heading, so real lines begin at index 1. Passing
    // 0 as `index` would print the heading's template as a line.
    const FastJsonObject config = entry(ruleId);
    return record(ruleId, REDFISH,
                  headed(config.getStringArray("errorListTemplate").at(0), head, err(ruleId, index, errArgs)),
                  headed(config.getStringArray("repairSugTemplate").at(0), head, sug(ruleId, index, sugArgs)));
}
// A line on the only flow of resource `resource`'s GET interface.
Record flowRecord(const std::string& ruleId, const std::string& resource, std::size_t index,
                  const std::vector<std::string>& errArgs = {}, const std::vector<std::string>& sugArgs = {}) {
    // The last heading value is the position of the flow, fixed at 1. Twins whose fault is in a
    // second flow, such as mapping_flow_unused, build their records otherwise.
    return linedRecord(ruleId, {"redfish", "ThermalSubsystem.json", resource, "GET", "1"}, index, errArgs, sugArgs);
}

// Destination names of flow `step` of resource `resource`'s GET interface that nothing refers to.
Record unreferencedNames(const std::string& resource, const std::string& step, const std::string& names) {
    // `names` is a single text, already joined if there are several. The error and the suggestion
    // are filled from the same list of values.
    const std::string id = "rule_intf_mapping_072";
    const std::vector<std::string> args{"redfish", "ThermalSubsystem.json", resource, "GET", step, names};
    return record(id, REDFISH, mainErr(id, args), sug(id, 0, args));
}

// The heading values of statement ReadingText of resource 2's GET interface.
const std::vector<std::string> READING_TEXT{"redfish", "ThermalSubsystem.json", "2", "GET", "ReadingText"};

// A Lua-file issue of the redfish type on `path` below interface_config/redfish; `more` follows the
// type and relative path in both texts (the suggestion of 058 and 060 names the path alone).
Record luaRecord(const std::string& ruleId, const std::string& path, const std::vector<std::string>& more) {
    // Cuts the first folder off: "script/sensor/scale.lua" gives "sensor/scale.lua" and
    // "plugins/utils/unit.lua" gives "utils/unit.lua". The record's file path keeps the folder.
    const std::string rel = path.substr(path.find('/') + 1);
    std::vector<std::string> args{"redfish", rel};
    args.insert(args.end(), more.begin(), more.end());
    // An empty `more` selects the short suggestion. Otherwise the suggestion is filled with the
    // same values as the error, type first.
    return record(ruleId, "interface_config/redfish/" + path, mainErr(ruleId, args),
                  more.empty() ? sug(ruleId, 0, {rel}) : sug(ruleId, 0, args));
}

// One parameter of the suite: a fault and the records it must produce.
struct Twin {
    // Serves as the folder name below the broken fixtures and also as the test's name, so it may
    // hold letters, digits and underscores only and must be unique.
    const char* fault;
    // A function pointer and not a finished vector, because building the records reads the rule
    // files. Doing that while the table is initialised would read them even when the tests are
    // merely listed. The lambdas below must stay without captures to convert to it.
    std::vector<Record> (*expected)();
};

// The twin's name instead of a byte dump on its test's lines.
void PrintTo(const Twin& twin, std::ostream* os) {
    *os << twin.fault;
}

// Where a twin has several records, they stand in the order issues.json gives them, which need not
// follow the rule numbers.
const Twin TWINS[] = {
    {"mapping_resource_without_interfaces",
     [] {
         // The headings name type and file only. The resource, here number 3, and its missing key
         // are values of the line itself.
         const std::vector<std::string> head{"redfish", "ThermalSubsystem.json"};
         return std::vector<Record>{record("rule_intf_mapping_002", REDFISH,
                                           headed(mapping::RuleIntfMapping002::ERROR_HEADING, head,
                                                  err("rule_intf_mapping_002", 2, {"3", "Interfaces"})),
                                           headed(mapping::RuleIntfMapping002::SUGGESTION_HEADING, head,
                                                  sug("rule_intf_mapping_002", 2, {"3", "Interfaces"})))};
     }},
    {"mapping_reference_root_unknown",
     [] { return std::vector<Record>{refRecord("rule_intf_mapping_003", "${Foo/Reading}")}; }},
    {"mapping_uri_reference_unknown",
     [] {
         // The reference says sensorId while the address declares :sensorid, so the fault is a
         // matter of case. The suggestion lists the names that would have been accepted, both
         // taken from the address.
         const std::string id = "rule_intf_mapping_004";
         return std::vector<Record>{record(
             id, REDFISH,
             err(id, 0, {"redfish", "ThermalSubsystem.json", "2", "GET", "${Uri/sensorId}", "sensorId", REDFISH_URI2}),
             sug(id, 0, {"redfish", "ThermalSubsystem.json", "2", "chassisid, sensorid"}))};
     }},
    {"mapping_reqbody_reference_unknown",
     [] { return std::vector<Record>{refRecord("rule_intf_mapping_005", "${ReqBody/Name}")}; }},
    // Naming the key instead of the value leaves the value unreferenced.
    {"mapping_flow_destination_unknown",
     [] {
         // One edit, two records. The reference to Name matches no destination value, and
         // SensorName, the value that it should have named, now has no reader.
         return std::vector<Record>{refRecord("rule_intf_mapping_006", "${ProcessingFlow[1]/Destination/Name}"),
                                    unreferencedNames("2", "1", "SensorName")};
     }},
    // The misspelt reference also leaves the statement it meant unreferenced.
    {"mapping_statement_unknown",
     [] {
         // UnitsText is asked for but the statement is called UnitText, so rule 007 rejects the
         // reference and rule 045 reports the statement nobody reaches.
         const std::vector<std::string> args{"redfish", "ThermalSubsystem.json", "2", "GET", "UnitText"};
         return std::vector<Record>{refRecord("rule_intf_mapping_007", "${Statements/UnitsText()}"),
                                    record("rule_intf_mapping_045", REDFISH, mainErr("rule_intf_mapping_045", args),
                                           sug("rule_intf_mapping_045", 0, args))};
     }},
    {"mapping_context_key_unknown",
     [] {
         return std::vector<Record>{contextRecord("rule_intf_mapping_008", REDFISH, "GET", "${Context/Foo}", "Foo")};
     }},
    {"mapping_web_backend_context_key_unknown",
     [] { return std::vector<Record>{contextRecord("rule_intf_mapping_009", WEB, "GET", "${Context/Foo}", "Foo")}; }},
    {"mapping_snmp_context_key_unknown",
     [] {
         // The keys of the context differ by interface type, and each type has its own rule. Here
         // Privilege is rejected for snmp, and the next twin has Token rejected for cli.
         return std::vector<Record>{
             contextRecord("rule_intf_mapping_010", SNMP, "GET", "${Context/Privilege}", "Privilege")};
     }},
    {"mapping_cli_context_key_unknown",
     [] {
         return std::vector<Record>{contextRecord("rule_intf_mapping_011", CLI, "GET", "${Context/Token}", "Token")};
     }},
    {"mapping_redfish_uri_not_pascal_case",
     [] {
         // The rule object is built from its shipped entry merely to read its headings; it checks
         // nothing here. The fault is the lower-case segment "sensors" in an otherwise unchanged
         // address.
         const FastJsonObject config = entry("rule_intf_mapping_012");
         return std::vector<Record>{uriRecord("rule_intf_mapping_012", REDFISH,
                                              "/redfish/v1/Chassis/:chassisid/ThermalSubsystem/sensors/:sensorid", 2,
                                              {}, mapping::RuleIntfMapping012(config))};
     }},
    {"mapping_web_backend_uri_not_pascal_case",
     [] {
         // The faulty segment is "users" at the end of the address. The line takes no value, since
         // the heading already shows the whole address.
         return std::vector<Record>{uriRecord("rule_intf_mapping_013", WEB, "/UI/Rest/AccessMgnt/users", 2, {},
                                              mapping::RuleIntfMapping013(entry("rule_intf_mapping_013")))};
     }},
    {"mapping_cli_uri_too_many_segments",
     [] {
         // Five segments: cli, v1, sensor, list and all. That count is the "5" in the error line.
         const std::string uri = "/cli/v1/sensor/list/all";
         const mapping::RuleIntfMapping014 rule(entry("rule_intf_mapping_014"));
         // The cli file has one resource.
         return std::vector<Record>{
             record("rule_intf_mapping_014", CLI,
                    headed(rule.errorHeading, {"sensor.json", "1", uri}, err(rule.ruleId, 2, {"5"})),
                    headed(rule.suggestionHeading, {"sensor.json", "1"}, sug(rule.ruleId, 2)))};
     }},
    {"mapping_snmp_uri_name_not_camel_case",
     [] {
         // The name FanMode begins with a capital. Unlike the two Pascal case twins, the line
         // names the offending part itself.
         return std::vector<Record>{uriRecord("rule_intf_mapping_015", SNMP,
                                              "/snmp/1.3.6.1.4.1.2011.2/FanMode/Readwrite", 4, {"FanMode"},
                                              mapping::RuleIntfMapping015(entry("rule_intf_mapping_015")))};
     }},
    {"mapping_resource_exist_key_invalid",
     [] {
         // A statement reference stands where the rule does not accept one. The heading ends at
         // the method, as the key occurs once per interface.
         const std::vector<std::string> head{"redfish", "ThermalSubsystem.json", "2", "GET"};
         const std::string id = "rule_intf_mapping_017";
         return std::vector<Record>{
             record(id, REDFISH,
                    headed(mapping::RuleIntfMapping017::ERROR_HEADING, head, err(id, 2, {"${Statements/SensorName}"})),
                    headed(mapping::RuleIntfMapping017::SUGGESTION_HEADING, head, sug(id, 2)))};
     }},
    // The shipped schema also requires "ResourceExist" there; both findings stand.
    {"mapping_dynamic_uri_without_resource_exist",
     [] {
         // Only the record of rule 018 is listed. The schema's extra record is taken out in the
         // test body before the comparison, so it must not be added here.
         const std::string id = "rule_intf_mapping_018";
         return std::vector<Record>{record(id, REDFISH,
                                           err(id, 0, {"redfish", "ThermalSubsystem.json", "2", REDFISH_URI2, "GET"}),
                                           sug(id, 0, {"redfish", "ThermalSubsystem.json", "2", "GET"}))};
     }},
    {"mapping_interface_method_invalid",
     [] {
         // Resource 1: the IgnoreEtags of resource 2 need its GET interface.
         const std::vector<std::string> head{"redfish", "ThermalSubsystem.json", "1", "1"};
         // The value appears as JSON text, so the string get keeps its quotation marks in the
         // message. The last heading value is the position of the interface, since its method is
         // what is wrong.
         const std::string id = "rule_intf_mapping_021";
         return std::vector<Record>{
             record(id, REDFISH, headed(mapping::RuleIntfMapping021::ERROR_HEADING, head, err(id, 1, {"\"get\""})),
                    headed(mapping::RuleIntfMapping021::SUGGESTION_HEADING, head, sug(id, 1)))};
     }},
    {"mapping_ignore_etags_path_unknown",
     [] {
         // Oem/Speed is a path into the response body, written with a slash between the levels.
         // The heading of this rule does not name the interface type.
         const std::vector<std::string> head{"ThermalSubsystem.json", "2"};
         const std::string id = "rule_intf_mapping_019";
         return std::vector<Record>{
             record(id, REDFISH, headed(mapping::RuleIntfMapping019::ERROR_HEADING, head, err(id, 1, {"Oem/Speed"})),
                    headed(mapping::RuleIntfMapping019::SUGGESTION_HEADING, head, sug(id, 1, {"Oem/Speed"})))};
     }},
    {"mapping_ignore_etags_disabled_attribute",
     [] {
         const std::string id = "rule_intf_mapping_020";
         return std::vector<Record>{record(id, REDFISH, err(id, 0, {"ThermalSubsystem.json", "2", "Name"}),
                                           sug(id, 0, {"ThermalSubsystem.json", "2", "Name"}))};
     }},
    {"mapping_cli_echo_file_missing",
     [] {
         // The missing file is shown without an extension and relative to the cli folder. The cli
         // file has a single resource, hence the 1.
         const std::vector<std::string> head{"sensor.json", "1", "GET"};
         const std::string id = "rule_intf_mapping_040";
         return std::vector<Record>{
             record(id, CLI, headed(mapping::RuleIntfMapping040::ERROR_HEADING, head, err(id, 1, {"tarvget/show_fan"})),
                    headed(mapping::RuleIntfMapping040::SUGGESTION_HEADING, head, sug(id, 1, {"tarvget/show_fan"})))};
     }},
    {"mapping_snmp_sequence_without_primary",
     [] {
         // The finding concerns the resource as a whole, so the heading stops after the resource
         // number and names no method.
         const std::vector<std::string> head{"Fan.json", "2"};
         const std::string id = "rule_intf_mapping_041";
         return std::vector<Record>{record(id, SNMP,
                                           headed(mapping::RuleIntfMapping041::ERROR_HEADING, head, err(id, 7)),
                                           headed(mapping::RuleIntfMapping041::SUGGESTION_HEADING, head, sug(id, 7)))};
     }},
    {"mapping_lockdown_allow_not_boolean",
     [] {
         // The inner quotation marks are the point of the case: the file holds the text "true" and
         // not the boolean, and the message must show that difference.
         const std::string id = "rule_intf_mapping_023";
         return std::vector<Record>{record(id, REDFISH,
                                           err(id, 0, {"redfish", "ThermalSubsystem.json", "2", "PATCH", "\"true\""}),
                                           sug(id, 0, {"redfish", "ThermalSubsystem.json", "2", "PATCH"}))};
     }},
    {"mapping_redfish_get_with_reqbody",
     [] {
         // No method appears in the heading, as the rule concerns GET by definition. Entry 0 is
         // the line itself because the headings come from the class.
         const std::vector<std::string> head{"redfish", "ThermalSubsystem.json", "2"};
         const std::string id = "rule_intf_mapping_025";
         return std::vector<Record>{record(id, REDFISH,
                                           headed(mapping::RuleIntfMapping025::ERROR_HEADING, head, err(id, 0)),
                                           headed(mapping::RuleIntfMapping025::SUGGESTION_HEADING, head, sug(id, 0)))};
     }},
    {"mapping_reqbody_property_lockdown_allow_not_boolean",
     [] {
         // The error names the property, while the suggestion stops at the method. The two
         // templates therefore take lists of different length.
         const std::string id = "rule_intf_mapping_026";
         return std::vector<Record>{
             record(id, REDFISH, err(id, 0, {"redfish", "ThermalSubsystem.json", "2", "PATCH", "Name", "\"yes\""}),
                    sug(id, 0, {"redfish", "ThermalSubsystem.json", "2", "PATCH"}))};
     }},
    {"mapping_reqbody_property_required_not_boolean",
     [] {
         // The 1 stands without quotation marks because the file holds a number, in contrast to
         // the quoted "yes" of the twin above.
         const std::string id = "rule_intf_mapping_028";
         return std::vector<Record>{record(id, REDFISH,
                                           err(id, 0, {"redfish", "ThermalSubsystem.json", "2", "PATCH", "Name", "1"}),
                                           sug(id, 0, {"redfish", "ThermalSubsystem.json", "2", "PATCH", "Name"}))};
     }},
    {"mapping_reqbody_property_sensitive_false",
     [] {
         // The value is a proper boolean, yet false is still reported, so this rule looks at the
         // value and not just at its type.
         const std::string id = "rule_intf_mapping_029";
         return std::vector<Record>{
             record(id, REDFISH, err(id, 0, {"redfish", "ThermalSubsystem.json", "2", "PATCH", "Name", "false"}),
                    sug(id, 0, {"redfish", "ThermalSubsystem.json", "2", "PATCH", "Name"}))};
     }},
    {"mapping_reqbody_property_type_invalid",
     [] {
         const std::vector<std::string> head{"redfish", "ThermalSubsystem.json", "2", "PATCH", "Name"};
         const std::string id = "rule_intf_mapping_027";
         return std::vector<Record>{
             record(id, REDFISH, headed(mapping::RuleIntfMapping027::ERROR_HEADING, head, err(id, 2, {"int"})),
                    headed(mapping::RuleIntfMapping027::SUGGESTION_HEADING, head, sug(id, 2)))};
     }},
    {"mapping_reqbody_object_property_without_properties",
     [] {
         // The property is Oem, an object that does not say what it contains. The line needs no
         // values since the heading identifies it fully.
         const std::vector<std::string> head{"redfish", "ThermalSubsystem.json", "2", "PATCH", "Oem"};
         const std::string id = "rule_intf_mapping_030";
         return std::vector<Record>{record(id, REDFISH,
                                           headed(mapping::RuleIntfMapping030::ERROR_HEADING, head, err(id, 0)),
                                           headed(mapping::RuleIntfMapping030::SUGGESTION_HEADING, head, sug(id, 0)))};
     }},
    {"mapping_reqbody_ip_format_with_formula",
     [] {
         const std::string id = "rule_intf_mapping_038";
         const std::vector<std::string> args{"redfish", "ThermalSubsystem.json", "2", "PATCH", "Ip"};
         return std::vector<Record>{record(id, REDFISH, err(id, 0, args), sug(id, 0, args))};
     }},
    {"mapping_drives_rsp_body_duplicate_key",
     [] {
         // Uses another file of the redfish type, so the path is written out and the helpers tied
         // to ThermalSubsystem.json do not fit. The suggestion's heading takes two values where
         // the error's takes four.
         const std::string id = mapping::RuleIntfMapping022::RULE_ID;
         return std::vector<Record>{
             record(id, "interface_config/redfish/mapping_config/Chassis/Drives.json",
                    headed(mapping::RuleIntfMapping022::ERROR_HEADING, {"redfish", "Drives.json", "1", "GET"},
                           err(id, 3, {"ManagedBy"})),
                    headed(mapping::RuleIntfMapping022::SUGGESTION_HEADING, {"redfish", "Drives.json"}, sug(id, 3)))};
     }},
    {"mapping_reqbody_property_name_duplicate",
     [] {
         // The key written twice is a property name directly in the request body, so the heading
         // ends at the method and the name goes into the line.
         const std::string id = mapping::RuleIntfMapping024::RULE_ID;
         const std::vector<std::string> head{"redfish", "ThermalSubsystem.json", "2", "PATCH"};
         return std::vector<Record>{
             record(id, REDFISH, headed(mapping::RuleIntfMapping024::ERROR_HEADING, head, err(id, 5, {"Name"})),
                    headed(mapping::RuleIntfMapping024::SUGGESTION_HEADING, head, sug(id, 5)))};
     }},
    {"mapping_reqbody_array_property_min_above_max",
     [] {
         // The minimum 5 is above the maximum 3, and the line shows them in that order.
         return propertyRecord<mapping::RuleIntfMapping031>("Tags", 4, {"5", "3"});
     }},
    {"mapping_reqbody_validator_unknown_key",
     [] {
         // The 1 is the position of the validator in the property's list and Message is the key it
         // should not have. The suggestion needs the position alone.
         return propertyRecord<mapping::RuleIntfMapping032>("Name", 3, {"1", "Message"}, {"1"});
     }},
    {"mapping_reqbody_validator_type_unfit",
     [] {
         // A Regex validator sits on a number. The suggestion names the kind of type and the
         // validators that fit it, joined into one text.
         return propertyRecord<mapping::RuleIntfMapping033>("Speed", 1, {"Regex"}, {"数字", "Enum, Range, Script"});
     }},
    {"mapping_reqbody_enum_value_type_unfit",
     [] {
         // The 1 is the position of the unfit value in the enumeration, and string is the type the
         // values are expected to have.
         return propertyRecord<mapping::RuleIntfMapping034>("Mode", 2, {"1", "string"}, {"1"});
     }},
    {"mapping_reqbody_length_bounds_reversed",
     [] {
         // Lower bound 64, upper bound 1: each is a valid length and only their order is wrong.
         return propertyRecord<mapping::RuleIntfMapping035>("Name", 4, {"64", "1"});
     }},
    {"mapping_reqbody_range_bound_not_integer",
     [] {
         // The second bound, 1.5, is a number but no integer. Position and value go into the error
         // and the position alone into the suggestion.
         return propertyRecord<mapping::RuleIntfMapping036>("Speed", 3, {"2", "1.5"}, {"2"});
     }},
    {"mapping_reqbody_regex_empty", [] { return propertyRecord<mapping::RuleIntfMapping037>("Name", 2, {"0"}); }},
    {"mapping_reqbody_script_file_missing",
     [] {
         return propertyRecord<mapping::RuleIntfMapping039>("Name", 1, {"sensor/missing.lua"}, {"sensor/missing.lua"});
     }},
    {"mapping_vendor_name_in_body",
     [] {
         // Entry 0 of the error list is filled first and then passed as the heading with no values
         // left to fill. The suggestion is a single text without a numbered line, so headed is not
         // used for it.
         const std::string id = "rule_intf_mapping_042";
         return std::vector<Record>{record(id, REDFISH,
                                           headed(err(id, 0, {"redfish", "ThermalSubsystem.json", "2"}), {},
                                                  err(id, 2, {"GET", "RspBody", "Norvane"})),
                                           sug(id, 0, {"redfish"}))};
     }},
    {"mapping_global_variable_undeclared",
     [] {
         // Shares the layout of the twin above, except that the suggestion also names the
         // variable.
         const std::string id = "rule_intf_mapping_043";
         return std::vector<Record>{record(
             id, REDFISH,
             headed(err(id, 0, {"redfish", "ThermalSubsystem.json", "2"}), {}, err(id, 2, {"GET", "RspBody", "Port"})),
             sug(id, 0, {"redfish", "Port"}))};
     }},
    {"mapping_statement_step_type_unknown",
     [] {
         // The unknown step type is shown as JSON text with its quotation marks. ReadingText is
         // the statement that contains the step.
         return std::vector<Record>{linedRecord("rule_intf_mapping_044",
                                                {"redfish", "ThermalSubsystem.json", "2", "GET"}, 7,
                                                {"ReadingText", "\"Trim\""}, {"ReadingText"})};
     }},
    {"mapping_statement_unreferenced",
     [] {
         const std::string id = "rule_intf_mapping_045";
         const std::vector<std::string> args{"redfish", "ThermalSubsystem.json", "2", "GET", "Spare"};
         return std::vector<Record>{record(id, REDFISH, mainErr(id, args), sug(id, 0, args))};
     }},
    {"mapping_flow_type_lower_case",
     [] {
         // The type is spelled correctly except for its case, so the twin shows that the
         // comparison respects case.
         return std::vector<Record>{linedRecord("rule_intf_mapping_062",
                                                {"redfish", "ThermalSubsystem.json", "2", "GET"}, 3,
                                                {"1", "\"property\""}, {"1"})};
     }},
    {"mapping_flow_without_interface",
     [] { return std::vector<Record>{flowRecord("rule_intf_mapping_064", "1", 1, {"Interface"}, {"Interface"})}; }},
    {"mapping_flow_call_if_invalid",
     [] { return std::vector<Record>{flowRecord("rule_intf_mapping_076", "1", 2, {"checkUri"})}; }},
    {"mapping_flow_foreach_not_positive",
     [] { return std::vector<Record>{flowRecord("rule_intf_mapping_077", "1", 1, {"0"})}; }},
    {"mapping_post_task_process_not_task",
     [] { return std::vector<Record>{flowRecord("rule_intf_mapping_079", "1", 1)}; }},
    {"mapping_flow_index_without_foreach",
     [] {
         // Flow 1 of resource 1 uses the index although nothing is iterated. Both texts take all
         // five values.
         const std::string id = "rule_intf_mapping_080";
         const std::vector<std::string> args{"redfish", "ThermalSubsystem.json", "1", "GET", "1"};
         return std::vector<Record>{record(id, REDFISH, mainErr(id, args), sug(id, 0, args))};
     }},
    // A path no MDB object has is declared by no component model either.
    {"mapping_flow_path_unknown",
     [] {
         // The path ends in ThermalSubsys, which is cut short. Two rules object, and the record of
         // 070 comes before that of 068. Only 070 names the interface in its error, while both
         // suggestions take the path alone.
         const std::string path = "/bmc/vireo/Chassis/${Uri/chassisid}/ThermalSubsys";
         return std::vector<Record>{
             record("rule_intf_mapping_070", REDFISH,
                    mainErr("rule_intf_mapping_070",
                            {"redfish", "ThermalSubsystem.json", "1", "GET", "1", "bmc.vireo.ThermalSubsystem"}),
                    sug("rule_intf_mapping_070", 0, {path})),
             record("rule_intf_mapping_068", REDFISH,
                    err("rule_intf_mapping_068", 0, {"redfish", "ThermalSubsystem.json", "1", "GET", "1", path}),
                    sug("rule_intf_mapping_068", 0, {path}))};
     }},
    {"mapping_flow_interface_unknown",
     [] {
         // Two numbered lines under one heading, so the texts are joined by hand.
         const std::string id = "rule_intf_mapping_069";
         const FastJsonObject config = entry(id);
         const std::vector<std::string> head{"redfish", "ThermalSubsystem.json", "1", "GET", "1"};
         // The error heading takes a sixth value, the unknown interface, which the suggestion
         // heading does without. Copying `head` keeps the two apart.
         std::vector<std::string> errHead = head;
         errHead.push_back("bmc.vireo.ThermalSubsys");
         // In the second line the error shows the path as the mapping writes it, with
         // ${Uri/chassisid}, while the suggestion shows it with ${ChassisId}.
         return std::vector<Record>{
             record(id, REDFISH,
                    MessageBuilder::formatMessage(config.getStringArray("errorListTemplate").at(0), errHead) + "\n1、" +
                        err(id, 1) + "\n2、" + err(id, 2, {"/bmc/vireo/Chassis/${Uri/chassisid}/ThermalSubsystem"}),
                    MessageBuilder::formatMessage(config.getStringArray("repairSugTemplate").at(0), head) + "\n1、" +
                        sug(id, 1) + "\n2、" + sug(id, 2, {"/bmc/vireo/Chassis/${ChassisId}/ThermalSubsystem"}))};
     }},
    {"mapping_flow_method_unknown",
     [] {
         // The method name lacks its last letter. The error names the method and then the
         // interface, and the suggestion takes them the other way round.
         const std::string id = "rule_intf_mapping_074";
         return std::vector<Record>{record(
             id, REDFISH,
             mainErr(id, {"redfish", "ThermalSubsystem.json", "2", "GET", "2", "ResetStatistic", "bmc.vireo.Sensor"}),
             sug(id, 0, {"bmc.vireo.Sensor", "ResetStatistic"}))};
     }},
    // An unused flow also leaves its destination names unreferenced.
    {"mapping_flow_unused",
     [] {
         // The fault is an added second flow, hence step 2. Its record follows the one for
         // SpareHealth, the destination name that the unused flow defines.
         const std::string id = "rule_intf_mapping_063";
         const std::vector<std::string> args{"redfish", "ThermalSubsystem.json", "1", "GET", "2"};
         return std::vector<Record>{unreferencedNames("1", "2", "SpareHealth"),
                                    record(id, REDFISH, mainErr(id, args), sug(id, 0, args))};
     }},
    // The MDB model says the property emits no change signal; the response field is not in IgnoreEtags.
    {"mapping_unsignalled_property_not_ignored",
     [] {
         // Five values link the two sides: the response field Status/Health in the mapping file
         // and the Health property of the interface in the model.
         const std::string id = "rule_intf_mapping_081";
         return std::vector<Record>{record(
             id, REDFISH,
             mainErr(id, {"ThermalSubsystem.json", "1", "Status/Health", "bmc.vireo.ThermalSubsystem", "Health"}),
             sug(id, 0, {"bmc.vireo.ThermalSubsystem", "Health"}))};
     }},
    {"mapping_date_format_empty",
     [] { return std::vector<Record>{linedRecord("rule_intf_mapping_052", READING_TEXT, 4, {"0"}, {})}; }},
    {"mapping_switch_case_without_to",
     [] { return std::vector<Record>{linedRecord("rule_intf_mapping_054", READING_TEXT, 3, {}, {})}; }},
    {"mapping_expand_formula_invalid",
     [] {
         // The error adds the position 2 of the faulty step to the statement's values, and the
         // suggestion does without it. A copy is extended so that the shared READING_TEXT stays
         // unchanged.
         const std::string id = "rule_intf_mapping_055";
         std::vector<std::string> args = READING_TEXT;
         args.push_back("2");
         return std::vector<Record>{record(id, REDFISH, mainErr(id, args), sug(id, 0, READING_TEXT))};
     }},
    // Naming a missing script leaves the real one unused.
    {"mapping_script_file_missing",
     [] {
         // The statement now names sensor/missing.lua, which rule 056 reports, and rule 058
         // reports the existing sensor/reading.lua because nothing names it any more. The second
         // record is about the Lua file, so its path differs.
         const std::string id = "rule_intf_mapping_058";
         return std::vector<Record>{
             record(id, "interface_config/redfish/script/sensor/reading.lua",
                    mainErr(id, {"redfish", "sensor/reading.lua"}), sug(id, 0, {"sensor/reading.lua"})),
             linedRecord("rule_intf_mapping_056", READING_TEXT, 2, {"sensor/missing.lua"}, {"sensor/missing.lua"})};
     }},
    {"mapping_script_unused",
     [] { return std::vector<Record>{luaRecord("rule_intf_mapping_058", "script/sensor/scale.lua", {})}; }},
    {"mapping_plugin_unused",
     [] { return std::vector<Record>{luaRecord("rule_intf_mapping_060", "plugins/utils/symbol.lua", {})}; }},
    {"mapping_plugin_function_uncalled",
     [] {
         // Two uncalled functions of one file give a single record, with their names joined by a
         // comma and a space.
         return std::vector<Record>{luaRecord("rule_intf_mapping_061", "plugins/utils/unit.lua", {"reset, to_name"})};
     }},
    {"mapping_plugin_call_too_many_arguments",
     [] {
         // The call is in statement UnitText, so READING_TEXT does not apply and the heading is
         // written out.
         const std::vector<std::string> head{"redfish", "ThermalSubsystem.json", "2", "GET", "UnitText"};
         return std::vector<Record>{linedRecord("rule_intf_mapping_059", head, 5, {"to_text"}, {"to_text"})};
     }},
    {"mapping_script_reference_unknown",
     [] {
         // The last heading value is the script, not a statement. SensorId fails against the
         // address for its case, as the parameter there is sensorid.
         const std::vector<std::string> head{"redfish", "ThermalSubsystem.json", "2", "GET", "sensor/reading.lua"};
         return std::vector<Record>{linedRecord("rule_intf_mapping_057", head, 1, {"SensorId", REDFISH_URI2}, {})};
     }},
    {"mapping_three_faults",
     [] {
         // Three unrelated faults in one twin: an unused script, a lower-case flow type and an
         // unreferenced statement. It shows that one finding neither hides nor alters another.
         const std::string statement = "rule_intf_mapping_045";
         const std::vector<std::string> args{"redfish", "ThermalSubsystem.json", "2", "GET", "Spare"};
         return std::vector<Record>{
             luaRecord("rule_intf_mapping_058", "script/sensor/scale.lua", {}),
             linedRecord("rule_intf_mapping_062", {"redfish", "ThermalSubsystem.json", "2", "GET"}, 3,
                         {"1", "\"property\""}, {"1"}),
             record(statement, REDFISH, mainErr(statement, args), sug(statement, 0, args))};
     }},
    // A GET interface has no request body for the item to name.
    {"mapping_related_properties_on_get",
     [] {
         // The template entries used are 1 and 3, yet the printed numbers are 1 and 2: the number
         // counts the lines found and is not the template's index.
         const std::string id = "rule_intf_mapping_078";
         const FastJsonObject config = entry(id);
         const std::vector<std::string> head{"ThermalSubsystem.json", "1", "GET", "1"};
         return std::vector<Record>{
             record(id, REDFISH,
                    MessageBuilder::formatMessage(config.getStringArray("errorListTemplate").at(0), head) + "\n1、" +
                        err(id, 1) + "\n2、" + err(id, 3, {"\"Health\""}),
                    MessageBuilder::formatMessage(config.getStringArray("repairSugTemplate").at(0), head) + "\n1、" +
                        sug(id, 1) + "\n2、" + sug(id, 3))};
     }},
    {"mapping_property_flow_with_params",
     [] { return std::vector<Record>{flowRecord("rule_intf_mapping_075", "1", 1)}; }},
    {"mapping_destination_key_not_property",
     [] {
         // State is not a property of the interface the flow reads. Error and suggestion take the
         // same two values.
         return std::vector<Record>{flowRecord("rule_intf_mapping_071", "1", 2, {"State", "bmc.vireo.ThermalSubsystem"},
                                               {"State", "bmc.vireo.ThermalSubsystem"})};
     }},
    // A PATCH interface writes a request-body integer to a String property.
    {"mapping_source_type_mismatch",
     [] {
         // The fifth heading value is the flow of the PATCH interface, which flowRecord cannot
         // express because it always writes GET.
         return std::vector<Record>{linedRecord("rule_intf_mapping_073",
                                                {"redfish", "ThermalSubsystem.json", "2", "PATCH", "1"}, 4,
                                                {"Name", "String", "Name"}, {"Name"})};
     }},
};

// Adds or replaces the files the twin holds and removes none, so a twin folder needs just the
// files that differ. It returns void because the ASSERT macros require that; a failure in it is
// recorded but does not itself stop the calling test.
void overlay(const std::string& fault, const ProductCopy& copy) {
    const fs::path twin = fs::path(KESTREL_FIXTURES_DIR) / "broken" / fault;
    ASSERT_TRUE(fs::is_directory(twin)) << twin;
    for (const auto& item : fs::recursive_directory_iterator(twin)) {
        if (item.is_regular_file()) {
            // The twin repeats the layout of the product, repository folder included, so the path
            // relative to the twin is also the path in the copy.
            const fs::path target = copy.root() / fs::relative(item.path(), twin);
            // A twin may bring a file in a folder the product does not have, such as an added
            // script, and copy_file creates no folders.
            fs::create_directories(target.parent_path());
            fs::copy_file(item.path(), target, fs::copy_options::overwrite_existing);
        }
    }
}

// The default of runMapping. Restricting the run keeps findings of other models out of the exact
// comparison and saves their time.
const std::vector<std::string> MAPPING_GRAMMAR_ONLY{"-t", "grammar", "-e", "interface_mapping"};

// The records of a check of the copy's mapping repository; by default its grammar run of the mapping model.
std::vector<Record> runMapping(const ProductCopy& copy, const test::TempDir& home,
                               const std::vector<std::string>& options = MAPPING_GRAMMAR_ONLY) {
    // The checked repository is rackmount, which holds the mappings. The copy's root supplies the
    // others, whose models some of the rules look into.
    std::vector<std::string> args{"check", "-r", copy.repo("rackmount").string(), "-d", copy.root().string()};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = runProgram(installedProgram(), args, home.path());
    // EXPECT and not ASSERT, since a function that returns a value cannot use the fatal macros.
    // Findings do not change the exit status, so broken twins must also end with 0.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto [ok, array] = FastJsonArray::tryParse(test::readFile(issuesFile(home.path())));
    EXPECT_TRUE(ok);
    std::vector<Record> records;
    // Keeps the order of the file, which the tests compare position by position.
    for (const FastJsonObject& item : array.toObjectArrayList()) {
        records.push_back({item.getString("rule"), item.getString("filepath"), item.getString("errorMessage"),
                           item.getString("repairSuggestion")});
    }
    return records;
}

// Compares all four fields at once. With an empty description GoogleMock words the expectation
// from the matcher's name and prints the values through PrintTo.
MATCHER_P(SameRecord, expected, "") {
    return arg.rule == expected.rule && arg.filepath == expected.filepath && arg.error == expected.error &&
           arg.suggestion == expected.suggestion;
}

// GoogleTest finds this by the argument's type. Without it a failed comparison would show the
// strings as raw bytes of the struct.
void PrintTo(const Record& r, std::ostream* os) {
    *os << "{" << r.rule << " | " << r.filepath << " | " << r.error << " | " << r.suggestion << "}";
}

// Serves TEST_P and TEST_F alike. A TEST_F on it has no parameter, so GetParam must not be called
// there.
class MappingTwinTest : public ::testing::TestWithParam<Twin> {
  protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(installedProgram())) << "build the kestrel-check target first"; }
    // New for each test, so a twin's issues.json is never left over from another twin.
    test::TempDir home_;
};

// The ground the twin tests stand on: as the clean product gives nothing, whatever a twin reports
// comes from its overlay.
TEST_F(MappingTwinTest, TheCleanProductGivesNoMappingRecord) {
    const ProductCopy copy;
    EXPECT_TRUE(runMapping(copy, home_).empty());
    // An empty vector would also result from text that could not be read as a list, so the raw
    // content is checked too.
    EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
}

// Copy, overlay, run, compare. The overlay has to come before the run, and the copy is local, so
// the fixture product itself stays clean.
TEST_P(MappingTwinTest, GivesExactlyItsRulesRecords) {
    const ProductCopy copy;
    overlay(GetParam().fault, copy);
    const std::vector<Record> expected = GetParam().expected();
    std::vector<Record> found = runMapping(copy, home_);
    // The one twin with a second record whose text is not spelled out. That record is checked by
    // rule and file and then removed, so the common comparison below can stay strict.
    if (std::string(GetParam().fault) == "mapping_dynamic_uri_without_resource_exist") {
        // The schema's own required-key finding at the same interface.
        ASSERT_EQ(found.size(), 2u);
        const std::string ruleName = entry("rule_intf_mapping_018").getString("name");
        // Picks the record by not being that of rule 018, so its place in the list does not
        // matter.
        const auto base = std::find_if(found.begin(), found.end(), [&](const Record& r) { return r.rule != ruleName; });
        ASSERT_NE(base, found.end());
        EXPECT_EQ(base->rule, FastJsonObject(fs::path(KESTREL_BIN_DIR) / "data" / "base_rules.json", true)
                                  .getChild("base_rule_02")
                                  .getString("name"));
        EXPECT_EQ(base->filepath, REDFISH);
        // Leaves one record, the number the twin's expected() gives. The iterator is invalid from
        // here on.
        found.erase(base);
    }
    // Fatal, because the loop indexes both vectors with one counter. The message prints all found
    // records, so a surplus one can be read off directly.
    ASSERT_EQ(found.size(), expected.size()) << ::testing::PrintToString(found);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_THAT(found[i], SameRecord(expected[i]));
    }
}

// Every repository may carry an MDS folder; the mapping repository's names the repository itself.
void nameItselfInItsMdsFolder(const ProductCopy& copy) {
    // Writes a minimal service.json whose name equals the repository's folder name, which is the
    // situation the test after it is about.
    const fs::path service = copy.repo("rackmount") / "mds" / "service.json";
    fs::create_directories(service.parent_path());
    std::ofstream(service) << "{\n    \"name\": \"rackmount\",\n    \"type\": \"configuration\",\n"
                              "    \"description\": \"Northbound interface mappings of the product\"\n}\n";
}

TEST_F(MappingTwinTest, TheMappingRepositoryNamedInItsOwnMdsFolderIsChecked) {
    // The whole check, as a user starts it.
    const std::vector<std::string> whole;
    {
        // The extra mds folder alone must not cause a finding, which is settled before any fault
        // is added.
        const ProductCopy copy;
        nameItselfInItsMdsFolder(copy);
        EXPECT_TRUE(runMapping(copy, home_, whole).empty());
        EXPECT_EQ(test::readFile(issuesFile(home_.path())), "[]");
    }
    // A sample of the twins: one unused script, the mix of three faults and one in the cli
    // mappings. Their expected records are the same as in the restricted run, so the wider check
    // may add nothing.
    for (const char* fault : {"mapping_script_unused", "mapping_three_faults", "mapping_cli_echo_file_missing"}) {
        SCOPED_TRACE(fault);
        // Looks the twin up by name so the expected records are kept in one place. A name that is
        // not in the table stops the test at the assertion below instead of dereferencing the end.
        const auto twin = std::find_if(std::begin(TWINS), std::end(TWINS),
                                       [fault](const Twin& t) { return std::string(t.fault) == fault; });
        ASSERT_NE(twin, std::end(TWINS));
        const ProductCopy copy;
        overlay(fault, copy);
        // Applied on top of the overlay, so each copy has both the fault and the mds folder.
        nameItselfInItsMdsFolder(copy);
        const std::vector<Record> expected = twin->expected();
        const std::vector<Record> found = runMapping(copy, home_, whole);
        ASSERT_EQ(found.size(), expected.size()) << ::testing::PrintToString(found);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_THAT(found[i], SameRecord(expected[i]));
        }
    }
}

// The generator makes each test selectable by its fault, for example
// Twins/MappingTwinTest.GivesExactlyItsRulesRecords/mapping_script_unused. A new entry in TWINS
// becomes a test without further registration.
INSTANTIATE_TEST_SUITE_P(Twins, MappingTwinTest, ::testing::ValuesIn(TWINS),
                         [](const testing::TestParamInfo<Twin>& info) { return std::string(info.param.fault); });

}  // namespace
