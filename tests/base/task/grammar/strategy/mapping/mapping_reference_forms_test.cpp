// The form checks of the reference rules run their form patterns on the JIT for short references: on many
// references, drawn from the parts those patterns turn on, each verdict equals the one the rule's own form
// pattern gives on the interpreter.
#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/task/grammar/strategy/mapping/mapping_reference_rules.h"
#include "base/task/grammar/strategy/mapping/mapping_rule_env.h"

namespace {

using namespace base::task::grammar::strategy::mapping;
using base::util::json::FastJsonObject;

// The hard references first, then references drawn from the parts.
std::vector<std::string> drawnReferences(const std::vector<std::string>& parts, const std::string& head,
                                         std::vector<std::string> refs) {
    std::mt19937 random(7331);
    std::uniform_int_distribution<std::size_t> part(0, parts.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 8);
    for (int i = 0; i < 3000; ++i) {
        std::string ref = i % 4 == 0 ? "" : head;
        for (std::size_t n = length(random); n > 0; --n) {
            ref += parts[part(random)];
        }
        refs.push_back(ref);
    }
    return refs;
}

// The groups of the rule's pattern as the interpreter reads them.
std::vector<std::string> groupsOf(const base::util::Regex& regex, const std::string& text) {
    std::vector<std::string_view> groups;
    base::util::Regex(regex.pattern()).findGroups(text, groups);
    return {groups.begin(), groups.end()};
}

TEST(ReferenceFormsTest, RootsAsTheirPatternReadsThem) {
    const RuleIntfMapping003 rule(mappingtest::echoConfig({{5, 2}}));
    const std::vector<std::string> parts = {"${",  "$",  "}", "{",  "Uri", "/",        "Statements",
                                            "Foo", "()", " ", "\n", "a",   "Contexts", "名"};
    const std::vector<std::string> hard = {"${}",        "${}}",     "x${a}",        "${a",       "}${a}",
                                           "${a\n}",     "${\n${a}", "${a}b}",       "$${Uri/a}", "${Statements/x()}",
                                           "${Foo/Uri}", "${ Uri}",  "${Contexts/a}"};
    for (const std::string& ref : drawnReferences(parts, "${", hard)) {
        EXPECT_EQ(rule.checkRef(ref), rule.checkRefParams(groupsOf(rule.paramRegex, ref))) << ref;
    }
}

TEST(ReferenceFormsTest, FlowDestinationsAsTheirPatternReadsThem) {
    const RuleIntfMapping006 rule(mappingtest::echoConfig({{5, 2}}));
    const std::vector<ProcessingFlow> flows = {
        ProcessingFlow(FastJsonObject(R"({"Destination": {"p": "Id", "q": "Name"}})"), 1, 1, "GET"),
        ProcessingFlow(FastJsonObject(R"({"Destination": {"p": "a"}})"), 12, 1, "GET")};
    const std::vector<std::string> parts = {"${ProcessingFlow[",
                                            "ProcessingFlow[",
                                            "1",
                                            "0",
                                            "2",
                                            "12",
                                            "]",
                                            "/Destination/",
                                            "/Destination",
                                            "Id",
                                            "Name",
                                            "a",
                                            "}",
                                            "{",
                                            "/",
                                            "[0]",
                                            " ",
                                            "$",
                                            "é"};
    const std::vector<std::string> hard = {"${ProcessingFlow[012]/Destination/a}",
                                           "${ProcessingFlow[12]/Destination/a}",
                                           "${ProcessingFlow[1]/Destination/}",
                                           "${ProcessingFlow[1]/Destination/}}",
                                           "${ProcessingFlow[1]/Destination/Id}}",
                                           "${ProcessingFlow[1]/Destination/Id}x}",
                                           "${ProcessingFlow[0]/Destination/Id}",
                                           "${ProcessingFlow${ProcessingFlow[1]/Destination/Id}",
                                           "${ProcessingFlow[1]/Destination/Id[0]}",
                                           "${ProcessingFlow[1]/Destination/Id/x}",
                                           "${ProcessingFlow[1]/Destination/Name",
                                           "${ProcessingFlow[1]/Destination/ Id}",
                                           "${ProcessingFlow[99999999999999999999]/Destination/Id}",
                                           "${ProcessingFlow[1]/Destination/é}"};
    for (const std::string& ref : drawnReferences(parts, "${ProcessingFlow", hard)) {
        const std::vector<std::string> groups = groupsOf(rule.paramRegex, ref);
        bool expected = false;
        if (!groups.empty()) {
            std::int64_t n = 0;
            const auto [end, ec] = std::from_chars(groups[0].data(), groups[0].data() + groups[0].size(), n);
            const std::string name = RuleIntfMapping006::parseReferenceParam(groups[1]);
            for (const ProcessingFlow& flow : flows) {
                expected = expected || (ec == std::errc() && flow.index == n && flow.hasDestinationValue(name));
            }
        }
        EXPECT_EQ(rule.checkReference(ref, flows), expected) << ref;
    }
}

TEST(ReferenceFormsTest, UriParametersAsTheirPatternReadsThem) {
    const RuleIntfMapping004 rule(mappingtest::echoConfig({{7, 4}, {6, 3}}));
    const std::vector<std::string> params = {"id", "a}"};
    const std::vector<std::string> parts = {"id", "a", "}", "{", "/", " ", "$", "${Uri/", "x", "é"};
    const std::vector<std::string> hard = {"${Uri/}",     "${Uri/}}",   "${Uri/id}",  "${Uri/a}}",      "${Uri/id}x}",
                                           "${Uri/id/x}", "${Uri/a}}}", "${Uri/ id}", "${Uri/${Uri/id}"};
    for (const std::string& ref : drawnReferences(parts, "${Uri/", hard)) {
        std::vector<std::string> refs;
        std::vector<std::string> names;
        rule.checkReference(ref, params, refs, names);
        const std::vector<std::string> groups = groupsOf(rule.paramRegex, ref);
        const bool rejected = !groups.empty() && !RuleIntfMapping004::checkRefParams(groups[0], params);
        EXPECT_EQ(refs, rejected ? std::vector<std::string>{ref} : std::vector<std::string>{}) << ref;
        EXPECT_EQ(names, rejected ? std::vector<std::string>{groups[0]} : std::vector<std::string>{}) << ref;
    }
}

}  // namespace
