/*
 * Puts base::util::Regex through its ways of matching: the whole input, the first match, and walks
 * over every match that hand out owned texts, views or bare ranges. Several tests run the same
 * input through two of these ways, or through the interpreter and the JIT, and require equal
 * outcomes, so one serves as the measure of the other. Another group checks that costly patterns
 * end in RegexLimitError instead of running on. The rest covers UTF-8, compile errors and the use
 * of one compiled pattern by many threads.
 */
#include "base/util/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using base::util::Regex;
using base::util::RegexError;
using base::util::RegexJit;
using base::util::RegexLimitError;
using base::util::RegexLimits;
using base::util::RegexMatchView;

// Reduces the matches to their texts, so that a table can list them as plain strings in the order
// of the walk.
std::vector<std::string> texts(const Regex& re, std::string_view input) {
    std::vector<std::string> out;
    for (const auto& m : re.findAll(input)) {
        out.push_back(m.str());
    }
    return out;
}

// Each row gives the answers of both calls: "b" is found inside "abc" but does not cover it.
// matchFull() must agree with fullMatch() throughout, differing only in that it returns the match.
TEST(RegexTest, FullMatchIsAnchoredAtBothEndsSearchIsNot) {
    struct Case {
        const char* pattern;
        const char* input;
        bool full;
        bool search;
    };
    const Case cases[] = {
        {"b", "abc", false, true},     {"a.c", "abc", true, true},
        {"a|ab", "ab", true, true},  // the whole input must be consumed, even by a later alternative
        {"abc", "abcd", false, true},  {"ABC", "abc", false, false},  // case-sensitive
        {"^b$", "a\nb", false, false},                                // no multi-line mode
        {"", "", true, true},          {"x*", "", true, true},
    };
    for (const auto& c : cases) {
        Regex re(c.pattern);
        EXPECT_EQ(re.fullMatch(c.input), c.full) << c.pattern << " / " << c.input;
        EXPECT_EQ(re.search(c.input), c.search) << c.pattern << " / " << c.input;
        EXPECT_EQ(re.matchFull(c.input).has_value(), c.full) << c.pattern << " / " << c.input;
    }
}

// In "x; key=;rest" the "x" is followed by ';' and not '=', so the first match starts at 3 with
// "key". The digits are missing, so group 2 takes no part: its text is empty and its position
// npos, which tells it apart from a group that matched nothing at a real position.
TEST(RegexTest, FindGivesFirstMatchWithGroupsAndPositions) {
    Regex re("(\\w+)=(\\d+)?(;)?");
    EXPECT_EQ(re.captureCount(), 3u);
    auto m = re.find("x; key=;rest");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->str(), "key=;");
    EXPECT_EQ(m->position(), 3u);
    EXPECT_EQ(m->length(), 5u);
    EXPECT_EQ(m->groupCount(), 3u);
    EXPECT_EQ(m->group(1), "key");
    EXPECT_FALSE(m->matched(2));
    EXPECT_EQ(m->group(2), "");
    EXPECT_EQ(m->groupPosition(2), std::string::npos);
    EXPECT_EQ(m->group(3), ";");
    EXPECT_EQ(m->groupPosition(3), 7u);
    EXPECT_EQ(m->group(9), "");  // beyond the pattern's groups

    EXPECT_FALSE(re.find("no match here").has_value());
    // The search starts at the "1" of "a=1". No '=' follows that digit directly, so the next match
    // is "b=2".
    auto later = re.find("a=1 b=2", 2);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->group(1), "b");
    // A start beyond the end of the input is no error, just no match.
    EXPECT_FALSE(re.find("a=1", 99).has_value());

    // The match owns its texts.
    std::optional<base::util::RegexMatch> kept;
    {
        std::string input = "id=42";
        kept = re.find(input);
    }
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->group(2), "42");
}

TEST(RegexTest, FindAllWalksLeftToRightAndStepsOverEmptyMatches) {
    struct Case {
        const char* pattern;
        const char* input;
        std::vector<std::string> expected;
    };
    // After an empty match the walk moves on by one character, or it would never end. For "x*" on
    // "axb" that gives an empty match at 0, "x" at 1, an empty one before "b" and one at the end.
    // In "aaaaa" the matches cover 0 to 2 and 2 to 4, and the single "a" left over is too short.
    const Case cases[] = {
        {"\\d+", "a1b22c333", {"1", "22", "333"}},
        {"\\d+", "abc", {}},
        {"x*", "axb", {"", "x", "", ""}},
        {"", "ab", {"", "", ""}},
        {"aa", "aaaaa", {"aa", "aa"}},  // no overlap
        // Empty matches step one character, not one byte, in UTF-8 text.
        {"(?=.)", "\xC3\xA4z", {"", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texts(Regex(c.pattern), c.input), c.expected) << c.pattern << " / " << c.input;
    }
}

TEST(RegexTest, WorksOnUtf8Characters) {
    EXPECT_TRUE(Regex("^.$").fullMatch("\xE4\xB8\xAD"));  // one Chinese character is one "."
    // The ends of the range are characters of several bytes. Read byte by byte, the class would
    // mean something quite different.
    EXPECT_TRUE(Regex("[\xE4\xB8\x80-\xE9\xBE\xA5]+").fullMatch("\xE4\xB8\xAD\xE6\x96\x87"));
    EXPECT_FALSE(Regex("^[a-z]+$").search("\xE4\xB8\xAD"));
    // Invalid UTF-8 in an input does not fail the match.
    EXPECT_TRUE(Regex("ok").search("\xFF\xFE ok"));
    // The stray byte does not count as a character, so "." cannot cover it and the match of the
    // whole input fails without an error.
    EXPECT_FALSE(Regex("^.+$").fullMatch("a\xFF"));
}

// The exception passes through the walk to the caller unchanged, and the third digit is never
// visited. Throwing is thus a way to end a walk early.
TEST(RegexTest, ForEachMatchStopsWhenCallbackThrows) {
    Regex re("\\d");
    int seen = 0;
    EXPECT_THROW(re.forEachMatch("1 2 3",
                                 [&](const base::util::RegexMatch&) {
                                     if (++seen == 2) {
                                         throw std::logic_error("stop");
                                     }
                                 }),
                 std::logic_error);
    EXPECT_EQ(seen, 2);
}

TEST(RegexTest, CompileFailureNamesErrorAndOffset) {
    // In turn: an unclosed group, an unclosed class, a quantifier with nothing to repeat and a
    // group name used twice.
    const char* bad[] = {"(abc", "a[", "*x", "(?<n>a)(?<n>b)"};
    for (const char* pattern : bad) {
        try {
            Regex re(pattern);
            // Reached only when the constructor accepted the pattern. It records the failure and
            // lets the loop go on with the next one.
            ADD_FAILURE() << "compiled: " << pattern;
        } catch (const RegexError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(pattern), std::string::npos) << what;
            EXPECT_NE(what.find("at offset "), std::string::npos) << what;
        }
    }
    try {
        Regex re("ab)");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // Offsets count from 0, so 2 is the ")" in "ab)". The handler takes std::runtime_error,
        // which shows that callers need not know the more specific type.
        EXPECT_NE(std::string(e.what()).find("unmatched closing parenthesis at offset 2"), std::string::npos)
            << e.what();
    }
}

TEST(RegexTest, HostilePatternHitsMatchLimitInsteadOfHanging) {
    // Forty letters can be split into runs for `(a+)+` in 2^39 ways, and the "!" makes each of
    // them fail, so plain backtracking would not finish in reasonable time.
    const std::string input = std::string(40, 'a') + "!";
    Regex catastrophic("^(a+)+$");
    EXPECT_THROW(catastrophic.search(input), RegexLimitError);
    EXPECT_THROW(catastrophic.findAll(input), RegexLimitError);

    RegexLimits tight;
    tight.matchLimit = 100;
    Regex small("(a|b)*c", tight);
    EXPECT_EQ(small.limits().matchLimit, 100u);
    // The input does match the pattern. Reaching the limit must still throw, since answering "no
    // match" would be wrong.
    EXPECT_THROW(small.search(std::string(200, 'a') + "c"), RegexLimitError);

    RegexLimits shallow;
    // The depth limit is separate from the match limit: a hundred repetitions are little work but
    // nest deeper than ten levels.
    shallow.depthLimit = 10;
    EXPECT_THROW(Regex("(?:a|b)+$", shallow).fullMatch(std::string(100, 'a')), RegexLimitError);
    // The default limits leave ordinary work alone.
    EXPECT_TRUE(Regex("(?:a|b)+$").fullMatch(std::string(10000, 'a')));
}

TEST(RegexTest, OneBudgetForTheWholeSearch) {
    // Each start position alone stays far below the limit; all of them together do not.
    const Regex hostile("(?:a|a){1,20}b");
    const std::string as(151, 'a');
    EXPECT_THROW(hostile.search(as + "!b"), RegexLimitError);
    // This input has a match, but it starts at position 131 at the earliest, 20 letters before the
    // "b". The 131 starts before it all fail first and use up the shared budget.
    EXPECT_THROW(hostile.search(as + "b"), RegexLimitError);
    EXPECT_THROW(hostile.find(as + "b"), RegexLimitError);
    EXPECT_THROW(hostile.findAll(as + "!b"), RegexLimitError);
    // Without a "b" to reach the engine rules the input out at once.
    EXPECT_FALSE(hostile.search(as));
    // A single anchored attempt still gets the whole limit.
    EXPECT_FALSE(hostile.fullMatch(std::string(20, 'a')));
    // Ordinary searches over long inputs are untouched.
    const std::string longText = std::string(200000, 'x') + "ab";
    EXPECT_TRUE(Regex("a+b").search(longText));
    // The counterpart of the hostile case: one match swallows the whole text, so its length alone
    // does not wear out the budget.
    EXPECT_EQ(Regex("[a-z]+").findAll(longText).size(), 1u);
}

TEST(RegexTest, OneCompiledPatternServesManyThreads) {
    const Regex re("(\\d+)-(\\d+)");
    const Regex copy = re;  // copies share the compiled pattern
    std::vector<std::thread> threads;
    // One counter per thread: each thread touches only its own element, so no lock is needed, and
    // the checks run in the main thread after the joins.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const Regex& use = t % 2 ? re : copy;
            for (int i = 0; i < 500; ++i) {
                // Thread 3 in round 17 searches "x3-17y" and must get "3" and "17". Match data
                // shared between threads would sooner or later show the numbers of another one.
                std::string input = "x";
                input.append(std::to_string(t)).append("-").append(std::to_string(i)).append("y");
                auto m = use.find(input);
                if (m && m->group(1) == std::to_string(t) && m->group(2) == std::to_string(i)) {
                    ++ok[t];
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(ok[t], 500) << t;
    }
}

}  // namespace

namespace {

TEST(RegexTest, FindGroupsGivesViewsOfTheFirstMatch) {
    const Regex re(R"((\w+)\[(\d+)?\])");
    // Starts with an old entry to show that the call replaces the contents and does not append to
    // them.
    std::vector<std::string_view> groups{"stale"};
    ASSERT_TRUE(re.findGroups("x List[12] y[3]", groups));
    // The whole match is not in the list: element 0 is group 1. The views point into the searched
    // text, which must outlive them; the literals used here do.
    EXPECT_EQ(groups, (std::vector<std::string_view>{"List", "12"}));
    ASSERT_TRUE(re.findGroups("a[]", groups));
    EXPECT_EQ(groups, (std::vector<std::string_view>{"a", ""}));
    // A failed search also empties the list, so results of the call before cannot be mistaken for
    // new ones.
    EXPECT_FALSE(re.findGroups("none", groups));
    EXPECT_TRUE(groups.empty());
}

TEST(RegexTest, ForEachMatchRangeWalksAsForEachMatchDoes) {
    for (const char* pattern : {R"(\$\{[^\s]+?\})", "a*", "x"}) {
        const Regex re(pattern);
        const std::string text = "${a}${b} xx ${c d}";
        std::vector<std::string> byRange;
        // The range is half open: `end` is the position after the last character, so end - begin
        // is the length, and 0 for the empty matches of "a*".
        re.forEachMatchRange(
            text, [&](std::size_t begin, std::size_t end) { byRange.push_back(text.substr(begin, end - begin)); });
        std::vector<std::string> byMatch;
        re.forEachMatch(text, [&](const base::util::RegexMatch& m) { byMatch.push_back(m.str()); });
        EXPECT_EQ(byRange, byMatch) << pattern;
    }
    // A callback may walk again (nested walks keep their own match data).
    const Regex outer(R"(\w+)");
    const Regex inner("o");
    int inside = 0;
    outer.forEachMatchRange("foo boo", [&](std::size_t, std::size_t) {
        inner.forEachMatchRange("oo", [&](std::size_t, std::size_t) { ++inside; });
    });
    // Two words in the outer walk times two letters in the inner one.
    EXPECT_EQ(inside, 4);
}

// Every match of a walk with its groups ("-" for a group that took no part), or "limit".
std::string walkOutcome(const Regex& re, std::string_view input) {
    // For `\${(.*?)}` on "${a}" the text is "[0 ${a} a]": position, whole match, then the groups.
    // When the limit strikes, the matches gathered so far are dropped, so two engines need not
    // agree on how far they got before it.
    std::string out;
    try {
        re.forEachMatch(input, [&](const base::util::RegexMatch& m) {
            out += "[" + std::to_string(m.position());
            for (std::size_t k = 0; k <= m.groupCount(); ++k) {
                out += " " + (m.matched(k) ? m.group(k) : std::string("-"));
            }
            out += "]";
        });
    } catch (const RegexLimitError&) {
        return "limit";
    }
    return out;
}

TEST(RegexTest, JitOnShortInputsGivesTheInterpretersOutcomes) {
    const std::string longRun(20'000, 'a');
    // Three bytes are left for "${" and "}", so the reference built from it is exactly
    // JIT_MAX_INPUT bytes long. The variants with one and two more letters lie just beyond, which
    // puts the boundary between the engines under test from both sides.
    const std::string atCap(Regex::JIT_MAX_INPUT - 3, 'a');
    const std::vector<std::string> inputs = {
        "",
        "${}",
        "${}}",
        "${a}${b} ${c d} ${e}}",
        "${Uri/a/b}/${Uri/c}",
        "x ${ProcessingFlow[1]/Destination/Id}} ${ProcessingFlow[02]/Destination/x}",
        "${Statements/A()} ${Statements/B()x}\n${Statements/C()\n}",
        "${名}${é} ${\xff}",
        std::string("${a\xff\xfe}${b}"),
        "${" + atCap + "}",
        "${" + atCap + "a}",
        "${" + atCap + "aa}",
        // Many start positions whose searches overlap, each within its share of steps.
        [] {
            std::string starts;
            for (int i = 0; i < 2'000; ++i) {
                starts += "${";
            }
            return starts + " }";
        }(),
        // Past the interpreter's share of steps for one start position: the walk gives up.
        "${" + longRun,
        "${" + longRun + " }",
        "${" + longRun + "}",
        "${Uri/" + longRun + "/" + longRun,
    };
    const char* const patterns[] = {
        R"(\$\{([^\s]+?)\})",
        R"(\$\{Uri\/([^\s\/]+(?:\/[^\s\/]+)*)\})",
        R"(\$\{ProcessingFlow\[([1-9][0-9]*)\]\/Destination\/([^\s]+)\})",
        R"(\$\{Statements/(\w+)\(\).*?\})",
        R"(ProcessingFlow\[(\d+)\][/\.]Destination(?:[/\.]\w+)?\b)",
        R"(\${(.*?)})",
        R"(a*)",
    };
    for (const char* pattern : patterns) {
        const Regex interpreted(pattern);
        // Same pattern and default limits as its twin; only the JIT option differs, so any
        // difference in outcome comes from the choice of engine.
        const Regex jitted(pattern, {}, RegexJit::linearShortInputs);
        for (const std::string& input : inputs) {
            EXPECT_EQ(walkOutcome(jitted, input), walkOutcome(interpreted, input))
                << pattern << " on " << input.substr(0, 60) << " (" << input.size() << " bytes)";
            std::vector<std::string_view> jitGroups;
            std::vector<std::string_view> groups;
            try {
                EXPECT_EQ(jitted.findGroups(input, jitGroups), interpreted.findGroups(input, groups)) << pattern;
                EXPECT_EQ(jitGroups, groups) << pattern;
            } catch (const RegexLimitError&) {
                // When a limit cuts the call short there are no groups to compare, so the
                // interpreter has to throw on the same input instead.
                EXPECT_THROW(interpreted.findGroups(input, groups), RegexLimitError) << pattern;
            }
        }
    }
    // The long unclosed reference ends in the limit on either engine.
    EXPECT_EQ(walkOutcome(Regex(patterns[0], {}, RegexJit::linearShortInputs), "${" + longRun + " }"), "limit");
    // States the result outright for the input right at the cap, since the loop above would also
    // pass if both engines were wrong in the same way.
    EXPECT_EQ(walkOutcome(Regex(patterns[0], {}, RegexJit::linearShortInputs), "${" + atCap + "}"),
              "[0 ${" + atCap + "} " + atCap + "]");
    // Anchored matches and small limits stay with the interpreter and its limits.
    const Regex jitted("(?:a|b)+$", RegexLimits{10'000'000, 10}, RegexJit::linearShortInputs);
    // Short enough for the JIT by its length, yet the depth limit of 10 must still strike, as it
    // does without the JIT option.
    EXPECT_THROW(jitted.fullMatch(std::string(100, 'a')), RegexLimitError);
    const Regex small("(a|b)*c", RegexLimits{100, 250'000}, RegexJit::linearShortInputs);
    EXPECT_THROW(small.search(std::string(200, 'a') + "c"), RegexLimitError);
}

TEST(RegexTest, ForEachMatchViewGivesTheGroupsOfForEachMatch) {
    const std::string text = "List[12] y[] ${a}${b} z";
    // The last pattern leaves one of its two groups out of every match, and "a*" adds empty
    // matches.
    for (const char* pattern : {R"((\w+)\[(\d+)?\])", R"(\$\{([^\s]+?)\})", "a*", "(x)|(y)"}) {
        const Regex re(pattern);
        std::string byView;
        re.forEachMatchView(text, [&](const RegexMatchView& m) {
            byView += "[" + std::to_string(m.position()) + "+" + std::to_string(m.length());
            // Goes one past the last group on purpose, where both kinds of match must report "not
            // matched". For "(x)|(y)" the "y" at 9 gives "[9+1 y - y -]".
            for (std::size_t k = 0; k <= m.groupCount() + 1; ++k) {
                byView += " " + (m.matched(k) ? std::string(m.group(k)) : std::string("-"));
            }
            byView += "]";
        });
        std::string byMatch;
        re.forEachMatch(text, [&](const base::util::RegexMatch& m) {
            byMatch += "[" + std::to_string(m.position()) + "+" + std::to_string(m.length());
            for (std::size_t k = 0; k <= m.groupCount() + 1; ++k) {
                byMatch += " " + (m.matched(k) ? m.group(k) : std::string("-"));
            }
            byMatch += "]";
        });
        EXPECT_EQ(byView, byMatch) << pattern;
    }
}

}  // namespace
