#include "base/task/consistency/pending_findings.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using base::task::consistency::PendingFindings;

TEST(PendingFindingsTest, FallDueByCountOrAge) {
    PendingFindings pending;
    EXPECT_TRUE(pending.due());  // nothing to store: checked files may show done at once
    base::util::domain::SqlContext rows;
    rows.appendInsert({{"UniqueCode", "1"}});
    pending.add("rule_mds_01", rows, PendingFindings::MAX_ROWS - 1);
    EXPECT_FALSE(pending.due());
    pending.add("rule_mds_01", rows, 1);
    EXPECT_TRUE(pending.due());
    pending.clear();
    pending.add("rule_mds_01", rows, 1);
    EXPECT_FALSE(pending.due());
    std::this_thread::sleep_for(PendingFindings::MAX_DELAY);
    EXPECT_TRUE(pending.due());
}

// A store given by whenFull runs once MAX_ROWS findings wait, not before, whatever their age.
TEST(PendingFindingsTest, WhenFullStoresOnceABatchOfFindingsWaits) {
    PendingFindings pending;
    std::size_t stores = 0;
    pending.whenFull([&] {
        ++stores;
        pending.takePages();
    });
    base::util::domain::SqlContext rows;
    rows.appendInsert({{"UniqueCode", "1"}});
    pending.add("rule_mds_01", rows, PendingFindings::MAX_ROWS - 1);
    std::this_thread::sleep_for(PendingFindings::MAX_DELAY);
    EXPECT_EQ(stores, 0U);
    pending.add("rule_mds_01", rows, 1);
    EXPECT_EQ(stores, 1U);
    EXPECT_TRUE(pending.pages().empty());
    EXPECT_EQ(pending.rows(), 0U);
    pending.add("rule_mds_01", rows, PendingFindings::MAX_ROWS + 7);
    EXPECT_EQ(stores, 2U);
}

// Appending takes the other's pages after these and leaves the other empty.
TEST(PendingFindingsTest, AppendTakesOverThePagesInOrder) {
    auto page = [](const char* code) {
        base::util::domain::SqlContext rows;
        rows.appendInsert({{"UniqueCode", code}});
        return rows;
    };
    PendingFindings first;
    first.add("rule_a", page("a1"), 1);
    PendingFindings second;
    second.add("rule_b", page("b1"), 2);
    second.add("rule_a", page("a2"), 3);
    first.append(std::move(second));
    ASSERT_EQ(first.pages().size(), 3U);
    EXPECT_EQ(first.pages()[0].ruleId, "rule_a");
    EXPECT_EQ(first.pages()[1].ruleId, "rule_b");
    EXPECT_EQ(first.pages()[2].ruleId, "rule_a");
    EXPECT_EQ(first.rows(), 6U);
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(second.rows(), 0U);
}

}  // namespace
