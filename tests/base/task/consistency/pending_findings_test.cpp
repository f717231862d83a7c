#include "base/task/consistency/pending_findings.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using base::task::consistency::PendingFindings;

TEST(PendingFindingsTest, FallDueByCountOrAge) {
    // On a clock of the test's: a loaded machine neither ages nor holds the findings.
    const auto t0 = std::chrono::steady_clock::now();
    PendingFindings pending;
    EXPECT_TRUE(pending.due(t0));  // nothing to store: checked files may show done at once
    base::util::domain::SqlContext rows;
    rows.appendInsert({{"UniqueCode", "1"}});
    pending.add("rule_mds_01", rows, PendingFindings::MAX_ROWS - 1, t0);
    EXPECT_FALSE(pending.due(t0));
    pending.add("rule_mds_01", rows, 1, t0);
    EXPECT_TRUE(pending.due(t0));
    pending.clear();
    pending.add("rule_mds_01", rows, 1, t0);
    // Aged from the first page on, not from a later one.
    pending.add("rule_mds_01", rows, 1, t0 + PendingFindings::MAX_DELAY);
    EXPECT_FALSE(pending.due(t0 + PendingFindings::MAX_DELAY - std::chrono::milliseconds(1)));
    EXPECT_TRUE(pending.due(t0 + PendingFindings::MAX_DELAY));
    // Without a clock given, the first page ages on the steady clock.
    PendingFindings aging;
    aging.add("rule_mds_01", rows, 1);
    EXPECT_TRUE(aging.due(std::chrono::steady_clock::now() + PendingFindings::MAX_DELAY));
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
    // Added a whole MAX_DELAY before the next add.
    pending.add("rule_mds_01", rows, PendingFindings::MAX_ROWS - 1,
                std::chrono::steady_clock::now() - PendingFindings::MAX_DELAY);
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
