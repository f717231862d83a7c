/*
 * Checks the constant tables for data types, integer ranges, item files, path patterns and escaped
 * names. The helpers at the top apply the tables the way a caller would, so many cases test the
 * effect of an entry and not only its text. The type tables are also compared with each other and
 * with BasicMdsDataType, so a type added in one place needs the matching change in the others.
 * Several tests pin table sizes or order, which must be updated together with the tables.
 */
#include "base/constant/mds_constant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/constant/basic_mds_data_type.h"
#include "base/util/regex.h"

using namespace base::constant;

namespace {

// Replaces every match of `pattern` in `text`, left to right.
std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    std::string out;
    // End of the previous match. Each round copies the text between pos and the next match, and
    // the append after the loop adds the tail; with no match that tail is the whole text.
    std::size_t pos = 0;
    for (const auto& m : base::util::Regex(pattern).findAll(text)) {
        out.append(text, pos, m.position() - pos);
        // Inserted literally, so a replacement cannot refer to groups of the pattern.
        out += replacement;
        pos = m.position() + m.length();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// Path normalisation as the repository layer applies the table: each entry in turn.
std::string normalise(std::string path) {
    // The output of one pattern is the input of the next, so the order of the table can affect the
    // result.
    for (const auto& [pattern, replacement] : PATH_PATTERN_MAP()) {
        path = replaceAll(path, pattern, replacement);
    }
    return path;
}

// True if one of the fragments occurs anywhere in the name. The caller must append "." to an
// interface name or "/" to a path first, so that a fragment ending in a terminator can also match
// at the very end.
bool escaped(const std::string& nameWithTerminator, const std::vector<std::string>& fragments) {
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](const std::string& f) { return nameWithTerminator.find(f) != std::string::npos; });
}

bool validBaseType(const std::string& t) {
    if (MDS_COMPLEX_TYPE().contains(t) || MDS_BASIC_TYPES().contains(t)) {
        return true;
    }
    // Accepts one array level over a basic type. "U8[]" is cut to "U8" and found; "U8[][]" is cut
    // to "U8[]", which is not a basic type; "Struct[]" is cut to "Struct", which is only in the
    // complex table. The size test refuses a bare "[]".
    return t.size() > 2 && t.ends_with("[]") && MDS_BASIC_TYPES().contains(t.substr(0, t.size() - 2));
}

}  // namespace

TEST(MdsConstantTest, BasicTypesAreExactlyTheBasicDataTypes) {
    // The loop below shows only that each listed name is a basic type; the size is what reveals a
    // missing one.
    ASSERT_EQ(MDS_BASIC_TYPES().size(), 12U);
    for (const auto& [name, kind] : MDS_BASIC_TYPES()) {
        const auto type = BasicMdsDataType::fromStr(name);  // throws for a name that is no member
        const std::string expected = BasicMdsDataType::isInteger(type)   ? "integer"
                                     : type == BasicMdsDataType::Double  ? "number"
                                     : type == BasicMdsDataType::Boolean ? "boolean"
                                                                         : "string";
        EXPECT_EQ(kind, expected) << name;
    }
}

TEST(MdsConstantTest, TypeKindsAndBaseTypeValidity) {
    struct Kind {
        const char* type;
        const char* kind;
    };
    const Kind kinds[] = {{"Enum", "string"},   {"Array", "array"},   {"Struct", "object"},   {"Dictionary", "object"},
                          {"Double", "number"}, {"Binary", "string"}, {"Boolean", "boolean"}, {"U64", "integer"}};
    for (const auto& k : kinds) {
        // find gives a pointer to the stored kind, or nullptr for an unknown name, which is why
        // the second table is tried only after a miss.
        const std::string* found = MDS_COMPLEX_TYPE().find(k.type);
        if (found == nullptr) {
            found = MDS_BASIC_TYPES().find(k.type);
        }
        ASSERT_NE(found, nullptr) << k.type;
        EXPECT_EQ(*found, k.kind) << k.type;
    }

    struct Validity {
        const char* type;
        bool valid;
    };
    const Validity cases[] = {{"U8[]", true},  {"String[]", true}, {"Enum", true}, {"Struct[]", false}, {"u8", false},
                              {"Bool", false}, {"Float", false},   {"[]", false},  {"U8[][]", false},   {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(validBaseType(c.type), c.valid) << c.type;
    }
}

TEST(MdsConstantTest, IntegerRanges) {
    using Limits64 = std::numeric_limits<std::int64_t>;
    struct Case {
        const char* type;
        std::int64_t value;
        bool inside;
    };
    // Values just inside and just outside the limits show that both bounds are inclusive: for S8,
    // -128 is accepted and -129 is not. Values are held as signed 64-bit, so the largest U64 value
    // tried is the signed maximum.
    const Case cases[] = {
        {"U8", 255, true},
        {"U8", 256, false},
        {"U8", -1, false},
        {"S8", -128, true},
        {"S8", -129, false},
        {"S8", 127, true},
        {"U16", 65535, true},
        {"S16", -32768, true},
        {"S16", 32768, false},
        {"U32", 4294967295LL, true},
        {"U32", 4294967296LL, false},
        {"S32", -2147483648LL, true},
        {"S32", 2147483648LL, false},
        {"S64", Limits64::min(), true},
        {"U64", Limits64::max(), true},
        {"U64", -1, false},
    };
    for (const auto& c : cases) {
        const auto* range = MDS_INTEGER_RANGE().find(c.type);
        ASSERT_NE(range, nullptr) << c.type;
        // first is the lower bound and second the upper one.
        EXPECT_EQ(range->first <= c.value && c.value <= range->second, c.inside) << c.type << " " << c.value;
    }
    // Every integer basic type has a range, and nothing else does.
    for (const auto& [name, kind] : MDS_BASIC_TYPES()) {
        EXPECT_EQ(MDS_INTEGER_RANGE().contains(name), kind == "integer") << name;
    }
    // The loop looks up only basic type names, so the size is needed to rule out a range under
    // some other name: four unsigned and four signed types make eight.
    EXPECT_EQ(MDS_INTEGER_RANGE().size(), 8U);
}

TEST(MdsConstantTest, LookupsAreExactAndCaseSensitive) {
    EXPECT_EQ(MDS_BASIC_TYPES().find("string"), nullptr);
    EXPECT_FALSE(MDS_COMPLEX_TYPE().contains("enum"));
    EXPECT_FALSE(MDS_ITEMS().contains("Service"));
    EXPECT_FALSE(MDS_ITEMS().contains("factory"));  // the factory file is named separately
}

TEST(MdsConstantTest, ItemFilesInWalkOrder) {
    const std::vector<std::pair<std::string, std::string>> expected{{"service", "mds/service.json"},
                                                                    {"model", "mds/model.json"},
                                                                    {"ipmi", "mds/ipmi.json"},
                                                                    {"types", "mds/types.json"}};
    // Copied into a vector so that the comparison covers the iteration order as well as the
    // content.
    const std::vector<std::pair<std::string, std::string>> actual(MDS_ITEMS().begin(), MDS_ITEMS().end());
    EXPECT_EQ(actual, expected);
}

TEST(MdsConstantTest, PathPatternsNormalisePlaceholdersParametersAndInstances) {
    ASSERT_EQ(MDS_ITEMS().size(), 4U);
    const std::vector<std::string> patterns = PATH_PATTERN_MAP().keys();
    ASSERT_EQ(patterns.size(), 3U);
    // The lengths catch a character lost or doubled in the pattern literals, for instance while
    // editing escapes.
    EXPECT_EQ(patterns[0].size(), 23U);
    EXPECT_EQ(patterns[1].size(), 17U);

    struct Case {
        const char* path;
        const char* normalised;
    };
    // A segment is replaced as a whole or not at all: "1" between slashes becomes "*", but "Fan1"
    // stays because its digit is only part of the name. A ":id" parameter is also replaced at the
    // end of a path without a closing slash.
    const Case cases[] = {
        {"/bmc/vireo/Systems/1/Fan/2/", "/bmc/vireo/Systems/*/Fan/*/"},
        {"/bmc/vireo/Systems/${slot}/Fan", "/bmc/vireo/Systems/*/Fan"},
        {"/bmc/vireo/Chassis/${a.b/c_d-e}/x", "/bmc/vireo/Chassis/*/x"},
        {"/bmc/vireo/Systems/:id/Fan", "/bmc/vireo/Systems/*/Fan"},
        {"/bmc/vireo/Systems/:id_1.x-y", "/bmc/vireo/Systems/*"},
        {"/bmc//vireo", "/bmc/*/vireo"},  // the digit pattern also matches an empty segment
        {"/bmc/vireo/Fan1/", "/bmc/vireo/Fan1/"},
        {"/bmc/vireo/${a b}/", "/bmc/vireo/${a b}/"},  // a blank is no placeholder character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalise(c.path), c.normalised) << c.path;
    }
}

TEST(MdsConstantTest, EscapeListsMatchAnywhereWithTheirTerminator) {
    struct Case {
        std::string name;
        bool isInterface;
        bool escapedExpected;
    };
    // The near-misses show what the terminator is for: "bmc.dev" is searched as "bmc.dev." and
    // matches, while "bmc.devices." must not. The path nested under Chassis shows that a match
    // need not start at the beginning.
    const Case cases[] = {
        {"bmc.dev.Board", true, true},
        {"bmc.dev", true, true},
        {"bmc.devices", true, false},
        {"bmc.vireo.Demo.Fan", true, true},
        {"bmc.vireo.Fan", true, false},
        {"/bmc/dev", false, true},
        {"/bmc/vireo/Chassis/bmc/dev/x", false, true},
        {"/bmc/dev.json", false, true},
        {"/bmc/devices", false, false},
        {"/bmc/vireo/Systems", false, false},
    };
    for (const auto& c : cases) {
        const bool got =
            c.isInterface ? escaped(c.name + ".", MDB_ESCAPED_INTF()) : escaped(c.name + "/", MDB_ESCAPED_PATH());
        EXPECT_EQ(got, c.escapedExpected) << c.name;
    }
}

TEST(MdsConstantTest, IgnoredFoldersAndPersistKinds) {
    const auto& ignored = PRODUCT_SR_IGNORED_FOLDERS();
    EXPECT_NE(std::find(ignored.begin(), ignored.end(), "test"), ignored.end());
    EXPECT_NE(std::find(ignored.begin(), ignored.end(), "temp"), ignored.end());
    // Entries are compared whole, so ignoring "test" does not ignore "tests".
    EXPECT_EQ(std::find(ignored.begin(), ignored.end(), "tests"), ignored.end());

    const auto& persist = MDS_PERSIST_TYPES();
    EXPECT_EQ(persist.size(), 7U);
    EXPECT_NE(std::find(persist.begin(), persist.end(), "PoweroffPerRetain"), persist.end());
    EXPECT_EQ(std::find(persist.begin(), persist.end(), "poweroffper"), persist.end());
}
