// The CSR rule base: key and 0/1-value checks with their issue lines, the whole-file usage, topology and
// reference checks, and the property-definition lookups over the model and file data.
#include "base/task/grammar/strategy/csr_base_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/common/repos/repo_file_item.h"
#include "base/common/repos/repo_genre_pool.h"
#include "base/common/repos/repo_instance.h"
#include "base/common/users/user.h"
#include "base/constant/model_name.h"
#include "base/task/grammar/grammar_check_option.h"
#include "base/task/grammar/grammar_file_context.h"
#include "base/task/grammar/grammar_model_context.h"
#include "base/util/files/kestrel_path.h"
#include "support/test_env.h"

namespace {

using base::common::repos::RepoFileItem;
using base::common::repos::RepoGenrePool;
using base::common::repos::RepoInstance;
using base::constant::ModelName;
using base::task::grammar::CsrModelContext;
using base::task::grammar::GrammarCheckOption;
using base::task::grammar::GrammarFileContext;
using base::task::grammar::GrammarIssue;
using base::task::grammar::strategy::BASE_ERROR_TEMPLATE;
using base::task::grammar::strategy::BASE_SUGGESTION_TEMPLATE;
using base::task::grammar::strategy::CsrBaseCheck;
using base::task::grammar::strategy::getDevPropDefinitions;
using base::task::grammar::strategy::getObjectDevInterfaces;
using base::task::grammar::strategy::getPropDefinitions;
using base::util::json::FastJsonObject;
using Names = std::set<std::string>;

// Templates as the key rules configure them: 0 the missing key, 2 the 0/1 value.
constexpr char OWN_ISSUE_CONFIG[] = R"({"name": "测试", "category": "csr", "alarmLevel": "一般",
    "errorListTemplate": ["缺少属性1%", "", "属性值1%不是0或1"],
    "repairSugTemplate": ["请添加1%", "", "请改为0或1"]})";
// For a rule that opens an issue of its own: 1% takes the object and 2% the property, so the error
// reads "对象Chip_1缺少属性Address" for Chip_1 and Address. There is only an entry 0, which the
// missing-template test depends on.
constexpr char NEW_ISSUE_CONFIG[] = R"({"name": "测试", "category": "csr",
    "errorListTemplate": ["对象1%缺少属性2%"], "repairSugTemplate": ["请为对象1%添加2%"]})";

// Builds the chain a CSR rule works on, each part from the one before: a repo over the temporary
// vpd folder, a file item of that repo, the model context, and the file context that joins item
// and model. Tests then swap the file's content and fill the data maps as they need.
class CsrBaseCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // KestrelPath is state shared by the whole process, so TearDown resets it; otherwise the
        // next test would start with the path of a deleted folder.
        base::util::files::KestrelPath::init(home_.path());
        workspace_.write("vpd/Board.sr", "{}");
        repo_ = std::make_unique<RepoInstance>("vpd", (workspace_.path() / "vpd").string(), RepoGenrePool::VPD_CSR());
        item_ = std::make_unique<RepoFileItem>(RepoGenrePool::VPD_CSR().subDirsInfo.front(), *repo_);
        model_ = std::make_unique<CsrModelContext>(option_, ModelName::csr, user_);
        file_ = std::make_unique<GrammarFileContext>("vpd/Board.sr", *item_, *model_);
    }
    void TearDown() override { base::util::files::KestrelPath::reset(); }

    // Replaces the content of the one shared file context and returns that same object. A
    // reference from an earlier call therefore sees the new content too, and issues already
    // collected stay in it.
    GrammarFileContext& withContent(const std::string& text) {
        file_->fileContent = FastJsonObject(text);
        return *file_;
    }
    // An issue that holds only its heading lines. The checks append numbered lines below it, so
    // tests compare against this text plus "\n1、" and the finding.
    static GrammarIssue headed() {
        GrammarIssue issue;
        issue.err(BASE_ERROR_TEMPLATE, {"Board.sr", "Chip_1"})
            .suggest(BASE_SUGGESTION_TEMPLATE, {"Board.sr", "Chip_1"});
        return issue;
    }

    test::TempDir home_;
    test::TempDir workspace_;
    base::common::users::User user_{"0"};
    GrammarCheckOption option_{false, false, std::vector<ModelName>{ModelName::csr}};
    // Members are destroyed in reverse order, so the file context goes before the item and model
    // it was built from, and the item before its repo. Keep this order when adding members.
    std::unique_ptr<RepoInstance> repo_;
    std::unique_ptr<RepoFileItem> item_;
    std::unique_ptr<CsrModelContext> model_;
    std::unique_ptr<GrammarFileContext> file_;
    // The two rules differ only in their templates: the first words its lines for an issue
    // supplied by the caller, the second for an issue the check creates itself.
    const CsrBaseCheck ownIssueRule_{"rule_csr_test", FastJsonObject(std::string(OWN_ISSUE_CONFIG))};
    const CsrBaseCheck newIssueRule_{"rule_csr_test", FastJsonObject(std::string(NEW_ISSUE_CONFIG))};
};

TEST_F(CsrBaseCheckTest, MissingKeyIsReportedOnTheGivenIssueOrOnANewOne) {
    const FastJsonObject obj(R"({"Null": null, "Empty": ""})");
    GrammarFileContext& ctx = withContent("{}");

    // Only absence counts as missing: a key holding null or an empty string passes.
    EXPECT_TRUE(newIssueRule_.checkKeyExists("Chip_1", obj, "Null", ctx));
    EXPECT_TRUE(newIssueRule_.checkKeyExists("Chip_1", obj, "Empty", ctx));
    // With the reporting flag off, the answer is still false but no issue is stored, as the count
    // of 0 below confirms.
    EXPECT_FALSE(newIssueRule_.checkKeyExists("Chip_1", obj, "Address", ctx, false));
    EXPECT_EQ(ctx.issuesCount(), 0);

    // Without an issue from the caller, the check stores a new one in the file context, filled
    // with object and key and pointing back to the rule that raised it.
    EXPECT_FALSE(newIssueRule_.checkKeyExists("Chip_1", obj, "Address", ctx));
    ASSERT_EQ(ctx.issuesCount(), 1);
    EXPECT_EQ(ctx.issues()[0].errorMsg, "对象Chip_1缺少属性Address");
    EXPECT_EQ(ctx.issues()[0].repairSuggestion, "请为对象Chip_1添加Address");
    EXPECT_EQ(ctx.issues()[0].rule, &newIssueRule_);

    GrammarIssue issue = headed();
    // With an issue from the caller, the finding becomes a numbered line under its heading. The
    // template's 1% is now the key, since the heading already names the object.
    EXPECT_FALSE(ownIssueRule_.checkKeyExists("Chip_1", obj, "Address", ctx, true, &issue));
    EXPECT_EQ(issue.errorMsg, "CSR文件（Board.sr）中的Chip_1存在如下问题：\n1、缺少属性Address");
    EXPECT_EQ(issue.repairSuggestion, "对CSR文件（Board.sr）中的Chip_1进行如下修改：\n1、请添加Address");
    EXPECT_EQ(ctx.issuesCount(), 1);  // the caller hands its issue over
}

TEST_F(CsrBaseCheckTest, PresenceMustEvaluateToZeroOrOne) {
    struct Case {
        const char* object;
        std::optional<std::string> reported;  // the error line, none when accepted
    };
    // Accepted are the integers 0 and 1, "#/" and "<=/" references, and expressions whose two
    // conditional branches are 0 and 1, with or without spaces. A bare ${Slot} or a sum such as $1
    // + 2 could give other values and is reported. In the message, the string "1" keeps its
    // quotes, which tells it from the number 1, while text with ${Slot} is shown without them.
    const Case cases[] = {
        {R"({"Presence": 0})", std::nullopt},
        {R"({"Presence": 1})", std::nullopt},
        {R"({"Presence": "#/Scanner_1.Value"})", std::nullopt},
        {R"({"Presence": "<=/Scanner_1.Value"})", std::nullopt},
        {R"x({"Presence": "${Slot} |> expr($1 == 1 ? 1 : 0)"})x", std::nullopt},
        {R"x({"Presence": "${Slot} |> expr($1 ?0:1)"})x", std::nullopt},
        {R"({"Presence": "${Slot}"})", "属性值${Slot}不是0或1"},
        {R"x({"Presence": "${Slot} |> expr($1 + 2)"})x", "属性值${Slot} |> expr($1 + 2)不是0或1"},
        {R"({"Presence": 2})", "属性值2不是0或1"},
        {R"({"Presence": "1"})", "属性值\"1\"不是0或1"},
        {R"({"Presence": true})", "属性值true不是0或1"},
        {R"({"Presence": null})", "属性值null不是0或1"},
        {R"({})", "缺少属性Presence"},
    };
    GrammarFileContext& ctx = withContent("{}");
    for (const Case& c : cases) {
        GrammarIssue issue = headed();
        const std::string heading = issue.errorMsg;
        ownIssueRule_.checkPresence("Chip_1", FastJsonObject(std::string(c.object)), ctx, issue);
        EXPECT_EQ(issue.errorMsg, c.reported ? heading + "\n1、" + *c.reported : heading) << c.object;
        // One call adds at most one finding: a missing key must not be reported a second time as a
        // bad value.
        EXPECT_EQ(issue.repairSuggestion.find("\n2、"), std::string::npos) << c.object;
    }

    GrammarIssue issue = headed();
    // The 2 selects the template for a bad value, and the last argument names the property to test
    // in place of Presence.
    ownIssueRule_.checkStaticOrSyncExpr("Chip_1", FastJsonObject(R"({"PowerState": 1.0})"), ctx, issue, 2,
                                        "PowerState");
    EXPECT_EQ(issue.errorMsg, headed().errorMsg + "\n1、属性值1.0不是0或1") << "a float is no integer";
    const std::string before = issue.errorMsg;
    // The final false makes the key optional, so an object without it leaves the issue as it was.
    ownIssueRule_.checkStaticOrSyncExpr("Chip_1", FastJsonObject("{}"), ctx, issue, 2, "PowerState", false);
    EXPECT_EQ(issue.errorMsg, before);
    EXPECT_EQ(ctx.issuesCount(), 0);
}

TEST_F(CsrBaseCheckTest, MissingTemplateFailsTheRule) {
    GrammarFileContext& ctx = withContent("{}");
    GrammarIssue issue = headed();
    // The value 5 needs the template at index 2, but this rule has only index 0. The check throws
    // and does not drop the finding silently.
    EXPECT_THROW(newIssueRule_.checkPresence("Chip_1", FastJsonObject(R"({"Presence": 5})"), ctx, issue),
                 std::runtime_error);
    // Here the template exists but has no 1% to take the key name. That is refused as well, and
    // the caller's issue must come out of the failed call without a half-written line.
    const CsrBaseCheck noPlaceholder(
        "rule_csr_test",
        FastJsonObject(std::string(
            R"({"name": "n", "category": "csr", "errorListTemplate": ["缺少属性"], "repairSugTemplate": ["添加"]})")));
    const std::string before = issue.errorMsg;
    EXPECT_THROW(noPlaceholder.checkKeyExists("Chip_1", FastJsonObject("{}"), "Presence", ctx, true, &issue),
                 std::runtime_error);
    EXPECT_EQ(issue.errorMsg, before);
    EXPECT_EQ(ctx.issuesCount(), 0);
}

TEST_F(CsrBaseCheckTest, UsageCountsReferencesOfOtherObjects) {
    // checkUsage returns the names from the given set that nothing uses. Chip_A and Chip_B use
    // each other, Chip_Self refers only to itself, and the "::" in front of Chip_Accessed is not
    // part of the name. Values that are no strings or objects, such as 3 and 5, are passed over.
    const GrammarFileContext& ctx = withContent(R"({"Objects": {
        "Chip_A": {"Ref": "#/Chip_B.Value"},
        "Chip_B": {"Ref": "#/Chip_A"},
        "Chip_Self": {"Ref": "#/Chip_Self.Value"},
        "Scanner_1": {"Chip": "#/Chip_Scanned.Value", "Sync": "<=/Chip_Synced.Value"},
        "Accessor_1": {"Chip": "#/::Chip_Accessed.Value", "Count": 3},
        "Plain": 5
    }})");
    const Names all = {"Chip_A", "Chip_B", "Chip_Self", "Chip_Scanned", "Chip_Synced", "Chip_Accessed"};

    // By default only "#/" references count, so Chip_Synced, reached through "<=/" alone, is
    // unused, and so is Chip_Self, because a reference to oneself is no use.
    EXPECT_EQ(CsrBaseCheck::checkUsage(all, ctx), (Names{"Chip_Self", "Chip_Synced"}));
    // In sync mode only "<=/" counts, so Chip_Synced is the one name that drops out.
    EXPECT_EQ(CsrBaseCheck::checkUsage(all, ctx, "sync"),
              (Names{"Chip_A", "Chip_B", "Chip_Self", "Chip_Scanned", "Chip_Accessed"}));
    // Limiting the search to Scanner leaves only the references held by Scanner_1, so Chip_Scanned
    // alone is used.
    EXPECT_EQ(CsrBaseCheck::checkUsage(all, ctx, "ref", "Scanner"),
              (Names{"Chip_A", "Chip_B", "Chip_Self", "Chip_Synced", "Chip_Accessed"}));
    EXPECT_THROW(CsrBaseCheck::checkUsage(all, ctx, "ref", "NoSuchCategory"), std::runtime_error);
    // The category that throws for content with objects does no harm when there is no Objects
    // section: the whole set comes back as unused.
    EXPECT_EQ(CsrBaseCheck::checkUsage(all, withContent("{}"), "ref", "NoSuchCategory"), all);
}

TEST_F(CsrBaseCheckTest, SourceExistsLooksAtTheTopologyLists) {
    const Names objs = {"Chip_1", "Chip_2", "I2c_1"};
    // Without a ManagementTopology section no object has a source, so the full set is returned.
    EXPECT_EQ(CsrBaseCheck::checkSourceExists(objs, "Chips", withContent(R"({"Objects": {}})")), objs);
    // A name has a source when it stands in the asked list of some topology entry. The 7 inside a
    // list is skipped, and Chip_2 remains without a source because it appears only as plain text,
    // never inside an array.
    const GrammarFileContext& ctx = withContent(R"({"ManagementTopology": {
        "Anchor": {"Buses": ["I2c_1"]},
        "I2c_1": {"Chips": ["Chip_1", 7]},
        "Odd": {"Chips": "Chip_2"},
        "Text": "Chip_2"
    }})");
    EXPECT_EQ(CsrBaseCheck::checkSourceExists(objs, "Chips", ctx), (Names{"Chip_2", "I2c_1"}));
    // Only the list asked for counts: I2c_1 is found under Buses, while Chip_1, listed under
    // Chips, is now reported.
    EXPECT_EQ(CsrBaseCheck::checkSourceExists(objs, "Buses", ctx), (Names{"Chip_1", "Chip_2"}));
}

TEST_F(CsrBaseCheckTest, RefValidateChecksTheFirstReferenceOnly) {
    const GrammarFileContext& ctx = withContent(R"({"Objects": {"Chip_1": {}}})");
    struct Case {
        const char* value;
        // First whether the referenced object exists in Objects, then its name without "::" and
        // property. The name is empty when the value holds no "#/" reference.
        std::pair<bool, std::string> expected;
    };
    // In the fourth case Chip_2 comes first and is missing, so the answer is false although
    // Chip_1, later in the same string, exists.
    const Case cases[] = {
        {R"("#/Chip_1.Value")", {true, "Chip_1"}},
        {R"("#/::Chip_1")", {true, "Chip_1"}},
        {R"("#/Chip_2.Value")", {false, "Chip_2"}},
        {R"("#/Chip_2.Value |> #/Chip_1.Value")", {false, "Chip_2"}},
        {R"("<=/Chip_1.Value")", {false, ""}},
        {R"("Chip_1")", {false, ""}},
        {"5", {false, ""}},
    };
    for (const Case& c : cases) {
        const FastJsonObject obj("{\"Chip\": " + std::string(c.value) + "}");
        EXPECT_EQ(CsrBaseCheck::checkRefValidate(obj, "Chip", ctx), c.expected) << c.value;
    }
}

TEST_F(CsrBaseCheckTest, PropertyDefinitionsAreKeyedByAliasThenInterface) {
    // The outer keys are interface names, with "" for properties that belong to no interface. An
    // alias replaces the property name only if it is a string, so Raw with alias 5 keeps its name.
    // Flag and NotObject are no objects and are left out.
    const FastJsonObject props(R"({
        "": {"Own": {"baseType": "U8"}, "Hidden": {"alias": "Shown"}},
        "bmc.dev.A": {"Value": {"alias": "Reading"}, "Raw": {"alias": 5}, "Flag": true},
        "bmc.dev.B": {"Value2": {"alias": "Reading"}},
        "NotObject": "x"
    })");
    auto defs = getPropDefinitions(props);
    // The four are Own, Shown, Raw and Reading; the last joins two properties of different
    // interfaces under their common alias.
    EXPECT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs.at("Own").at("").getString("baseType"), "U8");
    EXPECT_TRUE(defs.at("Shown").contains(""));
    EXPECT_TRUE(defs.at("Raw").contains("bmc.dev.A"));
    ASSERT_EQ(defs.at("Reading").size(), 2u);
    EXPECT_TRUE(defs.at("Reading").contains("bmc.dev.A"));
    EXPECT_TRUE(defs.at("Reading").contains("bmc.dev.B"));

    // The second argument drops the whole "" group, so Shown disappears along with Own.
    auto noPrivate = getPropDefinitions(props, true);
    EXPECT_FALSE(noPrivate.contains("Own"));
    EXPECT_FALSE(noPrivate.contains("Shown"));
    EXPECT_TRUE(noPrivate.contains("Reading"));
}

TEST_F(CsrBaseCheckTest, PropertyGroupsKeepTheClassOrder) {
    // The interfaces are deliberately out of alphabetical order: a sorted container would give "",
    // A, Z and not the order of the file.
    const FastJsonObject props(R"({
        "bmc.dev.Z": {"Speed": {"baseType": "U8"}},
        "": {"Speed": {"baseType": "U16"}},
        "bmc.dev.A": {"Speed": {"baseType": "U32"}}
    })");
    auto defs = getPropDefinitions(props);
    std::vector<std::string> groups;
    for (const auto& [group, def] : defs.at("Speed")) {
        groups.push_back(group);
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"bmc.dev.Z", "", "bmc.dev.A"}));
    // Callers that take the first group depend on this order: here they get U8 from bmc.dev.Z,
    // where sorting would give them U16.
    EXPECT_EQ(defs.at("Speed").begin()->second.getString("baseType"), "U8");
}

TEST_F(CsrBaseCheckTest, DeviceInterfacesComeFromTheChipTableElseTheComponentRecord) {
    GrammarFileContext& ctx = withContent("{}");
    // Both lookups need the model's data map, which is still empty here, and they throw instead of
    // returning an empty result that would look like a chip without interfaces.
    EXPECT_THROW(getObjectDevInterfaces(ctx, "Chip_1"), std::runtime_error);  // no CSR model data
    EXPECT_THROW(getDevPropDefinitions(ctx, {"bmc.dev.A"}), std::runtime_error);

    model_->dataMap.put("ddsChipInterfaces", FastJsonObject(R"({"Lm75": ["bmc.dev.Sensor", "bmc.dev.Chip"]})"));
    model_->dataMap.put("propsByDevIntf", FastJsonObject(R"({
        "bmc.dev.Sensor": {"Reading": {"baseType": "S16"}},
        "bmc.dev.Chip": {"Address": {"baseType": "U32"}}})"));
    // The table is searched with the part of the object name before the underscore, so Lm75_Cpu1
    // finds the Lm75 row, and the interfaces keep the order of that row.
    EXPECT_EQ(getObjectDevInterfaces(ctx, "Lm75_Cpu1"), (std::vector<std::string>{"bmc.dev.Sensor", "bmc.dev.Chip"}));
    EXPECT_THROW(getObjectDevInterfaces(ctx, "Board_1"), std::runtime_error);  // no file data either

    ctx.dataMap.put("ddsComponentData", base::util::json::FastJsonArray());
    // Board is not in the chip table, so the component data decides. An empty array is valid and
    // means no interfaces, unlike the absent entry that threw just before.
    EXPECT_TRUE(getObjectDevInterfaces(ctx, "Board_1").empty());
    ctx.dataMap.put("ddsComponentData", base::util::json::FastJsonArray(base::util::json::JsonValue::parse(
                                            R"([{"Objects": {"Board": {"Interfaces": ["bmc.dev.Board", 3]},
                                                             "Fan": {}}},
                                                {"Objects": {"Psu": {"Interfaces": ["bmc.dev.Psu"]}}}])")));
    // Board_1 is looked up as Board, and the 3 in its interface list is dropped because it is no
    // string.
    EXPECT_EQ(getObjectDevInterfaces(ctx, "Board_1"), std::vector<std::string>{"bmc.dev.Board"});
    // A component that is listed without Interfaces gives an empty list and no error.
    EXPECT_TRUE(getObjectDevInterfaces(ctx, "Fan").empty());
    EXPECT_TRUE(getObjectDevInterfaces(ctx, "Psu_1").empty());  // only the first record counts
    ctx.dataMap.put("ddsComponentData", base::util::json::FastJsonArray(base::util::json::JsonValue::parse(R"([{}])")));
    // A first record without Objects is an error, although an empty array of records is not.
    EXPECT_THROW(getObjectDevInterfaces(ctx, "Board_1"), std::runtime_error);

    auto defs = getDevPropDefinitions(ctx, {"bmc.dev.Chip", "bmc.dev.Unknown"});
    // The interface missing from propsByDevIntf is skipped without an error, which leaves only
    // Address from bmc.dev.Chip.
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs.at("Address").at("bmc.dev.Chip").getString("baseType"), "U32");
}

}  // namespace
