#include "base/task/shared_checks/mds_check_common.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/task/parser/mds_parser.h"
#include "base/task/parser/parser_context.h"
#include "base/util/json/json_value.h"
#include "support/test_workspace.h"

namespace {

using base::task::shared_checks::MdsCheckCommon;
using base::util::json::FastJsonObject;
using base::util::json::JsonDataType;
using base::util::json::JsonValue;
using Strings = std::vector<std::string>;

JsonValue json(const char* text) {
    return JsonValue::parse(text);
}

FastJsonObject def(const char* text) {
    return FastJsonObject(std::string(text));
}

// ---- checkPropType ----

struct PropTypeCase {
    const char* propDef;
    const char* value;
    bool ignoreDynamic;
    const char* expectedType;
    bool expectedOk;
};

TEST(MdsCheckCommonTypes, CheckPropType) {
    const PropTypeCase cases[] = {
        // Integer ranges, both ends included.
        {R"({"baseType": "U8"})", "255", false, "U8", true},
        {R"({"baseType": "U8"})", "256", false, "U8", false},
        {R"({"baseType": "U8"})", "0", false, "U8", true},
        {R"({"baseType": "U8"})", "-1", false, "U8", false},
        {R"({"baseType": "U8"})", "1.5", false, "U8", false},
        {R"({"baseType": "U8"})", R"("12")", false, "U8", false},
        {R"({"baseType": "S8"})", "-128", false, "S8", true},
        {R"({"baseType": "S8"})", "-129", false, "S8", false},
        {R"({"baseType": "U32"})", "4294967295", false, "U32", true},
        {R"({"baseType": "U32"})", "4294967296", false, "U32", false},
        {R"({"baseType": "U64"})", "9223372036854775807", false, "U64", true},
        {R"({"baseType": "U64"})", "9223372036854775808", false, "U64", false},
        {R"({"baseType": "U64"})", "18446744073709551615", false, "U64", false},
        {R"({"baseType": "U64"})", "-1", false, "U64", false},
        {R"({"baseType": "S64"})", "-9223372036854775808", false, "S64", true},
        {R"({"baseType": "S64"})", "9223372036854775808", false, "S64", false},
        // References and data syncs stand for other values, blanks ignored.
        {R"({"baseType": "U8"})", R"("#/Chip_Cpld1.Value")", false, "U8", true},
        {R"({"baseType": "U8"})", R"(" <=/Scanner_A.Value")", false, "U8", true},
        {R"({"baseType": "Boolean"})", R"("#/x")", false, "Boolean", true},
        // Other basic types.
        {R"({"baseType": "Double"})", "3", false, "Double", true},
        {R"({"baseType": "Double"})", "2.5", false, "Double", true},
        {R"({"baseType": "Double"})", R"("3")", false, "Double", false},
        {R"({"baseType": "Boolean"})", "true", false, "Boolean", true},
        {R"({"baseType": "Boolean"})", "1", false, "Boolean", false},
        {R"({"baseType": "String"})", R"("x")", false, "String", true},
        {R"({"baseType": "String"})", "5", false, "String", false},
        {R"({"baseType": "Binary"})", "null", false, "Binary", false},
        // Basic arrays; nested and unknown types are not checked.
        {R"({"baseType": "U8[]"})", "[1, 2]", false, "U8[]", true},
        {R"({"baseType": "U8[]"})", "[1, 300]", false, "U8[]", false},
        {R"({"baseType": "U8[]"})", "5", false, "U8[]", false},
        {R"({"baseType": "U8[]"})", R"([1, "#/A.b"])", false, "U8[]", true},
        {R"({"baseType": "U8[][]"})", "5", false, "U8[][]", true},
        {R"({"baseType": "Foo"})", "5", false, "Foo", true},
        {R"({"baseType": 5})", "5", false, "", true},
        {R"({})", "5", false, "", true},
        // Complex types: the kind only, elements of "Array" through "items".
        {R"({"baseType": "Array", "items": {"baseType": "S8"}})", "[1, 200]", false, "Array<S8>", false},
        {R"({"baseType": "Array", "items": {"baseType": "S8"}})", "[1, 2]", false, "Array", true},
        {R"({"baseType": "Array", "items": {"baseType": "Array", "items": {"baseType": "S8"}}})", "[[1], [200]]", false,
         "Array<Array<S8>>", false},
        {R"({"baseType": "Array", "items": {"baseType": "S8"}})", R"("x")", false, "Array", false},
        {R"({"baseType": "Array"})", R"([1, "a"])", false, "Array", true},
        {R"({"baseType": "Enum"})", R"("Celsius")", false, "Enum", true},
        {R"({"baseType": "Enum"})", "1", false, "Enum", false},
        {R"({"baseType": "Struct"})", R"({"a": "not checked"})", false, "Struct", true},
        {R"({"baseType": "Struct"})", "[]", false, "Struct", false},
        {R"({"baseType": "Dictionary"})", "{}", false, "Dictionary", true},
        // Dynamic values pass only when asked for.
        {R"({"baseType": "U8"})", R"("${Slot}")", true, "U8", true},
        {R"({"baseType": "U8"})", R"("${Slot}")", false, "U8", false},
        {R"({"baseType": "U8[]"})", R"(["${Slot}", 1])", true, "U8[]", true},
        {R"({"baseType": "U8[]"})", R"(["${Slot}", 1])", false, "U8[]", false},
        {R"({"baseType": "Struct"})", R"("<=/Obj.Prop")", true, "Struct", true},
        {R"({"baseType": "Struct"})", R"("<=/Obj.Prop")", false, "Struct", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.propDef) + " / " + c.value + (c.ignoreDynamic ? " (ignore dynamic)" : ""));
        const auto [type, ok] = MdsCheckCommon::checkPropType(json(c.value), def(c.propDef), c.ignoreDynamic);
        EXPECT_EQ(type, c.expectedType);
        EXPECT_EQ(ok, c.expectedOk);
    }
}

TEST(MdsCheckCommonTypes, ValuesAboveSignedMaximumKeepTheirDigits) {
    // The caller words the issue from the value; it must not have been wrapped on the way.
    const JsonValue value = json("18446744073709551615");
    EXPECT_FALSE(MdsCheckCommon::checkPropType(value, def(R"({"baseType": "U64"})"), false).second);
    EXPECT_FALSE(MdsCheckCommon::checkValueCastTo(value, "U64"));
    EXPECT_FALSE(MdsCheckCommon::checkValueCastTo(value, "S64"));
    EXPECT_TRUE(MdsCheckCommon::checkWithBaseType(value, "U64"));
    EXPECT_EQ(value.dump(), "18446744073709551615");
}

// ---- casts ----

struct CastCase {
    const char* value;
    const char* target;
    bool expected;
};

TEST(MdsCheckCommonTypes, CheckBoolCast) {
    const CastCase cases[] = {
        {"1.0000001", "Boolean", true}, {"0.0000005", "Boolean", true}, {"1.00001", "Boolean", false},
        {"0", "Boolean", true},         {"1", "Boolean", true},         {"2", "Boolean", false},
        {"-1", "Boolean", false},       {R"("1")", "Boolean", true},    {R"("abc")", "Boolean", false},
        {"true", "U8", true},           {"false", "Boolean", true},     {"1", "U8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " -> " + c.target);
        EXPECT_EQ(MdsCheckCommon::checkBoolCast(json(c.value), c.target), c.expected);
    }
}

TEST(MdsCheckCommonTypes, CheckValueCastTo) {
    const CastCase cases[] = {
        {R"("12")", "U8", true},
        {"255", "U8", true},
        {"256", "U8", false},
        {"1.5", "U8", false},
        {"-1", "U16", false},
        {"65535", "U16", true},
        {"300", "S8", false},
        {"-128", "S8", true},
        {"4294967296", "U32", false},
        {"-2147483648", "S32", true},
        {"9223372036854775807", "U64", true},
        {"9223372036854775808", "U64", false},
        {"-9223372036854775808", "S64", true},
        {"9223372036854775808", "S64", false},
        {"2.5", "Double", true},
        {R"("1e3")", "Double", true},
        {R"("abc")", "Double", false},
        {R"("true")", "Boolean", true},
        {R"("yes")", "Boolean", false},
        {R"("x")", "String", true},
        {"{}", "Binary", true},
        {"true", "Struct", true},  // a boolean passes before the type is looked at
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " -> " + c.target);
        EXPECT_EQ(MdsCheckCommon::checkValueCastTo(json(c.value), c.target), c.expected);
    }
}

TEST(MdsCheckCommonTypes, CastToNonBasicTypeFails) {
    for (const char* target : {"Struct", "U8[]", "", "u8"}) {
        SCOPED_TRACE(target);
        try {
            MdsCheckCommon::checkValueCastTo(json("5"), target);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid json data type: ") + target);
        }
    }
    EXPECT_THROW(MdsCheckCommon::checkTypeCast(json("5"), def(R"({"baseType": "Array"})")), std::runtime_error);
}

TEST(MdsCheckCommonTypes, CheckTypeCast) {
    EXPECT_EQ(MdsCheckCommon::checkTypeCast(json(R"("12")"), def(R"({"baseType": "U8"})")),
              (MdsCheckCommon::TypeCheckResult{"U8", true}));
    EXPECT_EQ(MdsCheckCommon::checkTypeCast(json("300"), def(R"({"baseType": "S8"})")),
              (MdsCheckCommon::TypeCheckResult{"S8", false}));
    // Without a type text there is nothing to cast to.
    EXPECT_EQ(MdsCheckCommon::checkTypeCast(json("5"), def("{}")), (MdsCheckCommon::TypeCheckResult{"", true}));
    EXPECT_EQ(MdsCheckCommon::checkTypeCast(json("5"), def(R"({"baseType": 3})")),
              (MdsCheckCommon::TypeCheckResult{"", true}));
}

// ---- type texts ----

TEST(MdsCheckCommonTypes, CheckWithBaseType) {
    const CastCase cases[] = {
        {"1", "Enum", true},   {R"("a")", "Enum", true},  {"1.5", "Enum", false},  {"1.5", "U8", true},
        {"300", "U8", true},   {R"("1")", "U8", false},   {"[1]", "U8[]", true},   {"1", "U8[]", false},
        {"[]", "Foo[]", true}, {"{}", "Struct", true},    {"[]", "Struct", false}, {"[]", "Array", true},
        {"5", "Foo", true},    {"true", "Boolean", true}, {"1", "Boolean", false}, {R"("a")", "String", true},
        {"1", "Double", true}, {"null", "String", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " as " + c.target);
        EXPECT_EQ(MdsCheckCommon::checkWithBaseType(json(c.value), c.target), c.expected);
    }
    EXPECT_TRUE(MdsCheckCommon::checkWithBaseType(JsonDataType::integer, "Double"));
    EXPECT_FALSE(MdsCheckCommon::checkWithBaseType(JsonDataType::object, "Array"));
}

TEST(MdsCheckCommonTypes, BaseTypeTexts) {
    struct Case {
        const char* type;
        bool valid;
        bool numeric;
    };
    const Case cases[] = {
        {"U8", true, true},       {"S64", true, true},       {"Double", true, true},   {"String", true, false},
        {"Boolean", true, false}, {"Binary", true, false},   {"Enum", true, false},    {"Struct", true, false},
        {"U8[]", true, false},    {"Double[]", true, false}, {"U8[][]", false, false}, {"Struct[]", false, false},
        {"", false, false},       {"u8", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(MdsCheckCommon::baseTypeIsValid(c.type), c.valid);
        EXPECT_EQ(MdsCheckCommon::isBaseTypeNumeric(c.type), c.numeric);
    }
}

TEST(MdsCheckCommonTypes, GetPropRange) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"baseType": "U8"})", "0-255"},
        {R"({"baseType": "S8"})", "-128-127"},
        {R"({"baseType": "U64"})", "0-9223372036854775807"},
        {R"({"baseType": "S64"})", "-9223372036854775808-9223372036854775807"},
        {R"({"baseType": "Boolean"})", "[true, false]"},
        {R"({"baseType": "Double"})", "Double"},
        {R"({"baseType": "U8", "enum": [1, 2]})", "[1, 2]"},
        {R"({"baseType": "String", "enum": ["a", "b"]})", R"(["a", "b"])"},
        {R"({"baseType": "U8", "enum": "not a list"})", "0-255"},
        {R"({})", ""},
    };
    for (const auto& [propDef, expected] : cases) {
        SCOPED_TRACE(propDef);
        EXPECT_EQ(MdsCheckCommon::getPropRange(def(propDef)), expected);
    }
}

// ---- types.json definitions ----

TEST(MdsCheckCommonTypes, DefinitionKinds) {
    struct Case {
        const char* def;
        bool isEnum;
        bool isStruct;
        bool isDict;
    };
    const Case cases[] = {
        {"{}", false, false, false},
        {R"({"A": 0, "B": 1})", true, false, false},
        {R"({"A": 0, "B": -1})", false, false, false},
        {R"({"A": 0, "B": 1.0})", false, false, false},
        {R"({"A": 9223372036854775808})", true, false, false},
        {R"({"a": {"baseType": "U8"}, "b": {"baseType": 5}})", false, true, false},
        {R"({"a": {"baseType": "U8"}, "b": {}})", false, false, false},
        {R"({"key": {"baseType": "String"}, "value": {"baseType": "U8"}})", false, true, true},
        {R"({"key": {"baseType": "String"}, "value": {}})", false, false, false},
        {R"({"key": {"baseType": "String"}, "value": {"baseType": "U8"}, "x": {"baseType": "U8"}})", false, true,
         false},
        {R"({"key": {"baseType": "String"}, "other": {"baseType": "U8"}})", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.def);
        EXPECT_EQ(MdsCheckCommon::defIsEnum(def(c.def)), c.isEnum);
        EXPECT_EQ(MdsCheckCommon::defIsStruct(def(c.def)), c.isStruct);
        EXPECT_EQ(MdsCheckCommon::defIsDict(def(c.def)), c.isDict);
    }
}

TEST(MdsCheckCommonTypes, GetDuplicateEnumValues) {
    const std::pair<const char*, Strings> cases[] = {
        {R"({"A": 0, "B": 1, "C": 0, "D": 0})", {"C", "D"}},
        {R"({"A": 1, "B": 2, "C": 2, "D": 1})", {"C", "D"}},
        {R"({"A": 0, "B": 1})", {}},
        {"{}", {}},
        {R"({"A": 9223372036854775808, "B": 9223372036854775807, "C": 9223372036854775808})", {"C"}},
    };
    for (const auto& [enumDef, expected] : cases) {
        SCOPED_TRACE(enumDef);
        EXPECT_EQ(MdsCheckCommon::getDuplicateEnumValues(def(enumDef)), expected);
    }
    EXPECT_THROW(MdsCheckCommon::getDuplicateEnumValues(def(R"({"A": 0, "B": "x"})")), base::util::json::JsonKindError);
}

// ---- class properties ----

std::vector<std::pair<std::string, std::string>> propNames(const std::vector<MdsCheckCommon::ClassProp>& props) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [intf, name, propDef] : props) {
        out.emplace_back(intf, name);
    }
    return out;
}

TEST(MdsCheckCommonClassProps, OwnPropertiesFirstThenInterfacesInMemberOrder) {
    const FastJsonObject classData = def(R"({
        "interfaces": {
            "I": {"properties": {"Q": {"baseType": "U8"}, "Skip": 1}},
            "J": "not an interface",
            "K": {"properties": ["not", "an", "object"]},
            "L": {"properties": {"R": {}}}
        },
        "properties": {"P1": {"baseType": "String"}, "Note": "text", "P2": {"baseType": "U16"}}
    })");
    const auto props = MdsCheckCommon::getClassProps(classData);
    EXPECT_EQ(propNames(props),
              (std::vector<std::pair<std::string, std::string>>{{"", "P1"}, {"", "P2"}, {"I", "Q"}, {"L", "R"}}));
    // The definitions are the class's own objects.
    EXPECT_EQ(std::get<2>(props[2]).getString("baseType"), "U8");

    EXPECT_TRUE(MdsCheckCommon::getClassProps(def(R"({"path": "/bmc/a"})")).empty());
    EXPECT_TRUE(MdsCheckCommon::getClassProps(def(R"({"properties": [], "interfaces": "x"})")).empty());
}

// ---- lookups over the parse tables ----

class MdsLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ws_.copyFixtureProduct()) {
            GTEST_SKIP() << "fixture product missing";
        }
        ws_.setRepos({{"mdb_interface", "mdb_interface"},
                      {"rackmount", "rackmount"},
                      {"sensor_app", "sensor_app"},
                      {"vpd", "vpd"}});
    }

    void parse() {
        base::task::parser::ParserContext context(ws_.user());
        context.modelName = "mds";
        context.currentBatchId = "20240101120000";
        base::task::parser::MdsParser parser(ws_.user());
        parser.cleanData(context);
        const auto result = parser.writeData(context);
        ASSERT_TRUE(result.errorCode) << result.msg;
    }

    test::TestWorkspace ws_;
};

TEST_F(MdsLookupTest, TypesByAppFromParsedComponents) {
    EXPECT_TRUE(MdsCheckCommon(ws_.user()).getTypesByApp().isEmpty());

    ws_.write("fan_app/mds/types.json", R"({"defs": {"FanMode": {"Auto": 0, "Manual": 1}}})");
    ws_.setRepos({{"sensor_app", "sensor_app"}, {"fan_app", "fan_app"}, {"vpd", "vpd"}});
    parse();

    const FastJsonObject types = MdsCheckCommon(ws_.user()).getTypesByApp();
    EXPECT_EQ(types.size(), 2);
    EXPECT_EQ(types.getChild("sensor_app").getKeys(), (Strings{"SensorType", "ThresholdSet"}));
    EXPECT_EQ(types.getChild("sensor_app").getChild("SensorType").getInt("Fan"), 2);
    EXPECT_EQ(types.getChild("fan_app").toString(), R"({"FanMode":{"Auto":0,"Manual":1}})");
}

TEST_F(MdsLookupTest, TypesByAppTakesTheLastRowAndToleratesBadText) {
    // Several top-level members: one row each, the last one read wins.
    ws_.write("fan_app/mds/types.json", R"({"defs": {"A": {"X": 0}}, "extra": {"B": {"Y": 1}}})");
    ws_.setRepos({{"fan_app", "fan_app"}});
    parse();
    ws_.exec("INSERT INTO mds_types_parser (BatchId, FilePath, AppName, DefName, DefsData) VALUES (?, ?, ?, ?, ?)",
             {"20240101120000", "broken/mds/types.json", "broken_app", "defs", "{not json"});

    const FastJsonObject types = MdsCheckCommon(ws_.user()).getTypesByApp();
    EXPECT_EQ(types.getChild("fan_app").getKeys(), (Strings{"B"}));
    EXPECT_TRUE(types.hasKey("broken_app", base::util::json::JsonKind::Object));
    EXPECT_TRUE(types.getChild("broken_app").isEmpty());
}

TEST_F(MdsLookupTest, TypesByAppOfUnreadableTableIsEmpty) {
    parse();
    test::HiddenTable hidden(ws_, "mds_types_parser");
    EXPECT_TRUE(MdsCheckCommon(ws_.user()).getTypesByApp().isEmpty());
}

TEST_F(MdsLookupTest, ModelPathTrieHoldsEveryClassPathInPatternForm) {
    parse();
    base::util::domain::PathTrieNode root;
    MdsCheckCommon(ws_.user()).buildModelPathTrie(root);

    EXPECT_TRUE(root.matchNodeFromPath("/bmc/vireo/Chassis/1/ThermalSubsystem"));
    // ":parent" resolved against the parent class.
    EXPECT_TRUE(root.matchNodeFromPath("/bmc/vireo/Chassis/1/ThermalSubsystem/Sensors/CpuTemp"));
    EXPECT_TRUE(root.matchNodeFromPath("/bmc/vireo/Scanners/*"));
    EXPECT_FALSE(root.matchNodeFromPath("/bmc/vireo/Chassis/1"));
    EXPECT_FALSE(root.matchNodeFromPath("/bmc/vireo/Scanners"));
}

TEST_F(MdsLookupTest, ModelPathTrieSharesCommonChains) {
    ws_.write("a_app/mds/model.json", R"({"B": {"path": "/bmc/a/${x}/b", "interfaces": {"I": {}}}})");
    ws_.write("c_app/mds/model.json", R"({"C": {"path": "/bmc/a/:y/c", "interfaces": {"I": {}}}})");
    ws_.setRepos({{"a_app", "a_app"}, {"c_app", "c_app"}});
    parse();

    base::util::domain::PathTrieNode root;
    MdsCheckCommon(ws_.user()).buildModelPathTrie(root);
    const auto ends = root.findNodesFromPath("/bmc/a/*/*");
    ASSERT_EQ(ends.size(), 2U);
    EXPECT_EQ(root.findNodesFromPath("/bmc/a/*/b"), std::vector<base::util::domain::PathTrieNode*>{ends[0]});
    EXPECT_EQ(root.findNodesFromPath("/bmc/a/*/c"), std::vector<base::util::domain::PathTrieNode*>{ends[1]});
    // One chain bmc, a, *: adding the prefix again ends on the existing inner node.
    base::util::domain::PathTrieNode& inner = root.addNodeFromPath("/bmc/a/*");
    EXPECT_EQ(&inner.addNodeFromPath("b"), ends[0]);
}

TEST_F(MdsLookupTest, ModelPathTrieOfUnreadableTableStaysEmpty) {
    parse();
    test::HiddenTable hidden(ws_, "mds_model_intf_path_parser");
    base::util::domain::PathTrieNode root;
    MdsCheckCommon(ws_.user()).buildModelPathTrie(root);
    EXPECT_FALSE(root.matchNodeFromPath("/bmc/vireo/Scanners/1"));
    EXPECT_FALSE(root.endFlag);
}

}  // namespace
