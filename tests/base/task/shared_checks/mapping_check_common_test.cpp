/*
 * Checks the static string helpers of MappingCheckCommon, mostly with tables of inputs and
 * expected results. They cover recognising a ${...} reference, pulling out its target, taking a
 * statement name or flow number from a target, comparing request methods, and turning a path into
 * a wildcard form. The table loops stream their input into the failure message, so a failing row
 * can be told from its neighbours.
 */
#include "base/task/shared_checks/mapping_check_common.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util/regex.h"

namespace {

using base::common::http::RequestMethod;
using base::task::shared_checks::MappingCheckCommon;

TEST(MappingCheckCommonTest, ReferenceTests) {
    struct Case {
        const char* value;
        bool isRef;
        bool pathIsRef;
        bool isStatementsRef;
        bool isValidateRef;
    };
    // isValidateRef is the strict check: ${Uri/id} passes, but ${Uri/id}/x does not, because text
    // follows the reference, and neither does ${ReqBody/a/b}, which has two levels below ReqBody.
    // isRef and pathIsRef part ways on the /bmc/ row: the value holds a reference but does not
    // count as one as a path.
    const Case cases[] = {
        {"abc", false, false, false, false},
        {"x${Uri/id}y", true, true, false, false},
        {"${}", true, true, false, false},
        {"${a$b}", false, false, false, false},
        {"${Uri/id}", true, true, false, true},
        {"${Uri/id}/x", true, true, false, false},
        {"${ReqBody/Name}", true, true, false, true},
        {"${ReqBody/a/b}", true, true, false, false},
        {"${Statements/GetInfo()/Members/0}", true, true, true, true},
        {"${Statements/GetInfo}", true, true, false, false},
        {"${ProcessingFlow[2].Destination.Id}", true, true, false, true},
        {"${ProcessingFlow[1]/Destination/Path}", true, true, false, true},
        {"${ProcessingFlow[1]/Destination}", true, true, false, true},
        {"${ProcessingFlow[x]/Destination}", true, true, false, false},
        {"/bmc/${ProcessingFlow[1]/Destination/Path}", true, false, false, false},
        {"/redfish", false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingCheckCommon::isRef(c.value), c.isRef) << c.value;
        EXPECT_EQ(MappingCheckCommon::pathIsRef(c.value), c.pathIsRef) << c.value;
        EXPECT_EQ(MappingCheckCommon::isStamentsRef(c.value), c.isStatementsRef) << c.value;
        EXPECT_EQ(MappingCheckCommon::isValidateRef(c.value), c.isValidateRef) << c.value;
    }
}

TEST(MappingCheckCommonTest, RefTargetsInOrder) {
    struct Case {
        const char* value;
        std::vector<std::string> targets;
    };
    // An inner closing brace does not end a target: ${a}b} gives a}b, while ${a}/${b} still splits
    // in two. ${} gives one empty target, which differs from the empty list for plain text.
    const Case cases[] = {
        {"${Uri/id}-${ReqBody/Name}", {"Uri/id", "ReqBody/Name"}},
        {"${a}/${b}", {"a", "b"}},
        {"${a}b}", {"a}b"}},
        {"${}", {""}},
        {"plain", {}},
        {"${Context/a}-${Context/b}", {"Context/a", "Context/b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingCheckCommon::getRefTargets(c.value), c.targets) << c.value;
    }
}

// The context pattern is lazy: each ${Context/...} is one reference, even with nothing between them.
TEST(MappingCheckCommonTest, ContextReferencesAreMatchedLazily) {
    struct Case {
        const char* value;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"${Context/a}-${Context/b}", {"a", "b"}},
        {"${Context/a}${Context/b}", {"a", "b"}},
        {"${Context/User/Name}", {"User/Name"}},
        {"${Context/a b}", {}},
        {"${Context/}", {}},
        {"${Uri/id}", {}},
    };
    // Compiled once for the whole table; group 1 of a match is the key without the ${Context/ and
    // } around it.
    const base::util::Regex regex(MappingCheckCommon::CONTEXT_REGEX_PATTERN);
    for (const Case& c : cases) {
        std::vector<std::string> keys;
        for (const auto& match : regex.findAll(c.value)) {
            keys.push_back(match.group(1));
        }
        EXPECT_EQ(keys, c.keys) << c.value;
    }
}

TEST(MappingCheckCommonTest, StatementNamesAndFlowIndexes) {
    // The name ends at the opening parenthesis, if there is one. A Statements/ prefix is dropped
    // but not required, so xyz(1) gives xyz.
    EXPECT_EQ(MappingCheckCommon::getStatementName("Statements/GetInfo()/Members"), "GetInfo");
    EXPECT_EQ(MappingCheckCommon::getStatementName("Statements/abc"), "abc");
    EXPECT_EQ(MappingCheckCommon::getStatementName("xyz(1)"), "xyz");

    struct Case {
        const char* target;
        std::int64_t index;
    };
    // Zero stands for no usable index: a missing, empty or non-numeric one, and also
    // 99999999999999999999, which is beyond the largest std::int64_t (about 9.2e18).
    const Case cases[] = {
        {"ProcessingFlow[3]/Destination/Id", 3},     {"ProcessingFlow[12].Destination", 12},
        {"ProcessingFlow[x]/Destination", 0},        {"ProcessingFlow[]/Destination", 0},
        {"ProcessingFlow[99999999999999999999]", 0}, {"Uri/id", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingCheckCommon::getFlowIndex(c.target), c.index) << c.target;
    }
}

TEST(MappingCheckCommonTest, MatchMethodIgnoresCase) {
    // One equal entry in the list is enough, so an empty list matches nothing.
    EXPECT_TRUE(MappingCheckCommon::matchMethod("patch", {RequestMethod::PATCH, RequestMethod::POST}));
    EXPECT_TRUE(MappingCheckCommon::matchMethod("Post", {RequestMethod::PATCH, RequestMethod::POST}));
    EXPECT_FALSE(MappingCheckCommon::matchMethod("PUT", {RequestMethod::GET}));
    EXPECT_FALSE(MappingCheckCommon::matchMethod("GET", {}));
    EXPECT_FALSE(MappingCheckCommon::matchMethod("", {RequestMethod::GET}));
}

TEST(MappingCheckCommonTest, RegexPathReplacesReferencesAndNumbers) {
    struct Case {
        const char* raw;
        const char* expected;
    };
    // A reference becomes one star and so does a run of digits, so 12ab turns into *ab.
    // Neighbouring stars are not merged: ${x}${y} gives two. The 1 inside ProcessingFlow[1] adds
    // no star of its own, since the reference is replaced as a whole.
    const Case cases[] = {
        {"/bmc/dev/Systems/${ProcessingFlow[1]/Destination/Id}/Fan/1", "/bmc/dev/Systems/*/Fan/*"},
        {"/bmc/a/${x}/b/${y}", "/bmc/a/*/b/*"},
        {"/bmc/a/${x}${y}/b", "/bmc/a/**/b"},
        {"/bmc/a/12ab", "/bmc/a/*ab"},
        {"/bmc/kepler/Chassis", "/bmc/kepler/Chassis"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MappingCheckCommon::getRegexPath(c.raw), c.expected) << c.raw;
    }
}

}  // namespace
