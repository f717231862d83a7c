/*
 * Pins the 64-bit text hash behind issue codes to fixed values and checks which inputs an issue
 * code depends on. formatUniqueCode gives the decimal text of what hashUniqueCode returns, and
 * issueUniqueCode joins its five inputs with hyphens and formats the hash of the result. A change
 * in the hash or in the joined text therefore shows up as a different code.
 */
#include "base/task/grammar/unique_code.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::task::grammar::formatUniqueCode;
using base::task::grammar::hashUniqueCode;
using base::task::grammar::issueUniqueCode;

// Ten characters repeated five times give the 50-byte case below; zero times gives an empty
// string.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

TEST(UniqueCodeTest, MatchesReferenceValuesAcrossEveryLengthBranch) {
    struct Case {
        std::string text;
        // Signed decimal text: codes such as the one for "abc" are negative, so an unsigned
        // conversion would not match.
        const char* code;
    };
    const Case cases[] = {
        {"", "2302960717771869484"},                         // no bytes
        {"abc", "-490330207908981162"},                      // 1..3 bytes
        {"abcd", "6445643985267701808"},                     // 4 bytes
        {"mds-None", "7576018635393255901"},                 // 8..16 bytes
        {"0123456789abcdefg", "-7173111769638598884"},       // 17 bytes: the 16-byte loop
        {"mds-Some(mdb/a.json)", "1560034120295768222"},     // 20 bytes
        {repeated("0123456789", 5), "5288172906770347872"},  // 50 bytes: the 48-byte rounds
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatUniqueCode(c.text), c.code) << c.text;
        // Ties the numeric and the text form to the same reference value.
        EXPECT_EQ(std::to_string(hashUniqueCode(c.text)), c.code) << c.text;
    }
}

TEST(UniqueCodeTest, HashesUtf8BytesAndLongInputsDeterministically) {
    // 5..7 bytes and multi-byte characters go through the same byte-wise reads.
    EXPECT_EQ(hashUniqueCode("中文"), hashUniqueCode(std::string("\xe4\xb8\xad\xe6\x96\x87")));
    // One trailing space takes the input from six bytes to seven and must change the hash.
    EXPECT_NE(hashUniqueCode("中文"), hashUniqueCode("中文 "));
    const std::string big = repeated("x", 1000);
    // The copy lies in its own buffer, so equality shows that the bytes count and not their
    // address.
    EXPECT_EQ(hashUniqueCode(big), hashUniqueCode(std::string(big)));
    EXPECT_NE(hashUniqueCode(big), hashUniqueCode(big + "x"));
}

TEST(UniqueCodeTest, IssueCodeKeysOnRuleFileTypeTextAndOccurrence) {
    const std::string base = issueUniqueCode("rule_a", "app/mds/service.json", "service", "E1", 0);
    // Fixes the joined text itself: field order, hyphens and the occurrence as a plain decimal
    // number.
    EXPECT_EQ(base, formatUniqueCode("rule_a-app/mds/service.json-service-E1-0"));
    // From here each call changes one of the five inputs and keeps the other four.
    EXPECT_NE(base, issueUniqueCode("rule_a", "app/mds/service.json", "service", "E1", 1));
    EXPECT_NE(base, issueUniqueCode("rule_b", "app/mds/service.json", "service", "E1", 0));
    EXPECT_NE(base, issueUniqueCode("rule_a", "app/mds/model.json", "service", "E1", 0));
    EXPECT_NE(base, issueUniqueCode("rule_a", "app/mds/service.json", "model", "E1", 0));
    EXPECT_NE(base, issueUniqueCode("rule_a", "app/mds/service.json", "service", "E2", 0));
}

}  // namespace
