// The property type and reference rule, the type definition rule and the structure member rule, with
// the reference resolution they share.
#include "base/task/grammar/strategy/mds/mds_type_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::mds::checkPropRef;
using base::task::grammar::strategy::mds::getPropRefType;
using base::task::grammar::strategy::mds::GrammarRuleMds08;
using base::task::grammar::strategy::mds::GrammarRuleMds10;
using base::task::grammar::strategy::mds::GrammarRuleMds11;
using base::task::grammar::strategy::mds::matchDefBaseType;
using base::util::json::FastJsonObject;
using test::APP;
using test::echoConfig;
using test::echoLine;
using Lines = std::vector<std::string>;

// Definitions of the component's types.json, of another component's, of the resource-tree file of
// "bmc.vireo.Sensor" and of the checked file itself.
void withDefinitions(test::MdsFile& file) {
    // typesByApp is keyed by component first. Kind, Point and Map resolve for the checked
    // component, while Foreign exists under other_app alone and must not be found. Text is a
    // string: a name that exists but holds no object has to count as missing.
    file.setModelData("typesByApp", R"({
        "sensor_app": {"Kind": {"A": 0, "B": 1}, "Point": {"X": {"baseType": "U8"}},
                       "Map": {"key": {"baseType": "String"}, "value": {"baseType": "U8"}}, "Text": "no object"},
        "other_app": {"Foreign": {"A": 0}}
    })");
    // Keys are file paths, but properties carry dotted interface names, so bmc.vireo.Sensor has to
    // become bmc/vireo/Sensor.json before the lookup. Health and Speed sit in different files, so
    // a lookup in the wrong one shows up as a missing definition.
    file.setModelData("mdbDefsByFile", R"({
        "bmc/vireo/Sensor.json": {"Health": {"OK": 0, "Bad": 1}},
        "bmc/vireo/Fan.json": {"Speed": {"Low": 0}}
    })");
    file.setContent(R"({"defs": {"Local": {"On": 1}, "": {"Empty": 0}}})");
}

struct Case {
    const char* label;
    const char* classJson;
    Lines expected;
};

TEST(GrammarRuleMds08Test, TypesAndReferencesOfClassProperties) {
    const std::vector<std::string> sug{APP, "Cls", "P"};
    // The three helpers follow the rule's templates in index order: 0 for a type that is not
    // allowed, 1 for a definition that is not found, 2 for a type that differs from the
    // definition's kind. Their argument counts have to agree with the echoConfig call below.
    auto badType = [&](const std::string& type) { return echoLine(0, {APP, "Cls", "P", type}, sug); };
    auto missing = [&](const std::string& name) { return echoLine(1, {APP, "Cls", "P", name}, {name}); };
    auto mismatch = [&](const std::string& type, const std::string& name) {
        return echoLine(2, {APP, "Cls", "P", type, name}, sug);
    };
    // Type and reference are judged apart, so Bad with #/defs/Nope gives two lines, type first.
    // Kinds are compared once the definition is found: Kind holds integers and is an enumeration,
    // Point has members with baseType and is a structure, Map has key and value and is a
    // dictionary. For Array, type and reference come from items, which is why an Array without
    // items yields nothing although its own $ref names a definition that does not exist.
    const Case cases[] = {
        {"basic array type", R"({"properties": {"P": {"baseType": "U16[]"}}})", {}},
        {"complex type with []", R"({"properties": {"P": {"baseType": "Struct[]"}}})", {badType("Struct[]")}},
        {"lower-case type", R"({"properties": {"P": {"baseType": "u8"}}})", {badType("u8")}},
        {"neither type nor reference", R"({"properties": {"P": {}}})", {}},
        {"own types.json enumeration",
         R"({"properties": {"P": {"baseType": "Enum", "$ref": "types.json#/defs/Kind"}}})",
         {}},
        {"another component's definition",
         R"({"properties": {"P": {"baseType": "Enum", "$ref": "types.json#/defs/Foreign"}}})",
         {missing("Foreign")}},
        {"definition that is no object",
         R"({"properties": {"P": {"baseType": "Struct", "$ref": "types.json#/defs/Text"}}})",
         {missing("Text")}},
        {"Struct referring to an enumeration",
         R"({"properties": {"P": {"baseType": "Struct", "$ref": "types.json#/defs/Kind"}}})",
         {mismatch("Struct", "Kind")}},
        {"Struct referring to a dictionary",
         R"({"properties": {"P": {"baseType": "Struct", "$ref": "types.json#/defs/Map"}}})",
         {mismatch("Struct", "Map")}},
        {"Dictionary referring to a dictionary",
         R"({"properties": {"P": {"baseType": "Dictionary", "$ref": "types.json#/defs/Map"}}})",
         {}},
        {"reference without type checks existence only",
         R"({"properties": {"P": {"$ref": "types.json#/defs/Point"}, "Q": {"$ref": "types.json#/defs/Nope"}}})",
         {echoLine(1, {APP, "Cls", "Q", "Nope"}, {"Nope"})}},
        {"invalid type and missing reference",
         R"({"properties": {"P": {"baseType": "Bad", "$ref": "#/defs/Nope"}}})",
         {badType("Bad"), missing("Nope")}},
        {"interface property resolves in its resource-tree file",
         R"({"interfaces": {"bmc.vireo.Sensor": {"properties": {"P": {"baseType": "Enum", "$ref": "#/defs/Health"}}}}})",
         {}},
        {"private property resolves in the file's own defs",
         R"({"properties": {"P": {"baseType": "Enum", "$ref": "#/defs/Health"}}})",
         {missing("Health")}},
        {"private property, own defs", R"({"properties": {"P": {"baseType": "Enum", "$ref": "#/defs/Local"}}})", {}},
        {"mdb:// form names the file",
         R"({"properties": {"P": {"baseType": "Enum", "$ref": "mdb://bmc/vireo/Fan.json#/defs/Speed"}}})",
         {}},
        {"mdb:// form in the wrong file",
         R"({"properties": {"P": {"baseType": "Enum", "$ref": "mdb://bmc/vireo/Sensor.json#/defs/Speed"}}})",
         {missing("Speed")}},
        {"Array items are checked",
         R"({"properties": {"P": {"baseType": "Array", "items": {"baseType": "Struct", "$ref": "types.json#/defs/Kind"}}}})",
         {mismatch("Struct", "Kind")}},
        {"Array without items is not checked",
         R"({"properties": {"P": {"baseType": "Array", "$ref": "#/defs/Nope"}}})",
         {}},
        {"empty definition name", R"({"properties": {"P": {"$ref": "#/defs/"}}})", {}},
        {"text without #/defs/ is no reference", R"({"properties": {"P": {"baseType": "Enum", "$ref": "Kind"}}})", {}},
    };
    test::MdsFile file;
    withDefinitions(file);
    const GrammarRuleMds08 rule(echoConfig({{4, 3}, {4, 1}, {5, 3}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.classJson, "Cls"), c.expected) << c.label;
    }

    // This comes after the table because the cases above need the entry. Local lives in the file's
    // own defs, yet the call throws: the rule fetches typesByApp even for a reference that does
    // not point there.
    file.model().dataMap.remove("typesByApp");
    EXPECT_THROW(file.run(rule, R"({"properties": {"P": {"$ref": "#/defs/Local"}}})", "Cls"), std::runtime_error);
    EXPECT_EQ(file.run(rule, R"({"properties": {"P": {"baseType": "U8"}}})", "Cls"), Lines{})
        << "the model data is read only for a reference";
}

TEST(GrammarRuleMds08Test, ReferenceResolution) {
    test::MdsFile file;
    withDefinitions(file);
    struct Ref {
        const char* ref;
        const char* intf;
        const char* name;  // null: not a reference
        bool found;
    };
    const Ref refs[] = {
        {"types.json#/defs/Kind", "bmc.vireo.Fan", "Kind", true},
        {"mdb://bmc/vireo/Sensor.json#/defs/Health", "", "Health", true},
        {"x#/defs/Speed", "bmc.vireo.Fan", "Speed", true},
        {"#/defs/Local", "", "Local", true},
        {"#/defs/Local", "bmc.vireo.Fan", "Local", false},
        {"#/defs/a#/defs/b", "", "a#/defs/b", false},
        {"types.json", "", nullptr, false},
    };
    for (const Ref& r : refs) {
        const auto [name, def] = checkPropRef(r.ref, r.intf, file.context());
        EXPECT_EQ(name.has_value(), r.name != nullptr) << r.ref;
        if (name && r.name) {
            EXPECT_EQ(*name, r.name) << r.ref;
        }
        EXPECT_EQ(def.has_value(), r.found) << r.ref;
    }
    // The pair is the type, then the reference, and a non-string type reads as empty text. For
    // Array the outer $ref, x, is dropped in favour of items, which has a numeric baseType and no
    // $ref, so both halves are empty.
    EXPECT_EQ(getPropRefType(FastJsonObject(R"({"baseType": "Array", "$ref": "x", "items": {"baseType": 1}})")),
              (std::pair<std::string, std::string>{"", ""}));
    EXPECT_EQ(getPropRefType(FastJsonObject(R"({"baseType": 3, "$ref": "r"})")),
              (std::pair<std::string, std::string>{"", "r"}));
    // A value that is no enumeration, structure or dictionary counts as a match, so a malformed
    // definition does not also cause a type mismatch where it is referred to. Mds10 reports its
    // shape.
    EXPECT_TRUE(matchDefBaseType(FastJsonObject(R"({"A": -1})"), "Struct")) << "no kind matches any type";
    EXPECT_FALSE(matchDefBaseType(FastJsonObject(R"({"A": 0})"), "Dictionary"));
}

TEST(GrammarRuleMds10Test, DefinitionShapes) {
    // Values are compared with earlier ones at a distance too: in 1, 0, 1 the third member repeats
    // the first. The first holder of a value is not listed and the others share one line, so three
    // members equal to 1 give B, C. A value that fits no kind goes to template 0.
    const Case cases[] = {
        {"distinct enumeration", R"({"A": 0, "B": 1})", {}},
        {"repeat after a gap", R"({"A": 1, "B": 0, "C": 1})", {echoLine(1, {APP, "Def", "C"}, {APP, "Def", "C"})}},
        {"three equal values",
         R"({"A": 1, "B": 1, "C": 1})",
         {echoLine(1, {APP, "Def", "B, C"}, {APP, "Def", "B, C"})}},
        {"negative value, no members with baseType", R"({"A": -1})", {echoLine(0, {APP, "Def"}, {APP, "Def"})}},
        {"empty object", R"({})", {echoLine(0, {APP, "Def"}, {APP, "Def"})}},
        {"structure", R"({"X": {"baseType": "U8"}})", {}},
        {"dictionary", R"({"key": {"baseType": "String"}, "value": {"baseType": "U8"}})", {}},
        {"member without baseType", R"({"X": {"baseType": "U8"}, "Y": {}})", {echoLine(0, {APP, "Def"}, {APP, "Def"})}},
    };
    test::MdsFile file;
    const GrammarRuleMds10 rule(echoConfig({{2, 2}, {3, 3}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.classJson, "Def"), c.expected) << c.label;
    }
    EXPECT_THROW(file.run(rule, R"({"A": 0})"), std::runtime_error) << "the key is read first";
    EXPECT_THROW(file.run(rule, "[]", "Def"), std::exception);
}

TEST(GrammarRuleMds11Test, StructureMembersGetThePropertyChecks) {
    // Members go through the same checks as class properties, in member order. Local is found but
    // is an enumeration, so Struct gives a mismatch; Health exists in Sensor.json alone and is
    // missing here. A single member that is no object, N with 1, makes the whole value no
    // structure, and the bad U9 beside it stays unreported.
    const Case cases[] = {
        {"member with a basic type only", R"({"M": {"baseType": "U8"}})", {}},
        {"bad type and reference resolved in the file's own defs",
         R"({"M": {"baseType": "U9"}, "N": {"baseType": "Struct", "$ref": "#/defs/Local"},
             "O": {"baseType": "Enum", "$ref": "#/defs/Health"}})",
         {echoLine(0, {APP, "Pt", "M", "U9"}, {APP, "Pt", "M"}),
          echoLine(2, {APP, "Pt", "N", "Struct", "Local"}, {APP, "Pt", "N"}),
          echoLine(1, {APP, "Pt", "O", "Health"}, {"Health"})}},
        {"enumeration is ignored", R"({"A": 0, "B": 0})", {}},
        {"not a structure", R"({"M": {"baseType": "U9"}, "N": 1})", {}},
    };
    test::MdsFile file;
    withDefinitions(file);
    const GrammarRuleMds11 rule(echoConfig({{4, 3}, {4, 1}, {5, 3}}));
    for (const Case& c : cases) {
        EXPECT_EQ(file.run(rule, c.classJson, "Pt"), c.expected) << c.label;
    }
    // Unlike in Mds10, the key is read after the value is known to be a structure. The next call
    // has nothing to report either, yet it throws, because a structure needs the key even when its
    // members are fine.
    EXPECT_EQ(file.run(rule, R"({"A": 0})"), Lines{}) << "no key needed for a value it ignores";
    EXPECT_THROW(file.run(rule, R"({"M": {"baseType": "U8"}})"), std::runtime_error);
}

}  // namespace
