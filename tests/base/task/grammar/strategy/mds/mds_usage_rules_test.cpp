// The persistence and interface rule, the alias rule and the usage rule.
#include "base/task/grammar/strategy/mds/mds_usage_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::mds::GrammarRuleMds03;
using base::task::grammar::strategy::mds::GrammarRuleMds04;
using base::task::grammar::strategy::mds::GrammarRuleMds05;
using test::APP;
using test::echoConfig;
using test::echoLine;
using Lines = std::vector<std::string>;

struct Case {
    const char* label;
    const char* classJson;
    Lines expected;
};

TEST(GrammarRuleMds03Test, TableNameInterfacesAndPrimaryKey) {
    const std::vector<std::string> args{APP, "Cls"};
    // Three separate checks, reported in template order. tableName is read in two ways: the
    // persistence check wants a string, so 3 counts as no name, while the last check asks whether
    // the key is present, so 1 still counts as a table name. Likewise path counts once its key
    // exists, even with null, whereas interfaces has to be an object: [] is reported and {} is
    // accepted. PoweroffPer persists the class through tableType, a usage such as ResetPer through
    // a single property; the table type X does not persist it.
    const Case cases[] = {
        {"persisted table type without table name", R"({"tableType": "PoweroffPer"})", {echoLine(0, args, args)}},
        {"persisted with table name", R"({"tableType": "PoweroffPer", "tableName": "t"})", {}},
        {"persisted property, table name not a string",
         R"({"tableName": 3, "properties": {"A": {"usage": ["ResetPer"]}}})",
         {echoLine(0, args, args)}},
        {"path without interfaces", R"({"path": "/bmc/a"})", {echoLine(1, args, args)}},
        {"path with interfaces as an array", R"({"path": null, "interfaces": []})", {echoLine(1, args, args)}},
        {"path with interfaces", R"({"path": "/bmc/a", "interfaces": {}})", {}},
        {"table name, neither persisted nor keyed",
         R"({"tableName": "t", "properties": {"A": {}}})",
         {echoLine(2, args, args)}},
        {"table name with a private primary key",
         R"({"tableName": "t", "properties": {"A": {"primaryKey": true}}})",
         {}},
        {"table name with an interface primary key",
         R"({"tableName": "t", "interfaces": {"bmc.I": {"properties": {"A": {"primaryKey": true}}}}})",
         {}},
        {"all three in order",
         R"({"tableName": 1, "tableType": "X", "path": "/p", "properties": {"A": {}}})",
         {echoLine(1, args, args), echoLine(2, args, args)}},
        {"persisted without table name and path without interfaces",
         R"({"path": "/p", "properties": {"A": {"usage": ["TemporaryPerRetain"]}}})",
         {echoLine(0, args, args), echoLine(1, args, args)}},
        {"plain class", R"({"properties": {"A": {"baseType": "U8"}}})", {}},
    };
    test::MdsFile file;
    // The three templates take the same two arguments, component and class, in error and
    // suggestion, so the expected lines differ by template index alone.
    const GrammarRuleMds03 rule(echoConfig({{2, 2}, {2, 2}, {2, 2}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.classJson, "Cls"), c.expected) << c.label;
    }
}

TEST(GrammarRuleMds04Test, AliasesClashWithNamesAndEarlierAliases) {
    // A clash is reported on the property that owns the alias: its label, name and alias, then the
    // label and name of the other side. The suffix 别名 marks a clash with another alias instead of
    // a name. With A, B and C all using X, A keeps it, and B and C are both reported against A. A
    // name clashes even if declared later: alias B of A is reported although property B follows in
    // an interface. Plain names repeated across interfaces are no clash.
    const Case cases[] = {
        {"interface alias equals a private name",
         R"({"properties": {"Name": {}}, "interfaces": {"bmc.I": {"properties": {"Label": {"alias": "Name"}}}}})",
         {echoLine(0, {APP, "Cls", "接口bmc.I", "Label", "Name", "私有", "Name"}, {APP, "Cls", "Label"})}},
        {"three properties share an alias",
         R"({"properties": {"A": {"alias": "X"}, "B": {"alias": "X"}, "C": {"alias": "X"}}})",
         {echoLine(0, {APP, "Cls", "私有", "B", "X", "私有", "A别名"}, {APP, "Cls", "B"}),
          echoLine(0, {APP, "Cls", "私有", "C", "X", "私有", "A别名"}, {APP, "Cls", "C"})}},
        {"alias equal to a name declared later",
         R"({"properties": {"A": {"alias": "B"}}, "interfaces": {"bmc.I": {"properties": {"B": {}}}}})",
         {echoLine(0, {APP, "Cls", "私有", "A", "B", "接口bmc.I", "B"}, {APP, "Cls", "A"})}},
        {"the same plain name in two interfaces",
         R"({"interfaces": {"bmc.I": {"properties": {"Id": {}}}, "bmc.J": {"properties": {"Id": {}}}}})",
         {}},
        {"distinct aliases", R"({"properties": {"A": {"alias": "X"}, "B": {"alias": "Y"}, "C": {"alias": 5}}})", {}},
        {"a non-string alias leaves the name in the map",
         R"({"properties": {"A": {"alias": 1}, "B": {"alias": "A"}}})",
         {echoLine(0, {APP, "Cls", "私有", "B", "A", "私有", "A"}, {APP, "Cls", "B"})}},
    };
    test::MdsFile file;
    const GrammarRuleMds04 rule(echoConfig({{7, 3}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.classJson, "Cls"), c.expected) << c.label;
    }
    EXPECT_EQ(GrammarRuleMds04::getPropLabel(""), "私有");
    EXPECT_EQ(GrammarRuleMds04::getPropLabel("bmc.vireo.Sensor"), "接口bmc.vireo.Sensor");
}

TEST(GrammarRuleMds05Test, UsageValuesMustBeKnown) {
    // The suggestion prints the full list of known values, so their order and separators are part
    // of the expected output.
    const std::string allowed =
        "PermanentPer, PoweroffPer, ResetPer, TemporaryPer, PoweroffPerRetain, ResetPerRetain, TemporaryPerRetain, "
        "CSR, SHM";
    // Unknown values of one property share a line, in first-occurrence order and without repeats:
    // z, 3, csr, z, a gives z, csr, a. The number is skipped, and the comparison is
    // case-sensitive, so csr is unknown although CSR is allowed. A usage that is no array is left
    // alone.
    const Case cases[] = {
        {"unknown value twice",
         R"({"properties": {"A": {"usage": ["CSR", "Disk", "Disk", "SHM"]}}})",
         {echoLine(0, {APP, "Cls", "A", "Disk"}, {APP, "Cls", "A", allowed})}},
        {"first-occurrence order, non-strings skipped",
         R"({"interfaces": {"bmc.I": {"properties": {"B": {"usage": ["z", 3, "csr", "z", "a"]}}}}})",
         {echoLine(0, {APP, "Cls", "B", "z, csr, a"}, {APP, "Cls", "B", allowed})}},
        {"one issue per property",
         R"({"properties": {"A": {"usage": ["x"]}, "B": {"usage": ["PermanentPer"]}, "C": {"usage": ["y"]}}})",
         {echoLine(0, {APP, "Cls", "A", "x"}, {APP, "Cls", "A", allowed}),
          echoLine(0, {APP, "Cls", "C", "y"}, {APP, "Cls", "C", allowed})}},
        {"empty usage", R"({"properties": {"A": {"usage": []}}})", {}},
        {"no usage or usage not an array", R"({"properties": {"A": {}, "B": {"usage": "x"}}})", {}},
    };
    test::MdsFile file;
    const GrammarRuleMds05 rule(echoConfig({{4, 4}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.classJson, "Cls"), c.expected) << c.label;
    }
}

}  // namespace
