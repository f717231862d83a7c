// Every step of adding a rule (CONTRIBUTING.md, "Adding a rule") is taken: each failure names the step
// that is missing and the rule it is missing for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/task/consistency/constant/rule_positions.h"
#include "base/task/consistency/strategy/check_rule_registration.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

const fs::path SOURCE_DIR{KESTREL_SOURCE_DIR};
const fs::path CONSISTENCY_RULES = SOURCE_DIR / "src/base/task/consistency/strategy";
const fs::path GRAMMAR_RULES = SOURCE_DIR / "src/base/task/grammar/strategy";
const fs::path DATA = SOURCE_DIR / "data";

// Configured grammar rules that no schema binds yet. Each name here is a rule that never runs.
const std::set<std::string> UNBOUND_GRAMMAR_RULES{"grammar_rule_mds_09"};
// Registered grammar rules that are meant to be neither configured nor bound: rule_csr_082 checks nothing.
const std::set<std::string> UNCONFIGURED_GRAMMAR_RULES{"rule_csr_082"};

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ids of the rule classes declared below `folder`: each `static constexpr char RULE_ID[] = "<id>";`,
// with the header that declares it.
std::map<std::string, std::string> declaredRuleIds(const fs::path& folder) {
    static constexpr std::string_view DECLARATION = "static constexpr char RULE_ID[] = \"";
    std::map<std::string, std::string> ids;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".h") {
            continue;
        }
        const std::string text = readText(entry.path());
        for (std::size_t at = text.find(DECLARATION); at != std::string::npos; at = text.find(DECLARATION, at)) {
            at += DECLARATION.size();
            const std::size_t end = text.find('"', at);
            ids.emplace(text.substr(at, end - at), fs::relative(entry.path(), SOURCE_DIR).string());
        }
    }
    return ids;
}

template <typename Registration>
std::set<std::string> registeredIds(const std::vector<std::span<const Registration>>& tables) {
    std::set<std::string> ids;
    for (std::span<const Registration> table : tables) {
        for (const Registration& row : table) {
            ids.emplace(row.ruleId);
        }
    }
    return ids;
}

std::set<std::string> keysOf(const fs::path& file) {
    const FastJsonObject config(file, true);
    std::set<std::string> keys;
    for (const auto& [key, value] : *config.asObject()) {
        keys.emplace(key);
    }
    return keys;
}

// The string ids of every "complexRules" array in the tree.
void collectBoundIds(const JsonValue& node, std::set<std::string>& ids) {
    if (node.isObject()) {
        for (const auto& [key, value] : node.objectRef()) {
            if (key == "complexRules" && value.isArray()) {
                for (const JsonValue& id : value.arrayRef()) {
                    if (id.isString()) {
                        ids.insert(id.asString());
                    }
                }
            }
            collectBoundIds(value, ids);
        }
    } else if (node.isArray()) {
        for (const JsonValue& item : node.arrayRef()) {
            collectBoundIds(item, ids);
        }
    }
}

std::set<std::string> boundIn(const fs::path& schema) {
    std::set<std::string> ids;
    collectBoundIds(JsonValue(FastJsonObject(schema, true).asObject()), ids);
    return ids;
}

TEST(RuleChecklistTest, EveryConsistencyRuleClassHasATableRow) {
    const std::set<std::string> rows = registeredIds(base::task::consistency::strategy::familyTables());
    const std::map<std::string, std::string> declared = declaredRuleIds(CONSISTENCY_RULES);
    ASSERT_FALSE(declared.empty());
    for (const auto& [id, header] : declared) {
        EXPECT_TRUE(rows.contains(id)) << header << ": class of " << id
                                       << " has no table row (step: ruleRow<Class>() in its family's "
                                          "<family>_rule_table.cpp)";
    }
}

// A row whose id has no position is left unbound: the rule would never run.
TEST(RuleChecklistTest, EveryConsistencyTableRowHasAPosition) {
    for (const std::string& id : registeredIds(base::task::consistency::strategy::familyTables())) {
        EXPECT_GE(base::task::consistency::constant::positionOf(id), 0)
            << id << " has a table row but no position (step: a row {\"" << id
            << "\", Source::<its source table>} at the end of POSITIONS in "
               "src/base/task/consistency/constant/rule_positions.h)";
    }
}

TEST(RuleChecklistTest, EveryGrammarRuleClassHasATableRow) {
    const std::set<std::string> rows = registeredIds(base::task::grammar::strategy::familyTables());
    const std::map<std::string, std::string> declared = declaredRuleIds(GRAMMAR_RULES);
    ASSERT_FALSE(declared.empty());
    for (const auto& [id, header] : declared) {
        EXPECT_TRUE(rows.contains(id)) << header << ": class of " << id
                                       << " has no table row (step: ruleRow<Class>() in its family's "
                                          "<family>_rule_table.cpp)";
    }
}

TEST(RuleChecklistTest, EveryTableRowHasAConfigurationEntry) {
    const std::set<std::string> consistency = keysOf(DATA / "cons_check.json");
    for (const std::string& id : registeredIds(base::task::consistency::strategy::familyTables())) {
        EXPECT_TRUE(consistency.contains(id))
            << id << " has a table row but no configuration entry (step: its entry in data/cons_check.json)";
    }
    const std::set<std::string> grammar = keysOf(DATA / "complex_rules.json");
    for (const std::string& id : registeredIds(base::task::grammar::strategy::familyTables())) {
        if (UNCONFIGURED_GRAMMAR_RULES.contains(id)) {
            EXPECT_FALSE(grammar.contains(id)) << id << " is configured now: take it off UNCONFIGURED_GRAMMAR_RULES";
            continue;
        }
        EXPECT_TRUE(grammar.contains(id))
            << id << " has a table row but no configuration entry (step: its entry in data/complex_rules.json)";
    }
}

// A coded rule runs only where a schema node's "complexRules" names it, or the mapping context's table of
// rules for non-JSON files does.
TEST(RuleChecklistTest, EveryConfiguredGrammarRuleIsBoundWhereItRuns) {
    std::set<std::string> bound;
    for (const fs::directory_entry& entry : fs::directory_iterator(DATA / "model_schema")) {
        if (entry.path().extension() == ".json") {
            const std::set<std::string> ids = boundIn(entry.path());
            bound.insert(ids.begin(), ids.end());
        }
    }
    for (const auto& [type, ids] : base::task::grammar::MappingFileContext::NON_JSON_RULES()) {
        bound.insert(ids.begin(), ids.end());
    }
    for (const std::string& id : keysOf(DATA / "complex_rules.json")) {
        if (UNBOUND_GRAMMAR_RULES.contains(id)) {
            EXPECT_FALSE(bound.contains(id)) << id << " is bound now: take it off UNBOUND_GRAMMAR_RULES";
            continue;
        }
        EXPECT_TRUE(bound.contains(id))
            << id << " is configured but bound in no schema (step: name it in the \"complexRules\" of its schema "
            << "node in data/model_schema/)";
    }
}

// The branch picks one of the two CSR schemas; a rule bound in only one of them would run on one kind of
// branch only.
TEST(RuleChecklistTest, CsrRulesAreBoundInBothCsrSchemas) {
    const std::set<std::string> main = boundIn(DATA / "model_schema/csr_schema.json");
    const std::set<std::string> southRebuild = boundIn(DATA / "model_schema/csr_south_rebuild_schema.json");
    ASSERT_FALSE(main.empty());
    for (const std::string& id : main) {
        EXPECT_TRUE(southRebuild.contains(id))
            << id << " is bound in csr_schema.json only (step: bind it in csr_south_rebuild_schema.json too)";
    }
    for (const std::string& id : southRebuild) {
        EXPECT_TRUE(main.contains(id))
            << id << " is bound in csr_south_rebuild_schema.json only (step: bind it in csr_schema.json too)";
    }
}

}  // namespace
