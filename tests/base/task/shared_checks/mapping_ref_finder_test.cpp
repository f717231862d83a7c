/*
 * Tests the finders that collect references from nested JSON, and the patterns they search with.
 * findValWithRegex walks an object or array and appends its matches to the caller's list; the
 * context, flow, statement and response-body tests cover finders that also sort matches by key,
 * flow number or member path. The last part runs reference patterns built for the JIT through
 * refsInValue and compares the result with byInterpreter, on hand-picked and then on random texts.
 * Texts around and beyond the JIT's input length close the file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/task/shared_checks/mapping_body_trie_node.h"
#include "base/task/shared_checks/mapping_check_common.h"
#include "base/task/shared_checks/mapping_uri_check.h"
#include "base/util/json/fast_json_array.h"
#include "base/util/json/fast_json_object.h"
#include "base/util/regex.h"

namespace {

using base::task::shared_checks::MappingBodyTrieNode;
using base::task::shared_checks::MappingCheckCommon;
using base::task::shared_checks::MappingUriCheck;
using base::util::Regex;
using base::util::RegexJit;
using base::util::RegexLimitError;
using base::util::json::FastJsonArray;
using base::util::json::FastJsonObject;
using Strings = std::vector<std::string>;
using FlowUses = std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>>;

TEST(MappingPatternsTest, EveryPatternCompiles) {
    // A pattern is only text until a Regex is built from it, so a mistake in one would otherwise
    // show up at its first use. A pattern constant added to MappingCheckCommon has to be added
    // here by hand, whereas the loops below pick up new entries of their collections by
    // themselves.
    std::vector<std::string> patterns = {
        std::string(MappingCheckCommon::REF_REGEX),
        std::string(MappingCheckCommon::URI_REGEX),
        std::string(MappingCheckCommon::REQBODY_REGEX),
        std::string(MappingCheckCommon::STATEMENTS_REGEX),
        std::string(MappingCheckCommon::PROCESSING_FLOW_REGEX),
        std::string(MappingCheckCommon::PROCESSING_FLOW_REF_REGEX),
        std::string(MappingCheckCommon::CONTEXT_REGEX_PATTERN),
        std::string(MappingCheckCommon::LUA_FILE_REGEX),
        std::string(MappingCheckCommon::PLUGIN_FORMULA_REGEX),
    };
    for (const std::string& p : MappingCheckCommon::VALID_KEY_REFERENCES()) {
        patterns.push_back(p);
    }
    // Only the key of each entry is a pattern; the replacement text is never compiled.
    for (const auto& [p, replacement] : MappingCheckCommon::PATH_PATTERN_MAP()) {
        patterns.push_back(p);
    }
    // emplace_back constructs the string from the element directly, which also works for string
    // views, where push_back would find no implicit conversion.
    for (const auto p : MappingBodyTrieNode::BRACKET_PROP_PATTERNS) {
        patterns.emplace_back(p);
    }
    for (const std::string& p : patterns) {
        EXPECT_NO_THROW(Regex{p}) << p;
    }
    // The casing tests compile their own patterns on first use.
    EXPECT_NO_THROW(MappingUriCheck::isPascalCase("Fan"));
    EXPECT_NO_THROW(MappingUriCheck::isCamelCase("fan"));

    // Braces of the context pattern are literal characters, not a repetition count.
    const Regex context(MappingCheckCommon::CONTEXT_REGEX_PATTERN);
    EXPECT_TRUE(context.fullMatch("${Context/UserName}"));
    // search instead of fullMatch, so that even a match on part of the text would fail the test.
    EXPECT_FALSE(context.search("$Context/UserName"));
}

TEST(MappingRefFinderTest, FindValWithRegexTakesEveryMatchOfEveryString) {
    const FastJsonObject obj(R"({
        "a": "${Context/x} and ${Context/y}",
        "b": [{"c": "${Context/z}"}, "${Context/w}", ["${Context/v}"]],
        "${Context/key}": "no reference",
        "n": 5, "t": true, "nil": null,
        "pair": "${Context/p}-${Context/q}",
        "glued": "${Context/g}${Context/h}"
    })");
    const Regex regex(MappingCheckCommon::CONTEXT_REGEX_PATTERN);
    // The list starts with an entry to show that the finder appends and leaves earlier content
    // alone.
    Strings out = {"kept"};
    MappingCheckCommon::findValWithRegex(obj, regex, out);
    // Matches come in document order, and depth does not matter: z, w and v sit at different
    // levels under b. The reference used as a member name is absent, as only values are searched,
    // and the number, the boolean and the null add nothing.
    EXPECT_EQ(out, (Strings{"kept", "${Context/x}", "${Context/y}", "${Context/z}", "${Context/w}", "${Context/v}",
                            "${Context/p}", "${Context/q}", "${Context/g}", "${Context/h}"}));

    Strings fromArray;
    // An array can be the starting point as well; tryParse returns a pair whose second part is the
    // parsed array.
    MappingCheckCommon::findValWithRegex(
        FastJsonArray::tryParse(R"(["${Context/a}", {"k": "${Context/b}"}, 1])").second, regex, fromArray);
    EXPECT_EQ(fromArray, (Strings{"${Context/a}", "${Context/b}"}));
}

// Strings are passed over when they lack the literal start of the pattern; a character the pattern makes
// optional or repeated, an alternative or an escape ends that start, so none of these matches is lost.
TEST(MappingRefFinderTest, EveryMatchFoundWhateverThePatternStartsWith) {
    struct Case {
        const char* pattern;
        const char* json;
        Strings found;
    };
    // Take ab?c: the start that a match must contain is only a, since b may be absent. If ab were
    // required, xacx would be passed over and its match ac lost. In the same way ab|cd has no
    // common start, and (?i)abc must still find ABC although the letters differ in case.
    const Case cases[] = {
        {R"(\$\{Uri\/(\w+)\})", R"({"a": "x${Uri/id}", "b": "no ref", "c": ["${Uri/n}"]})", {"${Uri/id}", "${Uri/n}"}},
        {"ab?c", R"({"a": "xacx", "b": "abc", "c": "ab"})", {"ac", "abc"}},
        {"ab*c", R"({"a": "ac", "b": "abbc"})", {"ac", "abbc"}},
        {"ab{0,1}c", R"({"a": "ac"})", {"ac"}},
        {"ab|cd", R"({"a": "cd", "b": "ab"})", {"cd", "ab"}},
        {R"(a\d)", R"({"a": "a1", "b": "ad"})", {"a1"}},
        {"(?i)abc", R"({"a": "ABC"})", {"ABC"}},
        {"a.c", R"({"a": "abc"})", {"abc"}},
        {R"(ProcessingFlow\[(\d+)\])", R"({"a": "ProcessingFlow[2]", "b": "Flow[2]"})", {"ProcessingFlow[2]"}},
    };
    for (const Case& c : cases) {
        Strings out;
        MappingCheckCommon::findValWithRegex(FastJsonObject(c.json), Regex(c.pattern), out);
        EXPECT_EQ(out, c.found) << c.pattern;
    }
}

TEST(MappingRefFinderTest, ContextReferences) {
    struct Case {
        const char* json;
        Strings refs;
        Strings errorRefs;  // with the allowed key UserName
        Strings errorKeys;
    };
    // In the third case UserName is allowed and drops out, which leaves the reference
    // ${Context/Role/Id} and its key Role/Id. The key is everything after Context/, slashes
    // included. A key with a space, an empty key and a Uri reference are not context references at
    // all, so they are not reported as errors either.
    const Case cases[] = {
        {R"({"a": "${Context/UserName}", "b": "${Context/Foo}"})",
         {"${Context/UserName}", "${Context/Foo}"},
         {"${Context/Foo}"},
         {"Foo"}},
        {R"({"a": "${Context/a}-${Context/b}"})",
         {"${Context/a}", "${Context/b}"},
         {"${Context/a}", "${Context/b}"},
         {"a", "b"}},
        {R"({"a": "${Context/UserName}${Context/Role/Id}"})",
         {"${Context/UserName}", "${Context/Role/Id}"},
         {"${Context/Role/Id}"},
         {"Role/Id"}},
        {R"({"a": "${Context/a b}", "b": "${Context/}", "c": "${Uri/id}"})", {}, {}, {}},
        {R"({})", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const FastJsonObject obj(c.json);
        EXPECT_EQ(MappingCheckCommon::getContextRefByObj(obj), c.refs) << c.json;
        // The two lists run in parallel: the key at a position belongs to the reference at the
        // same position.
        const auto [refs, keys] = MappingCheckCommon::getErrorContextRefValue(obj, {"UserName"});
        EXPECT_EQ(refs, c.errorRefs) << c.json;
        EXPECT_EQ(keys, c.errorKeys) << c.json;
    }
}

TEST(MappingRefFinderTest, FlowRefsByFlowNumber) {
    // The map is filled in place, so an entry already there, here under 9, has to survive the
    // call.
    std::map<std::int64_t, std::set<std::string>> refs = {{9, {"earlier"}}};
    MappingCheckCommon::findFlowRefs(FastJsonObject(R"({
            "a": "${ProcessingFlow[2]/Destination/Id}",
            "b": "ProcessingFlow[0]/Destination",
            "c": ["x ProcessingFlow[2].Destination.Id y", {"d": "${ProcessingFlow[1]/Destination}"}],
            "e": "${ProcessingFlow[3]/Destination/A}/${ProcessingFlow[3]/Destination/B}",
            "ProcessingFlow[4]/Destination": "member names are not searched",
            "f": "ProcessingFlow[x]/Destination"
        })"),
                                     refs);
    // References are stored without the ${ and } around them, and the bare text in c counts just
    // as well. Flow 2 keeps two entries because the slash and dot spellings are different strings.
    // Nothing is stored under 0, neither for ProcessingFlow[0] nor for the non-numeric [x].
    const std::map<std::int64_t, std::set<std::string>> expected = {
        {1, {"ProcessingFlow[1]/Destination"}},
        {2, {"ProcessingFlow[2]/Destination/Id", "ProcessingFlow[2].Destination.Id"}},
        {3, {"ProcessingFlow[3]/Destination/A", "ProcessingFlow[3]/Destination/B"}},
        {9, {"earlier"}},
    };
    EXPECT_EQ(refs, expected);

    std::map<std::int64_t, std::set<std::string>> none;
    MappingCheckCommon::findFlowRefs(FastJsonObject(), none);
    EXPECT_TRUE(none.empty());
}

TEST(MappingRefFinderTest, StatementRefsInValuesAndMemberNames) {
    struct Case {
        const char* json;
        std::set<std::string> names;
    };
    // Unlike findFlowRefs, this finder also searches member names, which is where C comes from.
    // The parentheses are part of the syntax: ${Statements/E} has none and gives no name.
    const Case cases[] = {
        {R"({"a": "${Statements/A()} ${Statements/B()/x}", "${Statements/C()}": 1})", {"A", "B", "C"}},
        {R"({"a": [{"b": "${Statements/D()/Members/0}"}], "c": "${Statements/E}"})", {"D"}},
        {R"({})", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingCheckCommon::findStmtRefs(FastJsonObject(c.json)), c.names) << c.json;
    }
}

TEST(MappingRefFinderTest, RspBodyFlowUsesDirectAndThroughStatements) {
    struct Case {
        const char* rspBody;
        const char* statements;
        // Flow number to pairs of response member path and the flow reference that supplies it.
        FlowUses expected;
    };
    // First case: Id refers to flow 1 directly. Name refers to the statement GetName, whose Input
    // refers to flow 2, so flow 2 is listed under the path Name and not under a path inside the
    // statement. In the last case flow number 0 is dropped.
    const Case cases[] = {
        {R"({"Name": "${Statements/GetName()}", "Id": "${ProcessingFlow[1]/Destination/Id}"})",
         R"({"GetName": {"Input": "${ProcessingFlow[2]/Destination/Name}", "Steps": []}})",
         {{1, {{"Id", "ProcessingFlow[1]/Destination/Id"}}}, {2, {{"Name", "ProcessingFlow[2]/Destination/Name"}}}}},
        // Array elements add nothing to the member path.
        {R"({"Members": [{"Id": "${ProcessingFlow[3]/Destination/Id}"}], "Status": {"Health": "${Statements/H()}"}})",
         R"({"H": {"Input": ["${ProcessingFlow[1]/Destination/A}", "${ProcessingFlow[4]/Destination/B}"]}})",
         {{1, {{"Status/Health", "ProcessingFlow[1]/Destination/A"}}},
          {3, {{"Members/Id", "ProcessingFlow[3]/Destination/Id"}}},
          {4, {{"Status/Health", "ProcessingFlow[4]/Destination/B"}}}}},
        // Missing statement, statement without flow references, statement that is not an object.
        {R"({"A": "${Statements/Missing()}", "B": "${Statements/Plain()}", "C": "${Statements/Text()}"})",
         R"({"Plain": {"Input": "x"}, "Text": "${ProcessingFlow[1]/Destination/X}"})",
         {}},
        // Two statements in one value.
        {R"({"V": "${Statements/A()}-${Statements/B()}"})",
         R"({"A": {"Input": "${ProcessingFlow[1]/Destination/X}"}, "B": {"Input": "${ProcessingFlow[2]/Destination/Y}"}})",
         {{1, {{"V", "ProcessingFlow[1]/Destination/X"}}}, {2, {{"V", "ProcessingFlow[2]/Destination/Y"}}}}},
        {R"({"Zero": "${ProcessingFlow[0]/Destination/X}"})", R"({})", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingCheckCommon::parseRspBodyRefs(FastJsonObject(c.rspBody), FastJsonObject(c.statements)),
                  c.expected)
            << c.rspBody;
    }
}

// The reference patterns of the rules and finders, whose short texts are searched on the JIT.
const std::vector<std::string>& referencePatterns() {
    // Built once on the first call and handed out by reference. The order matters: the Case rows
    // of HardTextsGiveThePatternsMatches pick a pattern by its position, with 0 the general
    // reference, 1 the Uri one, and 5 to 7 the three constants at the end.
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

// The whole matches the finder gives for one string value, through the reference texts as the rules read them.
Strings refsInValue(const Regex& regex, const std::string& text) {
    FastJsonObject obj;
    // The text is put in as a value instead of being pasted into JSON source, so quotes,
    // backslashes and line breaks in it need no escaping.
    obj.put("v", std::string_view(text));
    Strings out;
    // The value passes through findRefTexts first, so a text wrongly left out there also shows up
    // as a difference from the interpreter.
    MappingCheckCommon::findValWithRegex(MappingCheckCommon::findRefTexts(obj), regex, out);
    return out;
}

// The interpreter's non-empty whole matches of text.
Strings byInterpreter(const std::string& pattern, const std::string& text) {
    Strings out;
    Regex(pattern).forEachMatch(text, [&](const base::util::RegexMatch& m) {
        if (m.length() > 0) {
            out.push_back(m.str());
        }
    });
    return out;
}

// The expected list is computed, not written down, so this works for a text of unknown content.
// Only the finder's side asks for the JIT; the other side builds its Regex from the pattern alone.
void expectInterpretersMatches(const std::string& text) {
    for (const std::string& pattern : referencePatterns()) {
        EXPECT_EQ(refsInValue(Regex(pattern, {}, RegexJit::linearShortInputs), text), byInterpreter(pattern, text))
            << pattern << " on \"" << text << "\"";
    }
}

// Texts where a reference pattern turns on its first character, its lazy end, its groups or its boundaries.
TEST(MappingRefFinderTest, HardTextsGiveThePatternsMatches) {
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
        "${名}",
        "ProcessingFlow[1]/Destination/é",
        "${Statements/A()\n}",
        "${a}\n${b}",
    };
    for (const std::string& text : texts) {
        expectInterpretersMatches(text);
    }

    struct Case {
        std::size_t pattern;  // in referencePatterns()
        const char* text;
        Strings found;
    };
    // Fixed results, since the comparison above cannot notice a mistake that both sides share. For
    // pattern 0 on ${}}, at least one character must stand between the braces, so the first } is
    // taken as content and the second one ends the match. For pattern 1 on ${Uri/${Uri/x}}, the
    // outer attempt fails at the inner slash, and the search finds ${Uri/x} further on.
    const Case cases[] = {
        {0, "${}}", {"${}}"}},
        {0, "${a${b}", {"${a${b}"}},
        {0, "${a}b}", {"${a}"}},
        {0, "${ a}", {}},
        {0, "$${Uri/a}", {"${Uri/a}"}},
        {0, "${名}", {"${名}"}},
        {0, "${a}\n${b}", {"${a}", "${b}"}},
        {1, "${Uri/a/b}", {}},
        {1, "${Uri/}}", {"${Uri/}}"}},
        {1, "${Uri/${Uri/x}}", {"${Uri/x}"}},
        {5, "${Context/}}", {"${Context/}}"}},
        {5, "${context/x}", {}},
        {6, "${Statements/A()}}", {"${Statements/A()}"}},
        {6, "${Statements/A(x)}", {}},
        {6, "${Statements/${Statements/B()}", {"${Statements/B()}"}},
        {6, "${Statements/A()\n}", {}},
        {7, "ProcessingFlow[1]/DestinationX", {}},
        {7, "ProcessingFlow[1]/Destination/", {"ProcessingFlow[1]/Destination"}},
        {7, "ProcessingFlow[1]/Destination/_a.b", {"ProcessingFlow[1]/Destination/_a"}},
        {7, "ProcessingFlow[ProcessingFlow[2]/Destination/x", {"ProcessingFlow[2]/Destination/x"}},
        {7, "ProcessingFlow[1]/Destination/é", {"ProcessingFlow[1]/Destination"}},
    };
    for (const Case& c : cases) {
        const std::string& pattern = referencePatterns()[c.pattern];
        EXPECT_EQ(refsInValue(Regex(pattern, {}, RegexJit::linearShortInputs), c.text), c.found)
            << pattern << " on \"" << c.text << "\"";
    }
}

// Texts drawn from the parts of the patterns, white space, line breaks and characters of other classes.
TEST(MappingRefFinderTest, DrawnTextsGiveThePatternsMatches) {
    // Whole words stand next to single characters, so that drawn texts often come close to a
    // reference and break off or go wrong at some point. Purely random characters would hardly
    // ever get past the first literal of a pattern.
    static const std::vector<std::string> PARTS = {
        "${", "$", "{",      "}",           "}",       "Uri/", "Uri", "/", "\\/", "ReqBody",         "ProcessingFlow",
        "[",  "]", "1",      "0",           "12",      "(",    ")",   "a", "Id",  "ProcessingFlow[", "/Destination",
        "_",  ".", " ",      "\t",          "\n",      "\r",   "\v",  "-", "x.y", ".Destination",    "Destination",
        "()", "é", "#INDEX", "Statements/", "Context/"};
    // A fixed seed makes the run repeatable with a given standard library: the engine's sequence
    // is set by the C++ standard, but the distributions may map it differently elsewhere.
    std::mt19937 random(20240521);
    // Both bounds of the distribution are inclusive, hence the size minus one.
    std::uniform_int_distribution<std::size_t> part(0, PARTS.size() - 1);
    std::uniform_int_distribution<std::size_t> length(1, 14);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        // The length is drawn once, in the loop's initialiser, and then counted down; a text has 1
        // to 14 parts.
        for (std::size_t n = length(random); n > 0; --n) {
            text += PARTS[part(random)];
        }
        // With eight patterns this makes 32,000 comparisons in total. A failure prints the pattern
        // and the text, which can then be added to the fixed list above.
        expectInterpretersMatches(text);
    }
}

// Texts past the JIT's input length are searched by the interpreter, whose limits end a search that is too
// long for its share of steps: the finder passes that failure on.
TEST(MappingRefFinderTest, LongTextsKeepTheInterpretersLimits) {
    const Regex lazy(referencePatterns()[0], {}, RegexJit::linearShortInputs);
    // The text is three characters longer than run, for ${ and }. The sizes are therefore exactly
    // JIT_MAX_INPUT, one more, and 13 more, which covers both sides of the switch to the
    // interpreter.
    for (const std::size_t run : {Regex::JIT_MAX_INPUT - 3, Regex::JIT_MAX_INPUT - 2, Regex::JIT_MAX_INPUT + 10}) {
        const std::string text = "${" + std::string(run, 'a') + "}";
        EXPECT_EQ(refsInValue(lazy, text), Strings{text}) << text.size();
    }
    // The space before the brace rules out a match, but the lazy group has to step through 20,000
    // letters to find that out. The limit must surface as an exception, because an empty list
    // would look like a text without references.
    EXPECT_THROW(refsInValue(lazy, "${" + std::string(20'000, 'a') + " }"), RegexLimitError);
    // The same situation through a finder that takes no Regex from the caller: after A() comes a
    // long run and then a space, so no closing brace completes the reference.
    EXPECT_THROW(MappingCheckCommon::findStmtRefs(
                     FastJsonObject(R"({"a": "${Statements/A()x)" + std::string(20'000, 'a') + R"( }"})")),
                 RegexLimitError);
    // The same text as one line of short references stays within the limits.
    std::string many;
    // The keys k0 to k1999 make about 32,900 characters, more than the failing texts above. So it
    // is not length alone that runs into the limit: each search here ends after a few characters.
    for (int i = 0; i < 2'000; ++i) {
        many += "${Context/k" + std::to_string(i) + "} ";
    }
    // The exact count shows that no reference is lost or merged with its neighbour.
    EXPECT_EQ(MappingCheckCommon::getContextRefByObj(FastJsonObject(R"({"a": ")" + many + R"("})")).size(), 2'000U);
}

}  // namespace
