// The class-property base: what it hands to handleCheck, its failures, the persistence tests and the
// shared issue pattern.
#include "base/task/grammar/strategy/mds/grammar_class_props_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/grammar/strategy/mds/mds_rule_util.h"
#include "support/rule_driver.h"

namespace {

using base::task::grammar::GrammarFileContext;
using base::task::grammar::strategy::mds::classContainsPersistType;
using base::task::grammar::strategy::mds::classContainsPrimaryKey;
using base::task::grammar::strategy::mds::ClassPropList;
using base::task::grammar::strategy::mds::GrammarClassPropsCheck;
using base::task::grammar::strategy::mds::propContainsPersistType;
using base::task::grammar::strategy::mds::reportIssue;
using base::util::json::FastJsonObject;
using test::echoConfig;
using test::echoLine;
using Lines = std::vector<std::string>;

ClassPropList propsOf(const std::string& classJson) {
    return base::task::shared_checks::MdsCheckCommon::getClassProps(FastJsonObject(classJson));
}

// Reports one issue per property: its interface, name and definition text.
class ListingRule : public GrammarClassPropsCheck {
  public:
    ListingRule() : GrammarClassPropsCheck("rule_listing", echoConfig({{4, 1}})) {}
    void handleCheck(const FastJsonObject&, const std::string& className, const ClassPropList& props,
                     GrammarFileContext& context) const override {
        if (props.empty()) {
            reportIssue(*this, context, 0, {className, "-", "-", "-"}, {"empty"});
        }
        for (const auto& [intf, name, def] : props) {
            reportIssue(*this, context, 0, {className, intf, name, def.toString()}, {"p"});
        }
    }
};

TEST(GrammarClassPropsCheckTest, HandsTheClassPropertiesInFileOrder) {
    test::MdsFile file;
    const ListingRule rule;
    EXPECT_EQ(file.run(rule, R"({
        "interfaces": {
            "bmc.A": {"properties": {"Id": {"baseType": "U8"}}},
            "bmc.Skipped": {"properties": 3},
            "bmc.B": {"properties": {"Id": {"baseType": "U16"}, "Text": "not a definition"}}
        },
        "properties": {"Own": {}}
    })",
                       "Cls"),
              (Lines{echoLine(0, {"Cls", "", "Own", "{}"}, {"p"}),
                     echoLine(0, {"Cls", "bmc.A", "Id", R"({"baseType":"U8"})"}, {"p"}),
                     echoLine(0, {"Cls", "bmc.B", "Id", R"({"baseType":"U16"})"}, {"p"})}));
    EXPECT_EQ(file.run(rule, "{}", "Empty"), Lines{echoLine(0, {"Empty", "-", "-", "-"}, {"empty"})});
    EXPECT_THROW(file.run(rule, "[]", "Cls"), std::exception);
    EXPECT_THROW(file.run(rule, "{}"), std::runtime_error) << "no object key";
}

TEST(GrammarClassPropsCheckTest, PersistenceAndPrimaryKeyTests) {
    struct Case {
        const char* classJson;
        bool persisted;
        bool primaryKey;
    };
    const Case cases[] = {
        {R"({"tableType": "ResetPerRetain"})", true, false},
        {R"({"tableType": "Memory"})", false, false},
        {R"({"tableType": "Memory", "properties": {"A": {"usage": ["CSR", 5, "TemporaryPer"]}}})", true, false},
        {R"({"interfaces": {"bmc.I": {"properties": {"A": {"usage": ["PoweroffPer"]}}}}})", true, false},
        {R"({"properties": {"A": {"usage": "PoweroffPer", "primaryKey": "true"}}})", false, false},
        {R"({"tableType": ["PoweroffPer"], "properties": {"A": {"primaryKey": true}}})", false, true},
        {R"({"interfaces": {"bmc.I": {"properties": {"A": {"primaryKey": true}}}}})", false, true},
    };
    for (const Case& c : cases) {
        const FastJsonObject classJson(c.classJson);
        const ClassPropList props = propsOf(c.classJson);
        EXPECT_EQ(classContainsPersistType(classJson, props), c.persisted) << c.classJson;
        EXPECT_EQ(classContainsPrimaryKey(props), c.primaryKey) << c.classJson;
    }
    EXPECT_FALSE(propContainsPersistType(FastJsonObject(R"({"usage": ["persistent", "poweroffper"]})")));
}

TEST(GrammarClassPropsCheckTest, ReportFailsOnMissingTemplatesAndPlaceholders) {
    test::MdsFile file;
    const ListingRule rule;
    GrammarFileContext& context = file.context();
    EXPECT_THROW(reportIssue(rule, context, 1, {"a", "b", "c", "d"}, {"e"}), std::runtime_error);
    EXPECT_THROW(reportIssue(rule, context, 0, {"a", "b", "c", "d", "extra"}, {"e"}), std::runtime_error);
    EXPECT_EQ(context.issuesCount(), 0);
    reportIssue(rule, context, 0, {"a", "b", "c", "d"}, {"e"});
    ASSERT_EQ(context.issuesCount(), 1);
    EXPECT_EQ(context.issues()[0].rule, &rule);
    EXPECT_TRUE(context.issues()[0].isComplexRule);
    EXPECT_EQ(context.issues()[0].errorMsg, "E0:a|b|c|d") << "one line each, not numbered";
    EXPECT_EQ(context.issues()[0].repairSuggestion, "S0:e");
}

}  // namespace
