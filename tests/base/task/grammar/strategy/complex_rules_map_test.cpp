// The registry of coded rules: lookups by exact id, new objects per lookup, and the registrations that
// tests add beside the families' tables.
#include "base/task/grammar/strategy/complex_rules_map.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "base/util/json/fast_json_object.h"

namespace {

using base::task::grammar::ComplexCheckRule;
using base::task::grammar::strategy::COMPLEX_RULES_MAP;
using base::task::grammar::strategy::findComplexRule;
using base::task::grammar::strategy::makeComplexRule;
using base::task::grammar::strategy::registerComplexRules;
using base::task::grammar::strategy::RuleRegistration;
using base::util::json::FastJsonObject;

// The id is passed by the class itself, so a rule's ruleId comes from its constructor, while the
// lookup goes by the id in the PROBES row. The two must be kept equal by hand.
class ProbeRuleA : public ComplexCheckRule {
  public:
    explicit ProbeRuleA(const FastJsonObject& config) : ComplexCheckRule("rule_probe_001", config) {}
};

class ProbeRuleB : public ComplexCheckRule {
  public:
    explicit ProbeRuleB(const FastJsonObject& config) : ComplexCheckRule("rule_probe_002", config) {}
};

// The base part is built first and then the constructor throws, which lets a test follow the
// exception out through the lookup.
class FailingRule : public ComplexCheckRule {
  public:
    explicit FailingRule(const FastJsonObject& config) : ComplexCheckRule("rule_probe_003", config) {
        throw std::invalid_argument("bad probe entry");
    }
};

constexpr std::array<RuleRegistration, 3> PROBES{{
    {"rule_probe_001", &makeComplexRule<ProbeRuleA>},
    {"rule_probe_002", &makeComplexRule<ProbeRuleB>},
    {"rule_probe_003", &makeComplexRule<FailingRule>},
}};

class ComplexRulesMapTest : public ::testing::Test {
  protected:
    // Runs once for the suite and not before each test, because registering the same ids a second
    // time throws.
    static void SetUpTestSuite() { registerComplexRules(PROBES); }
};

// The name is pasted into the JSON text without escaping, so it must hold no quotes or
// backslashes.
FastJsonObject entry(const std::string& name) {
    return FastJsonObject(R"({"name": ")" + name + R"(", "category": "csr"})");
}

TEST_F(ComplexRulesMapTest, LookupBuildsANewRuleReportingItsIdFromEachEntry) {
    const auto first = findComplexRule("rule_probe_001", entry("first"));
    // Both rules are alive at the same time, so different addresses prove two separate objects; a
    // freed first rule could have its address reused.
    const auto second = findComplexRule("rule_probe_001", entry("second"));
    ASSERT_NE(first.get(), second.get());
    EXPECT_NE(dynamic_cast<ProbeRuleA*>(first.get()), nullptr);
    EXPECT_EQ(first->ruleId, "rule_probe_001");
    EXPECT_EQ(first->name, "first");
    EXPECT_EQ(second->name, "second");
    EXPECT_EQ(findComplexRule("rule_probe_002", entry("b"))->ruleId, "rule_probe_002");
}

// Besides the probe's id written otherwise, ids with a family's prefix that no rule of it can take (its ids
// end in their number).
TEST_F(ComplexRulesMapTest, IdsMatchExactly) {
    for (const char* id : {"RULE_PROBE_001", "rule_probe_1", "rule_probe_001 ", " rule_probe_001", "rule_csr_none",
                           "rule_intf_mapping_none", ""}) {
        EXPECT_FALSE(COMPLEX_RULES_MAP().contains(id)) << id;
        try {
            findComplexRule(id, entry("x"));
            ADD_FAILURE() << id;
        } catch (const std::runtime_error& e) {
            // The message repeats the id exactly as given, spaces included, and for the empty id
            // leaves two spaces in a row.
            EXPECT_EQ(std::string(e.what()), "Rule " + std::string(id) + " not implemented");
        }
    }
}

TEST_F(ComplexRulesMapTest, ConstructorFailurePassesUnchanged) {
    // invalid_argument is not a runtime_error, so turning the failure into the lookup's own "not
    // implemented" error would fail this test.
    EXPECT_THROW(findComplexRule("rule_probe_003", entry("x")), std::invalid_argument);
}

TEST_F(ComplexRulesMapTest, RepeatedRegistrationIsRefusedAndChangesNothing) {
    const std::size_t before = COMPLEX_RULES_MAP().size();
    // The new id stands before the duplicate on purpose: code that inserted row by row until it
    // met the duplicate would leave rule_probe_004 behind.
    constexpr std::array<RuleRegistration, 2> AGAIN{{
        {"rule_probe_004", &makeComplexRule<ProbeRuleA>},
        {"rule_probe_001", &makeComplexRule<ProbeRuleB>},
    }};
    try {
        registerComplexRules(AGAIN);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Duplicate complex rule registration: rule_probe_001");
    }
    EXPECT_EQ(COMPLEX_RULES_MAP().size(), before);
    EXPECT_FALSE(COMPLEX_RULES_MAP().contains("rule_probe_004"));
    // The refused row paired this id with ProbeRuleB, so getting a ProbeRuleA shows that the first
    // registration was not overwritten.
    EXPECT_NE(dynamic_cast<ProbeRuleA*>(findComplexRule("rule_probe_001", entry("x")).get()), nullptr);
}

// Each family's rows are sorted by rule id, so a row is found (and a missing one seen) at a glance.
TEST(ComplexRulesFamilyTablesTest, AreSortedById) {
    for (std::span<const RuleRegistration> table : base::task::grammar::strategy::familyTables()) {
        ASSERT_FALSE(table.empty());
        for (std::size_t i = 1; i < table.size(); ++i) {
            // The comparison is strict, so the same id in two neighbouring rows fails as well.
            EXPECT_LT(table[i - 1].ruleId, table[i].ruleId)
                << "registration table starting with " << table[0].ruleId << ": sort its rows by rule id";
        }
    }
}

}  // namespace
