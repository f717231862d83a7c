#include "base/util/args/arg_parser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using base::util::KestrelResult;
using base::util::args::ArgParser;
using base::util::args::ArgType;
using base::util::args::OptionScan;
using base::util::args::ParseContext;
using base::util::args::ParseExcetion;
using base::util::args::ParseSpace;
using base::util::args::scanOptions;
using base::util::json::FastJsonObject;

using Args = std::vector<std::string>;

KestrelResult<std::string> succeed(FastJsonObject) {
    return {true, "success"};
}

// The checker's "check" command.
void declareCheck(ArgParser& parser) {
    parser.addNameSpace(ArgType::POSITION, 0);
    ParseSpace& space = parser.registSpace("check", "");
    space.addOptArg("--repo", "-r", "", {}, true, "");
    space.addOptArg("--dependencies", "-d", "", {}, true, "");
    space.addOptArg("--manifest", "-m", false, {}, false, "");
    space.addOptArg("--target", "-t", "both", {"both", "consistency", "grammar"}, false, "");
    space.addOptArg("--model", "-e", "all", {}, false, "");
    space.addFunc(succeed);
}

// Same members with the same compact values, in any order.
void expectObject(const FastJsonObject& actual, const std::string& expectedText, const std::string& label) {
    FastJsonObject expected(expectedText);
    EXPECT_EQ(actual.size(), expected.size()) << label << ": " << actual.toString();
    for (const std::string& key : expected.getKeys()) {
        ASSERT_TRUE(actual.hasKey(key)) << label << ": missing " << key << " in " << actual.toString();
        EXPECT_EQ(actual[key].dump(), expected[key].dump()) << label << ": key " << key;
    }
}

std::string parseFailure(ArgParser& parser, const Args& args) {
    try {
        parser.parseArgument(args);
    } catch (const ParseExcetion& e) {
        return e.what();
    }
    return "<no failure>";
}

struct CheckCase {
    const char* label;
    Args args;
    const char* expected;  // JSON object of the result, or nullptr when `error` is expected
    const char* error;
};

const CheckCase CHECK_CASES[] = {
    {"short forms",
     {"check", "-r", "/a", "-d", "/b"},
     R"({"repo":"/a","dependencies":"/b","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"long forms mixed",
     {"check", "--repo=/a", "--dependencies", "/b", "--target", "grammar", "-e", "mds"},
     R"({"repo":"/a","dependencies":"/b","manifest":false,"target":"grammar","model":"mds"})",
     nullptr},
    {"attached short value",
     {"check", "-r/a", "-d/b", "-tconsistency"},
     R"({"repo":"/a","dependencies":"/b","manifest":false,"target":"consistency","model":"all"})",
     nullptr},
    {"attached value keeps equals sign",
     {"check", "-r=abc", "-d", "/b"},
     R"({"repo":"=abc","dependencies":"/b","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"long value after first equals sign",
     {"check", "--repo=a=b", "-d", "/b"},
     R"({"repo":"a=b","dependencies":"/b","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"single-dash long name is a short option with attached value",
     {"check", "-repo", "/a", "-d", "/b"},
     R"({"repo":"epo","dependencies":"/b","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"value may start with a dash",
     {"check", "--repo", "-x", "-d", "--"},
     R"({"repo":"-x","dependencies":"--","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"bool option at the end has no value",
     {"check", "-r", "/a", "-d", "/b", "-m"},
     R"({"repo":"/a","dependencies":"/b","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"bool true short",
     {"check", "-r", "/a", "-d", "/b", "-m", "true"},
     R"({"repo":"/a","dependencies":"/b","manifest":true,"target":"both","model":"all"})",
     nullptr},
    {"bool true long",
     {"check", "-r", "/a", "-d", "/b", "--manifest=true"},
     R"({"repo":"/a","dependencies":"/b","manifest":true,"target":"both","model":"all"})",
     nullptr},
    {"undeclared option and surplus arguments ignored",
     {"check", "extra", "-r", "/a", "--verbose", "x", "-d", "/b", "-z", "tail"},
     R"({"repo":"/a","dependencies":"/b","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"odd arguments ignored",
     {"check", "-", "--", "=", "", "--=x", "-r", "/a", "-d", "/b"},
     R"({"repo":"/a","dependencies":"/b","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"repetition replaces",
     {"check", "-r", "/a", "-r", "/c", "-d", "/b"},
     R"({"repo":"/c","dependencies":"/b","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"later long form replaces short form",
     {"check", "-r", "/a", "-d", "/b", "--repo", "/c"},
     R"({"repo":"/c","dependencies":"/b","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"later short form replaces long form",
     {"check", "--repo=/c", "-d", "/b", "-r", "/a"},
     R"({"repo":"/a","dependencies":"/b","manifest":false,"target":"both","model":"all"})",
     nullptr},
    {"empty optional string value is kept",
     {"check", "-r", "/a", "-d", "/b", "--model="},
     R"({"repo":"/a","dependencies":"/b","manifest":false,"target":"both","model":""})",
     nullptr},
    {"missing required", {"check", "-d", "/b"}, nullptr, "--repo value is required."},
    {"option swallows the next option", {"check", "-r", "-d", "/b"}, nullptr, "--dependencies value is required."},
    {"long option last has no value", {"check", "-d", "/b", "--repo"}, nullptr, "--repo value is required."},
    {"abbreviated long name is not matched",
     {"check", "--rep", "/a", "-d", "/b"},
     nullptr,
     "--repo value is required."},
    {"empty required string", {"check", "--repo=", "-d", "/b"}, nullptr, "--repo value is not null."},
    {"bool swallows the next option",
     {"check", "-r", "/a", "-d", "/b", "-m", "-t", "grammar"},
     nullptr,
     "arg error:--manifest type is Bool."},
    {"bool is lower case only",
     {"check", "-r", "/a", "-d", "/b", "-m", "TRUE"},
     nullptr,
     "arg error:--manifest type is Bool."},
    {"bool empty", {"check", "-r", "/a", "-d", "/b", "--manifest="}, nullptr, "arg error:--manifest type is Bool."},
    {"choice outside",
     {"check", "-r", "/a", "-d", "/b", "-t", "all"},
     nullptr,
     "--target vlaue must in [both, consistency, grammar]"},
    {"choice is case-sensitive",
     {"check", "-r", "/a", "-d", "/b", "-t", "Grammar"},
     nullptr,
     "--target vlaue must in [both, consistency, grammar]"},
    {"no arguments", {}, nullptr, "argument is null"},
    {"unknown command", {"verify", "-r", "/a"}, nullptr, "can not find parse space."},
    {"option in place of the command", {"-r", "/a", "check"}, nullptr, "can not find parse space."},
    {"empty command", {""}, nullptr, "can not find parse space."},
};

TEST(ArgParserTest, CheckCommandTable) {
    for (const CheckCase& c : CHECK_CASES) {
        ArgParser parser;
        declareCheck(parser);
        if (c.expected != nullptr) {
            ParseContext context = parser.parseArgument(c.args);
            ASSERT_TRUE(context.hasFunc()) << c.label;
            expectObject(context.argObj(), c.expected, c.label);
        } else {
            EXPECT_EQ(parseFailure(parser, c.args), c.error) << c.label;
        }
    }
}

// What the parse did not use, in command-line order, with why: the caller names each one.
TEST(ArgParserTest, TheContextListsWhatTheParseIgnored) {
    using Kind = base::util::args::IgnoredArgument::Kind;
    struct Case {
        const char* label;
        Args more;  // after "check -r /a -d /b"
        std::vector<std::pair<std::string, Kind>> ignored;
    };
    const Case cases[] = {
        {"nothing", {"-t", "grammar", "--model=mds"}, {}},
        {"misspelled long option",
         {"--targt", "grammar"},
         {{"--targt", Kind::UNKNOWN_OPTION}, {"grammar", Kind::SURPLUS}}},
        {"undeclared short option", {"-x", "1"}, {{"-x", Kind::UNKNOWN_OPTION}, {"1", Kind::SURPLUS}}},
        {"prefix of a long name", {"--mod", "mds"}, {{"--mod", Kind::UNKNOWN_OPTION}, {"mds", Kind::SURPLUS}}},
        {"declared option last", {"-m"}, {{"-m", Kind::MISSING_VALUE}}},
        {"declared long option last", {"--target"}, {{"--target", Kind::MISSING_VALUE}}},
        {"odd arguments",
         {"-", "--", "", "="},
         {{"-", Kind::SURPLUS}, {"--", Kind::SURPLUS}, {"", Kind::SURPLUS}, {"=", Kind::SURPLUS}}},
    };
    for (const Case& c : cases) {
        ArgParser parser;
        declareCheck(parser);
        Args args{"check", "-r", "/a", "-d", "/b"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const ParseContext context = parser.parseArgument(args);
        std::vector<std::pair<std::string, Kind>> ignored;
        for (const auto& arg : context.ignored()) {
            ignored.emplace_back(arg.text, arg.kind);
        }
        EXPECT_EQ(ignored, c.ignored) << c.label;
    }
}

TEST(ArgParserTest, ContextRunsTheSpaceFunction) {
    ArgParser parser;
    parser.addNameSpace(ArgType::POSITION, 0);
    ParseSpace& space = parser.registSpace("check");
    space.addOptArg("--repo", "-r", "", {}, true);
    space.addFunc([](FastJsonObject obj) { return KestrelResult<std::string>(true, obj.getString("repo")); });

    ParseContext context = parser.parseArgument({"check", "-r", "/a"});
    KestrelResult<std::string> result = context.function()(context.argObj());
    EXPECT_TRUE(result.errorCode);
    EXPECT_EQ(result.msg, "/a");
}

TEST(ArgParserTest, HugeInputIsHandled) {
    Args args{"check", "-d", "/b"};
    for (int i = 0; i < 50000; ++i) {
        args.push_back("-r");
        args.push_back("/r" + std::to_string(i));
        args.push_back("--unknown");
    }
    const std::string bigValue(1 << 20, 'v');
    args.push_back("--model=" + bigValue);
    args.push_back("-r");  // dangling: left over, the last given value stays

    ArgParser parser;
    declareCheck(parser);
    ParseContext context = parser.parseArgument(args);
    EXPECT_EQ(context.argObj().getString("repo"), "/r49999");
    EXPECT_EQ(context.argObj().getString("model"), bigValue);
}

TEST(ArgParserTest, ArgumentErrorsComeBeforeMissingFunction) {
    ArgParser parser;
    parser.addNameSpace(ArgType::POSITION, 0);
    ParseSpace& space = parser.registSpace("run");
    space.addOptArg("--repo", "-r", "", {}, true);

    EXPECT_EQ(parseFailure(parser, {"run"}), "--repo value is required.");
    ArgParser second;
    second.addNameSpace(ArgType::POSITION, 0);
    second.registSpace("run").addOptArg("--repo", "-r", "", {}, true);
    EXPECT_EQ(parseFailure(second, {"run", "-r", "/a"}), "argument exit func is not been set.");
}

TEST(ArgParserTest, RegisteringTwiceFails) {
    ArgParser parser;
    parser.registSpace("check");
    parser.registDefaultSpace();
    try {
        parser.registSpace("check");
        ADD_FAILURE() << "no failure";
    } catch (const ParseExcetion& e) {
        EXPECT_STREQ(e.what(), "parse space check has been registed.");
    }
    try {
        parser.registDefaultSpace("again");
        ADD_FAILURE() << "no failure";
    } catch (const ParseExcetion& e) {
        EXPECT_STREQ(e.what(), "parse default space has been registed.");
    }
    try {
        parser.registSpace("default");
        ADD_FAILURE() << "no failure";
    } catch (const ParseExcetion& e) {
        EXPECT_STREQ(e.what(), "parse space default has been registed.");
    }
}

TEST(ArgParserTest, PositionBeyondTheArgumentsIsOutOfRange) {
    ArgParser parser;
    parser.addNameSpace(ArgType::POSITION, 1);
    parser.registSpace("check").addFunc(succeed);
    EXPECT_THROW(parser.parseArgument({"check"}), std::out_of_range);

    ArgParser second;
    second.addNameSpace(ArgType::POSITION, 1);
    second.registSpace("check").addFunc(succeed);
    EXPECT_NO_THROW(second.parseArgument({"tool", "check"}));
}

TEST(ArgParserTest, SpaceOptionAnywhere) {
    const struct {
        Args args;
        const char* error;
    } cases[] = {
        {{"--cmd=check", "-r", "/a"}, nullptr},      {{"-r", "/a", "--cmd", "check"}, nullptr},
        {{"-r", "/a", "-c", "check"}, nullptr},      {{"-r", "-ccheck", "/a"}, nullptr},
        {{"-r", "/a"}, "can not find parse space."}, {{"-c", "", "-r", "/a"}, "can not find parse space."},
        {{"--cmd"}, "can not find parse space."},
    };
    for (const auto& c : cases) {
        ArgParser parser;
        parser.addNameSpace(ArgType::OPTIONAL, 0, "--cmd", "-c");
        EXPECT_EQ(parser.spaceLong(), "cmd");
        EXPECT_EQ(parser.spaceshort(), "c");
        ParseSpace& space = parser.registSpace("check");
        space.addOptArg("--repo", "-r", "", {}, true);
        space.addFunc(succeed);
        parser.registDefaultSpace().addFunc(succeed);
        if (c.error == nullptr) {
            ParseContext context = parser.parseArgument(c.args);
            EXPECT_EQ(context.argObj().toString(), R"({"repo":"/a"})");
        } else {
            EXPECT_EQ(parseFailure(parser, c.args), c.error) << c.args.size();
        }
    }
}

TEST(ArgParserTest, SearchSpaceNameRemovesTheSpaceOption) {
    ArgParser parser;
    parser.addNameSpace(ArgType::OPTIONAL, 0, "cmd", "c");
    Args args{"a", "--cmd", "check", "b", "-c", "other", "c"};
    EXPECT_EQ(parser.searchSpaceName(args), "other");  // the short form is preferred
    EXPECT_EQ(args, (Args{"a", "b", "c"}));

    ArgParser byPosition;
    byPosition.addNameSpace(ArgType::POSITION, 1);
    Args positional{"x", "-r", "y"};
    EXPECT_EQ(byPosition.searchSpaceName(positional), "-r");
    EXPECT_EQ(positional, (Args{"x", "y"}));
}

// A space with options and positional arguments, parsed directly.
struct SpaceCase {
    const char* label;
    Args args;
    const char* expected;
    const char* error;
};

TEST(ParseSpaceTest, PositionalArguments) {
    const SpaceCase cases[] = {
        {"values between options", {"-r", "a", "b", "a"}, R"({"repo":"a","first":"b","second":"a"})", nullptr},
        {"undeclared option skips its value", {"-x", "1", "two"}, R"({"first":"two","second":"dflt"})", nullptr},
        {"empty text is a value", {"", "z"}, R"({"first":"","second":"z"})", nullptr},
        {"only options", {"-r", "a", "-y"}, nullptr, "first value is required."},
    };
    for (const SpaceCase& c : cases) {
        ParseSpace space("help", "s");
        space.addOptArg("--repo", "-r", "", {}, false);
        space.addPositArg("first", "", {}, true);
        space.addPositArg("second", "dflt");
        Args args = c.args;
        if (c.error == nullptr) {
            expectObject(space.parseArgument(args), c.expected, c.label);
        } else {
            try {
                space.parseArgument(args);
                ADD_FAILURE() << c.label << ": no failure";
            } catch (const ParseExcetion& e) {
                EXPECT_STREQ(e.what(), c.error) << c.label;
            }
        }
    }
}

TEST(ParseSpaceTest, WhatNoPositionalArgumentTakesIsIgnored) {
    using Kind = base::util::args::IgnoredArgument::Kind;
    ParseSpace space("help", "s");
    space.addOptArg("--repo", "-r", "", {}, false);
    space.addPositArg("first", "");
    Args args{"-x", "1", "two", "three", "-r", "a"};
    space.parseArgument(args);
    std::vector<std::pair<std::string, Kind>> ignored;
    for (const auto& arg : space.ignored()) {
        ignored.emplace_back(arg.text, arg.kind);
    }
    EXPECT_EQ(ignored, (std::vector<std::pair<std::string, Kind>>{
                           {"-x", Kind::UNKNOWN_OPTION}, {"1", Kind::SURPLUS}, {"three", Kind::SURPLUS}}));
}

TEST(ParseSpaceTest, TypedPositionalArguments) {
    ParseSpace space("");
    space.addPositArg("count", 7);
    space.addPositArg("flag", true);
    space.addArgument("ratio", 0.5);
    Args args{"-5", "x", "abc", "false", "2.25"};  // -5 and x are taken for an option and its value
    FastJsonObject obj = space.parseArgument(args);
    expectObject(obj, R"({"count":7,"flag":false,"ratio":2.25})", "typed");
    EXPECT_EQ(obj["count"].kind(), base::util::json::JsonKind::Integer);
}

TEST(ParseSpaceTest, TypedOptions) {
    struct TypedCase {
        const char* label;
        bool withChoices;
        Args args;
        const char* expected;
        const char* error;
    };
    const TypedCase cases[] = {
        {"defaults", false, {}, R"({"count":3,"ratio":1.5,"on":true})", nullptr},
        {"values",
         false,
         {"-n", "-12", "--ratio", "2e3", "-ofalse"},
         R"({"count":-12,"ratio":2000.0,"on":false})",
         nullptr},
        {"values inside choices", true, {"-n", "2", "-f", "2.25"}, R"({"count":2,"ratio":2.25,"on":true})", nullptr},
        {"int malformed", false, {"-n", "12x"}, nullptr, "arg error:--count type is Int."},
        {"int empty", false, {"--count="}, nullptr, "arg error:--count type is Int."},
        {"int with plus sign", false, {"-n", "+1"}, nullptr, "arg error:--count type is Int."},
        {"int outside choices", true, {"-n", "4"}, nullptr, "--count vlaue must in [1, 2, 3]"},
        {"float malformed", false, {"-f", "1.5.1"}, nullptr, "arg error:--ratio type is float."},
        {"float outside choices", true, {"-f", "2"}, nullptr, "--ratio vlaue must in [1.5, 2.25]"},
        {"bool outside choices", true, {"-o", "false"}, nullptr, "--on vlaue must in [true]"},
    };
    for (const TypedCase& c : cases) {
        ParseSpace space("");
        if (c.withChoices) {
            space.addOptArg("--count", "-n", 3, {1, 2, 3});
            space.addOptArg("--ratio", "-f", 1.5, {1.5, 2.25});
            space.addOptArg("--on", "-o", true, {true});
        } else {
            space.addOptArg("--count", "-n", 3);
            space.addOptArg("--ratio", "-f", 1.5);
            space.addOptArg("--on", "-o", true);
        }
        Args args = c.args;
        if (c.error == nullptr) {
            expectObject(space.parseArgument(args), c.expected, c.label);
        } else {
            try {
                space.parseArgument(args);
                ADD_FAILURE() << c.label << ": no failure";
            } catch (const ParseExcetion& e) {
                EXPECT_STREQ(e.what(), c.error) << c.label;
            }
        }
    }
}

TEST(ParseSpaceTest, MalformedDeclarationsAreRefused) {
    const struct {
        const char* optParam;
        const char* shortParam;
        const char* message;
    } cases[] = {
        {"--repo", "-1", "Invalid string, please check the parameter: 1:\n"},
        {"--9lives", "-n", "Invalid string, please check the parameter: 9lives=\n"},
        {"--", "-n", "Invalid string, please check the parameter: =\n"},
    };
    for (const auto& c : cases) {
        ParseSpace space("");
        space.addOptArg(c.optParam, c.shortParam, "");
        Args args{"-n", "x"};
        try {
            space.parseArgument(args);
            ADD_FAILURE() << c.optParam << ": no failure";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ParseSpaceTest, OptionsWithoutShortFormOrDashes) {
    ParseSpace space("");
    space.addOptArg("--long", "", "");
    space.addOptArg("plain", "p", "");
    Args args{"--long", "a", "-p", "b", "--plain=c", "rest"};
    // Both forms of "plain" were given; the one written last wins.
    expectObject(space.parseArgument(args), R"({"long":"a","plain":"c"})", "no dashes");
    EXPECT_EQ(args, (Args{"rest"}));
}

TEST(OptionScanTest, LeavesUnconsumedArgumentsInOrder) {
    OptionScan scan = scanOptions({"a", "-r", "a", "b", "--x", "--name", "v", "-", "--", "--name"}, "r:", {"name="});
    EXPECT_EQ(scan.rest, (Args{"a", "b", "--x", "-", "--", "--name"}));
    ASSERT_EQ(scan.options.size(), 2u);
    EXPECT_EQ(scan.options[0].key, "-r");
    EXPECT_EQ(scan.options[0].value, "a");
    EXPECT_EQ(scan.options[1].key, "--name");
    EXPECT_EQ(scan.options[1].value, "v");
    // A repeated -r takes whatever follows as its value and replaces the first.
    EXPECT_EQ(scanOptions({"-r", "1", "-r", "--name"}, "r:", {"name="}).find("-r")->value, "--name");
}

}  // namespace
