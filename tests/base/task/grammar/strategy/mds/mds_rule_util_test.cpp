// The MDS grammar rules' helpers: the persistence tests and the shared issue pattern.
#include "base/task/grammar/strategy/mds/mds_rule_util.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/rule_driver.h"

namespace {

using base::task::grammar::ComplexCheckRule;
using base::task::grammar::GrammarFileContext;
using base::task::grammar::strategy::mds::classContainsPersistType;
using base::task::grammar::strategy::mds::classContainsPrimaryKey;
using base::task::grammar::strategy::mds::ClassPropList;
using base::task::grammar::strategy::mds::propContainsPersistType;
using base::task::grammar::strategy::mds::reportIssue;
using base::util::json::FastJsonObject;
using test::echoConfig;

// Checks the helpers that decide whether a class is persisted or has a primary key, and the
// function that turns a template index and arguments into an issue. The persistence test needs
// both the class object, for its table type, and the property list built here, for the usages; the
// primary key test needs the list alone. The report test uses an echo entry with one template pair
// to show which calls throw and what a stored issue holds.
ClassPropList propsOf(const std::string& classJson) {
    return base::task::shared_checks::MdsCheckCommon::getClassProps(FastJsonObject(classJson));
}

TEST(MdsRuleUtilTest, PersistenceAndPrimaryKeyTests) {
    struct Case {
        const char* classJson;
        bool persisted;
        bool primaryKey;
    };
    // Either source is enough: a "Memory" table still counts as persisted when one property has
    // "TemporaryPer", and the number 5 beside it is skipped. Types are strict: a usage given as a
    // plain string, a table type given as an array and a primaryKey of "true" in quotes do not
    // count. Properties under interfaces count like the class's own.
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
    // Usage names are matched with their exact letter case.
    EXPECT_FALSE(propContainsPersistType(FastJsonObject(R"({"usage": ["persistent", "poweroffper"]})")));
}

TEST(MdsRuleUtilTest, ReportFailsOnMissingTemplatesAndPlaceholders) {
    test::MdsFile file;
    const ComplexCheckRule rule("rule_listing", echoConfig({{4, 1}}));
    GrammarFileContext& context = file.context();
    // The entry holds only template 0, so index 1 throws.
    EXPECT_THROW(reportIssue(rule, context, 1, {"a", "b", "c", "d"}, {"e"}), std::runtime_error);
    // The fifth argument has no placeholder among the template's four, and that throws instead of
    // being dropped.
    EXPECT_THROW(reportIssue(rule, context, 0, {"a", "b", "c", "d", "extra"}, {"e"}), std::runtime_error);
    // Neither failed call may leave an issue behind.
    EXPECT_EQ(context.issuesCount(), 0);
    reportIssue(rule, context, 0, {"a", "b", "c", "d"}, {"e"});
    ASSERT_EQ(context.issuesCount(), 1);
    // The issue keeps the address of the rule, so the rule object has to outlive any use of the
    // issue.
    EXPECT_EQ(context.issues()[0].rule, &rule);
    EXPECT_TRUE(context.issues()[0].isComplexRule);
    EXPECT_EQ(context.issues()[0].errorMsg, "E0:a|b|c|d") << "one line each, not numbered";
    EXPECT_EQ(context.issues()[0].repairSuggestion, "S0:e");
}

}  // namespace
