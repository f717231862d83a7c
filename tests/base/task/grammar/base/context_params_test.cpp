// The parameter stacks keep the last names read at hand: whatever the reads before, every read gives the
// top value a plain stack model gives, through pushes, pops, clears, copies and moves.
#include "base/task/grammar/base/context_params.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using base::task::grammar::base::ContextParams;
using Model = std::map<std::string, std::vector<std::string>>;

std::optional<std::string> topOf(const Model& model, const std::string& name) {
    const auto found = model.find(name);
    if (found == model.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second.back();
}

void expectAgrees(const ContextParams& params, const Model& model, const std::vector<std::string>& names, int step) {
    for (const std::string& name : names) {
        const std::string* top = params.top(name);
        const std::optional<std::string> expected = topOf(model, name);
        ASSERT_EQ(top == nullptr, !expected.has_value()) << name << " at step " << step;
        if (top != nullptr) {
            ASSERT_EQ(*top, *expected) << name << " at step " << step;
        }
    }
}

TEST(ContextParamsTest, ReadsFollowEveryChangeOfMoreNamesThanAreKeptAtHand) {
    // Longer names than a short string holds, and more of them than the reads keep at hand.
    const std::vector<std::string> names = {"ArrayIndexOneBased", "ResourceIndex", "ResourceUri", "MethodType",
                                            "ObjectKey",          "StatementName", "a",           "b"};
    std::mt19937 random(99);
    std::uniform_int_distribution<std::size_t> nameOf(0, names.size() - 1);
    std::uniform_int_distribution<int> action(0, 99);
    ContextParams params;
    Model model;
    for (int step = 0; step < 20000; ++step) {
        const std::string& name = names[nameOf(random)];
        const int a = action(random);
        if (a < 40) {
            params.push(name, name + std::to_string(step));
            model[name].push_back(name + std::to_string(step));
        } else if (a < 75) {
            params.pop(name);
            if (auto found = model.find(name); found != model.end() && !found->second.empty()) {
                found->second.pop_back();
            }
        } else if (a < 96) {
            expectAgrees(params, model, {name}, step);
        } else if (a == 96) {
            params.clear();
            model.clear();
        } else if (a == 97) {
            ContextParams copy(params);
            expectAgrees(copy, model, names, step);
            copy.push(name, "only in the copy");
            ASSERT_NE(copy.top(name), nullptr);
            EXPECT_EQ(*copy.top(name), "only in the copy");
            expectAgrees(params, model, names, step);
        } else if (a == 98) {
            ContextParams moved(std::move(params));
            expectAgrees(moved, model, names, step);
            params = std::move(moved);
        } else {
            ContextParams assigned;
            assigned.push("x", "y");
            assigned.top("x");
            assigned = params;
            expectAgrees(assigned, model, names, step);
        }
        if (HasFatalFailure()) {
            return;
        }
    }
    expectAgrees(params, model, names, 20000);
}

}  // namespace
