/*
 * Pins down how typed command-line arguments judge raw text and turn it into JSON fields.
 * verifyArg takes the text first and throws when the type, the list of choices or the required
 * flag rules it out; putArg and putDefault then write a typed value into a FastJsonObject, and
 * checkJson looks at such an object afterwards. The messages and the JSON text are compared
 * verbatim, so a change in wording, key order or number format fails here. The tests share no
 * state, as each builds its own arguments.
 */
#include "base/util/args/argument.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using base::util::args::ArgType;
using base::util::args::BoolArgument;
using base::util::args::DefaultArgument;
using base::util::args::FloatArgument;
using base::util::args::IntArgument;
using base::util::args::ParseContext;
using base::util::args::ParseExcetion;
using base::util::args::StringArgument;
using base::util::json::FastJsonObject;

// The message of the ParseExcetion that verifyArg throws, or "" when it accepts.
std::string verifyMessage(const DefaultArgument& arg, const std::string& value) {
    // Only ParseExcetion becomes a message. Another exception type, such as the
    // std::overflow_error of an out-of-range number, leaves this helper and fails the calling
    // test.
    try {
        arg.verifyArg(value);
    } catch (const ParseExcetion& e) {
        return e.what();
    }
    return "";
}

TEST(ArgumentTest, VerifyTable) {
    const StringArgument repo("--repo", "repo", {}, "", true, "", "-r");
    const StringArgument target("--target", "target", {"both", "consistency", "grammar"}, "both", false, "", "-t");
    const StringArgument model("--model", "model", {}, "all", false, "");
    const BoolArgument manifest("--manifest", "manifest", {}, false, false, "", "-m");
    const BoolArgument needed("--needed", "needed", {}, false, true, "");
    const IntArgument count("--count", "count", {}, 0, false, "");
    // Being required, this one reports a missing value for empty text, while the optional count
    // reports a type error for the same input.
    const IntArgument level("--level", "level", {1, 2}, 1, true, "");
    const FloatArgument ratio("--ratio", "ratio", {}, 0.0, false, "");
    // Choices are printed back as numbers in the failure message, so 1.0 shows up there as 1.
    const FloatArgument scale("--scale", "scale", {0.5, 1.0}, 1.0, false, "");

    const struct {
        // A reference lets one table hold all four argument classes without slicing them. The
        // arguments must therefore be declared before the table and outlive it.
        const DefaultArgument& arg;
        const char* value;
        const char* message;
    } cases[] = {
        {repo, "/a", ""},
        {repo, "", "--repo value is not null."},
        {target, "grammar", ""},
        {target, "all", "--target vlaue must in [both, consistency, grammar]"},
        {target, "Both", "--target vlaue must in [both, consistency, grammar]"},
        {target, "", "--target vlaue must in [both, consistency, grammar]"},
        {model, "", ""},
        {manifest, "true", ""},
        {manifest, "false", ""},
        {manifest, "True", "arg error:--manifest type is Bool."},
        {manifest, "1", "arg error:--manifest type is Bool."},
        {manifest, "", "arg error:--manifest type is Bool."},
        {needed, "", "--needed value is required."},
        {count, "-42", ""},
        {count, "", "arg error:--count type is Int."},
        {count, "4.0", "arg error:--count type is Int."},
        {count, " 4", "arg error:--count type is Int."},
        {level, "", "--level value is required."},
        {level, "3", "--level vlaue must in [1, 2]"},
        {ratio, "-1.5e2", ""},
        {ratio, "x1", "arg error:--ratio type is float."},
        {scale, "0.25", "--scale vlaue must in [0.5, 1]"},
    };
    for (const auto& c : cases) {
        // The left side is a std::string, so this compares characters and not pointers. The name
        // and value are added because the rows have no titles.
        EXPECT_EQ(verifyMessage(c.arg, c.value), c.message) << c.arg.name() << " <- '" << c.value << "'";
    }
}

TEST(ArgumentTest, NumbersOutsideTheirRangeFailWithTheConversionError) {
    const IntArgument count("--count", "count", {}, 0, false, "");
    // The largest signed 64-bit value, 2^63 - 1, is still accepted; the next line is one higher
    // and overflows.
    EXPECT_NO_THROW(count.verifyArg("9223372036854775807"));
    EXPECT_THROW(count.verifyArg("9223372036854775808"), std::overflow_error);
    const FloatArgument ratio("--ratio", "ratio", {}, 0.0, false, "");
    // Well-formed text, but far above the largest double of about 1.8e308.
    EXPECT_THROW(ratio.verifyArg("1e999"), std::overflow_error);
}

TEST(ArgumentTest, PutArgAndDefaultWriteTheirKinds) {
    // Required and without a default to offer, so putDefault adds no key for it, not even a null.
    const StringArgument noDefault("--repo", "repo", {}, "", true, "");
    const StringArgument target("--target", "target", {}, "both", false, "");
    const BoolArgument off("--off", "off", {}, false, false, "");
    const BoolArgument on("--on", "on", {}, true, false, "");
    const IntArgument zero("--zero", "zero", {}, 0, false, "");
    // A name without leading dashes is used as the key unchanged, while "--zero" loses its dashes
    // and becomes "zero".
    const IntArgument seven("seven", "seven", {}, 7, false, "");
    const FloatArgument half("--half", "half", {}, 0.5, false, "");

    FastJsonObject defaults;
    for (const DefaultArgument* arg :
         std::initializer_list<const DefaultArgument*>{&noDefault, &target, &off, &on, &zero, &half}) {
        arg->putDefault(defaults);
    }
    // Keys appear in the order of the calls. The false and 0 defaults are written too, so only the
    // repo argument is absent.
    EXPECT_EQ(defaults.toString(), R"({"target":"both","off":false,"on":true,"zero":0,"half":0.5})");

    FastJsonObject given;
    target.putArg(given, "grammar");
    // Given text wins over the default: on defaults to true but ends up false.
    on.putArg(given, "false");
    off.putArg(given, "yes");   // does not convert: the default
    seven.putArg(given, "x7");  // does not convert: the default
    zero.putArg(given, "-3");
    half.putArg(given, "2");
    // The float field stays a float, so "2" is written as 2.0, while the integer -3 gets no
    // decimal point.
    EXPECT_EQ(given.toString(), R"({"target":"grammar","on":false,"off":false,"seven":7,"zero":-3,"half":2.0})");
}

TEST(ArgumentTest, CheckJsonLooksAtTheKeyOnly) {
    const StringArgument repo("--repo", "repo", {}, "", true, "");
    const StringArgument model("--model", "model", {}, "", false, "");
    FastJsonObject obj;
    // An optional argument may be missing from the object.
    EXPECT_NO_THROW(model.checkJson(obj));
    try {
        repo.checkJson(obj);
        // Unlike FAIL, this does not return, so the null check below still runs.
        ADD_FAILURE() << "no failure";
    } catch (const ParseExcetion& e) {
        EXPECT_STREQ(e.what(), "--repo value is required.");
    }
    obj.put("repo");  // null still counts as present
    EXPECT_NO_THROW(repo.checkJson(obj));
}

TEST(ArgumentTest, Companions) {
    EXPECT_EQ(base::util::args::toString(ArgType::POSITION), "position");
    EXPECT_EQ(base::util::args::toString(ArgType::OPTIONAL), "optional");
    EXPECT_NE(ArgType::POSITION, ArgType::OPTIONAL);

    EXPECT_EQ(ParseExcetion("argument is null").toString(), "Exception: argument is null");

    // A fresh context has an empty object and no function. Asking for the function then throws, so
    // callers need hasFunc first.
    ParseContext context;
    EXPECT_TRUE(context.argObj().isEmpty());
    EXPECT_FALSE(context.hasFunc());
    EXPECT_THROW(context.function(), std::bad_optional_access);

    const StringArgument repo("--repo", "repo", {}, "", true, "help text", "-r");
    EXPECT_EQ(repo.shortName(), "-r");
    EXPECT_FALSE(repo.setData());
}

}  // namespace
