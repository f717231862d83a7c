/*
 * Covers small generic helpers over sequences and values: mapping, filtering, joining, zipping,
 * intersecting, comparing, choosing and summing. The sequence helpers return new vectors and keep
 * the order of their input, and callbacks run on the elements in that order. Failures surface as
 * exceptions: std::out_of_range from a zip that runs past an array, std::overflow_error from a
 * sum, and whatever a callback throws. Several helpers are called under both an array and a list
 * name, with the same behaviour expected of each.
 */
#include "base/util/collection_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace base::util;
using Strings = std::vector<std::string>;

TEST(CollectionUtilTest, MapAppliesOncePerElementInOrder) {
    // Counted to show that an empty input never reaches the callback.
    int calls = 0;
    auto none = arrayMap(Strings{}, [&](const std::string& s) {
        ++calls;
        return s.size();
    });
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(calls, 0);

    Strings order;
    auto same = arrayListMap(Strings{"a", "bb", "a"}, [&](const std::string& s) {
        // Recording each element shows that the repeated "a" is mapped again and not answered from
        // an earlier result.
        order.push_back(s);
        return 1;
    });
    EXPECT_EQ(same, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(order, (Strings{"a", "bb", "a"}));

    // Any sequence works, e.g. the values of a map.
    std::map<std::string, int> m{{"x", 1}, {"y", 2}};
    // The elements of a map are key-value pairs visited in key order, hence x1 before y2.
    EXPECT_EQ(arrayMap(m, [](const auto& kv) { return kv.first + std::to_string(kv.second); }), (Strings{"x1", "y2"}));
}

TEST(CollectionUtilTest, FilterKeepsOrder) {
    const Strings input{"b", "", "a", ""};
    EXPECT_TRUE(arrayFilter(input, [](const std::string&) { return false; }).empty());
    EXPECT_EQ(arrayFilter(input, [](const std::string&) { return true; }), input);
    EXPECT_EQ(arrayListFilter(input, [](const std::string& s) { return !s.empty(); }), (Strings{"b", "a"}));
}

TEST(CollectionUtilTest, ConcatCopiesInputs) {
    const Strings x{"x"};
    Strings joined = arrayConcat(x, Strings{});
    // Changing the result must not reach x, even though the second input was empty and returning x
    // itself would have looked equal.
    joined.push_back("changed");
    EXPECT_EQ(x, (Strings{"x"}));
    EXPECT_EQ(arrayConcat(Strings{}, Strings{"y", "z"}), (Strings{"y", "z"}));

    const Strings a{"a"};
    const Strings bc{"b", "c"};
    EXPECT_EQ(arrayListConcat(a, bc), (Strings{"a", "b", "c"}));
    EXPECT_EQ(a, (Strings{"a"}));
    EXPECT_EQ(bc, (Strings{"b", "c"}));
}

TEST(CollectionUtilTest, ZipTransposes) {
    struct Case {
        std::int64_t n;
        std::vector<Strings> arrays;
        std::vector<Strings> expected;
    };
    // Row i collects element i of every array, and n alone sets the number of rows. With n = 2 the
    // "c" is ignored, and with no arrays n = 3 still gives three empty rows.
    const Case cases[] = {
        {3, {{"a", "b", "c"}, {"d", "e", "f"}}, {{"a", "d"}, {"b", "e"}, {"c", "f"}}},
        {2, {{"a", "b", "c"}}, {{"a"}, {"b"}}},
        {3, {}, {{}, {}, {}}},
        {0, {{"a"}}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(arrayZip(c.n, c.arrays), c.expected) << "n=" << c.n;
    }
    // The array has two elements, so the third row has nothing to read. Short arrays fail instead
    // of being padded.
    EXPECT_THROW(arrayZip(3, std::vector<Strings>{{"a", "b"}}), std::out_of_range);
}

TEST(CollectionUtilTest, IntersectKeepsDuplicatesOfFirstInItsOrder) {
    // The second list only decides membership: both "a" entries of the first survive because "a"
    // occurs there at all, "b" is dropped, and "c" stays last.
    EXPECT_EQ(arrayIntersect(Strings{"a", "b", "a", "c"}, Strings{"c", "a", "a"}), (Strings{"a", "a", "c"}));
    EXPECT_TRUE(arrayIntersect(Strings{}, Strings{"a"}).empty());
    EXPECT_TRUE(arrayIntersect(Strings{"a"}, Strings{}).empty());
}

TEST(CollectionUtilTest, CompareIsLexicographicOverUnsignedBytes) {
    struct Case {
        Strings a;
        Strings b;
        std::strong_ordering expected;
    };
    // The first differing element decides, so {"b"} beats {"a", "z"} despite being shorter. Length
    // counts only when one list is a prefix of the other. Upper case sorts before lower case,
    // since 'B' is 0x42 and 'a' is 0x61.
    const Case cases[] = {
        {{}, {}, std::strong_ordering::equal},
        {{"a"}, {"a", "b"}, std::strong_ordering::less},
        {{"b"}, {"a", "z"}, std::strong_ordering::greater},
        {{"a", "b"}, {"a", "c"}, std::strong_ordering::less},
        {{"B"}, {"a"}, std::strong_ordering::less},
        {{"ab"}, {"a"}, std::strong_ordering::greater},
        // Non-ASCII bytes (>= 0x80) order after ASCII, as unsigned values do.
        {{"\xC3\xA4"}, {"z"}, std::strong_ordering::greater},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(compare(c.a, c.b) == c.expected)
            << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
    }
}

TEST(CollectionUtilTest, MinMaxPreferFirstOnTieAndTernaryChooses) {
    EXPECT_EQ(minOf<std::int64_t>(5, 3), 3);
    EXPECT_EQ(maxOf<std::int64_t>(5, 3), 5);
    EXPECT_EQ(minOf<std::string>("Zeta", "alpha"), "Zeta");
    // 0xC3 is 195 as an unsigned byte and 'z' is 122. Compared as signed chars, 0xC3 would be
    // negative and "z" would win.
    EXPECT_EQ(maxOf<std::string>("\xC3\xA4", "z"), "\xC3\xA4");

    // Equal values: the first argument comes back (observable through a key-only ordering).
    struct Keyed {
        int key;
        // Left out of both operators, so two objects with the same key tie and the tag reveals
        // which one came back.
        int tag;
        bool operator<(const Keyed& o) const { return key < o.key; }
        bool operator>(const Keyed& o) const { return key > o.key; }
    };
    EXPECT_EQ(minOf(Keyed{1, 10}, Keyed{1, 20}).tag, 10);
    EXPECT_EQ(maxOf(Keyed{1, 10}, Keyed{1, 20}).tag, 10);

    EXPECT_EQ(ternary(true, std::string("a"), "b"), "a");
    EXPECT_EQ(ternary(false, std::int64_t{1}, std::int64_t{2}), 2);
}

TEST(CollectionUtilTest, SumChecksOverflow) {
    // An empty list sums to 0 and is not an error.
    EXPECT_EQ(sum(std::vector<std::int64_t>{}), 0);
    EXPECT_EQ(sum(std::vector<std::int64_t>{1, -4, 10}), 7);
    const auto max = std::numeric_limits<std::int64_t>::max();
    const auto min = std::numeric_limits<std::int64_t>::min();
    EXPECT_THROW(sum(std::vector<std::int64_t>{max, 1}), std::overflow_error);
    EXPECT_THROW(sum(std::vector<std::int64_t>{min, -1}), std::overflow_error);
    // Checked step by step in order: an intermediate overflow fails even if later values would undo it.
    EXPECT_EQ(sum(std::vector<std::int64_t>{max, -1, 1}), max);
    // The same numbers in another order fail, because max + 1 is reached at the second step.
    EXPECT_THROW(sum(std::vector<std::int64_t>{max, 1, -1}), std::overflow_error);
}

TEST(CollectionUtilTest, ExceptionsFromCallbacksPassThrough) {
    // The bool return type is spelled out because a body that only throws would be deduced as
    // void, which could not serve as a predicate or fill a vector.
    auto boom = [](const std::string&) -> bool { throw std::logic_error("boom"); };
    // The input needs at least one element, or the callback would never run and nothing would be
    // thrown.
    EXPECT_THROW(arrayFilter(Strings{"a"}, boom), std::logic_error);
    EXPECT_THROW(arrayMap(Strings{"a"}, boom), std::logic_error);
}

}  // namespace
