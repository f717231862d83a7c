// The configured rule: the settings read from a rule entry, the branch and run tests, and how rules hand
// their issues to the file context.
#include "base/task/grammar/check_rule.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/repo_instance.h"
#include "base/common/users/user.h"
#include "base/constant/alarm_level.h"
#include "base/constant/model_name.h"
#include "base/constant/rule_category.h"
#include "base/task/grammar/check_rule_collection.h"
#include "base/task/grammar/complex_check_rule.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/task/grammar/schema/schema_check_payload.h"
#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/json/json_value.h"
#include "support/test_env.h"

namespace {

using base::common::repos::RepoFileItem;
using base::common::repos::RepoGenrePool;
using base::common::repos::RepoInstance;
using base::common::users::User;
using base::constant::AlarmLevel;
using base::constant::ModelName;
using base::constant::RuleCategory;
using base::task::grammar::CheckRule;
using base::task::grammar::CheckRuleCollection;
using base::task::grammar::ComplexCheckRule;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::GrammarFileContext;
using base::task::grammar::GrammarIssue;
using base::task::grammar::GrammarModelContext;
using base::task::grammar::schema::SchemaCheckPayLoad;
using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

// Settings other than name and category are optional, and a value of the wrong kind is treated
// like a missing one instead of failing.
TEST(CheckRuleConfigTest, ReadsEveryKeyWithItsDefault) {
    // The member defaults are what a rule with only name and category gets, so a case lists just
    // the settings that differ and {} means all defaults. Designated initializers have to follow
    // the declaration order here, which matters when a member is added or moved.
    struct Expected {
        AlarmLevel alarmLevel = AlarmLevel::high;
        RuleCategory category = RuleCategory::csr;
        bool ciEnabled = false;
        bool disabledForWeb = false;
        bool needManifest = false;
        bool southRebuildBranch = false;
        std::vector<std::string> requireRepo = {};
        std::string description = "";
        std::string errorInfluence = "";
    };
    struct Case {
        const char* label;
        const char* config;
        Expected expected;
    };
    // Category and alarm level are accepted both by wire name and by display name. The key disable
    // ends up in disabledForWeb. In requireRepo, entries that are not strings are skipped, so [a,
    // 1, b] gives a and b, while a bare string in place of the array gives an empty list.
    const Case cases[] = {
        {"defaults", R"({"name": "n", "category": "csr"})", {}},
        {"display-name category", R"({"name": "n", "category": "IPMI"})", {.category = RuleCategory::ipmi}},
        {"wire alarm level",
         R"({"name": "n", "category": "csr", "alarmLevel": "medium"})",
         {.alarmLevel = AlarmLevel::medium}},
        {"display alarm level",
         R"({"name": "n", "category": "csr", "alarmLevel": "一般"})",
         {.alarmLevel = AlarmLevel::medium}},
        {"low alarm level",
         R"({"name": "n", "category": "csr", "alarmLevel": "提示"})",
         {.alarmLevel = AlarmLevel::low}},
        {"alarm level of another kind", R"({"name": "n", "category": "csr", "alarmLevel": 3})", {}},
        {"every setting",
         R"({"name": "n", "category": "mds", "description": "d", "errorInfluence": "i", "ciEnabled": true,
             "disable": true, "needManifest": true, "southRebuildBranch": true, "requireRepo": ["a", 1, "b"]})",
         {.category = RuleCategory::mds,
          .ciEnabled = true,
          .disabledForWeb = true,
          .needManifest = true,
          .southRebuildBranch = true,
          .requireRepo = {"a", "b"},
          .description = "d",
          .errorInfluence = "i"}},
        {"settings of other kinds count as absent",
         R"({"name": "n", "category": "csr", "description": 1, "errorInfluence": [], "ciEnabled": "true",
             "disable": 1, "needManifest": "yes", "southRebuildBranch": null, "requireRepo": "a"})",
         {}},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh rule, so no setting can carry over from the case before. The id
        // comes from the first argument, not from the JSON.
        const CheckRule rule("rule_x", FastJsonObject(std::string(c.config)));
        EXPECT_EQ(rule.ruleId, "rule_x") << c.label;
        EXPECT_EQ(rule.name, "n") << c.label;
        EXPECT_EQ(rule.category, c.expected.category) << c.label;
        EXPECT_EQ(rule.alarmLevel, c.expected.alarmLevel) << c.label;
        EXPECT_EQ(rule.description, c.expected.description) << c.label;
        EXPECT_EQ(rule.errorInfluence, c.expected.errorInfluence) << c.label;
        EXPECT_EQ(rule.ciEnabled, c.expected.ciEnabled) << c.label;
        EXPECT_EQ(rule.disabledForWeb, c.expected.disabledForWeb) << c.label;
        EXPECT_EQ(rule.needManifest, c.expected.needManifest) << c.label;
        EXPECT_EQ(rule.southRebuildBranch, c.expected.southRebuildBranch) << c.label;
        EXPECT_EQ(rule.requireRepo, c.expected.requireRepo) << c.label;
        // None of the configurations brings a whitelist, so it has to start out empty.
        EXPECT_TRUE(rule.whitelist.isEmpty()) << c.label;
    }
}

// The counterpart of the lenient settings above: name and category must be present as strings, and
// a text that names no known category or alarm level is refused. An alarm level of 3 therefore
// falls back to high, whereas the text critical throws.
TEST(CheckRuleConfigTest, RequiredKeysAndInvalidTextsStopConstruction) {
    struct Case {
        const char* config;
        const char* message;  // null: any failure of the JSON reader's kind check
    };
    // The two cases with several faults fix the order of reading: the first fault met decides the
    // message, so name is reported ahead of category, and category ahead of the alarm level.
    const Case cases[] = {
        {R"({"category": "csr"})", "Missing key 'name' in json object"},
        {R"({"name": "n"})", "Missing key 'category' in json object"},
        {R"({"name": "n", "category": "CSR-X"})", "Invalid category 'CSR-X'"},
        {R"({"name": "n", "category": "csr", "alarmLevel": "critical"})", "Invalid AlarmLevel: critical"},
        // "name" fails before "category" and "alarmLevel".
        {R"({"category": "bad", "alarmLevel": "bad"})", "Missing key 'name' in json object"},
        {R"({"name": "n", "category": "bad", "alarmLevel": "bad"})", "Invalid category 'bad'"},
        {R"({"name": 1, "category": "csr"})", nullptr},
        {R"({"name": "n", "category": ["csr"]})", nullptr},
    };
    for (const Case& c : cases) {
        try {
            CheckRule rule("rule_x", FastJsonObject(std::string(c.config)));
            // Reaching this line means the constructor accepted a configuration it had to refuse.
            ADD_FAILURE() << c.config;
        } catch (const base::util::json::JsonKindError&) {
            // Handlers are tried in order, so this one must stay ahead of the general one below to
            // receive kind errors even if they are runtime errors as well. Only cases without an
            // expected message may end here.
            EXPECT_EQ(c.message, nullptr) << c.config;
        } catch (const std::runtime_error& e) {
            // The null check comes first because a case without a message must not arrive here,
            // and printing the failing configuration tells which one did.
            ASSERT_NE(c.message, nullptr) << c.config << ": " << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The templates follow the same lenient reading as the other settings: 2 is dropped from the list,
// a number as main template gives an empty text, and both a missing list and a string in its place
// give an empty one.
TEST(CheckRuleConfigTest, CodedRuleReadsItsTemplates) {
    const ComplexCheckRule full("rule_y", FastJsonObject(std::string(
                                              R"({"name": "n", "category": "csr", "mainErrorTemplate": "m 1%",
                                                  "errorListTemplate": ["a", 2, "b"], "repairSugTemplate": ["s"]})")));
    EXPECT_EQ(full.mainErrorTemplate, "m 1%");
    EXPECT_EQ(full.errorListTemplate, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(full.repairSugTemplate, std::vector<std::string>{"s"});

    const ComplexCheckRule other(
        "rule_y", FastJsonObject(std::string(
                      R"({"name": "n", "category": "csr", "mainErrorTemplate": 1, "errorListTemplate": "a"})")));
    EXPECT_EQ(other.mainErrorTemplate, "");
    EXPECT_TRUE(other.errorListTemplate.empty());
    EXPECT_TRUE(other.repairSugTemplate.empty());
}

// The flag restricts a rule in one direction only: a flagged rule matches just the south-rebuild
// branch, while an unflagged rule matches there as well as elsewhere.
TEST(CheckRuleConfigTest, SouthRebuildRulesBelongToThatBranchOnly) {
    const CheckRule both("a", FastJsonObject(std::string(R"({"name": "n", "category": "csr"})")));
    const CheckRule south(
        "b", FastJsonObject(std::string(R"({"name": "n", "category": "csr", "southRebuildBranch": true})")));
    EXPECT_TRUE(both.matchBranch(false));
    EXPECT_TRUE(both.matchBranch(true));
    EXPECT_FALSE(south.matchBranch(false));
    EXPECT_TRUE(south.matchBranch(true));
}

// A coded rule that reports through the three-argument form and tags what reaches its override.
class TaggingRule : public ComplexCheckRule {
  public:
    // The id is fixed, so a test can tell the id tagged, set by the override, from the rule's own.
    explicit TaggingRule(const FastJsonObject& config) : ComplexCheckRule("rule_tag", config) {}
    using ComplexCheckRule::appendIssue;
    // Declaring this overload hides the inherited ones of the same name, which is why the
    // using-declaration above is needed to call the three-argument form on this class. The issue
    // arrives by value, so it can be altered and moved on. The qualified call goes straight to the
    // base version; an unqualified one would dispatch back here without end.
    void appendIssue(GrammarFileContext& context, GrammarIssue issue) const override {
        issue.ruleId = "tagged";
        ComplexCheckRule::appendIssue(context, std::move(issue));
    }
};

// A file context on a real (tiny) repository, with the run's option, model context and user.
class RuleRunTest : public ::testing::Test {
  protected:
    // The path setup and the rule collection are static state shared by all tests of the process,
    // so each test points the first at its own temporary home and empties the second before it
    // builds anything.
    void SetUp() override {
        base::util::files::KestrelPath::init(home_.path());
        CheckRuleCollection::clear();
        // Writing the file also creates the comp folder, which the repository instance below takes
        // as its path.
        workspace_.write("comp/mds/service.json", R"({"name": "comp"})");
        repo_ = std::make_unique<RepoInstance>("comp", (workspace_.path() / "comp").string(), RepoGenrePool::MDS());
        // The item is built from the repository object, so repo_ has to exist first.
        item_ = std::make_unique<RepoFileItem>(RepoGenrePool::MDS().subDirsInfo.front(), *repo_);
        user_.setNeedRefresh(false);
        // Nothing here creates the folder of extra. The entry is enough for the
        // required-repositories case below, which shows that a requirement is met by the name
        // being mapped for the user.
        user_.setRepoPaths({{"comp", repo_->path}, {"extra", "/nowhere"}});
    }
    // Undoes the static state from SetUp, so that later tests in the same process do not find
    // these rules or a path to a home that has been deleted.
    void TearDown() override {
        CheckRuleCollection::clear();
        base::util::files::KestrelPath::reset();
    }

    // Registers the rule so that a run restricted to rule ids can select it.
    static std::shared_ptr<const CheckRule> registered(const std::string& id, const std::string& config) {
        // The collection and the caller share ownership, so the returned rule stays valid for the
        // test whatever happens to the collection meanwhile.
        auto rule = std::make_shared<const ComplexCheckRule>(id, FastJsonObject(config));
        CheckRuleCollection::putComplexRule(id, rule);
        return rule;
    }

    test::TempDir home_;
    test::TempDir workspace_;
    User user_{"0"};
    // Members are destroyed in reverse order, so the item goes before the repository it was built
    // from, and both go before the temporary folders.
    std::unique_ptr<RepoInstance> repo_;
    std::unique_ptr<RepoFileItem> item_;
};

// Any single reason is enough to skip a rule, so each case sets up one condition and leaves the
// others harmless.
TEST_F(RuleRunTest, SkipValidateDecidesByManifestBranchSelectionAndRepositories) {
    struct Case {
        const char* label;
        const char* config;
        bool isManifest;
        bool southRebuildFile;
        // No value means the run is not restricted to certain rules; a list restricts it to the
        // ids named, so a list holding only other skips rule_r.
        std::optional<std::vector<std::string>> selectedRules;
        bool skipped;
    };
    const char* const plain = R"({"name": "n", "category": "mds"})";
    // The manifest and branch cases cross the two flags on purpose: the manifest rule is skipped
    // although the file is on the south-rebuild branch, and the south-rebuild rule is skipped
    // although it is a manifest run. Neither flag can stand in for the other. For requireRepo
    // every listed repository has to be there, so comp with gone is skipped, while an empty list
    // asks for nothing.
    const Case cases[] = {
        {"plain rule runs", plain, false, false, std::nullopt, false},
        {"manifest rule outside the manifest run", R"({"name": "n", "category": "mds", "needManifest": true})", false,
         true, std::nullopt, true},
        {"manifest rule in the manifest run", R"({"name": "n", "category": "mds", "needManifest": true})", true, false,
         std::nullopt, false},
        {"south-rebuild rule off the branch", R"({"name": "n", "category": "mds", "southRebuildBranch": true})", true,
         false, std::nullopt, true},
        {"south-rebuild rule on the branch", R"({"name": "n", "category": "mds", "southRebuildBranch": true})", false,
         true, std::nullopt, false},
        {"rule not selected", plain, false, false, std::vector<std::string>{"other"}, true},
        {"rule selected", plain, false, false, std::vector<std::string>{"rule_r"}, false},
        {"required repositories present", R"({"name": "n", "category": "mds", "requireRepo": ["comp", "extra"]})",
         false, false, std::nullopt, false},
        {"one required repository missing", R"({"name": "n", "category": "mds", "requireRepo": ["comp", "gone"]})",
         false, false, std::nullopt, true},
        {"empty requirement", R"({"name": "n", "category": "mds", "requireRepo": []})", false, false, std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        // The rule is registered before the option is built, because an option that names rule ids
        // looks to the collection for them.
        const auto rule = registered("rule_r", c.config);
        const GrammarCheckOption option(true, false, std::nullopt, c.selectedRules);
        GrammarModelContext modelContext(option, ModelName::mds, user_);
        // The manifest flag belongs to the model context and the branch flag to the file context.
        // Both are set after construction, so they must be in place before skipValidate reads
        // them.
        modelContext.isManifest = c.isManifest;
        GrammarFileContext fileContext("comp/mds/service.json", *item_, modelContext);
        fileContext.southRebuildBranch = c.southRebuildFile;
        EXPECT_EQ(rule->skipValidate(fileContext), c.skipped) << c.label;
    }
}

TEST_F(RuleRunTest, RulesHandIssuesToTheContextMarkedWithThemselves) {
    const FastJsonObject config(std::string(R"({"name": "n", "category": "mds", "alarmLevel": "low"})"));
    // The issues point back to their rules, so both rules are declared ahead of the contexts and
    // outlive them.
    const CheckRule plain("rule_plain", config);
    const TaggingRule coded(config);
    const GrammarCheckOption option(true, false);
    GrammarModelContext modelContext(option, ModelName::mds, user_);
    GrammarFileContext fileContext("comp/mds/service.json", *item_, modelContext);

    // No parameters are given, so the placeholder 1% has to come through as plain text.
    plain.appendIssue(fileContext, "错误 1%", "建议");
    // The call uses the three-argument form, and the tag checked below proves that this form
    // passes through the virtual override instead of storing the issue directly.
    coded.appendIssue(fileContext, "错误", "建议");
    // This has to be an ASSERT, since the lines below index into the list and would read past its
    // end if an issue were missing. The issues are kept in the order in which they were appended.
    ASSERT_EQ(fileContext.issuesCount(), 2);
    const GrammarIssue& first = fileContext.issues()[0];
    // The pointer is compared, not the id, so the issue must refer to this very rule object and
    // not to a copy.
    EXPECT_EQ(first.rule, &plain);
    EXPECT_FALSE(first.isComplexRule);
    EXPECT_EQ(first.errorMsg, "错误 1%");
    EXPECT_EQ(first.repairSuggestion, "建议");
    const GrammarIssue& second = fileContext.issues()[1];
    EXPECT_EQ(second.rule, &coded);
    // The mark tells issues of coded rules from those of configured ones; it is set although the
    // override changed the issue on its way.
    EXPECT_TRUE(second.isComplexRule);
    EXPECT_EQ(second.ruleId, "tagged");
}

// The base class answers all three forms of validate, for a payload, a bare JSON value and a whole
// file, by doing nothing. A coded rule can therefore override only the form it needs, and calls to
// the others add no issues.
TEST_F(RuleRunTest, CodedRuleWithoutValidateReportsNothing) {
    const ComplexCheckRule rule("rule_quiet", FastJsonObject(std::string(R"({"name": "n", "category": "mds"})")));
    const GrammarCheckOption option(true, false);
    GrammarModelContext modelContext(option, ModelName::mds, user_);
    GrammarFileContext fileContext("comp/mds/service.json", *item_, modelContext);
    const SchemaCheckPayLoad payload(JsonValue::parse(R"({"a": 1})"));
    rule.validate(payload, fileContext);
    rule.validate(payload.value, fileContext);
    rule.validate(fileContext);
    EXPECT_EQ(fileContext.issuesCount(), 0);
}

}  // namespace
