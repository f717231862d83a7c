/*
 * Checks three stages of the default check: its own operations refuse to run, postExecute turns a
 * held finding into an entry of the context, and a unique code is derived for that entry. A
 * finding first sits in fields of the check object. postExecute reads them together with the row
 * and rule context and appends to resultContext, and cleanHistory must run before the same object
 * serves another row. The code is tested in layers: the key text built from the context, the
 * 64-bit hash of that text, and the signed decimal string that is stored.
 */
#include "base/task/consistency/strategy/default_check.h"

#include <gtest/gtest.h>

#include <string>

#include "base/common/users/session_controller.h"
#include "base/task/grammar/unique_code.h"

namespace {

using base::task::consistency::CheckContext;
using base::task::consistency::RowMap;
using base::task::consistency::strategy::DefaultCheck;
using base::util::json::FastJsonObject;

// Sets the held finding from the row, the way a rule's doExecute does.
class HoldingCheck : public DefaultCheck {
  public:
    using DefaultCheck::DefaultCheck;
    using DefaultCheck::formatUniqueCode;

    // The error and text are overwritten on each call, but the suggestion object is only ever
    // added to. Passing sugObject as false leaves an earlier object in place, so a caller that
    // reuses the check has to call cleanHistory first.
    void hold(const std::string& error, const std::string& sugText, bool sugObject) {
        errorMsg = error;
        repairSugString = sugText;
        if (sugObject) {
            repairSugJson.put("repairSug", std::vector<std::string>{"x"});
        }
    }
    // Returns a reference to the live field, so a test can see what cleanHistory did to it.
    FastJsonObject& heldSuggestion() { return repairSugJson; }
    // Also a live reference: a put through it changes what the next postExecute records.
    FastJsonObject& heldRepair() { return repairJson; }
};

// Leaves resultContext untouched, so whatever a test finds there was put there by the check.
CheckContext newContext(const std::string& model, const std::string& ruleId, const RowMap& row) {
    CheckContext context(base::common::users::SessionController::defaultUser());
    context.ruleContext.modelName = model;
    context.ruleContext.ruleId = ruleId;
    context.dataMap = row;
    return context;
}

TEST(DefaultCheckTest, BaseOperationsRefuse) {
    DefaultCheck check(base::common::users::SessionController::defaultUser());
    CheckContext context = newContext("mds", "rule_x", {{"FilePath", "a"}});
    // All three calls share one context, which lets the emptiness check at the end cover them
    // together.
    for (const auto& result : {check.preExecute(context), check.doExecute(context), check.repairExecute(context)}) {
        EXPECT_FALSE(result.errorCode);
        EXPECT_EQ(result.msg, "use default strategy");
    }
    EXPECT_EQ(check.toString(), "DefaultCheck");
    // With nothing held, postExecute reports false and adds no entry.
    EXPECT_FALSE(check.postExecute(context).errorCode);
    EXPECT_TRUE(context.resultContext.empty());
}

TEST(DefaultCheckTest, PostExecuteRecordsOnlyAHeldFinding) {
    struct Case {
        const char* error;
        const char* sugText;
        bool sugObject;
        bool recorded;
    };
    // Either an error message or the pair of text and object makes a finding. Text alone or an
    // object alone is not enough, as the last rows show.
    const Case cases[] = {
        {"bad", "", false, true},    // error message alone is enough
        {"", "fix it", true, true},  // no error, but text and object
        {"", "fix it", false, false}, {"", "", true, false}, {"", "", false, false},
    };
    HoldingCheck check(base::common::users::SessionController::defaultUser());
    for (const Case& c : cases) {
        CheckContext context =
            newContext("resource_tree", "rule_resource_tree_05", {{"FilePath", "mdb/a.json"}, {"FileType", "json"}});
        // Without this reset the object held for the second row would survive into the third,
        // whose text "fix it" would then complete the pair and be recorded against expectation.
        check.cleanHistory();
        check.hold(c.error, c.sugText, c.sugObject);
        auto result = check.postExecute(context);
        // For postExecute, errorCode means that a finding was recorded, not that the call failed;
        // msg is "success" either way.
        EXPECT_EQ(result.errorCode, c.recorded) << c.error << "|" << c.sugText;
        EXPECT_EQ(result.msg, "success");
        // Has to be an ASSERT, because the block below indexes element 0.
        ASSERT_EQ(context.resultContext.size(), c.recorded ? 1U : 0U);
        if (c.recorded) {
            const auto& finding = context.resultContext[0];
            EXPECT_EQ(finding.errorMsg, c.error);
            EXPECT_EQ(finding.filePath, "mdb/a.json");
            EXPECT_EQ(finding.fileType, "json");
            EXPECT_EQ(finding.ruleId, "rule_resource_tree_05");
            EXPECT_EQ(finding.modelName, "resource_tree");
            // The entry stores the code as text, while formatUniqueCode returns the integer.
            EXPECT_EQ(finding.uniqueCode, std::to_string(check.formatUniqueCode(context)));
        }
    }
}

TEST(DefaultCheckTest, RecordedFindingKeepsItsObjectsAfterCleanHistory) {
    HoldingCheck check(base::common::users::SessionController::defaultUser());
    CheckContext context = newContext("mds", "rule_x", {});
    check.hold("bad", "fix", true);
    check.heldRepair().put("name", "v");
    ASSERT_TRUE(check.postExecute(context).errorCode);
    // Clearing after recording is the point of the test: the entry must not share its JSON objects
    // with the check, or the next row's reset would empty findings already reported.
    check.cleanHistory();
    EXPECT_TRUE(check.heldSuggestion().isEmpty());
    const auto& finding = context.resultContext[0];
    EXPECT_TRUE(finding.repairSugJson.hasKey("repairSug"));
    EXPECT_EQ(finding.repairJson.getString("name"), "v");
    // A row without the columns: empty path and type.
    EXPECT_TRUE(finding.filePath.empty());
    EXPECT_TRUE(finding.fileType.empty());
}

// The expected numbers are fixed references. Codes identify stored findings, so a change to the
// hash that alters any of these values would give known findings new identities.
TEST(DefaultCheckTest, HashReferenceValues) {
    struct Case {
        std::string text;
        std::int64_t code;
    };
    // Five rounds of ten digits give a 50-character input, the longest in the table.
    std::string fifty;
    for (int i = 0; i < 5; ++i) {
        fifty += "0123456789";
    }
    const Case cases[] = {
        {"", 2302960717771869484LL},
        {"abc", -490330207908981162LL},
        {"abcd", 6445643985267701808LL},
        {"0123456789abcdefg", -7173111769638598884LL},
        {fifty, 5288172906770347872LL},
        {"mds-None", 7576018635393255901LL},
        {"mds-Some(mdb/a.json)", 1560034120295768222LL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::task::grammar::hashUniqueCode(c.text), c.code) << c.text;
    }
}

TEST(DefaultCheckTest, DefaultUniqueCodeKeysModelRuleFileAndIdentity) {
    HoldingCheck check(base::common::users::SessionController::defaultUser());
    // tree_path_parse rows are told apart by TableType and ObjectName.
    const RowMap row{
        {"FilePath", "mdb/a.json"}, {"TableType", "resource_tree"}, {"ObjectName", "Fan"}, {"ErrorText", "ignored"}};
    CheckContext context = newContext("resource_tree", "rule_resource_tree_05", row);
    // The text joins model, rule, file and identity columns with "-", and wraps each column value
    // that is present in Some(...). ErrorText is in the row but does not appear in the text.
    const std::string text = DefaultCheck::uniqueCodeText(context);
    EXPECT_EQ(text, "resource_tree-rule_resource_tree_05-Some(mdb/a.json)-Some(resource_tree)-Some(Fan)");
    EXPECT_EQ(check.formatUniqueCode(context), base::task::grammar::hashUniqueCode(text));

    struct Case {
        const char* what;
        std::string model;
        std::string rule;
        RowMap row;
        bool sameCode;
    };
    // Each copy changes one column of the base row, so a differing code can be traced to that
    // column alone.
    RowMap otherObject = row;
    otherObject["ObjectName"] = "Pump";
    RowMap otherContent = row;
    otherContent["ErrorText"] = "changed";
    RowMap otherFile = row;
    otherFile["FilePath"] = "mdb/b.json";
    const Case cases[] = {
        {"another rule", "resource_tree", "rule_resource_tree_04", row, false},
        {"another object", "resource_tree", "rule_resource_tree_05", otherObject, false},
        {"another file", "resource_tree", "rule_resource_tree_05", otherFile, false},
        {"other non-identity values", "resource_tree", "rule_resource_tree_05", otherContent, true},
    };
    // All cases are compared with this one code; the last must equal it, since only ErrorText
    // differs.
    const std::int64_t base = check.formatUniqueCode(context);
    for (const Case& c : cases) {
        CheckContext other = newContext(c.model, c.rule, c.row);
        EXPECT_EQ(check.formatUniqueCode(other) == base, c.sameCode) << c.what;
    }
}

TEST(DefaultCheckTest, UniqueCodeOfARowWithoutFilePath) {
    CheckContext context = newContext("dds", "rule_dds_01", {});
    // A missing column is written as None instead of being dropped, so the file part keeps its
    // place in the key.
    EXPECT_EQ(DefaultCheck::uniqueCodeText(context), "dds-rule_dds_01-None");
    // Keyed codes take the values to tell findings apart.
    context.dataMap["FilePath"] = "vpd/a.dds";
    // The extra values follow the file part in the given order, so "A" and "1" extend the text to
    // "...-Some(vpd/a.dds)-A-1" before hashing.
    EXPECT_EQ(DefaultCheck::keyedUniqueCode(context, {"A", "1"}),
              base::task::grammar::hashUniqueCode("dds-rule_dds_01-Some(vpd/a.dds)-A-1"));
}

TEST(DefaultCheckTest, NegativeCodesKeepTheirSign) {
    // "abc" hashes to a negative value; the stored text is its signed decimal form.
    const std::string text = base::task::grammar::formatUniqueCode("abc");
    EXPECT_EQ(text, "-490330207908981162");
    // Twenty characters is the upper limit for a signed 64-bit value: 19 digits plus the minus
    // sign.
    EXPECT_LE(text.size(), 20U);
}

}  // namespace
