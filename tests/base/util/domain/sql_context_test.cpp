/*
 * Checks how a SQL context collects the parts of a statement: where terms, insert rows, order keys
 * and paging defaults, together with the LIKE patterns, flag texts, column reads and the ordered
 * map used around it. Where terms are flattened to short texts by a helper, so that a table row
 * can state the whole expected list in order. Most tests work on a local context, but the
 * missing-column test points the process-wide paths at a temporary home and has to reset them.
 */
#include "base/util/domain/sql_context.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/util/files/kestrel_path.h"
#include "base/util/json/fast_json_object.h"
#include "support/test_env.h"

using namespace base::util;
using namespace base::util::domain;
using namespace base::util::files;
using namespace base::util::json;

namespace {

// The terms as (key, type, join, not, value or joined list) for compact comparison.
std::vector<std::string> describe(const SqlContext& ctx) {
    // A term becomes for example "AND RepoName NOT IN x,y". The values start with the single text
    // and the list follows, with a comma only once something stands before it. An empty LIKE value
    // leaves two blanks in a row, as in "AND C LIKE  (any)".
    std::vector<std::string> out;
    for (const auto& t : ctx.whereCondition) {
        std::string values = t.whereString;
        for (const auto& v : t.whereList) {
            values += (values.empty() ? "" : ",") + v;
        }
        std::string text =
            t.joinCondition + " " + t.key + (t.whereNot ? " NOT " : " ") + t.conditionType + " " + values;
        if (t.conditionType == "LIKE") {
            text += " (" + t.likeType.toString() + ")";
        }
        out.push_back(text);
    }
    return out;
}

TEST(SqlContextTest, FreshContextHasNoPagingAndNoEntries) {
    SqlContext ctx;
    EXPECT_TRUE(ctx.insert.empty() && ctx.insertBatch.empty() && ctx.select.empty() && ctx.whereCondition.empty() &&
                ctx.orderBy.empty());
    // The defaults differ on purpose for the check: a page size of 0 and an offset of -1 are what
    // a context without paging holds, and 0 would be a usable offset.
    EXPECT_EQ(ctx.pageSize, 0);
    EXPECT_EQ(ctx.offSet, -1);
}

TEST(SqlContextTest, AppendWhereBuildsTermsInPassOrder) {
    struct Case {
        const char* name;
        WhereData whereData;
        WhereInData whereIn;
        std::string join;
        WhereLikeData like;
        bool whereNot;
        std::vector<std::string> terms;
    };
    const Case cases[] = {
        {"nothing", {}, {}, "AND", {}, false, {}},
        // An empty value is a condition of its own: it matches the empty text and never widens a write.
        {"empty value kept", {{"Name", ""}}, {}, "AND", {}, false, {"AND Name = "}},
        {"two equalities in map order",
         {{"Name", "a"}, {"Path", "b"}},
         {},
         "AND",
         {},
         false,
         {"AND Name = a", "AND Path = b"}},
        {"empty list adds nothing", {}, {{"RepoName", {}}}, "AND", {}, false, {}},
        {"negated in", {}, {{"RepoName", {"x", "y"}}}, "AND", {}, true, {"AND RepoName NOT IN x,y"}},
        {"join applies to like only",
         {{"A", "1"}},
         {},
         "OR",
         {{"B", {WhereLikeEnum::tail, "x"}}},
         false,
         {"AND A = 1", "OR B LIKE x (tail)"}},
        {"empty like value still added",
         {},
         {},
         "AND",
         {{"C", {WhereLikeEnum::any, ""}}},
         false,
         {"AND C LIKE  (any)"}},
        {"passes: equal, in, like",
         {{"A", "1"}},
         {{"B", {"2"}}},
         "AND",
         {{"C", {WhereLikeEnum::head, "3"}}},
         false,
         {"AND A = 1", "AND B IN 2", "AND C LIKE 3 (head)"}},
    };
    for (const auto& c : cases) {
        SqlContext ctx;
        // One call adds the equalities first, then the IN lists, then the LIKE terms, whatever the
        // join text is. With "OR" the equality still comes out as "AND A = 1", and only the LIKE
        // term becomes "OR B LIKE x (tail)".
        ctx.appendWhere(c.whereData, c.whereIn, c.join, c.like, c.whereNot);
        EXPECT_EQ(describe(ctx), c.terms) << c.name;
    }
}

TEST(SqlContextTest, TermsAccumulateOverCalls) {
    SqlContext ctx;
    ctx.appendWhere({{"A", "1"}});
    // Each value becomes a term of its own on the same key, placed after what the context already
    // holds; the call with no values below adds nothing.
    SqlUtil::formatWhereLike(ctx, {"a", "b"}, "Path", WhereLikeEnum::any, "OR");
    SqlUtil::formatWhereLike(ctx, {}, "Path");
    EXPECT_EQ(describe(ctx), (std::vector<std::string>{"AND A = 1", "OR Path LIKE a (any)", "OR Path LIKE b (any)"}));
}

TEST(SqlContextTest, InsertRowsMoveIntoBatchesFromTheSecondRow) {
    SqlContext ctx;
    // A row without columns must not count as the first row, or the next one would already go into
    // the batches.
    ctx.appendInsert({});
    EXPECT_TRUE(ctx.insert.empty() && ctx.insertBatch.empty());

    ctx.appendInsert({{"A", "1"}, {"B", "x"}});
    ASSERT_EQ(ctx.insert.size(), 2U);
    EXPECT_EQ(ctx.insert[0].key, "A");
    EXPECT_TRUE(ctx.insertBatch.empty());

    ctx.appendInsert({{"A", "2"}, {"B", "y"}});
    ctx.appendInsert({{"A", "3"}, {"B", "z"}});
    EXPECT_TRUE(ctx.insert.empty());
    // Three rows end as four batches, and the third of them has no columns. Code that walks
    // insertBatch has to expect such an entry before it takes list[0].
    ASSERT_EQ(ctx.insertBatch.size(), 4U);  // row 1, row 2, an empty batch, row 3
    EXPECT_EQ(ctx.insertBatch[0].list[0].value, "1");
    EXPECT_EQ(ctx.insertBatch[1].list[1].value, "y");
    EXPECT_TRUE(ctx.insertBatch[2].list.empty());
    EXPECT_EQ(ctx.insertBatch[3].list[0].value, "3");
}

TEST(SqlContextTest, OrderByReadsOrderAndDataAsTheyAre) {
    SqlContext ctx;
    ctx.appendOrderBy({FastJsonObject(R"({"data":"CreateTime","order":"DESC"})")});
    ASSERT_EQ(ctx.orderBy.size(), 1U);
    EXPECT_EQ(ctx.orderBy[0].byValue, "CreateTime");
    EXPECT_EQ(ctx.orderBy[0].byType, "DESC");

    // The keys before a broken object stay.
    EXPECT_THROW(
        ctx.appendOrderBy({FastJsonObject(R"({"data":"Id","order":"ASC"})"), FastJsonObject(R"({"data":"X"})")}),
        std::runtime_error);
    // One key is from the first call and one from the valid object before the broken one. A caller
    // that catches the error therefore goes on with a context that was partly extended.
    EXPECT_EQ(ctx.orderBy.size(), 2U);

    // This overload takes parsed values, and the swapped member order shows that the members are
    // found by name.
    SqlUtil::formatOrderBy(ctx, std::vector<JsonValue>{JsonValue::parse(R"({"order":"ASC","data":"Name"})")});
    EXPECT_EQ(ctx.orderBy.back().byValue, "Name");
}

TEST(SqlContextTest, LikePatternsKeepTheValueLiteral) {
    struct Case {
        WhereLikeEnum type;
        std::string value;
        std::string pattern;
    };
    const Case cases[] = {
        {WhereLikeEnum::any, "x", "%x%"},
        {WhereLikeEnum::head, "x", "%x"},
        {WhereLikeEnum::tail, "x", "x%"},
        {WhereLikeEnum::custom, "a%b_", "a%b_"},
        {WhereLikeEnum::tail, "hw/100%_a\\b", "hw/100\\%\\_a\\\\b%"},
    };
    // The names tell where the wildcard goes: head gives "%x" and tail gives "x%". In the last row
    // each "%", "_" and backslash of the value gets a backslash before it, and the closing "%"
    // stays bare because it is the wildcard. A custom value passes unchanged, so its own wildcards
    // keep working.
    for (const auto& c : cases) {
        EXPECT_EQ(c.type.pattern(c.value), c.pattern) << c.type.toString();
    }
    EXPECT_EQ(WhereLikeEnum(WhereLikeEnum::head), WhereLikeEnum::head);
    EXPECT_EQ(WhereLikeEnum().toString(), "any");
}

TEST(SqlContextTest, FlagTexts) {
    EXPECT_EQ(sqlBoolToString(true), "1");
    EXPECT_EQ(sqlBoolToString(false), "0");
    // Only "0" reads as false; even the empty text and the word "false" read as true.
    const std::pair<const char*, bool> cases[] = {{"0", false}, {"", true}, {"1", true}, {"false", true}};
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(sqlStringToBool(text), value) << text;
    }
}

TEST(SqlContextTest, MissingColumnIsLoggedAndReadsEmpty) {
    test::TempDir home;
    // The paths have to be set before the failing read, because the message is looked for in the
    // debug log below this home.
    KestrelPath::init(home.path());
    const SqlRow row{{"Name", "w1"}};
    EXPECT_EQ(getColValue(row, "Name"), "w1");
    EXPECT_EQ(getColValue(row, "Path"), "");
    const std::string log = test::readFile(KestrelPath::logDir() / "debug.log");
    EXPECT_NE(log.find("database col Path get failed"), std::string::npos) << log;
    // The paths are shared by the process, so they are reset for later tests. The checks above are
    // EXPECTs, which do not leave the test early, so this line is reached when one fails.
    KestrelPath::reset();
}

TEST(OrderedMapTest, KeepsInsertionOrderAndReplacesInPlace) {
    OrderedMap<std::string> m{{"b", "1"}, {"a", "2"}};
    m["c"] = "3";
    // Assigning to a present key changes its value but keeps its place, so "b" still comes first,
    // ahead of "a" and "c".
    m["b"] = "9";
    std::vector<std::string> keys;
    for (const auto& [k, v] : m) {
        keys.push_back(k + "=" + v);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"b=9", "a=2", "c=3"}));
    EXPECT_TRUE(m.contains("a"));
    // Unlike the index operator, which added "c" above, at() refuses an unknown key.
    EXPECT_THROW(m.at("zz"), std::out_of_range);
    EXPECT_TRUE(m.erase("a"));
    EXPECT_EQ(m.size(), 2U);
    const OrderedMap<std::string> fromStd(std::map<std::string, std::string>{{"x", "1"}});
    EXPECT_EQ(fromStd.at("x"), "1");
}

}  // namespace
