// Start-up rule loading from the rule files of a temporary program root and the extension-rule file of a
// temporary data root: the order of the sources, skipped files and members, the whitelist, the branch
// views and every failure that stops start-up.
#include "base/task/grammar/rule_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/constant/alarm_level.h"
#include "base/constant/kestrel_constant.h"
#include "base/task/grammar/base/base_check_rule.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/extend_rule_check.h"
#include "base/task/grammar/strategy/complex_rules_map.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::task::grammar::CheckRuleCollection;
using base::task::grammar::ComplexCheckRule;
using base::task::grammar::ExtendRuleCheck;
using base::task::grammar::loadRules;
using base::util::files::KestrelPath;
using base::util::json::FastJsonObject;

// A coded rule that adds nothing to its base, so a case can load one without depending on a
// shipped rule. The id in the constructor must equal the one it is registered under in
// PROBE_RULES, since the tests look the rule up by that id and compare ruleId with it.
class ProbeRule : public ComplexCheckRule {
  public:
    explicit ProbeRule(const FastJsonObject& config) : ComplexCheckRule("rule_probe_001", config) {}
};

// The base constructor has already finished when the body throws, so the text comes from the
// rule's own constructor. The failure table below expects loadRules to let it through unchanged.
class BrokenRule : public ComplexCheckRule {
  public:
    explicit BrokenRule(const FastJsonObject& config) : ComplexCheckRule("rule_probe_002", config) {
        throw std::logic_error("probe rule refused its entry");
    }
};

// An id needs an entry like these before its configuration can become a rule.
// ConfiguredRuleWithoutAClassIsLeftOutAndLogged shows what happens to rule_csr_009, which has none
// here.
constexpr std::array<base::task::grammar::strategy::RuleRegistration, 2> PROBE_RULES{{
    {"rule_probe_001", &base::task::grammar::strategy::makeComplexRule<ProbeRule>},
    {"rule_probe_002", &base::task::grammar::strategy::makeComplexRule<BrokenRule>},
}};

// The least a base or coded entry needs: the failure cases drop name or category in turn and
// expect start-up to stop.
const char* const RULE = R"({"name": "n", "category": "csr"})";
const char* const EXT_RULE =
    R"({"category": "CSR", "alarmLevel": "一般", "mainErrorTemplate": "e", "repairSugTemplate": ["s"]})";

// The files of one case; null leaves a file absent.
struct RuleFiles {
    // Null and an empty JSON text differ: null means no file, while "{}" or "[]" is a file with
    // that content. The pointers are borrowed, so the strings behind them must live until
    // writeFiles returns.
    const char* whitelist = nullptr;
    const char* complex = nullptr;
    const char* base = nullptr;
    const char* extension = nullptr;
    const char* consistency = nullptr;
};

// Builds a one-member object by joining text. The key is not escaped and the value must already be
// JSON: obj("b1", RULE) gives {"b1": {"name": "n", "category": "csr"}}.
std::string obj(const std::string& key, const std::string& value) {
    return "{\"" + key + "\": " + value + "}";
}

class RuleLoaderTest : public ::testing::Test {
  protected:
    // Registered once for the suite, before the first SetUp. Clearing CheckRuleCollection between
    // tests does not undo it: later tests load rule_probe_001 again from this one registration.
    static void SetUpTestSuite() { base::task::grammar::strategy::registerComplexRules(PROBE_RULES); }

    void SetUp() override {
        // Both roots must be set before writeFiles asks for its target paths, as the paths are
        // worked out from them at the time of the call.
        KestrelPath::init(home_.path());
        base::constant::setWorkPath(program_.str());
        CheckRuleCollection::clear();
    }
    void TearDown() override {
        CheckRuleCollection::clear();
        base::constant::setWorkPath(KESTREL_BIN_DIR);
        KestrelPath::reset();
    }

    void writeFiles(const RuleFiles& files) {
        const std::pair<const char*, fs::path> targets[] = {
            {files.whitelist, base::constant::GRAMMAR_CHECK_WHITELIST()},
            {files.complex, base::constant::COMPLEX_RULES_CONFIG()},
            {files.base, base::constant::BASE_RULES_CONFIG()},
            {files.extension, ExtendRuleCheck::definitionFile()},
            {files.consistency, base::constant::CONS_CHECK_CONFIG()},
        };
        for (const auto& [content, path] : targets) {
            // Several tests write files more than once into the same folders, so the file of the
            // previous round is removed first; otherwise a null member would leave old content in
            // place. Removing a file that is not there is no error for fs::remove.
            fs::remove(path);
            if (content != nullptr) {
                fs::create_directories(path.parent_path());
                std::ofstream(path, std::ios::trunc) << content;
            }
        }
    }

    test::TempDir home_;
    test::TempDir program_;
};

TEST_F(RuleLoaderTest, StartUpFailuresNameTheirCause) {
    // These strings are named locals because RuleFiles keeps only pointers: c_str() of a temporary
    // would dangle by the time the loop writes the files.
    const std::string dupBase = obj("rule_probe_001", RULE);
    const std::string extBase = obj("oem_rule_csr_001", RULE);
    const std::string ext = obj("oem_rule_csr_001", EXT_RULE);
    const std::string cons = obj("oem_rule_csr_001", "{}");
    const std::string consOnly = obj("shared_id", "{}");
    const std::string baseShared = obj("shared_id", RULE);
    // The word critical is not an accepted alarm level, while RULE leaves the level out and loads;
    // a missing level is thus accepted and a wrong one is not.
    const std::string badAlarm = obj("rule_probe_001", R"({"name": "n", "category": "csr", "alarmLevel": "critical"})");
    const std::string baseBadAlarm = obj("b1", R"({"name": "n", "category": "csr", "alarmLevel": "critical"})");
    const std::string noName = obj("rule_probe_001", R"({"category": "csr"})");
    const std::string noCategory = obj("rule_probe_001", R"({"name": "n"})");
    const std::string badCategory = obj("rule_probe_001", R"({"name": "n", "category": "Foo"})");
    const std::string broken = obj("rule_probe_002", RULE);
    struct Case {
        const char* label;
        RuleFiles files;
        std::string message;
        // Set where the message goes on after the file name with further text; the test then fixes
        // only the beginning.
        bool prefixOnly = false;
    };
    // Each row holds one fault, or two in different sources to show which is read first. For
    // example, a whitelist of [] together with a coded rule without name reports the whitelist, so
    // the coded rules were not reached. The last rows together give the order whitelist, coded,
    // base, extension, consistency.
    const Case cases[] = {
        {"base and coded share an id",
         {.complex = dupBase.c_str(), .base = dupBase.c_str()},
         "Duplicate complex rule id: rule_probe_001"},
        {"extension rule shares a base id",
         {.base = extBase.c_str(), .extension = ext.c_str()},
         "Duplicate extend rule id: oem_rule_csr_001"},
        {"consistency rule shares an extension id",
         {.extension = ext.c_str(), .consistency = cons.c_str()},
         "Duplicate consistency rule id: oem_rule_csr_001"},
        {"consistency rule shares a base id",
         {.base = baseShared.c_str(), .consistency = consOnly.c_str()},
         "Duplicate consistency rule id: shared_id"},
        {"coded alarm level outside the six", {.complex = badAlarm.c_str()}, "Invalid AlarmLevel: critical"},
        {"base alarm level outside the six", {.base = baseBadAlarm.c_str()}, "Invalid AlarmLevel: critical"},
        {"entry without name", {.complex = noName.c_str()}, "Missing key 'name' in json object"},
        {"entry without category", {.complex = noCategory.c_str()}, "Missing key 'category' in json object"},
        {"unknown category", {.complex = badCategory.c_str()}, "Invalid category 'Foo'"},
        {"rule constructor fails", {.complex = broken.c_str()}, "probe rule refused its entry"},
        {"whitelist not an object", {.whitelist = "[]"}, "Invalid json object in file 'whitelist.json': ", true},
        {"coded rules not JSON", {.complex = "{"}, "Invalid json object in file 'complex_rules.json': ", true},
        {"base rules not an object", {.base = "3"}, "Invalid json object in file 'base_rules.json': ", true},
        {"extension rules not JSON", {.extension = "{"}, "Invalid json object in file 'grammar_check.json': ", true},
        {"consistency rules not an object",
         {.consistency = "[]"},
         "Invalid json object in file 'cons_check.json': ",
         true},
        // Two faults: the source read first decides.
        {"whitelist before coded rules",
         {.whitelist = "[]", .complex = noName.c_str()},
         "Invalid json object in file 'whitelist.json': ",
         true},
        {"coded rules before base rules",
         {.complex = noName.c_str(), .base = "3"},
         "Missing key 'name' in json object"},
        {"base rules before extension rules",
         {.base = baseBadAlarm.c_str(), .extension = "{"},
         "Invalid AlarmLevel: critical"},
        {"extension rules before consistency rules",
         {.extension = "{", .consistency = "[]"},
         "Invalid json object in file 'grammar_check.json': ",
         true},
    };
    // The registries are not cleared between rows. loadRules has to drop what a failed earlier row
    // left behind, or rule_probe_001 could be reported as a duplicate in a row that defines it
    // once.
    for (const Case& c : cases) {
        writeFiles(c.files);
        try {
            loadRules();
            ADD_FAILURE() << c.label << ": no failure";
        } catch (const std::exception& e) {
            const std::string what = e.what();
            if (c.prefixOnly) {
                // A search with rfind from position 0 can match only at the beginning, so this
                // compares a prefix.
                EXPECT_EQ(what.rfind(c.message, 0), 0U) << c.label << ": " << what;
            } else {
                EXPECT_EQ(what, c.message) << c.label;
            }
        }
    }
}

// A rule configured before its class is registered (a half-added rule) is left out with one debug-log
// error; the rules around it load all the same.
TEST_F(RuleLoaderTest, ConfiguredRuleWithoutAClassIsLeftOutAndLogged) {
    // The rule without a class comes first in the object, so rule_probe_001 loading after it shows
    // that the loader went on.
    const std::string complex = "{\"rule_csr_009\": " + std::string(RULE) + ", \"rule_probe_001\": " + RULE + "}";
    const std::string baseRules = obj("b1", RULE);
    writeFiles({.complex = complex.c_str(), .base = baseRules.c_str(), .consistency = R"({"c1": {}})"});
    const std::string log = base::util::logging::debugLogger().getLogPath();
    // The log may already hold lines of other tests. Its text is kept so that the substr below
    // leaves just what this load appended; an absent log counts as empty.
    const std::string before = fs::exists(log) ? test::readFile(log) : "";
    ASSERT_NO_THROW(loadRules());

    const auto coded = CheckRuleCollection::complexRules();
    EXPECT_EQ(coded.size(), 1U);
    EXPECT_TRUE(coded.contains("rule_probe_001"));
    EXPECT_TRUE(CheckRuleCollection::baseRules().contains("b1"));
    EXPECT_TRUE(CheckRuleCollection::consistencyRules().contains("c1"));
    const std::string added = test::readFile(log).substr(before.size());
    // One newline means one log line: neither a repeat of the error nor a line for the rules that
    // loaded.
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
    EXPECT_NE(added.find("[ERROR]"), std::string::npos) << added;
    EXPECT_NE(added.find("Rule rule_csr_009 not implemented: it is left out"), std::string::npos) << added;
}

TEST_F(RuleLoaderTest, AbsentFilesLeaveRegistriesEmpty) {
    writeFiles({});
    ASSERT_NO_THROW(loadRules());
    EXPECT_TRUE(CheckRuleCollection::baseRules().empty());
    EXPECT_TRUE(CheckRuleCollection::complexRules().empty());
    EXPECT_TRUE(CheckRuleCollection::extendRules().empty());
    EXPECT_TRUE(CheckRuleCollection::consistencyRules().empty());
    EXPECT_TRUE(CheckRuleCollection::getGrammarRules(true).empty());
    EXPECT_TRUE(CheckRuleCollection::getConsistencyRules(true).empty());
}

TEST_F(RuleLoaderTest, LoadsObjectMembersOfEverySourceAndSkipsTheRest) {
    // rule_csr_009 has a string as its value here, not an object: such members are dropped, and
    // one coded rule remains.
    const std::string complex = "{\"rule_probe_001\": " + std::string(RULE) + ", \"rule_csr_009\": \"text\"}";
    const std::string baseRules = "{\"b1\": " + std::string(RULE) + ", \"b2\": [1], \"b3\": 3}";
    // Three kinds of extension member: a full entry, an object lacking most fields, and a value
    // that is no object. The first two are kept and the third is dropped, so two entries result.
    const std::string ext = "{\"oem_rule_csr_001\": " + std::string(EXT_RULE) +
                            ", \"oem_rule_csr_002\": {\"category\": \"设备树\"}, \"oem_rule_csr_003\": true}";
    writeFiles({.complex = complex.c_str(),
                .base = baseRules.c_str(),
                .extension = ext.c_str(),
                .consistency = R"({"c1": {"x": 1}, "c2": "skip"})"});
    ASSERT_NO_THROW(loadRules());

    const auto coded = CheckRuleCollection::complexRules();
    ASSERT_EQ(coded.size(), 1U);
    EXPECT_EQ(coded.at("rule_probe_001")->ruleId, "rule_probe_001");
    EXPECT_EQ(CheckRuleCollection::baseRules().size(), 1U);
    EXPECT_EQ(CheckRuleCollection::findBaseRule("b1")->ruleId, "b1");
    // An invalid extension entry is loaded, carrying its errors, and does not stop start-up.
    const auto extension = CheckRuleCollection::extendRules();
    ASSERT_EQ(extension.size(), 2U);
    EXPECT_FALSE(extension.at("oem_rule_csr_001").hasKey("errorInfo"));
    EXPECT_FALSE(extension.at("oem_rule_csr_002").getString("errorInfo").empty());
    const auto consistency = CheckRuleCollection::consistencyRules();
    ASSERT_EQ(consistency.size(), 1U);
    EXPECT_EQ(consistency.at("c1").getInt("x"), 1);
}

TEST_F(RuleLoaderTest, WhitelistGoesToCodedRulesOnly) {
    const std::string complex = "{\"rule_probe_001\": " + std::string(RULE) + "}";
    const std::string baseRules = "{\"b1\": " + std::string(RULE) + "}";
    // The three rows with a whitelist file all name the base rule b1 with paths of its own, so its
    // whitelist staying empty shows that base rules are not given one even when the file offers
    // it.
    const struct {
        const char* label;
        const char* whitelist;
        bool codedHasWhitelist;
    } cases[] = {
        {"object member", R"({"rule_probe_001": {"paths": ["a"]}, "b1": {"paths": ["b"]}})", true},
        {"number member", R"({"rule_probe_001": 3, "b1": {"paths": ["b"]}})", false},
        {"no member", R"({"b1": {"paths": ["b"]}})", false},
        {"no whitelist file", nullptr, false},
    };
    for (const auto& c : cases) {
        writeFiles({.whitelist = c.whitelist, .complex = complex.c_str(), .base = baseRules.c_str()});
        ASSERT_NO_THROW(loadRules()) << c.label;
        const auto rule = CheckRuleCollection::findComplexRule("rule_probe_001");
        // A member that is not an object, here 3, is ignored rather than refused; it is a whole
        // file that is not an object that stops start-up.
        if (c.codedHasWhitelist) {
            EXPECT_EQ(rule->whitelist.getStringArray("paths"), std::vector<std::string>{"a"}) << c.label;
        } else {
            EXPECT_TRUE(rule->whitelist.isEmpty()) << c.label;
        }
        EXPECT_TRUE(CheckRuleCollection::findBaseRule("b1")->whitelist.isEmpty()) << c.label;
    }
}

TEST_F(RuleLoaderTest, ReloadReplacesTheEarlierLoad) {
    const std::string first = "{\"b1\": " + std::string(RULE) + "}";
    const std::string second = "{\"b2\": " + std::string(RULE) + "}";
    writeFiles({.base = first.c_str(), .consistency = R"({"c1": {}})"});
    ASSERT_NO_THROW(loadRules());
    // Writing only the base file also removes the consistency file, so the second load must empty
    // that registry and not just overwrite ids that appear again.
    writeFiles({.base = second.c_str()});
    ASSERT_NO_THROW(loadRules());
    const auto rules = CheckRuleCollection::baseRules();
    ASSERT_EQ(rules.size(), 1U);
    EXPECT_TRUE(rules.contains("b2"));
    EXPECT_TRUE(CheckRuleCollection::consistencyRules().empty());
}

TEST_F(RuleLoaderTest, BranchViewsLeaveOutSouthRebuildRulesOffThatBranch) {
    const char* const baseRules =
        R"({"b_any": {"name": "n", "category": "csr"},
            "b_south": {"name": "n", "category": "csr", "southRebuildBranch": true}})";
    const std::string complex =
        "{\"rule_probe_001\": {\"name\": \"n\", \"category\": \"mds\", \"southRebuildBranch\": true}}";
    // Only the JSON boolean true marks a south-rebuild rule. The string "true" on oem_rule_csr_001
    // and the number 1 on c_any count as unmarked, so both stay in the views asked for with false.
    writeFiles({.complex = complex.c_str(),
                .base = baseRules,
                .extension = R"({"oem_rule_csr_001": {"southRebuildBranch": "true"},
                                 "oem_rule_csr_002": {"southRebuildBranch": true}})",
                .consistency = R"({"c_any": {"southRebuildBranch": 1}, "c_south": {"southRebuildBranch": true}})"});
    ASSERT_NO_THROW(loadRules());

    // Takes the ids in the map's own order, so the comparisons below also fix the order in which
    // each view lists its ids.
    auto keys = [](const auto& map) {
        std::vector<std::string> out;
        for (const auto& entry : map) {
            out.push_back(entry.first);
        }
        return out;
    };
    using Ids = std::vector<std::string>;
    EXPECT_EQ(keys(CheckRuleCollection::getGrammarRules(false)), Ids{"b_any"});
    EXPECT_EQ(keys(CheckRuleCollection::getGrammarRules(true)), (Ids{"b_any", "b_south", "rule_probe_001"}));
    EXPECT_EQ(keys(CheckRuleCollection::getExtendRules(false)), Ids{"oem_rule_csr_001"});
    EXPECT_EQ(keys(CheckRuleCollection::getExtendRules(true)), (Ids{"oem_rule_csr_001", "oem_rule_csr_002"}));
    EXPECT_EQ(keys(CheckRuleCollection::getConsistencyRules(false)), Ids{"c_any"});
    EXPECT_EQ(keys(CheckRuleCollection::getConsistencyRules(true)), (Ids{"c_any", "c_south"}));

    // The views hold the registries' own objects.
    EXPECT_EQ(CheckRuleCollection::getGrammarRules(true).at("rule_probe_001").get(),
              CheckRuleCollection::findComplexRule("rule_probe_001").get());
    // The entry belongs to a temporary view, yet the put is seen through consistencyRules: the
    // FastJsonObject copies share one underlying object, so editing a view's entry edits the
    // registered rule.
    CheckRuleCollection::getConsistencyRules(true).at("c_any").put("seen", true);
    EXPECT_TRUE(CheckRuleCollection::consistencyRules().at("c_any").getBool("seen"));
}

TEST_F(RuleLoaderTest, LookupsOfUnknownIdsNameTheirFile) {
    writeFiles({});
    ASSERT_NO_THROW(loadRules());
    // An unknown id throws instead of giving a null rule, and the message names the file in which
    // the id was expected, which differs between the two lookups.
    try {
        CheckRuleCollection::findBaseRule("nope");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Rule nope not defined in base_rules.json");
    }
    try {
        CheckRuleCollection::findComplexRule("nope");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Rule nope not defined in complex_rules.json");
    }
}

}  // namespace
