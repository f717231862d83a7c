// The key-list rules: one row each, one issue per object of the row's class, one line per missing key.
#include "base/task/grammar/strategy/csr_key/csr_key_list_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/util/json/fast_json_object.h"
#include "support/rule_driver.h"

namespace {

using base::task::grammar::strategy::csr_key::CSR_KEY_LIST_RULES;
using base::task::grammar::strategy::csr_key::CsrKeyListCheck;
using base::task::grammar::strategy::csr_key::CsrKeyListRule;
using base::task::grammar::strategy::csr_key::KeyLineForm;
using base::util::json::FastJsonObject;
using test::cat;
using Lines = std::vector<std::string>;

const CsrKeyListRule& row(std::string_view ruleId) {
    for (const CsrKeyListRule& r : CSR_KEY_LIST_RULES) {
        if (r.ruleId == ruleId) {
            return r;
        }
    }
    throw std::runtime_error(cat("no row ", ruleId));
}

// Echoing templates: indexed rows get "E<i>:" / "S<i>:" per key, keyed rows line 0 "E0:1%" / "S0:1%".
FastJsonObject echoConfig(const CsrKeyListRule& r) {
    test::TemplateShape shape;
    // A keyed row needs one line however many keys it has, because the key name is the argument.
    // An indexed row needs one line per key, at the key's own position and without arguments.
    if (r.form == KeyLineForm::keyed) {
        shape.emplace_back(1, 1);
    } else {
        shape.assign(r.keys.size(), {0, 0});
    }
    return test::echoConfig(shape);
}

// The texts of one issue: the headers, then the numbered lines (error, suggestion) in order.
std::string issue(const std::string& object, const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string error = cat("CSR文件（Board.sr）中的", object, "存在如下问题：");
    std::string suggestion = cat("对CSR文件（Board.sr）中的", object, "进行如下修改：");
    // The number before each line counts the findings from 1 and is independent of the template
    // index inside the line. Missing keys 1 and 3 give "1、E1:" and "2、E3:".
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        error += cat("\n", n, "、", lines[i].first);
        suggestion += cat("\n", n, "、", lines[i].second);
    }
    return cat(error, " => ", suggestion);
}

// Indexed lines of the given template indexes.
std::string indexed(const std::string& object, const std::vector<int>& indexes) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (int i : indexes) {
        lines.emplace_back(cat("E", std::to_string(i), ":"), cat("S", std::to_string(i), ":"));
    }
    return issue(object, lines);
}

// Keyed lines naming the given keys.
std::string keyed(const std::string& object, const std::vector<std::string>& keys) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const std::string& key : keys) {
        // The index stays 0 for every key, so the key name is all that tells the lines of a keyed
        // row apart.
        lines.emplace_back(cat("E0:", key), cat("S0:", key));
    }
    return issue(object, lines);
}

// An object holding every key of the row, with null values, except `without`.
std::string objectWithout(const CsrKeyListRule& r, const std::vector<std::string>& without) {
    std::string json = "{";
    // Walks the row's keys, so a name in without that the row does not have is silently ignored
    // and the object comes out complete.
    for (std::string_view key : r.keys) {
        if (std::find(without.begin(), without.end(), key) != without.end()) {
            continue;
        }
        // The comma depends on whether a member has been written, not on the key's position. If
        // the first key is left out, the second still follows the brace directly. The null values
        // are enough because the rule tests presence alone.
        json += cat(json.size() > 1 ? ", " : "", "\"", key, "\": null");
    }
    return json + "}";
}

// Copies the row's string views into owned strings, the type that keyed takes.
std::vector<std::string> allKeys(const CsrKeyListRule& r) {
    return {r.keys.begin(), r.keys.end()};
}

class CsrKeyListCheckTest : public ::testing::Test {
  protected:
    // The templates are built from the same row as the rule, so each line the rule can report
    // exists.
    Lines run(std::string_view ruleId, const std::string& object, const std::string& json) {
        const CsrKeyListRule& r = row(ruleId);
        const CsrKeyListCheck rule(r, echoConfig(r));
        return file_.run(rule, json, object);
    }
    // Kept for the whole test: each run returns its own issues, but the context's count goes on
    // growing.
    test::CsrFile file_;
};

// An object with several missing keys gives one issue with one line per key, and a complete object
// gives none.
TEST_F(CsrKeyListCheckTest, ReportsMissingKeysInListOrder) {
    struct Case {
        const char* label;
        const char* ruleId;
        std::string object;
        std::string json;
        Lines expected;
    };
    // Rows used to generate objects or expected keys are fetched once here; an unknown id throws
    // before the first case runs.
    const CsrKeyListRule& bios = row("rule_csr_052");
    const CsrKeyListRule& pmu = row("rule_csr_067");
    const CsrKeyListRule& memory = row("rule_csr_065");
    const CsrKeyListRule& cpu = row("rule_csr_063");
    const CsrKeyListRule& sol = row("rule_csr_130");
    const CsrKeyListRule& serDes = row("rule_csr_107");
    // The order comes from the row and not from the caller or the file: Health and DimmNum are
    // passed in that order but reported as DimmNum, Health. Names must match in case, so "state"
    // does not satisfy State. A key counts with any value, be it null, "", [] or {}, but just at
    // the top level: State inside Inner is still reported missing.
    const Case cases[] = {
        {"indexed: each key its own line",
         "rule_csr_052",
         "Bios_1",
         objectWithout(bios, {"RecoverFailed", "ResetCmos"}),
         {indexed("Bios_1", {1, 3})}},
        {"indexed: list order, not file order",
         "rule_csr_067",
         "Pmu_2",
         R"({"SFPMaxTemperature": 1, "ResetPmu": 0})",
         {indexed("Pmu_2", {0, 3})}},
        {"keyed: line 0 filled with each key",
         "rule_csr_065",
         "Memory_1",
         objectWithout(memory, {"Health", "DimmNum"}),
         {keyed("Memory_1", {"DimmNum", "Health"})}},
        {"keyed: every key of CPU", "rule_csr_063", "CPU_0", "{}", {keyed("CPU_0", allKeys(cpu))}},
        {"service rule: every key of SOL", "rule_csr_130", "SOL_1", "{}", {keyed("SOL_1", allKeys(sol))}},
        {"service rule: Vondra", "rule_csr_136", "Vondra_1", R"({"state": 1})", {keyed("Vondra_1", {"State"})}},
        {"NPU is keyed",
         "rule_csr_061",
         "NPU_1",
         objectWithout(row("rule_csr_061"), {"Slot"}),
         {keyed("NPU_1", {"Slot"})}},
        {"SerDes keys compare exactly",
         "rule_csr_107",
         "SerDes_1",
         R"({"Id": 1, "LinkWidth": 4, "ModeConfigs": [], "Name": "s", "SocketId": 0, "WorkMode": 1})",
         {indexed("SerDes_1", {0, 4})}},
        {"SerDes complete", "rule_csr_107", "SerDes_1", objectWithout(serDes, {}), {}},
        {"null, empty and other kinds count as present",
         "rule_csr_052",
         "Bios_1",
         R"({"SystemId": null, "ResetCmos": "", "UpgradeFailed": [], "RecoverFailed": {}})",
         {}},
        {"a nested key does not count",
         "rule_csr_136",
         "Vondra_1",
         R"({"Inner": {"State": 1}})",
         {keyed("Vondra_1", {"State"})}},
        {"all present, keyed", "rule_csr_130", "SOL", objectWithout(sol, {}), {}},
        {"all present, indexed", "rule_csr_067", "Pmu", objectWithout(pmu, {}), {}},
        {"cpu all present", "rule_csr_063", "CPU_1", objectWithout(cpu, {}), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.ruleId, c.object, c.json), c.expected) << c.label;
    }
}

// Writes the expected text out in full instead of building it with issue, so a mistake shared by
// the rule and that helper would show here.
TEST_F(CsrKeyListCheckTest, WholeTextsOfAnIndexedRow) {
    const Lines lines = run("rule_csr_052", "Bios_1", R"({"SystemId": 1, "UpgradeFailed": 0})");
    EXPECT_EQ(lines, (Lines{"CSR文件（Board.sr）中的Bios_1存在如下问题：\n1、E1:\n2、E3: => "
                            "对CSR文件（Board.sr）中的Bios_1进行如下修改：\n1、S1:\n2、S3:"}));
}

TEST_F(CsrKeyListCheckTest, ChecksOnlyObjectsOfItsClassExactly) {
    struct Case {
        const char* ruleId;
        const char* object;
        bool checked;
    };
    // The class must match exactly, including case, with or without a suffix. Bios and Bios_1_2
    // are both checked, BiosX_1 and bios_1 are not. CPUMetrics_1 is skipped by the CPU row and
    // taken by its own, so a common prefix is not enough.
    const Case cases[] = {
        {"rule_csr_052", "Bios", true},
        {"rule_csr_052", "Bios_1_2", true},
        {"rule_csr_052", "BiosX_1", false},
        {"rule_csr_052", "bios_1", false},
        {"rule_csr_063", "Cpu_1", false},
        {"rule_csr_063", "CPUMetrics_1", false},
        {"rule_csr_064", "CPUMetrics_1", true},
        {"rule_csr_130", "SOLX_1", false},
        {"rule_csr_130", "SOL", true},
        {"rule_csr_065", "MemoryChannel_1", false},
        {"rule_csr_068", "MemoryChannel_1", true},
        {"rule_csr_066", "MemoryMetrics_1", true},
        {"rule_csr_125", "Chip_BMC", false},
    };
    for (const Case& c : cases) {
        // An empty object lacks every key of a row, so one issue means the object was checked and
        // none means its class was skipped.
        EXPECT_EQ(run(c.ruleId, c.object, "{}").size(), c.checked ? 1u : 0u) << c.ruleId << " " << c.object;
    }
}

// Templates are read when a key is missing, not when the rule is built, so a faulty configuration
// shows itself at the first finding that needs the faulty line.
TEST_F(CsrKeyListCheckTest, FailsWithoutAppendingOnBadConfigurationOrContext) {
    const CsrKeyListRule& bios = row("rule_csr_052");
    const CsrKeyListRule& sol = row("rule_csr_130");
    // Three lines for a row with four keys: the indexes 0 to 2 exist and 3 does not.
    const CsrKeyListCheck shortIndexed(bios, test::echoConfig({{0, 0}, {0, 0}, {0, 0}}));
    const CsrKeyListCheck keyedWithoutPlaceholder(sol, test::echoConfig({{0, 0}}));
    // Here the error template is in order but the list of suggestions is empty, so the lookup has
    // to fail on the suggestion side.
    const CsrKeyListCheck keyedShortSuggestion(sol, [] {
        FastJsonObject config = test::echoConfig({{1, 1}});
        config.put("repairSugTemplate", std::vector<std::string>{});
        return config;
    }());
    const CsrKeyListCheck complete(bios, echoConfig(bios));

    // RecoverFailed is among the missing keys and sits at index 3, beyond the configured lines.
    EXPECT_THROW(file_.run(shortIndexed, R"({"SystemId": 1})", "Bios_1"), std::out_of_range);
    // Just ResetCmos is missing, at index 1, so the short configuration suffices and the issue is
    // appended.
    EXPECT_EQ(file_.run(shortIndexed, objectWithout(bios, {"ResetCmos"}), "Bios_1"), (Lines{indexed("Bios_1", {1})}))
        << "lines that exist still serve";
    EXPECT_EQ(file_.run(shortIndexed, objectWithout(bios, {}), "Bios_1"), Lines{}) << "complete objects read no line";
    // A try block is used because the message is compared as well as the fact that something was
    // thrown. ADD_FAILURE covers the case where the run returns normally.
    try {
        file_.run(keyedWithoutPlaceholder, "{}", "SOL_1");
        ADD_FAILURE() << "keyed line without 1% must fail";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Failed to format message, incorrect number of arguments");
    }
    EXPECT_THROW(file_.run(keyedShortSuggestion, "{}", "SOL_1"), std::out_of_range);
    EXPECT_THROW(file_.run(complete, "{}"), std::runtime_error) << "no object key";
    // Together with the next check this fixes the order of work: the class is compared first and
    // the entry is read as an object afterwards. The same array throws under Bios_1 and is passed
    // over under Fan_1.
    EXPECT_THROW(file_.run(complete, "[1]", "Bios_1"), std::exception) << "entry that is not an object";
    EXPECT_EQ(file_.run(complete, "[1]", "Fan_1"), Lines{}) << "other classes are not wrapped";
    // The failing runs add nothing to the shared context, not even the lines they had found before
    // the exception.
    EXPECT_EQ(file_.context().issuesCount(), 1) << "only the short-config line above was appended";
}

// Guards the table against slips made while editing rows, without running a rule.
TEST(CsrKeyListRulesTest, RowsAreUniqueAndFormsAsListed) {
    ASSERT_EQ(CSR_KEY_LIST_RULES.size(), 52u);
    std::set<std::string_view> ids;
    std::set<std::string_view> classes;
    for (const CsrKeyListRule& r : CSR_KEY_LIST_RULES) {
        // The insert reports false for an id already seen. A duplicate would matter to these tests
        // because row returns the first match and would hide the second.
        EXPECT_TRUE(ids.insert(r.ruleId).second) << r.ruleId;
        EXPECT_TRUE(classes.insert(r.objectClass).second) << r.objectClass;
        EXPECT_FALSE(r.keys.empty()) << r.ruleId;
        // The last comparison is on text. It works as a numeric one because the ids share a prefix
        // and have three digits, so it takes in 123 and everything above it.
        const bool keyedRow = r.ruleId == "rule_csr_061" || r.ruleId == "rule_csr_063" || r.ruleId == "rule_csr_065" ||
                              r.ruleId == "rule_csr_101" || r.ruleId >= "rule_csr_123";
        // Compares in both directions: a listed row must be keyed, and a row outside the list must
        // not be.
        EXPECT_EQ(r.form == KeyLineForm::keyed, keyedRow) << r.ruleId;
    }
    // Fixed key counts for some of the longer rows, so that a key lost or added by accident is
    // noticed.
    EXPECT_EQ(row("rule_csr_061").keys.size(), 22u);
    EXPECT_EQ(row("rule_csr_063").keys.size(), 23u);
    EXPECT_EQ(row("rule_csr_065").keys.size(), 18u);
    EXPECT_EQ(row("rule_csr_103").keys.size(), 20u);
    EXPECT_EQ(row("rule_csr_132").keys.size(), 12u);
    // Both rows are indexed, so a key's position selects its template line. Moving a key would
    // pair it with the text of another one.
    EXPECT_EQ(row("rule_csr_069").keys[3], "ProcessPeriod");
    EXPECT_EQ(row("rule_csr_071").keys[3], "Slot");
}

}  // namespace
