// The dependency-cycle rule.
#include "base/task/grammar/strategy/csr_prop/csr_cycle_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csr_rule_env.h"

namespace {

using namespace base::task::grammar::strategy::csr_prop;
using csrtest::Args;
using csrtest::e;
using csrtest::echoConfig;
using csrtest::Lines;
using csrtest::m;
using csrtest::s;

// Builds the expected issue of one cycle. The key, such as "Fan_1, Temp_1", goes into both the
// header and the suggestion, but the numbered lines, one per edge, are added to the error only.
std::string cycle(const std::string& key, const std::vector<std::string>& lines) {
    std::string err = m({"board.sr", key});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        err += csrtest::cat("\n", std::to_string(i + 1), "、", lines[i]);
    }
    return csrtest::cat(err, " => ", s(0, {"board.sr", key}));
}

TEST(GrammarRuleCsrCyclicDependencyTest, ReferenceAndSyncCycles) {
    struct Case {
        const char* label;
        const char* objects;
        Lines expected;
    };
    // The key starts at the smallest object name and then follows the references, so A to C to B
    // gives "A, C, B" and not sorted order. Properties that point to the same object are joined in
    // one line, as in "Sensor, Backup". When an object cycle and a sync cycle have the same key,
    // only the object cycle is reported. An object that refers to itself gives nothing, but two of
    // its properties synced with each other do, with the key "A, A".
    const Case cases[] = {
        {"object cycle",
         R"j({"Fan_1": {"Sensor": "#/Temp_1.Reading"}, "Temp_1": {"Owner": "#/Fan_1.Speed"}})j",
         {cycle("Fan_1, Temp_1", {e(0, {"Fan_1", "Sensor", "Temp_1"}), e(0, {"Temp_1", "Owner", "Fan_1"})})}},
        {"two properties on one edge",
         R"j({"Fan_1": {"Sensor": "#/Temp_1.Reading", "Backup": "#/Temp_1"}, "Temp_1": {"Owner": "#/Fan_1.Speed"}})j",
         {cycle("Fan_1, Temp_1", {e(0, {"Fan_1", "Sensor, Backup", "Temp_1"}), e(0, {"Temp_1", "Owner", "Fan_1"})})}},
        {"sync cycle",
         R"j({"A": {"x": "<=/B.y"}, "B": {"y": "<=/A.x"}})j",
         {cycle("A, B", {e(1, {"A", "x", "B", "y"}), e(1, {"B", "y", "A", "x"})})}},
        {"sync and object cycle share the key",
         R"j({"A": {"x": "<=/B.y", "r": "#/B"}, "B": {"y": "<=/A.x", "s": "#/A"}})j",
         {cycle("A, B", {e(0, {"A", "r", "B"}), e(0, {"B", "s", "A"})})}},
        {"sync cycle within one object",
         R"j({"A": {"x": "<=/A.y", "y": "<=/A.x"}})j",
         {cycle("A, A", {e(1, {"A", "x", "A", "y"}), e(1, {"A", "y", "A", "x"})})}},
        {"self reference", R"j({"Fan_1": {"Speed": "#/Fan_1.Speed"}})j", {}},
        {"reference to a missing object", R"j({"Fan_1": {"A": "#/Gone_1"}, "Gone_2": {"B": "#/Fan_1"}})j", {}},
        {"text before, device interface", R"j({"A": {"x": "see #/B"}, "B": {"bmc.dev.X": {"y": "#/A"}}})j", {}},
        {"three objects from the smallest name",
         R"j({"A": {"p": "#/C"}, "C": {"q": "#/B"}, "B": {"r": "#/A"}})j",
         {cycle("A, C, B", {e(0, {"A", "p", "C"}), e(0, {"C", "q", "B"}), e(0, {"B", "r", "A"})})}},
        {"empty", R"j({})j", {}},
    };
    csrtest::CsrFile file;
    // The first template takes three error arguments (object, properties, target object) and the
    // second four (object and property on both sides), which is how the two kinds of cycle are
    // told apart in the results.
    const GrammarRuleCsrCyclicDependency rule(echoConfig({{3, 2}, {4, 0}}, 2));
    for (const Case& c : cases) {
        // File and rule are reused for all cases, so edges left over from one case would show up
        // in the next.
        file.setObjects(c.objects);
        EXPECT_EQ(file.runObjects(rule), c.expected) << c.label;
    }
}

TEST(GrammarRuleCsrCyclicDependencyTest, EachRunReportsItsOwnFile) {
    csrtest::CsrFile file;
    const GrammarRuleCsrCyclicDependency rule(echoConfig({{3, 2}, {4, 0}}, 2));
    file.setObjects(R"j({"A": {"p": "#/B"}, "B": {"q": "#/A"}})j");
    const Lines first = file.runObjects(rule);
    ASSERT_EQ(first.size(), 1u);
    // Guards against remembering cycles already reported, which would make a second run come out
    // empty.
    EXPECT_EQ(file.runObjects(rule), first) << "the same file again reports its cycle again";
    // A and B appear again, but B no longer refers to anything. Had the edges of the first content
    // been kept, the cycle "A, B" would be reported here as well.
    file.setObjects(R"j({"A": {"p": "#/C"}, "B": {}, "C": {"q": "#/A"}})j");
    EXPECT_EQ(file.runObjects(rule), Lines{cycle("A, C", {e(0, {"A", "p", "C"}), e(0, {"C", "q", "A"})})})
        << "equal object names of another file get only their own cycle";
    // An entry that is a plain number and not an object makes the rule throw.
    EXPECT_THROW(file.run(rule, "5", "A"), std::exception);
}

}  // namespace
