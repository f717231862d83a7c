// The shared operations of the type-definition rule bases, on definitions given as JSON.
#include "base/task/consistency/strategy/shared/defs_check.h"
#include "base/task/consistency/strategy/shared/defs_cycle_check.h"
#include "base/task/consistency/strategy/shared/defs_ref_map.h"
#include "base/task/consistency/strategy/shared/un_refer_defs_check.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/common/users/user.h"
#include "base/util/json/fast_json_object.h"

namespace {

using base::task::consistency::strategy::shared::DefsCheck;
using base::task::consistency::strategy::shared::DefsCycle;
using base::task::consistency::strategy::shared::DefsCycleCheck;
using base::task::consistency::strategy::shared::DefsMap;
using base::task::consistency::strategy::shared::DefsRefMap;
using base::task::consistency::strategy::shared::RefMap;
using base::task::consistency::strategy::shared::UnReferDefsCheck;
using base::util::domain::OrderedNameSet;
using base::util::json::FastJsonObject;
using Strings = std::vector<std::string>;

base::common::users::User& testUser() {
    static base::common::users::User user("defs-check-test");
    return user;
}

// Definition name -> object holding that one definition, as the rules build it from "DefsData".
DefsMap definitionsOf(const std::string& json) {
    DefsMap defs;
    const FastJsonObject all(json);
    // Given {"A": .., "B": ..}, this gives two entries, A -> {"A": ..} and B -> {"B": ..}, so the
    // name stands both as the map key and inside the holder.
    for (const auto& [name, body] : all.getFields()) {
        FastJsonObject holder;
        holder.put(name, body);
        defs.emplace(name, holder);
    }
    return defs;
}

// Each edge as "name.number>ref" (with the kind letter of the referring definition).
std::vector<Strings> describe(const std::vector<DefsCycle>& cycles) {
    std::vector<Strings> out;
    for (const DefsCycle& cycle : cycles) {
        Strings edges;
        for (const FastJsonObject& edge : cycle) {
            // For a struct A whose member x refers to B this gives "S:A.x>B"; a dictionary starts
            // with "D:". The "number" field carries the member's name, and "ref" the bare
            // definition name without "#/defs/".
            edges.push_back(edge.getString("type").substr(0, 1) + ":" + edge.getString("name") + "." +
                            edge.getString("number") + ">" + edge.getString("ref"));
        }
        out.push_back(edges);
    }
    return out;
}

// Expected and found chains are compared as nested vectors, so the order of the chains and the
// order of edges within each one both count. An empty `cycles` means no chain may be reported.
struct CycleCase {
    const char* name;
    const char* defs;
    Strings starts;
    std::vector<Strings> cycles;
};

class DefsCycleWalkTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(DefsCycleWalkTest, FindsTheChainsThatCloseOnThemselves) {
    const CycleCase& c = GetParam();
    DefsCycleCheck check(testUser());
    OrderedNameSet starts;
    for (const std::string& s : c.starts) {
        starts.insert(s);
    }
    EXPECT_EQ(describe(check.checkIntfDefs(definitionsOf(c.defs), starts)), c.cycles);
}

const char LOOP[] = R"({"A": {"x": {"baseType": "Struct", "$ref": "#/defs/B"}},
                         "B": {"y": {"baseType": "Struct", "$ref": "#/defs/A"}}})";
// A.x leads into the loop B.y>C, C.z>B without being on it, so the start decides whether two or
// three edges are expected. The members give "$ref" with no "baseType" and must still be followed.
const char LEAD_IN[] = R"({"A": {"x": {"$ref": "#/defs/B"}}, "B": {"y": {"$ref": "#/defs/C"}},
                           "C": {"z": {"$ref": "#/defs/B"}}})";

// A chain closes when an edge refers to a definition already on it, not necessarily the start:
// from A in LEAD_IN the last edge goes back to B. A reference or a start that names no definition
// yields nothing rather than an exception. In the shared loop, A.l reaches X first and reports the
// loop; reaching X again through R adds no second chain, so R appears in no expected edge.
INSTANTIATE_TEST_SUITE_P(
    Walks, DefsCycleWalkTest,
    ::testing::Values(CycleCase{"LoopFromOneStart", LOOP, {"A"}, {{"S:A.x>B", "S:B.y>A"}}},
                      CycleCase{
                          "LoopFromBothStarts", LOOP, {"A", "B"}, {{"S:A.x>B", "S:B.y>A"}, {"S:B.y>A", "S:A.x>B"}}},
                      CycleCase{"LeadInIsPartOfTheCycle", LEAD_IN, {"A"}, {{"S:A.x>B", "S:B.y>C", "S:C.z>B"}}},
                      CycleCase{"LoopWithoutLeadIn", LEAD_IN, {"B"}, {{"S:B.y>C", "S:C.z>B"}}},
                      CycleCase{"SelfReference", R"({"A": {"next": {"$ref": "#/defs/A"}}})", {"A"}, {{"S:A.next>A"}}},
                      CycleCase{"ReferenceWithoutDefinition", R"({"A": {"x": {"$ref": "#/defs/Nowhere"}}})", {"A"}, {}},
                      CycleCase{"UnknownStart", LOOP, {"Z"}, {}},
                      // A dictionary's member through its "value"; an array member through its "items"; a types-file
                      // reference resolved by its last segment.
                      CycleCase{"DictionaryArrayAndQualifiedReferences",
                                R"({"S": {"m": {"baseType": "Array", "items": {"$ref": "types.json#/defs/D"}}},
                      "D": {"key": {"baseType": "String"}, "value": {"baseType": "Struct", "$ref": "#/defs/S"}}})",
                                {"S"},
                                {{"S:S.m>D", "D:D.value>S"}}},
                      // Two chains into one loop: the loop is walked once per start name.
                      CycleCase{"SharedLoopWalkedOnce",
                                R"({"A": {"l": {"$ref": "#/defs/L"}, "r": {"$ref": "#/defs/R"}},
                      "L": {"n": {"$ref": "#/defs/X"}}, "R": {"n": {"$ref": "#/defs/X"}},
                      "X": {"n": {"$ref": "#/defs/Y"}}, "Y": {"n": {"$ref": "#/defs/X"}}})",
                                {"A"},
                                {{"S:A.l>L", "S:L.n>X", "S:X.n>Y", "S:Y.n>X"}}}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

TEST(DefsCycleLadderTest, LadderOfSharedReferencesEndsQuickly) {
    // Every definition references the next two: 2^40 chains, each definition walked once.
    std::string json = "{";
    const int depth = 40;
    // D0 refers to D1 and D2, D1 to D2 and D3, and so on up to D39, which refers to D40 and to
    // D41. D41 has no definition, so that branch simply ends.
    for (int i = 0; i < depth; ++i) {
        json += "\"D" + std::to_string(i) + "\": {\"a\": {\"$ref\": \"#/defs/D" + std::to_string(i + 1) +
                "\"}, \"b\": {\"$ref\": \"#/defs/D" + std::to_string(i + 2) + "\"}},";
    }
    // D40 is written apart from the others because it closes the ladder back to D0, and because
    // the last entry of a JSON object takes no comma.
    json += "\"D" + std::to_string(depth) + "\": {\"back\": {\"$ref\": \"#/defs/D0\"}}}";
    DefsCycleCheck check(testUser());
    const auto cycles = check.checkIntfDefs(definitionsOf(json), OrderedNameSet{"D0"});
    ASSERT_FALSE(cycles.empty());
    // Just the closing edge of the first chain is compared, so the test holds whichever rungs the
    // chain took. front() and back() need a chain to exist, hence the ASSERT before them.
    EXPECT_EQ(cycles.front().back().getString("ref"), "D0");
}

TEST(DefsCheckTest, KindsAndReferenceNames) {
    struct KindCase {
        Strings members;
        const char* kind;
    };
    // Exactly "key" and "value", in either order, make a dictionary. A third member, a missing one
    // or an empty list makes a struct.
    for (const KindCase& c :
         {KindCase{{"key", "value"}, "Dictionary"}, KindCase{{"value", "key"}, "Dictionary"},
          KindCase{{"key", "value", "extra"}, "Struct"}, KindCase{{"key"}, "Struct"}, KindCase{{}, "Struct"}}) {
        EXPECT_EQ(DefsCheck::checkObjType(c.members), c.kind) << c.members.size();
    }
    EXPECT_EQ(DefsCheck::splitRef("types.json#/defs/SensorType"), "SensorType");
    EXPECT_EQ(DefsCheck::splitRef("Plain"), "Plain");
    EXPECT_EQ(DefsCheck::splitRef(""), "");
}

TEST(DefsCheckTest, MemberReferences) {
    DefsCheck check(testUser());
    RefMap refs;
    // The result maps a member's name to its reference. An Array takes the reference from its
    // "items" and not from the member itself, so "#/defs/C" is dropped here although "items" is
    // empty. A numeric "$ref" and a member that is no object are passed over without an error, but
    // an Array with no "items" at all throws, as checked below.
    check.parseBaseType(FastJsonObject(R"({
        "plain": {"$ref": "#/defs/A"},
        "list": {"baseType": "Array", "items": {"$ref": "#/defs/B"}},
        "ownRefIgnoredForArrays": {"baseType": "Array", "$ref": "#/defs/C", "items": {}},
        "notText": {"$ref": 5},
        "scalar": 3,
        "none": {"baseType": "U8"}})"),
                        refs);
    // The references stay whole here, with their "#/defs/" prefix; cutting them down to the name
    // is the work of splitRef.
    EXPECT_EQ(refs, (RefMap{{"plain", "#/defs/A"}, {"list", "#/defs/B"}}));

    EXPECT_THROW(check.parseBaseType(FastJsonObject(R"({"m": {"baseType": "Array"}})"), refs), std::runtime_error);

    OrderedNameSet methodRefs;
    // References are gathered from both "req" and "rsp". The text entry beside them is skipped,
    // whereas a method that is itself no object throws.
    check.parseMethod(FastJsonObject(R"({"methods": {"Get": {"req": {"a": {"$ref": "#/defs/In"}},
                                                              "rsp": {"b": {"$ref": "#/defs/Out"}}, "note": "x"}}})"),
                      methodRefs);
    EXPECT_EQ(methodRefs.items(), (Strings{"#/defs/In", "#/defs/Out"}));
    EXPECT_THROW(check.parseMethod(FastJsonObject(R"({"methods": {"Get": 1}})"), methodRefs), std::runtime_error);
}

TEST(UnReferDefsCheckTest, ReadsDefinitionsAndPropertySpecs) {
    UnReferDefsCheck check(testUser());
    DefsRefMap refsByDef;
    OrderedNameSet names;
    // `names` receives both definitions, but `refsByDef` gets an entry only for one that holds a
    // reference: E, with just "On": 0, is missing from the map.
    check.parseDefsData({{"DefsData", R"({"E": {"On": 0}, "S": {"m": {"$ref": "#/defs/E"}}})"}}, refsByDef, names);
    EXPECT_EQ(names.items(), (Strings{"E", "S"}));
    ASSERT_EQ(refsByDef.size(), 1U);
    EXPECT_EQ(refsByDef.find("S")->items(), (Strings{"#/defs/E"}));
    EXPECT_THROW(check.parseDefsData({{"FilePath", "f"}}, refsByDef, names), std::runtime_error);
    EXPECT_THROW(check.parseDefsData({{"DefsData", R"({"E": 1})"}}, refsByDef, names), std::runtime_error);

    OrderedNameSet refs;
    check.parseIntfBaseType(FastJsonObject(R"({"baseType": "Array", "items": {"$ref": "#/defs/I"}})"), refs);
    check.parseIntfBaseType(FastJsonObject(R"({"$ref": "#/defs/P"})"), refs);
    check.parseIntfBaseType(FastJsonObject("{}"), refs);
    EXPECT_EQ(refs.items(), (Strings{"#/defs/I", "#/defs/P"}));
    // This reader is stricter than DefsCheck::parseBaseType, which passes over a numeric "$ref":
    // here a "$ref" or "baseType" that is no text throws, while leaving both out is fine.
    EXPECT_THROW(check.parseIntfBaseType(FastJsonObject(R"({"$ref": 1})"), refs), std::runtime_error);
    EXPECT_THROW(check.parseIntfBaseType(FastJsonObject(R"({"baseType": 1})"), refs), std::runtime_error);
}

TEST(UnReferDefsCheckTest, NarrowsToDefinitionsNothingInUseReaches) {
    struct NarrowCase {
        const char* name;
        const char* defs;
        Strings candidates;
        Strings left;
    };
    // A definition outside the candidates counts as in use, and whatever it reaches is struck off
    // step by step. In ChainUpToUse, U is no candidate, so C goes, then B, then A, and X stays
    // because nothing refers to it. Candidates that refer only to one another all stay. The
    // reference "t.json#/defs/A" does not save A from the list, although splitRef would cut it to
    // "A".
    const NarrowCase cases[] = {
        {"BothCandidates", R"({"A": {"On": 0}, "B": {"m": {"$ref": "#/defs/A"}}})", {"A", "B"}, {"A", "B"}},
        {"ReferrerInUse", R"({"A": {"On": 0}, "B": {"m": {"$ref": "#/defs/A"}}})", {"A"}, {}},
        {"FileQualifiedReferenceDoesNotLink",
         R"({"A": {"On": 0}, "B": {"m": {"$ref": "t.json#/defs/A"}}})",
         {"A"},
         {"A"}},
        {"MutualReferences",
         R"({"A": {"m": {"$ref": "#/defs/B"}}, "B": {"m": {"$ref": "#/defs/A"}}})",
         {"A", "B"},
         {"A", "B"}},
        {"ChainUpToUse",
         R"({"A": {"On": 0}, "B": {"m": {"$ref": "#/defs/A"}}, "C": {"m": {"$ref": "#/defs/B"}},
             "U": {"m": {"$ref": "#/defs/C"}}, "X": {"On": 1}})",
         {"A", "B", "C", "X"},
         {"X"}},
    };
    for (const NarrowCase& c : cases) {
        UnReferDefsCheck check(testUser());
        DefsRefMap refsByDef;
        OrderedNameSet names;
        check.parseDefsData({{"DefsData", c.defs}}, refsByDef, names);
        OrderedNameSet candidates;
        for (const std::string& name : c.candidates) {
            candidates.insert(name);
        }
        EXPECT_EQ(check.checkSelfRefer(refsByDef, candidates).items(), c.left) << c.name;
    }
}

}  // namespace
