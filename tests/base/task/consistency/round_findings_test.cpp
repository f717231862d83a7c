#include "base/task/consistency/round_findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using base::task::consistency::PendingFindings;
using base::task::consistency::RoundFindings;

// One page of findings: (code, text) per row, at a place of the round.
struct Page {
    RoundFindings::Place place;
    std::vector<std::pair<std::string, std::string>> rows;
};

// A result table keyed by code, as REPLACE INTO keeps it.
using Table = std::map<std::string, std::string>;

void replaceInto(Table& table, const Page& page) {
    for (const auto& [code, text] : page.rows) {
        table[code] = text;
    }
}

PendingFindings pendingOf(const std::vector<Page>& pages) {
    PendingFindings pending;
    for (const Page& page : pages) {
        base::util::domain::SqlContext rows;
        for (const auto& [code, text] : page.rows) {
            rows.appendInsert({{"UniqueCode", code}, {"ErrorMsg", text}});
        }
        pending.add("rule", std::move(rows), page.rows.size());
    }
    return pending;
}

// Stores the batches (each the pages of one rule, in its order) in the given order through a RoundFindings;
// `failing` pages (by text of their first row) are not stored.
Table storeInTurn(const std::vector<std::vector<Page>>& batches, const std::vector<std::size_t>& turn,
                  const std::vector<std::string>& failing = {}) {
    Table table;
    RoundFindings round;
    for (std::size_t b : turn) {
        PendingFindings pending = pendingOf(batches[b]);
        std::vector<RoundFindings::Place> places;
        for (const Page& page : batches[b]) {
            places.push_back(page.place);
        }
        round.store(pending, places, [&](const PendingFindings& kept) {
            std::vector<bool> stored;
            for (const PendingFindings::Page& page : kept.pages()) {
                const auto& first = page.rows.insertBatch.front().list;
                const auto text = std::find_if(first.begin(), first.end(),
                                               [](const auto& column) { return column.key == "ErrorMsg"; });
                const bool fails = std::find(failing.begin(), failing.end(), text->value) != failing.end();
                stored.push_back(!fails);
                if (!fails) {
                    for (const auto& row : page.rows.insertBatch) {
                        table[row.list[0].value] = row.list[1].value;
                    }
                }
            }
            return stored;
        });
        EXPECT_TRUE(pending.pages().empty());
    }
    return table;
}

// Whatever the order the rules' stores take turns in, the round ends with the rows a store of its pages in
// their places' order leaves: of one code, the finding of the latest place (file, then rule, then page, then
// row).
TEST(RoundFindingsTest, StoresInAnyTurnEndAsTheRoundsOrderLeavesThem) {
    // Rule 0 and rule 1 of two files; codes shared between rules, files, pages and rows of one page.
    const std::vector<std::vector<Page>> batches = {
        {{{0, 0, 0}, {{"a", "f0 r0 p0 a"}, {"b", "f0 r0 p0 b"}}},
         {{0, 0, 1}, {{"c", "f0 r0 p1 c"}, {"c", "f0 r0 p1 c again"}}},
         {{1, 1, 0}, {{"d", "f1 r0 p0 d"}, {"e", "f1 r0 p0 e"}}}},
        {{{0, 1, 0}, {{"a", "f0 r1 p0 a"}, {"d", "f0 r1 p0 d"}}},
         {{1, 0, 0}, {{"b", "f1 r1 p0 b"}, {"e", "f1 r1 p0 e"}, {"c", "f1 r1 p0 c"}}}},
    };
    std::vector<Page> inOrder;
    for (const auto& batch : batches) {
        inOrder.insert(inOrder.end(), batch.begin(), batch.end());
    }
    std::sort(inOrder.begin(), inOrder.end(), [](const Page& x, const Page& y) { return x.place < y.place; });
    Table expected;
    for (const Page& page : inOrder) {
        replaceInto(expected, page);
    }
    EXPECT_EQ(expected.at("a"), "f0 r1 p0 a");
    EXPECT_EQ(expected.at("e"), "f1 r0 p0 e");
    for (const std::vector<std::size_t>& turn : {std::vector<std::size_t>{0, 1}, {1, 0}}) {
        EXPECT_EQ(storeInTurn(batches, turn), expected) << turn.front();
    }
    // Pages in batches of one page each, in reverse order too.
    std::vector<std::vector<Page>> single;
    for (const Page& page : inOrder) {
        single.push_back({page});
    }
    for (bool reverse : {false, true}) {
        std::vector<std::size_t> turn(single.size());
        for (std::size_t i = 0; i < turn.size(); ++i) {
            turn[i] = reverse ? turn.size() - 1 - i : i;
        }
        EXPECT_EQ(storeInTurn(single, turn), expected) << reverse;
    }
}

// A page that could not be stored holds no code: an earlier finding of its code is still stored after it,
// as it stays when the later one fails in the round's order.
TEST(RoundFindingsTest, APageThatWasNotStoredHoldsNoCode) {
    const std::vector<std::vector<Page>> batches = {
        {{{0, 1, 0}, {{"a", "later"}}}},
        {{{0, 0, 0}, {{"a", "earlier"}}}},
    };
    EXPECT_EQ(storeInTurn(batches, {0, 1}, {"later"}), (Table{{"a", "earlier"}}));
    EXPECT_EQ(storeInTurn(batches, {0, 1}), (Table{{"a", "later"}}));
}

}  // namespace
