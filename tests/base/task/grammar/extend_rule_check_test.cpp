// Validation and loading of the user's extension-rule definitions, on a temporary data root.
#include "base/task/grammar/extend_rule_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/task/grammar/check_rule_collection.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using base::task::grammar::CheckRuleCollection;
using base::task::grammar::ExtendRuleCheck;
using base::util::files::KestrelPath;

// R is the tail that follows a field's label in an error text, as in "模型名称" + R. ID_ERROR is a
// full text of its own and takes no label.
const std::string R = ExtendRuleCheck::RULES_ERROR_INFO;
const std::string ID_ERROR = ExtendRuleCheck::RULE_ID_ERROR;

// A valid entry; cases replace or drop single keys.
std::string entry(const std::string& extra = "", const std::string& category = "\"CSR\"",
                  const std::string& alarm = "\"一般\"") {
    // Category and alarm level are spliced in as raw JSON text, quotes included. That lets a case
    // pass a value of the wrong type: entry("", "1") gives {"category": 1, ...}.
    std::string text = "{\"category\": " + category + ", \"alarmLevel\": " + alarm;
    // A default is added only if extra doesn't bring the key itself, since otherwise the object
    // would hold the key twice. Either kind of prompt is enough to drop the default main prompt,
    // so a case can test the list prompt alone.
    if (extra.find("mainErrorTemplate") == std::string::npos && extra.find("errorListTemplate") == std::string::npos) {
        text += ", \"mainErrorTemplate\": \"错误\"";
    }
    if (extra.find("repairSugTemplate") == std::string::npos) {
        text += ", \"repairSugTemplate\": [\"修复\"]";
    }
    if (!extra.empty()) {
        text += ", " + extra;
    }
    return text + "}";
}

class ExtendRuleCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KestrelPath::init(home_.path());
        // The rule collection is static and outlives a fixture object, so it is cleared before and
        // after a test to keep rules from leaking between tests.
        CheckRuleCollection::clear();
    }
    void TearDown() override {
        CheckRuleCollection::clear();
        KestrelPath::reset();
    }
    static void writeDefinitions(const std::string& text) {
        const fs::path file = ExtendRuleCheck::definitionFile();
        fs::create_directories(file.parent_path());
        // Truncating lets one test write many definitions in turn. The stream is a temporary that
        // closes at the end of the statement, so the text is on disk before the next check reads
        // it.
        std::ofstream(file, std::ios::trunc) << text;
    }

    test::TempDir home_;
};

TEST(ExtendRuleCheckIdTest, AcceptsOnlyPrefixTypeWordAndNumberFromOneTo999) {
    struct Case {
        const char* id;
        bool valid;
    };
    // The last part is read as a number, not as a pattern: "001", "7" and "+7" pass, while 0, 1000
    // and -5 are out of range. The twenty-digit number must give the normal error and not an
    // overflow exception. Type words may hold underscores themselves, as in "custom_type_999", but
    // "csr_001_002" is still refused.
    const Case cases[] = {
        {"oem_rule_csr_001", true},
        {"oem_rule_csr_7", true},
        {"oem_rule_csr_+7", true},
        {"oem_rule_intf_mapping_12", true},
        {"oem_rule_custom_type_999", true},
        {"oem_rule_resource_1", true},
        {"oem_rule_csr_0", false},
        {"oem_rule_csr_1000", false},
        {"oem_rule_csr_-5", false},
        {"oem_rule_CSR_001", false},
        {"OEM_RULE_csr_001", false},
        {"oem_rule_csr", false},
        {"oem_rule_csr_", false},
        {"oem_rule_csr_abc", false},
        {"oem_rule_csr_1a", false},
        {"oem_rule_csr_001_002", false},
        {"oem_rule_device_tree_001", false},
        {" oem_rule_csr_001", false},
        {"oem_rule_csr_99999999999999999999", false},
    };
    for (const Case& c : cases) {
        // An empty text means a valid id, so the same comparison serves both outcomes.
        EXPECT_EQ(ExtendRuleCheck::checkId(c.id), c.valid ? "" : ID_ERROR) << c.id;
    }
}

TEST_F(ExtendRuleCheckTest, ErrorTextsListEveryFaultInFixedOrder) {
    std::string name42Cn;
    std::string name43Cn;
    // This character takes three bytes in UTF-8, so 42 of them make 126 bytes and 43 make 129. The
    // name limit is thus counted in bytes, not characters.
    for (int i = 0; i < 42; ++i) {
        name42Cn += "名";
    }
    name43Cn = name42Cn + "名";
    // The pair sits on either side of the limit for the long texts: 1023 bytes pass and 1024 fail.
    const std::string long1023(1023, 'a');
    const std::string long1024(1024, 'a');
    struct Case {
        const char* label;
        std::string id;
        std::string entry;
        std::string error;  // "" for a valid rule
    };
    // The category must be a display name such as "CSR"; the key "csr" is refused. In the
    // joined-prompt case the items hold 600 + 422 = 1022 letters, which would fit alone, so
    // whatever the joining adds counts towards the limit too. The last case breaks everything at
    // once and fixes the order of the texts: id, category, level, name, description, influence,
    // prompt, repair.
    const Case cases[] = {
        {"valid", "oem_rule_csr_001", entry(), ""},
        {"list prompt instead of main prompt", "oem_rule_csr_002", entry(R"("errorListTemplate": ["a", "b"])"), ""},
        {"invalid id only", "bad_id", entry("", "\"自定义类型\"", "\"严重\""), ID_ERROR},
        {"category key instead of display name", "oem_rule_csr_003", entry("", "\"csr\""), "模型名称" + R},
        {"device tree is no category", "oem_rule_csr_004", entry("", "\"设备树\""), "模型名称" + R},
        {"category absent", "oem_rule_csr_005", entry("", "1"), "模型名称" + R},
        {"wire alarm level", "oem_rule_csr_006", entry("", "\"CSR\"", "\"high\""), "错误级别" + R},
        {"name of 126 bytes", "oem_rule_csr_007", entry("\"name\": \"" + name42Cn + "\""), ""},
        {"name of 129 bytes", "oem_rule_csr_008", entry("\"name\": \"" + name43Cn + "\""), "规则名称" + R},
        {"description of 1023 bytes", "oem_rule_csr_009", entry("\"description\": \"" + long1023 + "\""), ""},
        {"description of 1024 bytes", "oem_rule_csr_010", entry("\"description\": \"" + long1024 + "\""),
         "规则描述" + R},
        {"influence of 1024 bytes", "oem_rule_csr_011", entry("\"errorInfluence\": \"" + long1024 + "\""),
         "错误影响" + R},
        {"main prompt of 1024 bytes", "oem_rule_csr_012", entry("\"mainErrorTemplate\": \"" + long1024 + "\""),
         "错误提示" + R},
        {"empty main prompt, list of numbers", "oem_rule_csr_013",
         entry(R"("mainErrorTemplate": "", "errorListTemplate": [1, 2])"), "错误提示" + R},
        {"list prompt joined over the limit", "oem_rule_csr_014",
         entry("\"errorListTemplate\": [\"" + std::string(600, 'a') + "\", \"" + std::string(422, 'a') + "\"]"),
         "错误提示" + R},
        {"no repair suggestion", "oem_rule_csr_015",
         R"({"category": "CSR", "alarmLevel": "一般", "mainErrorTemplate": "e"})", "修复建议" + R},
        {"every fault", "oem_rule_x_1",
         "{\"category\": \"csr\", \"alarmLevel\": 3, \"name\": \"" + name43Cn + "\", \"description\": \"" + long1024 +
             "\", \"errorInfluence\": \"" + long1024 + "\"}",
         ID_ERROR + "模型名称" + R + "错误级别" + R + "规则名称" + R + "规则描述" + R + "错误影响" + R + "错误提示" +
             R + "修复建议" + R},
    };
    for (const Case& c : cases) {
        // Each pass overwrites the file with a single rule, so the ids returned must be exactly
        // that one.
        writeDefinitions("{\"" + c.id + "\": " + c.entry + "}");
        const auto [ids, errors, counts] = ExtendRuleCheck::checkExtendRules();
        ASSERT_EQ(ids, std::vector<std::string>{c.id}) << c.label;
        if (c.error.empty()) {
            // A valid rule has no entry at all in the error map, not an empty one. The text after
            // << is only evaluated on failure, when the map holds this id, so begin() is then
            // dereferenceable.
            EXPECT_FALSE(errors.contains(c.id)) << c.label << ": " << errors.begin()->second;
        } else {
            // Stops before at(), which would throw for an absent id and hide which case failed.
            ASSERT_TRUE(errors.contains(c.id)) << c.label;
            EXPECT_EQ(errors.at(c.id), c.error) << c.label;
        }
    }
}

TEST_F(ExtendRuleCheckTest, CountsRulesPerModelByValidCategoryWhateverElseIsWrong) {
    writeDefinitions("{\"oem_rule_csr_1\": " + entry() +                        //
                     ", \"bad\": " + entry("", "\"自定义类型\"", "\"严重\"") +  //
                     ", \"oem_rule_mds_2\": " + entry("", "\"IPMI\"") +         //
                     ", \"oem_rule_mds_3\": " + entry("", "\"设备树\"") +       //
                     ", \"text\": \"not a rule\", \"list\": [1]}");
    // The constructor reads the definition file, so the object must be created after
    // writeDefinitions.
    const ExtendRuleCheck check;
    // Ids come in file order. "text" and "list" are missing because their values aren't JSON
    // objects, and they raise no error either.
    EXPECT_EQ(check.ruleIds, (std::vector<std::string>{"oem_rule_csr_1", "bad", "oem_rule_mds_2", "oem_rule_mds_3"}));
    // The model follows from the category, not from the id: "bad" is counted in spite of its
    // invalid id, while "oem_rule_mds_3" is not, as its category is refused. Three rules have a
    // valid category but the counts add up to 4, so a rule can count for more than one model.
    const std::map<std::string, std::int64_t> expected{{"factory", 0},          {"mds", 2}, {"device_tree", 0},
                                                       {"resource_tree", 1},    {"dds", 0}, {"csr", 1},
                                                       {"interface_mapping", 0}};
    EXPECT_EQ(check.modelRuleCounts, expected);
    EXPECT_EQ(check.ruleErrors.size(), 2U);
}

TEST_F(ExtendRuleCheckTest, MissingOrEmptyFileGivesNoRuleAndZeroCounts) {
    // A null pointer stands for no file. The cast is needed because the list's element type can't
    // be deduced from a bare nullptr next to a string literal.
    for (const char* content : {static_cast<const char*>(nullptr), "{}"}) {
        // Removing a file that doesn't exist only returns false, so the first pass is fine.
        fs::remove(ExtendRuleCheck::definitionFile());
        if (content != nullptr) {
            writeDefinitions(content);
        }
        const ExtendRuleCheck check;
        EXPECT_TRUE(check.ruleIds.empty());
        EXPECT_TRUE(check.ruleErrors.empty());
        // The map lists all seven models with a zero instead of being empty, so a reader can look
        // up a model without testing for it.
        ASSERT_EQ(check.modelRuleCounts.size(), 7U);
        for (const auto& [model, count] : check.modelRuleCounts) {
            EXPECT_EQ(count, 0) << model;
        }
        ExtendRuleCheck::loadRules();
        EXPECT_TRUE(CheckRuleCollection::extendRules().empty());
    }
}

TEST_F(ExtendRuleCheckTest, FileThatIsNoJsonObjectThrows) {
    // The first text is valid JSON of the wrong kind and the second is no JSON at all. Both must
    // end in the same message prefix.
    for (const char* content : {"[1, 2]", "{not json"}) {
        writeDefinitions(content);
        try {
            ExtendRuleCheck::checkExtendRules();
            FAIL() << content;
        } catch (const std::runtime_error& e) {
            // rfind with start position 0 can only match at the very beginning, so this checks a
            // prefix. What follows it is left open.
            EXPECT_EQ(std::string(e.what()).rfind("Invalid json object in file 'grammar_check.json': ", 0), 0U)
                << e.what();
        }
        // Loading passes the failure on and doesn't treat a broken file as one without rules.
        EXPECT_THROW(ExtendRuleCheck::loadRules(), std::runtime_error) << content;
    }
}

TEST_F(ExtendRuleCheckTest, LoadingKeepsEveryRuleAndMarksOnlyInvalidOnes) {
    // Rules 1 and 2 both bring an errorInfo of their own. The valid rule keeps "mine" and its
    // unknown key "extra", while the invalid one has its text replaced by the error found. The
    // member that is no object is dropped.
    writeDefinitions("{\"oem_rule_csr_1\": " + entry(R"("errorInfo": "mine", "extra": 5)") +  //
                     ", \"oem_rule_csr_2\": " + entry(R"("errorInfo": "mine")", "\"csr\"") +  //
                     ", \"oem_rule_csr_3\": " + entry() + ", \"skipped\": 1}");
    ExtendRuleCheck::loadRules();
    const auto rules = CheckRuleCollection::extendRules();
    ASSERT_EQ(rules.size(), 3U);
    EXPECT_EQ(rules.at("oem_rule_csr_1").getString("errorInfo"), "mine");
    EXPECT_EQ(rules.at("oem_rule_csr_1").getInt("extra"), 5);
    EXPECT_EQ(rules.at("oem_rule_csr_2").getString("errorInfo"), "模型名称" + R);
    // A valid rule gets no errorInfo key added, not even an empty one.
    EXPECT_FALSE(rules.at("oem_rule_csr_3").hasKey("errorInfo"));
}

}  // namespace
