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

#include "base/constant/alarm_level.h"
#include "base/constant/model_name.h"
#include "base/constant/rule_category.h"
#include "base/task/consistency/constant/rule_positions.h"
#include "base/task/consistency/strategy/check_rule_registration.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::util::json::FastJsonObject;
using base::util::json::JsonKind;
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

bool isModelName(const std::string& text) {
    return base::constant::ModelName::tryParse(text).has_value();
}

bool isAlarmLevel(const std::string& text) {
    return base::constant::AlarmLevel::tryParse(text).has_value();
}

bool isCategory(const std::string& text) {
    return base::constant::RuleCategory::tryParse(text).has_value();
}

// How the programs read a key: it must be there; it may be missing; it may be missing or of another kind
// (read as missing).
enum class Need { required, optional, lenient };

// A key of a rule's configuration entry as the programs read it. An array is one of strings.
struct EntryKey {
    const char* key;
    JsonKind kind;
    Need need;
    bool (*accepts)(const std::string& text);  // for a string: the texts read, null for any
};

// Read when a check registers its rules (both programs; a failure names neither rule nor file, e.g.
// "Missing key 'disable' in json object"), and by the server's rule list and kestrel-check's records.
const EntryKey CONSISTENCY_ENTRY_KEYS[] = {
    {"disable", JsonKind::Boolean, Need::required, nullptr},
    {"modelEn", JsonKind::String, Need::required, isModelName},
    {"alarmEn", JsonKind::String, Need::required, isAlarmLevel},
    {"errorInfluence", JsonKind::String, Need::required, nullptr},
    {"repairSugTemplate", JsonKind::Array, Need::required, nullptr},
    {"name", JsonKind::String, Need::required, nullptr},
    {"desc", JsonKind::String, Need::required, nullptr},
    {"modelCn", JsonKind::String, Need::required, nullptr},
    {"alarmCn", JsonKind::String, Need::required, nullptr},
    {"mainErrorTemplate", JsonKind::String, Need::optional, nullptr},
    {"errorListTemplate", JsonKind::Array, Need::optional, nullptr},
    {"ciEnabled", JsonKind::Boolean, Need::optional, nullptr},
    {"requireRepo", JsonKind::Array, Need::optional, nullptr},
};

// Read at rule loading, which stops both programs on a failure that names no rule ("Missing key 'name' in
// json object", "Invalid category 'x'"); the other keys of another kind count as absent.
const EntryKey GRAMMAR_ENTRY_KEYS[] = {
    {"name", JsonKind::String, Need::required, nullptr},
    {"category", JsonKind::String, Need::required, isCategory},
    {"alarmLevel", JsonKind::String, Need::lenient, isAlarmLevel},
};

// What is wrong with one entry of a rule configuration file, each naming the rule and the key.
std::vector<std::string> entryProblems(const std::string& ruleId, const JsonValue& entry,
                                       std::span<const EntryKey> keys) {
    if (!entry.isObject()) {
        return {ruleId + " is no object: the programs skip it"};
    }
    std::vector<std::string> problems;
    for (const EntryKey& key : keys) {
        const JsonValue* value = entry.objectRef().find(key.key);
        const std::string wanted = base::util::json::jsonKindName(key.kind);
        if (value == nullptr) {
            if (key.need == Need::required) {
                problems.push_back(ruleId + " has no \"" + key.key + "\" (" + wanted + ")");
            }
            continue;
        }
        if (value->kind() != key.kind) {
            if (key.need == Need::lenient) {
                continue;
            }
            problems.push_back(ruleId + ": \"" + key.key + "\" is " + base::util::json::jsonKindName(value->kind()) +
                               ", not " + wanted);
            continue;
        }
        if (value->isString() && key.accepts != nullptr && !key.accepts(value->asString())) {
            problems.push_back(ruleId + ": \"" + key.key + "\" holds '" + value->asString() +
                               "', which the programs do not accept");
        }
        if (value->isArray()) {
            for (const JsonValue& item : value->arrayRef()) {
                if (!item.isString()) {
                    problems.push_back(ruleId + ": \"" + key.key + "\" holds " +
                                       base::util::json::jsonKindName(item.kind()) + ", not only strings");
                    break;
                }
            }
        }
    }
    return problems;
}

std::vector<std::string> fileProblems(const fs::path& file, std::span<const EntryKey> keys) {
    std::vector<std::string> problems;
    const FastJsonObject config(file, true);
    for (const auto& [ruleId, entry] : *config.asObject()) {
        const std::vector<std::string> own = entryProblems(ruleId, entry, keys);
        problems.insert(problems.end(), own.begin(), own.end());
    }
    return problems;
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

// Each grammar family's table test holds the shapes of its rules' templates and fails naming a table row
// without one; a family without that test would leave its rules' templates unchecked.
TEST(RuleChecklistTest, EveryGrammarFamilyHasATableTestThatShapesEveryRow) {
    int families = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(GRAMMAR_RULES)) {
        const std::string family = entry.path().filename().string();
        if (!entry.is_directory() || !fs::exists(entry.path() / (family + "_rule_table.cpp"))) {
            continue;
        }
        ++families;
        const fs::path test =
            SOURCE_DIR / "tests/base/task/grammar/strategy" / family / (family + "_rule_table_test.cpp");
        const std::string text = fs::exists(test) ? readText(test) : "";
        EXPECT_TRUE(text.find("expectEveryRowHasAShape(") != std::string::npos ||
                    text.find("expectEveryRowIsShaped(") != std::string::npos)
            << family << " has no table test that shapes every row (step: " << fs::relative(test, SOURCE_DIR).string()
            << " with a SHAPES row per rule, checked by test::expectEveryRowHasAShape)";
    }
    EXPECT_GT(families, 0);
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

TEST(RuleChecklistTest, EveryConfigurationEntryHoldsTheKeysTheProgramsRead) {
    EXPECT_TRUE(fileProblems(DATA / "cons_check.json", CONSISTENCY_ENTRY_KEYS).empty())
        << "data/cons_check.json (step: its entry with the keys of CONTRIBUTING.md):"
        << test::indentedLines(fileProblems(DATA / "cons_check.json", CONSISTENCY_ENTRY_KEYS));
    EXPECT_TRUE(fileProblems(DATA / "complex_rules.json", GRAMMAR_ENTRY_KEYS).empty())
        << "data/complex_rules.json (step: its entry with the keys of CONTRIBUTING.md):"
        << test::indentedLines(fileProblems(DATA / "complex_rules.json", GRAMMAR_ENTRY_KEYS));
}

TEST(RuleChecklistTest, EntryCheckNamesTheRuleAndTheKey) {
    const struct {
        const char* entry;
        std::vector<std::string> problems;
    } cases[] = {
        {R"({"name": "n", "category": "mds"})", {}},
        {R"({"name": "n", "category": "mds", "alarmLevel": 5})", {}},
        {R"({"category": "mds"})", {"r has no \"name\" (string)"}},
        {R"({"name": 1, "category": "nope"})",
         {"r: \"name\" is integer, not string", "r: \"category\" holds 'nope', which the programs do not accept"}},
        {R"({"name": "n", "category": "csr", "alarmLevel": "urgent"})",
         {"r: \"alarmLevel\" holds 'urgent', which the programs do not accept"}},
        {R"([])", {"r is no object: the programs skip it"}},
    };
    for (const auto& c : cases) {
        const FastJsonObject file(std::string(R"({"r": )") + c.entry + "}");
        EXPECT_EQ(entryProblems("r", file.getJsonVal("r"), GRAMMAR_ENTRY_KEYS), c.problems) << c.entry;
    }
    const FastJsonObject consistency(R"({"disable": "no", "modelEn": "dds", "alarmEn": "high", "errorInfluence": "",
        "repairSugTemplate": ["a", 2], "name": "n", "desc": "", "modelCn": "", "alarmCn": "", "ciEnabled": 1})");
    EXPECT_EQ(entryProblems("r", JsonValue(consistency.asObject()), CONSISTENCY_ENTRY_KEYS),
              (std::vector<std::string>{"r: \"disable\" is string, not boolean",
                                        "r: \"repairSugTemplate\" holds integer, not only strings",
                                        "r: \"ciEnabled\" is integer, not boolean"}));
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
