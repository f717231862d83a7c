// The class-property base: what it hands to handleCheck and its failures (the helpers it uses are tested
// in mds_rule_util_test.cpp).
#include "base/task/grammar/strategy/mds/grammar_class_props_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/task/grammar/strategy/mds/mds_rule_util.h"
#include "support/rule_driver.h"

namespace {

using base::task::grammar::GrammarFileContext;
using base::task::grammar::strategy::mds::ClassPropList;
using base::task::grammar::strategy::mds::GrammarClassPropsCheck;
using base::task::grammar::strategy::mds::reportIssue;
using base::util::json::FastJsonObject;
using test::echoConfig;
using test::echoLine;
using Lines = std::vector<std::string>;

// Reports one issue per property: its interface, name and definition text.
class ListingRule : public GrammarClassPropsCheck {
  public:
    // One template with four error arguments and one suggestion argument, matching the calls in
    // handleCheck.
    ListingRule() : GrammarClassPropsCheck("rule_listing", echoConfig({{4, 1}})) {}
    void handleCheck(const FastJsonObject&, const std::string& className, const ClassPropList& props,
                     GrammarFileContext& context) const override {
        // An empty list still leaves a trace, so the test can tell a call without properties from
        // no call at all.
        if (props.empty()) {
            reportIssue(*this, context, 0, {className, "-", "-", "-"}, {"empty"});
        }
        // Each entry is interface, property name and definition, in that order.
        for (const auto& [intf, name, def] : props) {
            reportIssue(*this, context, 0, {className, intf, name, def.toString()}, {"p"});
        }
    }
};

TEST(GrammarClassPropsCheckTest, HandsTheClassPropertiesInFileOrder) {
    test::MdsFile file;
    const ListingRule rule;
    // The class's own properties come first, with an empty interface name, although the file puts
    // them after the interfaces. "properties": 3 and the text definition are dropped without an
    // issue, and the next interface is still visited.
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
    // A class without properties still reaches handleCheck.
    EXPECT_EQ(file.run(rule, "{}", "Empty"), Lines{echoLine(0, {"Empty", "-", "-", "-"}, {"empty"})});
    // A root that is no object, or a run without a class name, fails with an exception instead of
    // giving an empty result.
    EXPECT_THROW(file.run(rule, "[]", "Cls"), std::exception);
    EXPECT_THROW(file.run(rule, "{}"), std::runtime_error) << "no object key";
}

}  // namespace
