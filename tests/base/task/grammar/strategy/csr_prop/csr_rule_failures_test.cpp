// Failures of the CSR property rules: a configuration line short, a placeholder missing, no object
// key, model data missing. The run on the object throws; issues handed over before stay, the one being
// built is lost.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/csr_prop/csr_mds_ref_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_object_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_pipeline_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_prop_type_rules.h"
#include "base/task/grammar/strategy/csr_prop/csr_ref_rules.h"
#include "csr_rule_env.h"

namespace {

using base::task::grammar::ComplexCheckRule;
using base::util::json::FastJsonObject;
using namespace base::task::grammar::strategy::csr_prop;
using csrtest::echoConfig;

// Starts from an echo config with no lines and overwrites both lists with literal text, so a case
// can supply fewer lines than the rule asks for, or a line without its "1%" placeholder, which
// echoConfig's counted shapes would not give.
FastJsonObject withErrors(std::vector<std::string> errors, std::vector<std::string> suggestions) {
    FastJsonObject config = echoConfig({});
    config.put("errorListTemplate", errors);
    config.put("repairSugTemplate", suggestions);
    return config;
}

// One failing run. The rule comes from a factory, so each case builds its own configuration when
// the loop reaches it. An empty removedModelData removes nothing.
struct Case {
    const char* label;
    std::function<std::unique_ptr<ComplexCheckRule>()> make;
    const char* objectJson;
    const char* objectKey;  // "" runs without one
    const char* removedModelData;
    std::size_t kept;  // issues handed over before the failure
};

TEST(CsrRuleFailureTest, RunThrowsAndKeepsTheIssuesHandedOverBefore) {
    const Case cases[] = {
        {"second property needs a missing line",
         [] { return std::make_unique<GrammarRuleCsrStaticRef>(withErrors({"E0:1%"}, {"S0:"})); },
         R"j({"P": "${Foo}", "Q": "${Bar"})j", "Fan_1", "", 1},
        {"template lacks a placeholder",
         [] {
             return std::make_unique<GrammarRuleCsrDynamicRefCorrectness>(
                 withErrors({"E0:1%", "E1"}, {"S0:1%", "S1:1%"}));
         },
         R"j({"P": "#/Fan_9", "Q": "##/Fan_1"})j", "Fan_2", "", 1},
        {"object key unset",
         [] {
             // The empty object key sends this case through runObjects, which reads the "Objects"
             // set in the loop. The unbalanced expression in the row is therefore not what makes
             // it throw.
             return std::make_unique<GrammarRuleCsrExpr>(echoConfig({{1, 0}, {1, 0}}));
         },
         R"j({"P": "a |> expr(("})j", "", "", 0},
        {"model data missing",
         [] {
             return std::make_unique<GrammarRuleCsrPropType>(echoConfig({{5, 4}, {6, 5}, {6, 5}, {7, 5}}));
         },
         R"j({"Speed": 1})j", "Fan_1", "renamedFullPropsByClass", 0},
        {"class data missing for the manifest check",
         [] {
             // This check depends on the manifest flag that the loop sets for all cases.
             return std::make_unique<GrammarRuleCsrParent>(echoConfig({{1, 1}, {2, 3}}));
         },
         R"j({"@Parent": "Board_1"})j", "Fan_1", "mdsClassesByName", 0},
        {"value of the wrong kind",
         [] {
             return std::make_unique<GrammarRuleCsrDynamicRef>(echoConfig({{1, 0}, {4, 5}, {3, 6}}));
         },
         "[1]", "Fan_1", "", 0},
    };
    for (const Case& c : cases) {
        // A new file per case starts the issue count at zero, so kept needs no offset from earlier
        // rows.
        csrtest::CsrFile file;
        file.setManifest(true);
        file.setObjects(R"j({"Fan_1": {}, "Board_1": {}})j");
        // Model data is filled in before the removal below. In the other order the "model data
        // missing" case would get its entry back and have nothing to fail on.
        file.setModelData("renamedFullPropsByClass", R"j({"Fan": {"": {"Speed": {"baseType": "U8"}}}})j");
        if (*c.removedModelData != '\0') {
            file.removeModelData(c.removedModelData);
        }
        const std::unique_ptr<ComplexCheckRule> rule = c.make();
        if (*c.objectKey == '\0') {
            EXPECT_THROW(file.runObjects(*rule), std::exception) << c.label;
        } else {
            EXPECT_THROW(file.run(*rule, c.objectJson, c.objectKey), std::exception) << c.label;
        }
        // The count is read from the context because a run that throws returns no list.
        EXPECT_EQ(file.context().issues().size(), c.kept) << c.label;
    }
}

}  // namespace
