/*
 * Checks how request exceptions carry a message, an HTTP code and a JSON data value, and how
 * errors of the util layer turn into them. The first tests build exceptions directly and read back
 * what(), code, data and the text form; later ones cover codes out of range, a template that
 * cannot be filled, and withRequestErrors, which runs a callable and translates a UtilError it
 * throws. The tests share no state and need no server.
 */
#include "base/common/http/request_exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace base::common::http {
namespace {

TEST(RequestExceptionTest, ConstructorsSetMessageCodeAndData) {
    struct Case {
        const char* label;
        // Held by value, so rows built from a subclass are sliced to the base. Message, code and
        // data survive that, but the dynamic class does not; class names are therefore tested
        // separately.
        RequestException e;
        std::string message;
        std::uint16_t code;
        std::string dataText;  // compact JSON text of the data value
    };
    // Placeholders count from one: "1% and 2%" with {"a", "b"} gives "a and b". Without an
    // argument list the text is kept as it is, so "no args 1%" still ends in "1%".
    const Case cases[] = {
        {"bad request with template", BadRequestException("File 1% missing", {"x"}), "File x missing", 400, R"("")"},
        {"bad request plain", BadRequestException("m"), "m", 400, R"("")"},
        {"internal error plain", InternalErrorException("no args 1%"), "no args 1%", 500, R"("")"},
        {"internal error with template", InternalErrorException("1% and 2%", {"a", "b"}), "a and b", 500, R"("")"},
        {"405 without data", RequestException("nope", 405), "nope", 405, R"("")"},
        {"text data is a JSON string",
         RequestException("m", static_cast<std::uint16_t>(401), util::json::JsonValue("d")), "m", 401, R"("d")"},
        {"JSON data", RequestException("m", 409, util::json::JsonValue::parse(R"({"k":[1]})")), "m", 409,
         R"({"k":[1]})"},
        {"signed 64-bit code", RequestException("m", std::int64_t{65535}), "m", 65535, R"("")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_STREQ(c.e.what(), c.message.c_str());
        EXPECT_EQ(c.e.code, c.code);
        // Rows without data expect the two quotes of an empty JSON string, not null.
        EXPECT_EQ(c.e.data.dump(), c.dataText);
    }
}

TEST(RequestExceptionTest, TextFormIsClassNameAndMessage) {
    EXPECT_EQ(BadRequestException("m").toString(), "BadRequestException: m");
    EXPECT_EQ(InternalErrorException("m").toString(), "InternalErrorException: m");
    EXPECT_EQ(RequestException("m", 418).toString(), "RequestException: m");
    // Through the base, the dynamic class still names itself.
    const RequestException& asBase = BadRequestException("m");
    EXPECT_EQ(asBase.toString(), "BadRequestException: m");
}

TEST(RequestExceptionTest, SubclassesAreCaughtAsRequestException) {
    try {
        throw BadRequestException("m");
    } catch (const RequestException& e) {
        EXPECT_EQ(e.code, 400);
    }
}

TEST(RequestExceptionTest, SignedCodeOutsideSixteenBitsOverflows) {
    // A plain cast would turn -1 into the valid-looking 65535; 65536 is the first value above the
    // range. The braces select the signed 64-bit overload.
    EXPECT_THROW(RequestException("m", std::int64_t{-1}), std::overflow_error);
    EXPECT_THROW(RequestException("m", std::int64_t{65536}), std::overflow_error);
    EXPECT_THROW(RequestException("m", std::int64_t{70000}, util::json::JsonValue("d")), std::overflow_error);
}

TEST(RequestExceptionTest, TemplateWithoutPlaceholderFailsAsPlainError) {
    // Not a RequestException: the dispatcher answers it 500.
    try {
        // There is no throw statement here: the constructor itself has to fail, otherwise control
        // reaches the FAIL below.
        BadRequestException("no placeholder", {"x"});
        FAIL() << "expected a failure";
    } catch (const RequestException&) {
        FAIL() << "must not be a request exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to format message, incorrect number of arguments");
    }
}

TEST(RequestExceptionTest, UtilErrorsBecomeTheirRequestErrors) {
    struct Case {
        const char* label;
        util::UtilError error;
        std::string className;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"refusal", util::UtilError::refused("String contains special character ';'"), "BadRequestException", 400},
        {"failure", util::UtilError::failed("Git init failed"), "InternalErrorException", 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            withRequestErrors([&c] { throw c.error; });
            // ADD_FAILURE does not return from the test, so the remaining rows still run.
            ADD_FAILURE() << "not thrown";
        } catch (const RequestException& e) {
            EXPECT_STREQ(e.what(), c.error.what());
            EXPECT_EQ(e.className(), c.className);
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.data.dump(), R"("")");
        }
    }
}

TEST(RequestExceptionTest, WithRequestErrorsPassesResultsAndOtherErrorsThrough) {
    EXPECT_EQ(withRequestErrors([] { return std::string("done"); }), "done");
    EXPECT_THROW(withRequestErrors([] { throw std::logic_error("x"); }), std::logic_error);
    try {
        // The handler below names the subclass, so an exception rewrapped as its base would escape
        // it and fail the test.
        withRequestErrors([] { throw BadRequestException("own"); });
        ADD_FAILURE() << "not thrown";
    } catch (const BadRequestException& e) {
        EXPECT_STREQ(e.what(), "own");
    }
}

}  // namespace
}  // namespace base::common::http
