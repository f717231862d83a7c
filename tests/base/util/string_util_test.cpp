/*
 * Checks the text helpers against literal expected results: joining, padding, case folding, regex
 * search, number parsing, trimming, cutting, escaping, random text and time stamps. The tests
 * share no state, so they can run in any order. Many loop over a local table of cases and print
 * the input or the expected text on a mismatch, which tells the failing row apart. Helpers that
 * read the clock have no fixed result, so those tests check the shape by pattern and then compare
 * with the C library's time taken around the call.
 */
#include "base/util/string_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <limits>
#include <ranges>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace base::util;
using Strings = std::vector<std::string>;

TEST(StringUtilTest, StringConcat) {
    // The separator defaults to ", " and an empty item is kept, so its two separators meet. With
    // true as the third argument an empty item goes together with its separator.
    EXPECT_EQ(stringConcat(Strings{"a", "", "b"}), "a, , b");
    EXPECT_EQ(stringConcat(Strings{"a", "", "b"}, ", ", true), "a, b");
    // A single blank is not an empty item: " " stays, "" is dropped, and no separator is left
    // behind.
    EXPECT_EQ(stringConcat(Strings{" ", ""}, "|", true), " ");
    EXPECT_EQ(stringConcat(Strings{}), "");
    EXPECT_EQ(stringConcat(Strings{"", ""}, ",", true), "");
    EXPECT_EQ(stringConcat(Strings{"a"}, "/"), "a");
    EXPECT_EQ(stringConcat({"x", "y", "z"}, ""), "xyz");
    // The order is the container's own: a std::set iterates sorted, so "b", "a" comes out as "a,
    // b".
    EXPECT_EQ(stringConcat(std::set<std::string>{"b", "a"}), "a, b");
    // Path segments either of which may be missing, and a list whose only possible empty item is its first.
    EXPECT_EQ(stringConcat({"a", ""}, "/", true), "a");
    EXPECT_EQ(stringConcat({"", "b"}, "/", true), "b");
    EXPECT_EQ(stringConcat({"a", "b"}, "/", true), "a/b");
    EXPECT_EQ(stringConcat({"", "w1", "w2"}, "; ", true), "w1; w2");
    // A separator may be longer than one byte; this one is a single character of three UTF-8
    // bytes.
    EXPECT_EQ(stringConcat(Strings{"x", "y"}, "\xEF\xBC\x8C"), "x\xEF\xBC\x8Cy");
    // A part of a list, and texts made while joining.
    const Strings lines{"1", "2", "3"};
    EXPECT_EQ(stringConcat(std::span(lines).subspan(1), "\n"), "2\n3");
    // An offset equal to the size is still valid for subspan and gives an empty range, which joins
    // to an empty text.
    EXPECT_EQ(stringConcat(std::span(lines).subspan(3), "\n"), "");
    EXPECT_EQ(stringConcat(std::ranges::subrange(lines.begin() + 1, lines.end())), "2, 3");
    // The view yields a temporary string per item, so the join has to use the text before that
    // temporary ends.
    EXPECT_EQ(stringConcat(lines | std::views::transform([](const std::string& s) { return s + s; })), "11, 22, 33");
    // Both branches are string_view, because a lambda without a declared return type must deduce a
    // single one. The middle view is empty and still counts as an item, hence the two slashes in a
    // row.
    EXPECT_EQ(stringConcat(lines | std::views::transform([](const std::string& s) {
                               return s == "2" ? std::string_view() : std::string_view(s);
                           }),
                           "/"),
              "1//3");
}

TEST(StringUtilTest, JoinListBracketsTheTexts) {
    EXPECT_EQ(joinList({}), "[]");
    EXPECT_EQ(joinList({"a"}), "[a]");
    // Unlike the joins above that skip empties, an empty text keeps its place in the brackets, so
    // the number of items stays readable.
    EXPECT_EQ(joinList({"rule_a", "", "rule_b"}), "[rule_a, , rule_b]");
    EXPECT_EQ(joinList(Strings{"b", "a"}), "[b, a]");
    EXPECT_EQ(joinList(std::set<std::string>{"b", "a"}), "[a, b]");
    const std::vector<int> numbers{1, 22};
    EXPECT_EQ(joinList(numbers | std::views::transform([](int n) { return std::to_string(n); })), "[1, 22]");
    const std::vector<int> none;
    EXPECT_EQ(joinList(none | std::views::transform([](int n) { return std::to_string(n); })), "[]");
}

TEST(StringUtilTest, Padding) {
    struct Case {
        const char* input;
        const char* pad;
        const char* left;
        const char* right;
        const char* ends;
    };
    // A pad goes on only where the text does not already start or end with it. Empty input padded
    // at both ends gets one "/", since after the left pad it already ends with one. A partial
    // overlap does not count: "b" with "ab" becomes "abb" on the left, which ends with "bb", so
    // the right pad is added too and gives "abbab".
    const Case cases[] = {
        {"abc", "/", "/abc", "abc/", "/abc/"},
        {"/abc", "/", "/abc", "/abc/", "/abc/"},
        {"", "/", "/", "/", "/"},
        {"/", "/", "/", "/", "/"},
        {"a", "/", "/a", "a/", "/a/"},
        {"abc", "", "abc", "abc", "abc"},
        {"ab", "ab", "ab", "ab", "ab"},
        {"b", "ab", "abb", "bab", "abbab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringPadLeft(c.input, c.pad), c.left) << c.input << " / " << c.pad;
        EXPECT_EQ(stringPadRight(c.input, c.pad), c.right) << c.input << " / " << c.pad;
        EXPECT_EQ(stringPadEnds(c.input, c.pad), c.ends) << c.input << " / " << c.pad;
    }
}

TEST(StringUtilTest, ToLowerTouchesAsciiOnly) {
    // The two bytes are one non-ASCII capital letter and must come back unchanged. The literal is
    // split because a hex escape takes in as many hex digits as follow, and B and C are hex
    // digits.
    EXPECT_EQ(toLower("\xC3\x84"
                      "BC"),
              "\xC3\x84"
              "bc");
    EXPECT_EQ(toLower("MiXeD-09_[@]"), "mixed-09_[@]");
    // The explicit length keeps the zero byte inside the text; built from the bare literal, the
    // string would end after "A".
    EXPECT_EQ(toLower(std::string("A\0B", 3)), std::string("a\0b", 3));
    // Byte for byte what std::tolower gives in the "C" locale, which the programs never change.
    for (int c = 0; c < 256; ++c) {
        const std::string byte(1, static_cast<char>(c));
        // std::tolower needs a value in the unsigned char range, so it gets the int c itself; a
        // char from 128 up may be negative.
        EXPECT_EQ(toLower(byte), std::string(1, static_cast<char>(std::tolower(c)))) << c;
    }
    EXPECT_EQ(toLower("Example.TEST:8080"), "example.test:8080");
}

TEST(StringUtilTest, SortByLowercase) {
    Strings names{"b", "A", "C", "a"};
    sortByLowercase(names);
    ASSERT_EQ(names.size(), 4u);
    // "A" and "a" are equal once folded, so their order between themselves is left open and the
    // check folds them first.
    EXPECT_EQ(toLower(names[0]), "a");
    EXPECT_EQ(toLower(names[1]), "a");
    EXPECT_EQ(names[2], "b");
    EXPECT_EQ(names[3], "C");

    Strings greek{"Zeta", "alpha"};
    sortByLowercase(greek);
    // Plain byte order would put "Zeta" first, as "Z" (0x5A) is below "a" (0x61); folding turns
    // that round.
    EXPECT_EQ(greek, (Strings{"alpha", "Zeta"}));

    // Byte-wise after folding: "_" (0x5F) sorts before letters once they are folded, a prefix first,
    // and non-ASCII bytes last.
    Strings mixed{"\xC3\xA4", "ab", "a", "_x", "B"};
    sortByLowercase(mixed);
    EXPECT_EQ(mixed, (Strings{"_x", "a", "ab", "B", "\xC3\xA4"}));
}

TEST(StringUtilTest, RegexMatchAndFind) {
    // Without the third argument a match anywhere in the text is enough; with true the pattern
    // must cover the whole text.
    EXPECT_TRUE(regexMatch("b", "abc"));
    EXPECT_FALSE(regexMatch("b", "abc", true));
    EXPECT_TRUE(regexMatch("a.c", "abc", true));
    // A pattern that does not compile is reported by RegexError, not as a failed match.
    EXPECT_THROW(regexMatch("(", "abc"), RegexError);

    const Regex digits("\\d+");
    EXPECT_EQ(regexFind(digits, "ab12c34"), std::optional<std::string>("12"));
    EXPECT_EQ(regexFind(Regex("x(y)"), "axyz"), std::optional<std::string>("xy"));  // whole match, not a group
    EXPECT_EQ(regexFind(digits, "none"), std::nullopt);

    EXPECT_EQ(regexFindAll("\\d+", "a1b22c333"), (Strings{"1", "22", "333"}));
    EXPECT_TRUE(regexFindAll("\\d+", "abc").empty());
    EXPECT_THROW(regexFindAll("[", "abc"), RegexError);
}

TEST(StringUtilTest, CaptureGroupsArePaddedNeverTruncated) {
    // On "ab" just the first group takes part in the match; the two optional ones do not and are
    // expected as empty texts.
    const Regex re("(a)(x)?(c)?");
    auto m = re.find("ab");
    ASSERT_TRUE(m.has_value());
    struct Case {
        // A minimum number of entries, not a limit: with three groups, 5 adds two empty texts,
        // while 1 and -1 still give three.
        std::int64_t size;
        Strings expected;
    };
    const Case cases[] = {
        {-1, {"a", "", ""}},
        {1, {"a", "", ""}},
        {3, {"a", "", ""}},
        {5, {"a", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getCaptureGroups(*m, c.size), c.expected) << c.size;
    }
    // The Regex is a temporary that ends with this statement, while the match is still read below.
    auto two = Regex("(\\w)(\\w)").find("ab");
    ASSERT_TRUE(two);
    EXPECT_EQ(getCaptureGroups(*two, 3), (Strings{"a", "b", ""}));
    EXPECT_EQ(getCaptureGroups(*two, 1), (Strings{"a", "b"}));
    // The whole match is not counted among the groups, so a pattern without parentheses gives an
    // empty list.
    EXPECT_TRUE(getCaptureGroups(*Regex("ab").find("ab")).empty());
}

TEST(StringUtilTest, FindAndCapture) {
    EXPECT_EQ(regexFindAndCapture("(\\w+)@(\\w+)", "mail a@b and c@d"), std::optional<Strings>(Strings{"a", "b"}));
    EXPECT_EQ(regexFindAndCapture("(\\w+)@", "x@", 3), std::optional<Strings>(Strings{"x", "", ""}));
    EXPECT_EQ(regexFindAndCapture("(\\w+)@", "none"), std::nullopt);

    std::vector<Strings> calls;
    // The callback runs once per match, in text order. "${}" matches with an empty group, and the
    // final 2 pads the single group of the pattern to two entries.
    regexFindAllAndCapture(
        "\\$\\{([^}]*)\\}", "${a} and ${} then ${bc}", [&](const Strings& groups) { calls.push_back(groups); }, 2);
    EXPECT_EQ(calls, (std::vector<Strings>{{"a", ""}, {"", ""}, {"bc", ""}}));

    bool called = false;
    regexFindAllAndCapture("z", "abc", [&](const Strings&) { called = true; });
    EXPECT_FALSE(called);

    int delivered = 0;
    // An exception from the callback reaches the caller and ends the search, so the first of three
    // matches is the last one delivered.
    EXPECT_THROW(regexFindAllAndCapture("\\d", "1 2 3",
                                        [&](const Strings&) {
                                            ++delivered;
                                            throw std::logic_error("stop");
                                        }),
                 std::logic_error);
    EXPECT_EQ(delivered, 1);
    EXPECT_THROW(regexFindAllAndCapture("(", "x", [](const Strings&) {}), RegexError);
}

TEST(StringUtilTest, StringToInt64AndParseInt) {
    struct Case {
        const char* input;
        std::optional<std::int64_t> value;  // nothing: not an integer literal
    };
    // A minus sign comes before the base prefix, never after it, and the whole text must be used
    // up. The lowest value is the edge to watch: its digits without the sign are one above the
    // maximum, so they cannot be read as a positive int64 and then negated. Values out of range
    // are refused, not wrapped or clamped.
    const Case cases[] = {
        {"42", 42},
        {"-7", -7},
        {"007", 7},
        {"0", 0},
        {"-0", 0},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-0x10", -16},
        {"0b101", 5},
        {"0B11", 3},
        {"0o17", 15},
        {"0O7", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"0x7fffffffffffffff", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"0x8000000000000000", std::nullopt},
        {"+7", std::nullopt},
        {"4.2", std::nullopt},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1 2", std::nullopt},
        {"0x", std::nullopt},
        {"0b102", std::nullopt},
        {"0x-5", std::nullopt},
        {"--5", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const auto& c : cases) {
        // StringToInt64 gives 0 for text it cannot read, the same as for "0". The fallback -99,
        // which no valid row uses, lets parseInt tell the two apart.
        EXPECT_EQ(StringToInt64(c.input), c.value.value_or(0)) << c.input;
        EXPECT_EQ(parseInt(c.input, -99), c.value.value_or(-99)) << c.input;
    }
    EXPECT_EQ(parseInt("x"), 0);
}

TEST(StringUtilTest, SmallHelpers) {
    // A missing value and a present but empty one give the same result, so callers cannot tell
    // them apart afterwards.
    EXPECT_EQ(getValue(std::nullopt), "");
    EXPECT_EQ(getValue(std::optional<std::string>("")), "");
    EXPECT_EQ(getValue(std::optional<std::string>("v")), "v");

    EXPECT_EQ(escapeQuotes(R"(say "hi")"), R"(say \"hi\")");
    // Backslashes already in the text are not doubled: the quote gains one of its own, so one
    // backslash before it becomes two.
    EXPECT_EQ(escapeQuotes(R"(\")"), R"(\\")");
    EXPECT_EQ(escapeQuotes("plain\\"), "plain\\");

    struct Case {
        std::int64_t in;
        std::int64_t out;
    };
    // The results are those of adding 7, dividing by 8 toward zero and multiplying by 8. For 9
    // that is 16 / 8 = 2, so 16; for -9 it is -2 / 8 = 0, so 0; for -16 it is -9 / 8 = -1, so -8.
    const Case sizes[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {-5, 0}, {-9, 0}, {-16, -8}};
    for (const auto& c : sizes) {
        EXPECT_EQ(roundUpDataSize(c.in), c.out) << c.in;
    }
    // No multiple of 8 at or above the int64 maximum fits the type, so the call throws.
    EXPECT_THROW(roundUpDataSize(std::numeric_limits<std::int64_t>::max()), std::overflow_error);
}

TEST(StringUtilTest, TrimViewCutsTheGivenBlanksAtBothEnds) {
    struct Case {
        std::string_view input;
        std::string_view blanks;
        std::string_view trimmed;
    };
    const std::string_view ascii = " \t\r\n\f\v";
    // The second column is a set of single characters, not a sequence, and blanks between words
    // stay, as in "a b".
    const Case cases[] = {
        {" \t\r\n\f\va b\v\f\n\r\t ", ascii, "a b"},
        {"a", ascii, "a"},
        {"", ascii, ""},
        {" \t\r\n\f\v", ascii, ""},
        // A non-ASCII blank (NO-BREAK SPACE) is text.
        {"\xC2\xA0"
         "a\xC2\xA0",
         ascii,
         "\xC2\xA0"
         "a\xC2\xA0"},
        // A conan search line's parts: line ends go, a form feed or vertical tab stays.
        {" \tname\r\n", " \t\r\n", "name"},
        {"\f1.0\v", " \t\r\n", "\f1.0\v"},
        {" \r\n\t", " \t\r\n", ""},
        // A header's list items: blanks and tabs only.
        {" \tgzip\t ", " \t", "gzip"},
        {"\r\ngzip\r\n", " \t", "\r\ngzip\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimView(c.input, c.blanks), c.trimmed) << c.input;
    }
    // By default the six ASCII blanks: what a factory expression's segments are cut by.
    EXPECT_EQ(trimView(" \t\r\n\f\v<=/Obj\v\f\n\r\t "), "<=/Obj");
}

// Long values are shown by their start in whole characters, then their full length in bytes.
TEST(StringUtilTest, CutLongTextKeepsWholeCharacters) {
    // Stands for "no limit", so a row can try one of the two limits alone.
    const std::size_t all = std::string_view::npos;
    const struct {
        std::string text;
        std::size_t maxChars;
        std::size_t maxBytes;
        std::string shown;
    } cases[] = {
        {"abc", 3, all, "abc"},
        {"abcd", 3, all, "abc… (4 bytes)"},
        {"名字名字", 3, all, "名字名… (12 bytes)"},
        {"名字名字", all, 8, "名字… (12 bytes)"},         // the third character would end at byte 9
        {"a\xff\xfe名", 3, all, "a\xff\xfe… (6 bytes)"},  // a byte that starts nothing is one character
        {"名", 0, all, "… (3 bytes)"},
        {"", 0, 0, ""},
    };
    for (const auto& c : cases) {
        // Both limits hold together and the tighter one decides. A text within them comes back
        // without a marker, even at exactly the limit.
        EXPECT_EQ(cutLongText(c.text, c.maxChars, c.maxBytes), c.shown) << c.text;
    }
    // The largest size_t has as many digits as a length can have, so no marker can be longer than
    // this one.
    EXPECT_LE(cutMarker(std::numeric_limits<std::size_t>::max()).size(), CUT_MARKER_MAX_BYTES);
}

// One escaper for messages and logs: only the spelling of a control byte differs, and a log line names its
// line breaks.
TEST(StringUtilTest, ControlBytesAreEscapedInTheSpellingAsked) {
    // Built in pieces so that the zero byte gets in: the length 6 counts "a", the escape byte,
    // "[2K" and the bell, and the zero is appended as a one-character string.
    const std::string text = std::string("a\x1b[2K\x07", 6) + std::string(1, '\0') + "\x7f\r\n\x01z";
    const struct {
        ControlEscape spelling;
        bool namedLineBreaks;
        std::string escaped;
    } cases[] = {
        {ControlEscape::UNICODE, false, "a\\u001b[2K\\u0007\\u0000\\u007f\\u000d\\u000a\\u0001z"},
        {ControlEscape::HEX, false, "a\\x1b[2K\\x07\\x00\\x7f\\x0d\\x0a\\x01z"},
        {ControlEscape::HEX, true, "a\\x1b[2K\\x07\\x00\\x7f\\r\\n\\x01z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeControlBytes(text, c.spelling, c.namedLineBreaks), c.escaped) << c.escaped;
        // Storage owned by the caller for the escaped text; it has to live as long as the returned
        // view is used.
        std::string held;
        EXPECT_EQ(escapedControlBytes(text, held, c.spelling, c.namedLineBreaks), c.escaped) << c.escaped;
    }
    EXPECT_EQ(escapeControlCharacters(text), cases[0].escaped);
    EXPECT_EQ(shownValue(text, ControlEscape::HEX), cases[1].escaped);
    for (const char c : text) {
        // 0x7F counts as a control byte too, so a test for values below 0x20 would not be enough.
        // The failing byte is printed as a number because it may not be visible.
        EXPECT_EQ(isControlByte(c), c != 'a' && c != 'z' && c != '[' && c != '2' && c != 'K') << int(c);
    }
    // A text without a control byte is given back as it is, not copied.
    const std::string plain = "a plain line: é, \"quoted\"";
    std::string held;
    const std::string_view same = escapedControlBytes(plain, held, ControlEscape::HEX, true);
    // Equal contents would not show that nothing was copied; the same address does.
    EXPECT_EQ(same.data(), plain.data());
    EXPECT_EQ(same.size(), plain.size());
    EXPECT_TRUE(held.empty());
}

// An outside program's message repeats a value of the request, whole or its start only: each repetition
// longer than a message shows is cut and says its own length; the rest of the text stays.
TEST(StringUtilTest, CutEchoesCutsEachRepetitionOfALongValue) {
    // 300 letters plus the six characters of "/m.git" make the 306 bytes named in the marker.
    const std::string value = std::string(300, 'u') + "/m.git";
    const std::string shown = std::string(256, 'u') + "… (306 bytes)";
    // The marker gives the length of the repetition found, not of the value: the third row holds
    // 280 characters of it and says 280. A start of 100 is under the 256 a message shows and stays
    // whole.
    const struct {
        std::string text;
        std::string cut;
    } cases[] = {
        {"fatal: '" + value + "' does not appear", "fatal: '" + shown + "' does not appear"},
        {value + "\n" + value, shown + "\n" + shown},
        {"cut '" + value.substr(0, 280) + "'", "cut '" + std::string(256, 'u') + "… (280 bytes)'"},
        {"short '" + value.substr(0, 100) + "' stays", "short '" + value.substr(0, 100) + "' stays"},
        {"no echo", "no echo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutEchoes(c.text, value), c.cut) << c.text;
    }
    // A value a message shows whole is left as it is.
    EXPECT_EQ(cutEchoes("fatal: 'u/m.git'", "u/m.git"), "fatal: 'u/m.git'");
}

TEST(StringUtilTest, RandomStringUsesLettersAndDigitsOnly) {
    EXPECT_EQ(getRandomString(0), "");
    const std::string s = getRandomString(4000);
    ASSERT_EQ(s.size(), 4000u);
    // The parameter is unsigned char because the character tests of the C library are undefined
    // for negative values other than EOF.
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; })) << s;
    // With 62 symbols over 4000 draws every class appears.
    EXPECT_TRUE(std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isupper(c) != 0; }));
    EXPECT_TRUE(std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::islower(c) != 0; }));
    // Digits are the smallest class, 10 of the 62 symbols; with even draws the chance of seeing
    // none is (52/62)^4000, practically zero.
    EXPECT_TRUE(std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; }));
    EXPECT_NE(getRandomString(32), getRandomString(32));
}

TEST(StringUtilTest, TimeStamps) {
    // The clock may pass into the next second during the call, so the stamp may equal the time
    // taken before or after it.
    const std::time_t before = std::time(nullptr);
    const std::string stamp = getTimeStamp();
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(regexMatch("\\d{14}", stamp, true)) << stamp;
    // Formats in local time, so the stamp is expected in the machine's zone and not in UTC.
    auto format = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof(buf), "%Y%m%d%H%M%S", &tm);
        return std::string(buf);
    };
    EXPECT_TRUE(stamp == format(before) || stamp == format(after)) << stamp;

    const std::string unix = getUnixTimeStamp();
    // Units run from days down to nanoseconds and may be left out, but those present must keep
    // this order.
    ASSERT_TRUE(regexMatch("(\\d+d)?(\\d+h)?(\\d+m)?(\\d+s)?(\\d+ms)?(\\d+us)?(\\d+ns)?", unix, true)) << unix;
    auto days = StringToInt64(*regexFindAndCapture("^(\\d+)d", unix)->begin());
    // 86400 seconds make a day, so 90061 seconds after the epoch would count as day 1.
    EXPECT_EQ(days, static_cast<std::int64_t>(after / 86400)) << unix;
}

TEST(StringUtilTest, Rfc3339NowIsLocalTimeWithItsOffset) {
    const std::time_t before = std::time(nullptr);
    const std::string now = rfc3339Now();
    const std::time_t after = std::time(nullptr);
    // The fraction only when non-zero and without trailing zeros; Z or a numeric offset.
    ASSERT_TRUE(
        regexMatch(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{0,8}[1-9])?(Z|[+-]\d{2}:\d{2}(:\d{2})?))", now, true))
        << now;
    auto format = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%S", &tm);
        return std::string(buf);
    };
    // Date, "T" and time take 10 + 1 + 8 = 19 characters; the fraction and the offset come after
    // them.
    const std::string seconds = now.substr(0, 19);
    EXPECT_TRUE(seconds == format(before) || seconds == format(after)) << now;
    std::tm local{};
    localtime_r(&after, &local);
    // The pattern above accepts either spelling of the offset; here a zone at UTC must be written
    // as "Z" and not as a zero offset.
    if (local.tm_gmtoff == 0) {
        EXPECT_EQ(now.back(), 'Z') << now;
    }
}

}  // namespace
