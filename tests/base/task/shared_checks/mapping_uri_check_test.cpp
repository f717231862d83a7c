/*
 * Checks the rules for mapping URIs: prefix per file type, byte length, segments, PascalCase path
 * parts and dynamic parameters. Each table-driven test builds a MappingUriCheck from a URI and its
 * file type, or calls a static helper on a bare text, and prints the input on a mismatch. The
 * rules split a URI differently: the segment count keeps empty parts that the casing and parameter
 * rules pass over. A last test holds the hand-written casing readers against regular expressions.
 */
#include "base/task/shared_checks/mapping_uri_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/util/regex.h"

namespace {

using base::task::shared_checks::MappingUriCheck;

TEST(MappingUriCheckTest, PrefixPerFileType) {
    struct Case {
        const char* uri;
        const char* fileType;
        bool prefixCheck;
    };
    // The comparison is case-sensitive, so /ui/rest/ does not pass for /UI/Rest/, and the version
    // belongs to the prefix, so /cli/v2/ fails.
    const Case cases[] = {
        {"/redfish/v1/Systems/:id", "redfish", true},
        {"/redfish/v1", "redfish", false},  // the prefix needs its trailing slash
        {"/cli/v1/sensor", "cli", true},
        {"/cli/v2/sensor", "cli", false},
        {"/snmp/a", "snmp", true},
        {"/UI/Rest/Users", "web_backend", true},
        {"/ui/rest/Users", "web_backend", false},
        {"anything", "other", true},  // unknown type: empty prefix
        {"", "other", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingUriCheck(c.uri, c.fileType).prefixCheck, c.prefixCheck) << c.uri << " " << c.fileType;
    }
}

TEST(MappingUriCheckTest, LengthLimitIsInBytes) {
    const std::string prefix = "/redfish/v1/";
    // The URI is a std::string because two of the cases are built at run time; a const char* into
    // such a temporary would dangle.
    struct Case {
        std::string uri;
        bool ok;
        const char* length;
    };
    // The limit of 128 is inclusive. The prefix has 12 bytes, so 116 letters reach 128 and pass,
    // while 117 give 129 and fail. An empty URI fails as well, although it is under the limit, and
    // the length comes back as text.
    const Case cases[] = {
        {"/redfish/v1/Systems/:id", true, "23"},
        {prefix + std::string(128 - prefix.size(), 'A'), true, "128"},
        {prefix + std::string(129 - prefix.size(), 'A'), false, "129"},
        {"", false, "0"},
        {"/redfish/v1/\xC3\xA9", true, "14"},  // two bytes for one character
    };
    for (const Case& c : cases) {
        const auto [ok, length] = MappingUriCheck(c.uri, "redfish").checkAndGetUriLength();
        EXPECT_EQ(ok, c.ok) << c.uri;
        EXPECT_EQ(length, c.length) << c.uri;
    }
}

TEST(MappingUriCheckTest, SegmentsCountAndInnerEmptySegments) {
    struct Case {
        const char* uri;
        bool ok;
        std::int64_t count;
    };
    // Each "/" starts a segment, so /cli/v1//x has cli, v1, an empty one and x, which makes 4. An
    // empty segment fails the check only if another follows it: //x fails, but "/" passes with a
    // count of 1.
    const Case cases[] = {
        {"/redfish/v1/Systems/:id", true, 4},
        {"/cli/v1//x", false, 4},
        {"/cli/v1/x/", true, 4},  // the trailing empty segment is allowed but counted
        {"//x", false, 2},
        {"/", true, 1},
        {"", true, 0},
        {"a/b", true, 1},  // the part before the first "/" is no segment
    };
    for (const Case& c : cases) {
        const auto [ok, count] = MappingUriCheck(c.uri, "cli").checkAndGetSegmentsCount();
        EXPECT_EQ(ok, c.ok) << c.uri;
        EXPECT_EQ(count, c.count) << c.uri;
    }
}

TEST(MappingUriCheckTest, PascalCasePathAfterPrefix) {
    struct Case {
        const char* uri;
        const char* fileType;
        bool pascal;
    };
    // Only the part after the file type's prefix is tested, which is why lower-case redfish and v1
    // do no harm. Port:id passes although a colon does not fit PascalCase; digits are allowed
    // after the first letter, underscores are not.
    const Case cases[] = {
        {"/redfish/v1/Systems/:id", "redfish", true},  // dynamic segments are exempt
        {"/redfish/v1/", "redfish", true},             // the prefix alone
        {"/redfish/v1/Systems/fans", "redfish", false},
        {"/redfish/v1/Systems2/Fans", "redfish", true},
        {"/redfish/v1/Systems/Port:id/Fans", "redfish", true},
        {"/redfish/v1/Fan_Speed", "redfish", false},
        {"/redfish/v1/Systems//Fans/", "redfish", true},  // empty parts are not segments here
        {"/snmp/Fans", "snmp", true},
        {"/Snmp/Fans", "other", true},  // empty prefix: every segment of the whole URI is tested
        {"/snmp/Fans", "other", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingUriCheck(c.uri, c.fileType).checkPascalCasePath(), c.pascal) << c.uri << " " << c.fileType;
    }
}

TEST(MappingUriCheckTest, DynamicParameters) {
    struct Case {
        const char* uri;
        std::vector<std::string> params;
    };
    // Within one path part the name is the text between the first colon and the next one, or the
    // end: a:b:c gives b, not c. A lone colon gives an empty name, which still counts as a
    // parameter.
    const Case cases[] = {
        {"/redfish/v1/Systems/:id", {"id"}},
        {"/redfish/v1/Chassis/:chassisid/Sensors/:sensorid", {"chassisid", "sensorid"}},
        {"/snmp/a:b:c", {"b"}},
        {"/snmp/Port:id", {"id"}},
        {"/snmp/:", {""}},
        {"/snmp/x", {}},
        {"", {}},
        {":a//b:c:d/", {"a", "c"}},  // the first part counts too; empty parts give nothing
        {"/x/:y:", {"y"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingUriCheck::getDynamicParamsFromUri(c.uri), c.params) << c.uri;
        // hasDynamicParam must agree with the list, so "/snmp/:" has to be reported as dynamic
        // even though its only name is empty.
        EXPECT_EQ(MappingUriCheck::hasDynamicParam(c.uri), !c.params.empty()) << c.uri;
    }
}

TEST(MappingUriCheckTest, CasingOfOneWord) {
    struct Case {
        const char* word;
        bool pascal;
        bool camel;
    };
    // The first letter alone separates the two casings, so no word here is both. An empty word, a
    // leading digit, an underscore, a trailing newline or a non-ASCII letter rules out both.
    const Case cases[] = {
        {"Fan2", true, false},       {"FanSpeed", true, false}, {"fanSpeed", false, true},
        {"fan_speed", false, false}, {"2Fan", false, false},    {"", false, false},
        {"F", true, false},          {"Fan\n", false, false},   {"F\xC3\xA4n", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingUriCheck::isPascalCase(c.word), c.pascal) << c.word;
        EXPECT_EQ(MappingUriCheck::isCamelCase(c.word), c.camel) << c.word;
    }
}

// The casings are read by hand: every word of up to three parts gets the patterns' whole-match answer.
TEST(MappingUriCheckTest, CasingAsItsPatternsMatchWhole) {
    // The character classes name ASCII ranges only, so neither the locale nor Unicode letters may
    // widen what the helpers accept.
    const base::util::Regex pascal("^[A-Z][a-zA-Z0-9]*$");
    const base::util::Regex camel("^[a-z][a-zA-Z0-9]*$");
    // Eleven parts in three places give 1331 words, with line ends, a two-byte letter and an
    // invalid byte in first, middle and last position.
    const std::vector<std::string> parts = {"", "A", "z", "0", "_", "-", "\n", "\xC3\xA4", "\xFF", " ", "Fa"};
    for (const std::string& a : parts) {
        for (const std::string& b : parts) {
            for (const std::string& c : parts) {
                const std::string word = a + b + c;
                EXPECT_EQ(MappingUriCheck::isPascalCase(word), pascal.fullMatch(word)) << word;
                EXPECT_EQ(MappingUriCheck::isCamelCase(word), camel.fullMatch(word)) << word;
            }
        }
    }
}

}  // namespace
