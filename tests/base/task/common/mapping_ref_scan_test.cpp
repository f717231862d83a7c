// The hand scanners of the mapping reference patterns against the regular expressions they stand in for:
// every match (range and group 1) of many texts built from the pieces these patterns turn on, and the texts
// they leave to the engine.
#include "base/task/common/mapping_ref_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/common/mapping_check_common.h"
#include "base/util/regex.h"

namespace {

using base::task::common::MappingCheckCommon;
using base::task::common::MappingRefScan;
using base::util::Regex;

// The patterns of the reference rules and finders that have a scanner.
const std::vector<std::string>& scannedPatterns() {
    // Both comparison tests run over this list, so a new scanner shape is covered by them once its
    // pattern is added here. Some patterns have a capture group and some do not, which exercises
    // both forms of a match.
    static const std::vector<std::string> PATTERNS = {
        R"(\$\{([^\s]+?)\})",
        R"(\$\{Uri\/[^\s\/]+?\})",
        R"(\$\{ReqBody([^\s]+?)\})",
        R"(\$\{ProcessingFlow[^\s]+?\})",
        R"(\$\{Statements\/([^\s]+?)\})",
        std::string(MappingCheckCommon::CONTEXT_REGEX_PATTERN),
        std::string(MappingCheckCommon::STATEMENTS_REGEX),
        std::string(MappingCheckCommon::PROCESSING_FLOW_REGEX),
    };
    return PATTERNS;
}

// (begin, end, group begin, group end) of every match as the engine gives them.
std::vector<MappingRefScan::Match> byEngine(const Regex& regex, const std::string& text) {
    std::vector<MappingRefScan::Match> out;
    regex.forEachMatch(text, [&](const base::util::RegexMatch& m) {
        // A pattern without a group, or a group that took no part, is recorded as 0,0, and the
        // scanner has to report the same. For "${Uri/a}" the Uri pattern gives range 0 to 8 with
        // group 0,0, while the first pattern gives the same range with group 2 to 7.
        const bool group = m.groupCount() >= 1 && m.matched(1);
        const std::size_t groupBegin = group ? m.groupPosition(1) : 0;
        out.push_back(
            {m.position(), m.position() + m.length(), groupBegin, group ? groupBegin + m.group(1).size() : 0});
    });
    return out;
}

// Turns matches into text so that a mismatch prints readable ranges. The first pattern on
// "${a}${b}" gives "[0,4 g2,3][4,8 g6,7]".
std::string describe(const std::vector<MappingRefScan::Match>& matches) {
    std::string text;
    for (const auto& m : matches) {
        text += "[" + std::to_string(m.begin) + "," + std::to_string(m.end) + " g" + std::to_string(m.groupBegin) +
                "," + std::to_string(m.groupEnd) + "]";
    }
    return text;
}

// A text the scanner reads must give the engine's matches.
void expectSame(const std::string& pattern, const std::string& text, std::size_t& read) {
    const Regex regex(pattern);
    const auto scanner = MappingRefScan::forPattern(pattern);
    // The scanner is dereferenced below, so a missing one has to stop here. ASSERT leaves this
    // helper only; the caller's loop goes on with the next text.
    ASSERT_TRUE(scanner) << pattern;
    // Code that picks a result by group number must see the same number of groups from either
    // side.
    ASSERT_EQ(scanner->groupCount(), regex.captureCount()) << pattern;
    std::vector<MappingRefScan::Match> scanned;
    // A false answer means the scanner declines the text, which is allowed, so nothing is
    // compared. Such a text passes silently; the callers therefore check how many were read.
    if (!scanner->scan(text, scanned)) {
        return;
    }
    // Counted before the comparison: it tells how many texts were really compared, whether or not
    // they agreed.
    ++read;
    const auto expected = byEngine(regex, text);
    EXPECT_EQ(describe(scanned), describe(expected)) << pattern << " on \"" << text << "\"";
}

TEST(MappingRefScanTest, KnowsTheReferenceShapesOnly) {
    for (const std::string& pattern : scannedPatterns()) {
        EXPECT_TRUE(MappingRefScan::forPattern(pattern)) << pattern;
    }
    // Greedy classes, other classes, other tails and alternatives stay with the engine.
    for (const std::string_view pattern :
         {MappingCheckCommon::REF_REGEX, MappingCheckCommon::URI_REGEX, MappingCheckCommon::PROCESSING_FLOW_REF_REGEX,
          std::string_view(R"(\$\{ReqBody([^\s]+)\})"), std::string_view(R"(\$\{([^\s]+?)\}x)"),
          std::string_view(R"(\$\{a|b[^\s]+?\})"), std::string_view(R"(\$\{([^\s]+?\})"),
          std::string_view(R"(\${(.*?)})"), std::string_view(R"({{(\w+)}})")}) {
        // The greedy ReqBody pattern shows why the shape matters: on "${ReqBodya}${ReqBodyb}" it
        // matches the whole text once, where the lazy form finds two references.
        EXPECT_FALSE(MappingRefScan::forPattern(pattern)) << pattern;
    }
    // The lead is the literal text before the character class, with the pattern's escapes removed.
    EXPECT_EQ(MappingRefScan::forPattern(R"(\$\{Uri\/[^\s\/]+?\})")->lead(), "${Uri/");
    EXPECT_EQ(MappingRefScan::forPattern(MappingCheckCommon::CONTEXT_REGEX_PATTERN)->lead(), "${Context/");
}

TEST(MappingRefScanTest, HardTextsGiveTheEnginesMatches) {
    // Near misses and overlaps. In "${}}" the class needs one character, so the first brace
    // becomes the content and the second closes: range 0 to 4, group 2 to 3. In "${a${b}" the
    // match starts at the first "${" and has "a${b" as its group. In "${Uri/${Uri/x}}" the Uri
    // pattern fails at the first lead, because its class excludes the slash, and must try again
    // inside the text to find the range 6 to 14.
    const std::vector<std::string> texts = {
        "",
        "${}",
        "${}}",
        "${a}${b}",
        "${a${b}",
        "${a}b}",
        "${ a}",
        "${a }",
        "x ${Foo} ${Uri/a}",
        "${Uri/}",
        "${Uri/}}",
        "${Uri/a/b}",
        "${Uri/${Uri/x}}",
        "${ReqBody}",
        "${ReqBody/a/b}",
        "${ReqBody}}",
        "${ProcessingFlow}",
        "${ProcessingFlow}}",
        "${ProcessingFlow[1]/Destination/Id}",
        "${ProcessingFlow[1]/Destination/Id}/${ProcessingFlow[2]/Destination/Name}",
        "ProcessingFlow[1].Destination.Id",
        "ProcessingFlow[01]/Destination",
        "ProcessingFlow[1]/DestinationX",
        "ProcessingFlow[1]/Destination/",
        "ProcessingFlow[1]/Destination.",
        "ProcessingFlow[1]/Destination/_a.b",
        "ProcessingFlow[]/Destination",
        "ProcessingFlow[1]xDestination",
        "ProcessingFlow[ProcessingFlow[2]/Destination/x",
        "${Statements/A()} ${Statements/B()/x}",
        "${Statements/A()",
        "${Statements/A}",
        "${Statements/()}",
        "${Statements/A()}}",
        "${Statements/A(x)}",
        "${Statements/${Statements/B()}",
        "${Context/UserName}${Context/RoleId}",
        "${Context/a}-${Context/b}",
        "${Context/}",
        "${Context/}}",
        "${context/x}",
        "$${Uri/a}",
    };
    std::size_t read = 0;
    for (const std::string& pattern : scannedPatterns()) {
        for (const std::string& text : texts) {
            expectSame(pattern, text, read);
        }
    }
    // Every scanner must read every one of these texts. Without this count, a scanner that began
    // to decline some would still pass, since expectSame skips those.
    EXPECT_EQ(read, scannedPatterns().size() * texts.size());
}

// Texts drawn from the pieces of the patterns, white space, line breaks and characters of other classes.
TEST(MappingRefScanTest, DrawnTextsGiveTheEnginesMatches) {
    // The closing brace is listed twice, so it is drawn twice as often and more references get
    // closed. Incomplete pieces such as "Uri" and "ProcessingFlow[" produce leads that almost
    // match, and the various white space characters test that the scanner stops where the engine's
    // \s does.
    static const std::vector<std::string> PIECES = {"${",
                                                    "$",
                                                    "{",
                                                    "}",
                                                    "}",
                                                    "Uri/",
                                                    "Uri",
                                                    "/",
                                                    "\\/",
                                                    "ReqBody",
                                                    "ProcessingFlow",
                                                    "ProcessingFlow[",
                                                    "[",
                                                    "]",
                                                    "1",
                                                    "0",
                                                    "12",
                                                    "/Destination",
                                                    ".Destination",
                                                    "Destination",
                                                    "Statements/",
                                                    "Context/",
                                                    "()",
                                                    "(",
                                                    ")",
                                                    "a",
                                                    "Id",
                                                    "_",
                                                    ".",
                                                    " ",
                                                    "\t",
                                                    "\n",
                                                    "\r",
                                                    "\v",
                                                    "-",
                                                    "x.y",
                                                    "#INDEX"};
    // A fixed seed repeats the same texts on every run with the same standard library, so a
    // failure can be reproduced. The distributions may draw differently in another library.
    std::mt19937 random(20240521);
    // Both bounds are inclusive, hence the size less one.
    std::uniform_int_distribution<std::size_t> piece(0, PIECES.size() - 1);
    std::uniform_int_distribution<std::size_t> length(1, 14);
    std::size_t read = 0;
    std::size_t drawn = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        // The length is drawn once, when the loop starts, and n counts down the pieces still to
        // add.
        for (std::size_t n = length(random); n > 0; --n) {
            text += PIECES[piece(random)];
        }
        for (const std::string& pattern : scannedPatterns()) {
            expectSame(pattern, text, read);
            // Counts pairs of pattern and text: 4000 texts over eight patterns make 32000, so more
            // than 16000 must really be compared.
            ++drawn;
        }
    }
    // Only the "." of the statement pattern leaves texts with line breaks to the engine.
    EXPECT_GT(read, drawn / 2);
}

TEST(MappingRefScanTest, LeavesToTheEngineWhatItMightReadOtherwise) {
    const auto lazy = MappingRefScan::forPattern(R"(\$\{([^\s]+?)\})");
    const auto statement = MappingRefScan::forPattern(MappingCheckCommon::STATEMENTS_REGEX);
    const auto flow = MappingRefScan::forPattern(MappingCheckCommon::PROCESSING_FLOW_REGEX);
    std::vector<MappingRefScan::Match> out;
    // Characters beyond ASCII, and texts long enough for the engine's match limit to matter.
    EXPECT_FALSE(lazy->scan("${名}", out));
    EXPECT_FALSE(flow->scan("ProcessingFlow[1]/Destination/é", out));
    // The lead and the closing brace add three characters, so this text is three over the limit.
    EXPECT_FALSE(lazy->scan("${" + std::string(MappingRefScan::MAX_TEXT, 'a') + "}", out));
    // Exactly MAX_TEXT characters with the three added, which is still read: the limit is
    // inclusive.
    EXPECT_TRUE(lazy->scan("${" + std::string(MappingRefScan::MAX_TEXT - 3, 'a') + "}", out));
    // The vector went through the declined calls above without being cleared and must still end up
    // with this one match.
    EXPECT_EQ(out.size(), 1U);
    // A line break where the pattern has ".".
    out.clear();
    EXPECT_FALSE(statement->scan("${Statements/A()\n}", out));
    // The same line break does no harm to a pattern without ".": it lies between two references,
    // and both are found.
    EXPECT_TRUE(lazy->scan("${a}\n${b}", out));
    EXPECT_EQ(out.size(), 2U);
}

}  // namespace
