// The family's registrations, its shipped configuration and its schema binding: every id builds its
// class, each shipped line holds exactly the placeholders its report fills, and both CSR schemas bind
// every id to the members of "Objects" and nowhere else.
#include "base/task/grammar/strategy/csr_key/csr_key_rule_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/task/grammar/strategy/csr_key/csr_data_acquisition_check.h"
#include "base/task/grammar/strategy/csr_key/csr_key_list_check.h"
#include "base/task/grammar/strategy/csr_key/grammar_rule_csr_component_check.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/rule_shape.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::task::grammar::ComplexCheckRule;
using base::task::grammar::strategy::findComplexRule;
using base::task::grammar::strategy::csr_key::CSR_DATA_ACQUISITION_RULES;
using base::task::grammar::strategy::csr_key::CSR_KEY_LIST_RULES;
using base::task::grammar::strategy::csr_key::CSR_KEY_RULE_TABLE;
using base::task::grammar::strategy::csr_key::CsrDataAcquisitionCheck;
using base::task::grammar::strategy::csr_key::CsrDataAcquisitionRule;
using base::task::grammar::strategy::csr_key::CsrKeyListCheck;
using base::task::grammar::strategy::csr_key::CsrKeyListRule;
using base::task::grammar::strategy::csr_key::DataCheck;
using base::task::grammar::strategy::csr_key::GrammarRuleCsrComponentCheck;
using base::task::grammar::strategy::csr_key::GrammarRuleCsrFDMDomain;
using base::task::grammar::strategy::csr_key::GrammarRuleCsrPCIeRASCollector;
using base::task::grammar::strategy::csr_key::KeyLineForm;
using base::task::grammar::strategy::csr_key::KeyReport;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;
using test::placeholders;
using test::upTo;

// Points into the source tree, so the templates and schemas are tested as shipped and not from a
// copy. KESTREL_SOURCE_DIR has to be a string literal set by the build.
const fs::path DATA = fs::path(KESTREL_SOURCE_DIR) / "data";

// The ids that are configured and bound: every registered id but the collector's.
std::vector<std::string> familyIds() {
    // The two classes without a row table are named by hand, while the rows of both tables are
    // picked up by the loops. A new table row is therefore covered at once, but a new class of its
    // own must be added here, or its schema binding goes unchecked.
    std::vector<std::string> ids{GrammarRuleCsrComponentCheck::RULE_ID, GrammarRuleCsrFDMDomain::RULE_ID};
    for (const CsrKeyListRule& row : CSR_KEY_LIST_RULES) {
        ids.emplace_back(row.ruleId);
    }
    for (const CsrDataAcquisitionRule& row : CSR_DATA_ACQUISITION_RULES) {
        ids.emplace_back(row.ruleId);
    }
    return ids;
}

// Per line of a value-check rule: the number of arguments it is filled with.
std::vector<int> argumentsPerLine(const CsrDataAcquisitionRule& row) {
    // The index is the template line and -1 marks a line that no check has claimed yet.
    std::vector<int> args;
    // The vector grows on demand, so the checks may name their lines in any order: a first call of
    // set(3, 1) gives {-1, -1, -1, 1}. Several checks may share a line, but only with the same
    // argument count, because one template text has one fixed set of placeholders.
    auto set = [&args](std::size_t line, int count) {
        if (args.size() <= line) {
            args.resize(line + 1, -1);
        }
        EXPECT_TRUE(args[line] == -1 || args[line] == count) << "line " << line << " filled two ways";
        args[line] = count;
    };
    for (const auto& check : row.checks) {
        using base::task::grammar::strategy::csr_key::ValueTest;
        // An unguarded check has no line for a missing key, so its keyLine means nothing and is
        // not counted. Its value line takes the key as its one argument when the test is keyed,
        // and none otherwise. A guarded check claims two lines: the key line with one or no
        // argument, and the value line, which is counted with none whatever its test is.
        if (check.keyReport == KeyReport::unguarded) {
            set(check.line, check.test == ValueTest::keyed ? 1 : 0);
        } else {
            set(check.keyLine, check.keyReport == KeyReport::keyed ? 1 : 0);
            set(check.line, 0);
        }
    }
    // The size is the highest claimed line plus one. The caller compares it with the number of
    // shipped templates, so a template too many fails as surely as one too few.
    return args;
}

// The lookup goes through findComplexRule, as a run by id would, and the result is examined by
// dynamic type. A row registered under the wrong class would still give a rule with the right id,
// so the id alone proves too little.
TEST(CsrKeyRuleTableTest, EveryIdBuildsItsClassWithItsOwnId) {
    const FastJsonObject entry(R"({"name": "n", "category": "csr"})");
    test::expectEveryRowBuildsItsOwnId(CSR_KEY_RULE_TABLE(), entry);
    const auto component = findComplexRule("rule_csr_051", entry);
    EXPECT_NE(dynamic_cast<const GrammarRuleCsrComponentCheck*>(component.get()), nullptr);
    EXPECT_EQ(component->ruleId, "rule_csr_051");
    for (const CsrKeyListRule& row : CSR_KEY_LIST_RULES) {
        // The row's id is turned into a std::string for the lookup, and the entry is the same
        // minimal one for all ids, since building a rule needs no templates here.
        const auto rule = findComplexRule(std::string(row.ruleId), entry);
        const auto* keyList = dynamic_cast<const CsrKeyListCheck*>(rule.get());
        // An assertion that ends the test, because the pointer is dereferenced on the next line.
        ASSERT_NE(keyList, nullptr) << row.name;
        // Compares addresses, not contents: the built rule must refer to the element of the table
        // itself. The loop variable has to stay a reference for this, since a copy would have an
        // address of its own and fail for each row.
        EXPECT_EQ(&keyList->row(), &row) << row.name;
        EXPECT_EQ(rule->ruleId, row.ruleId);
    }
    for (const CsrDataAcquisitionRule& row : CSR_DATA_ACQUISITION_RULES) {
        const auto rule = findComplexRule(std::string(row.ruleId), entry);
        // The value-check rows share one class as well, so the cast shows the kind of rule and the
        // address check below shows which row it works from.
        const auto* check = dynamic_cast<const CsrDataAcquisitionCheck*>(rule.get());
        ASSERT_NE(check, nullptr) << row.name;
        EXPECT_EQ(&check->row(), &row) << row.name;
        EXPECT_EQ(rule->ruleId, row.ruleId);
    }
    // These two classes have no row to compare, so the dynamic type is what tells a right
    // registration from a wrong one.
    const auto fdmDomain = findComplexRule("rule_csr_075", entry);
    EXPECT_NE(dynamic_cast<const GrammarRuleCsrFDMDomain*>(fdmDomain.get()), nullptr);
    const auto collector = findComplexRule("rule_csr_082", entry);
    EXPECT_NE(dynamic_cast<const GrammarRuleCsrPCIeRASCollector*>(collector.get()), nullptr);
    EXPECT_EQ(collector->ruleId, "rule_csr_082");
}

// The family's rows take their shapes from their row tables; the classes of their own are checked by name
// (the collector is configured nowhere). A row outside these would have its templates unchecked.
TEST(CsrKeyRuleTableTest, EveryTableRowHasAShape) {
    // Unlike familyIds(), this set includes the collector: it is registered in the rule table, and
    // the check below walks that table rather than the configuration.
    std::set<std::string> shaped{GrammarRuleCsrComponentCheck::RULE_ID, GrammarRuleCsrFDMDomain::RULE_ID,
                                 GrammarRuleCsrPCIeRASCollector::RULE_ID};
    for (const CsrKeyListRule& row : CSR_KEY_LIST_RULES) {
        shaped.emplace(row.ruleId);
    }
    for (const CsrDataAcquisitionRule& row : CSR_DATA_ACQUISITION_RULES) {
        shaped.emplace(row.ruleId);
    }
    // The last argument is the hint on where a new row's shape belongs, so it has to be kept in
    // step with the tables and this file's name.
    test::expectEveryRowIsShaped(CSR_KEY_RULE_TABLE(), shaped,
                                 "a row of CSR_KEY_LIST_RULES or CSR_DATA_ACQUISITION_RULES, or, for a class of "
                                 "its own, its templates checked by name in csr_key_rule_table_test.cpp");
}

TEST(CsrKeyRuleTableTest, TheCollectorIsNeitherConfiguredNorBound) {
    const FastJsonObject shipped(DATA / "complex_rules.json", true);
    // The key must be absent altogether; an entry with empty templates would already fail here.
    EXPECT_FALSE(shipped.hasKey("rule_csr_082"));
    for (const char* schemaFile : {"csr_schema.json", "csr_south_rebuild_schema.json"}) {
        // The schema is searched as raw text, not parsed, so the id is found wherever it stands,
        // even outside a "complexRules" array.
        EXPECT_EQ(test::readFile(DATA / "model_schema" / schemaFile).find("rule_csr_082"), std::string::npos)
            << schemaFile;
    }
}

TEST(CsrKeyRuleTableTest, ShippedTemplatesHoldExactlyTheFilledPlaceholders) {
    const FastJsonObject shipped(DATA / "complex_rules.json", true);
    for (const CsrKeyListRule& row : CSR_KEY_LIST_RULES) {
        const std::string id(row.ruleId);
        // Checked before getChild so that a row without a shipped entry stops the test with the
        // row's name.
        ASSERT_TRUE(shipped.hasKey(id)) << row.name;
        EXPECT_EQ(shipped.getChild(id).getString("category"), "csr") << row.name;
        const auto rule = findComplexRule(id, shipped.getChild(id));
        // A keyed row uses one text for all its keys and fills in the key, so it needs one error
        // and one suggestion with one placeholder each, however many keys the row lists.
        if (row.form == KeyLineForm::keyed) {
            ASSERT_EQ(rule->errorListTemplate.size(), 1u) << row.name;
            ASSERT_EQ(rule->repairSugTemplate.size(), 1u) << row.name;
            EXPECT_EQ(placeholders(rule->errorListTemplate[0]), upTo(1)) << row.name;
            EXPECT_EQ(placeholders(rule->repairSugTemplate[0]), upTo(1)) << row.name;
            continue;
        }
        // In the other form each key has a text of its own, and template i belongs to row.keys[i].
        // A row with three keys needs three errors and three suggestions. The sizes are asserted
        // first because the loop below indexes both lists by key.
        ASSERT_EQ(rule->errorListTemplate.size(), row.keys.size()) << row.name;
        ASSERT_EQ(rule->repairSugTemplate.size(), row.keys.size()) << row.name;
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            for (const std::string& text : {rule->errorListTemplate[i], rule->repairSugTemplate[i]}) {
                EXPECT_EQ(placeholders(text), upTo(0)) << row.name << " line " << i;
                // Without a placeholder nothing but the fixed text can tell the user which key is
                // meant. This also catches keys reordered in the table without their templates:
                // the counts would still agree, but the texts would name the wrong keys.
                EXPECT_NE(text.find(row.keys[i]), std::string::npos) << row.name << " line " << i << " names its key";
            }
        }
    }
    for (const CsrDataAcquisitionRule& row : CSR_DATA_ACQUISITION_RULES) {
        const std::string id(row.ruleId);
        ASSERT_TRUE(shipped.hasKey(id)) << row.name;
        const auto rule = findComplexRule(id, shipped.getChild(id));
        // The expected shape is derived from the row's checks, so changing a check's line or
        // report form without changing the shipped text fails below.
        const std::vector<int> args = argumentsPerLine(row);
        ASSERT_EQ(rule->errorListTemplate.size(), args.size()) << row.name;
        ASSERT_EQ(rule->repairSugTemplate.size(), args.size()) << row.name;
        for (std::size_t i = 0; i < args.size(); ++i) {
            EXPECT_EQ(placeholders(rule->errorListTemplate[i]), upTo(args[i])) << row.name << " error " << i;
            EXPECT_EQ(placeholders(rule->repairSugTemplate[i]), upTo(args[i])) << row.name << " suggestion " << i;
        }
        // A line used as written is all the user reads: it names its key.
        for (const auto& check : row.checks) {
            for (std::size_t line : {check.line, check.keyLine}) {
                if (line < args.size() && args[line] == 0 &&
                    (line == check.line || check.keyReport != KeyReport::unguarded)) {
                    EXPECT_NE(rule->errorListTemplate[line].find(check.key), std::string::npos)
                        << row.name << " " << line;
                }
            }
        }
    }
    const auto fdmDomain = findComplexRule("rule_csr_075", shipped.getChild("rule_csr_075"));
    // This rule has no row table to derive a count from, so 11 is stated by hand here and in the
    // loop below; adding a template line means changing both. The assertions come first because
    // the loop indexes the lists.
    ASSERT_EQ(fdmDomain->errorListTemplate.size(), 11u);
    ASSERT_EQ(fdmDomain->repairSugTemplate.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(placeholders(fdmDomain->errorListTemplate[i]), upTo(0)) << "FDMDomain error " << i;
        EXPECT_EQ(placeholders(fdmDomain->repairSugTemplate[i]), upTo(0)) << "FDMDomain suggestion " << i;
    }
    namespace checks = base::task::grammar::strategy::csr_key::data_checks;
    // The spans give the three lists one common type, whatever their lengths, so that a single
    // loop can walk them.
    for (const auto list :
         {std::span<const DataCheck>(checks::FDM_DOMAIN), std::span<const DataCheck>(checks::FDM_DOMAIN_CPU),
          std::span<const DataCheck>(checks::FDM_DOMAIN_OTHER)}) {
        for (const DataCheck& check : list) {
            // at() throws for a check whose line lies outside the templates, where [] would read
            // past the end.
            EXPECT_NE(fdmDomain->errorListTemplate.at(check.line).find(check.key), std::string::npos) << check.key;
        }
    }
    const auto component = findComplexRule("rule_csr_051", shipped.getChild("rule_csr_051"));
    const std::vector<int> errorArgs = {1, 1, 1, 1, 2, 1};
    const std::vector<int> suggestionArgs = {1, 0, 0, 0, 1, 0};
    ASSERT_EQ(component->errorListTemplate.size(), errorArgs.size());
    ASSERT_EQ(component->repairSugTemplate.size(), suggestionArgs.size());
    for (std::size_t i = 0; i < errorArgs.size(); ++i) {
        EXPECT_EQ(placeholders(component->errorListTemplate[i]), upTo(errorArgs[i])) << "error " << i;
        EXPECT_EQ(placeholders(component->repairSugTemplate[i]), upTo(suggestionArgs[i])) << "suggestion " << i;
    }
}

// Every "complexRules" array of a schema, as (JSON pointer of its node, ids).
void collectBindings(const JsonValue& node, const std::string& pointer,
                     std::vector<std::pair<std::string, std::vector<std::string>>>& out) {
    // Array elements are entered with their index as the next pointer part, so bindings below
    // lists such as "anyOf" are found too.
    if (node.isArray()) {
        for (std::size_t i = 0; i < node.arrayRef().size(); ++i) {
            collectBindings(node.arrayRef()[i], pointer + "/" + std::to_string(i), out);
        }
        return;
    }
    // Strings, numbers, booleans and null hold no members, so the recursion ends here.
    if (!node.isObject()) {
        return;
    }
    for (const auto& [key, member] : node.objectRef()) {
        // The recorded pointer is that of the node that holds "complexRules", without the key
        // itself: an array at /$defs/CsrObject/complexRules is listed as "/$defs/CsrObject". A
        // member of that name that is no array, such as a property called so, is searched like any
        // other.
        if (key == "complexRules" && member.isArray()) {
            std::vector<std::string> ids;
            for (const JsonValue& id : member.arrayRef()) {
                if (id.isString()) {
                    ids.push_back(id.asString());
                }
            }
            out.emplace_back(pointer, ids);
        } else {
            collectBindings(member, pointer + "/" + key, out);
        }
    }
}

TEST(CsrKeyRuleTableTest, BothCsrSchemasBindEveryIdAtTheObjectEntriesOnly) {
    for (const char* schemaFile : {"csr_schema.json", "csr_south_rebuild_schema.json"}) {
        const FastJsonObject schema(DATA / "model_schema" / schemaFile, true);
        std::vector<std::pair<std::string, std::vector<std::string>>> bindings;
        // The root has the empty pointer, so each path begins with "/" and its first key.
        collectBindings(JsonValue(schema.asObject()), "", bindings);
        for (const std::string& id : familyIds()) {
            // Gathers each place that names the id, repeats included. An id that is not bound
            // gives an empty list, and one listed twice in the same array gives the pointer twice;
            // both fail the comparison with the single expected place.
            std::vector<std::string> at;
            for (const auto& [pointer, ids] : bindings) {
                for (const std::string& bound : ids) {
                    if (bound == id) {
                        at.push_back(pointer);
                    }
                }
            }
            EXPECT_EQ(at, std::vector<std::string>{"/$defs/CsrObject"}) << schemaFile << " " << id;
        }
        // The bindings sit on a shared definition, which reaches the members of "Objects" only
        // through this reference. Without this check the bindings could be right and yet apply to
        // nothing.
        EXPECT_EQ(schema.getChild("properties").getChild("Objects").getChild("values").getString("$ref"),
                  "#/$defs/CsrObject")
            << schemaFile;
    }
}

}  // namespace
