#include "base/util/kestrel_result.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using base::util::KestrelResult;

TEST(KestrelResultTest, DefaultsAreFreshEmptyDataAndZeroCount) {
    KestrelResult<std::string> failed(false, "data nil");
    EXPECT_FALSE(failed.errorCode);
    EXPECT_EQ(failed.msg, "data nil");
    EXPECT_TRUE(failed.data.empty());
    EXPECT_EQ(failed.count, 0);

    KestrelResult<std::string> other(true, "success");
    failed.data.push_back("x");
    EXPECT_TRUE(other.data.empty());
}

TEST(KestrelResultTest, CountIsNeverDerivedFromData) {
    using Row = std::map<std::string, std::string>;
    KestrelResult<Row> rows(true, "success", {Row{{"id", "1"}}, Row{{"id", "2"}}, Row{{"id", "3"}}});
    EXPECT_EQ(rows.data.size(), 3u);
    EXPECT_EQ(rows.count, 0);
    rows.count = 42;  // a paged query stores its total afterwards
    EXPECT_EQ(rows.count, 42);

    KestrelResult<std::int64_t> counted(true, "success", {}, 7);
    EXPECT_TRUE(counted.errorCode);
    EXPECT_TRUE(counted.data.empty());
    EXPECT_EQ(counted.count, 7);
}
