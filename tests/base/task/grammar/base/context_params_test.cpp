// The parameter stacks keep the last names read at hand: whatever the reads before, every read gives the
// top value a plain stack model gives, through pushes, pops, clears, copies and moves.
#include "base/task/grammar/base/context_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using base::task::grammar::base::ContextParams;
using Model = std::map<std::string, std::vector<std::string>>;

// The model keeps a name whose stack has emptied, so an absent name and an empty vector both have
// to count as no value; back() on an empty vector would be undefined.
std::optional<std::string> topOf(const Model& model, const std::string& name) {
    const auto found = model.find(name);
    if (found == model.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second.back();
}

// Presence is compared before the text, so the pointer is dereferenced only when both sides hold a
// value. The ASSERT macros return from this helper alone, so a caller that loops has to look at
// HasFatalFailure itself.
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

// Random operations run on the real stacks and on the plain model side by side. The fixed seed
// repeats the same run on a given standard library, so the step printed by a failure can be
// reached again.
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
        // The ranges are shares in percent: 0-39 push, 40-74 pop, 75-95 read one name, and 96 to
        // 99 one percent each for clear, copy, move and assignment. Pushes only slightly outnumber
        // pops, so stacks often run empty and fill again.
        const int a = action(random);
        if (a < 40) {
            // The step number makes each pushed value distinct, such as a17 for name a at step 17,
            // so an outdated top cannot match the model by chance.
            params.push(name, name + std::to_string(step));
            model[name].push_back(name + std::to_string(step));
        } else if (a < 75) {
            // The pop is made even when the name has no value, where it must change nothing; the
            // model needs its own guard because pop_back on an empty vector is undefined.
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
            // The copy is compared, then changed, and the source is compared again, which would
            // expose any state the two still share.
            ContextParams copy(params);
            expectAgrees(copy, model, names, step);
            copy.push(name, "only in the copy");
            ASSERT_NE(copy.top(name), nullptr);
            EXPECT_EQ(*copy.top(name), "only in the copy");
            expectAgrees(params, model, names, step);
        } else if (a == 98) {
            // The state is moved out, checked and moved back, so the following steps can go on
            // with the same params and model.
            ContextParams moved(std::move(params));
            expectAgrees(moved, model, names, step);
            params = std::move(moved);
        } else {
            // The target already holds a value and has served a read, so the assignment has to
            // work on an object that is not fresh.
            ContextParams assigned;
            assigned.push("x", "y");
            assigned.top("x");
            assigned = params;
            expectAgrees(assigned, model, names, step);
        }
        // Without this the loop would run on after a failed ASSERT in expectAgrees and repeat the
        // failure at later steps.
        if (HasFatalFailure()) {
            return;
        }
    }
    expectAgrees(params, model, names, 20000);
}

// A reader may keep what it worked out while the stamp stays: every change takes a stamp no state of any
// object had before, on any thread; reads keep it.
TEST(ContextParamsTest, EveryChangeTakesAStampNoStateHadBefore) {
    ContextParams params;
    params.push("a", "1");
    // The set gathers the stamps met so far; insert reports false in second when a stamp turns up
    // again.
    std::set<std::uint64_t> seen{params.stamp()};
    const auto expectNew = [&](const char* what, const std::function<void()>& change) {
        change();
        EXPECT_TRUE(seen.insert(params.stamp()).second) << what;
    };
    // The entries run in this order on one object and build on each other: the stack of a goes
    // from [1] to [1, 2] to [1, 2, 2], and the two pops bring it back to [1]. Its content then
    // equals an earlier state, yet the stamp must still be new.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"push", [&] { params.push("a", "2"); }},
        {"push of the same value", [&] { params.push("a", "2"); }},
        {"push of a new name", [&] { params.push("b", "x"); }},
        {"pop", [&] { params.pop("a"); }},
        {"pop back to an earlier value", [&] { params.pop("a"); }},
        {"clear", [&] { params.clear(); }},
        {"copy assignment",
         [&] {
             ContextParams other;
             other.push("a", "1");
             params = other;
         }},
        {"move assignment",
         [&] {
             ContextParams other;
             other.push("a", "1");
             params = std::move(other);
         }},
    };
    for (const auto& [what, change] : changes) {
        expectNew(what, change);
    }
    // After the move assignment params holds only a, so b reads as absent, unknown has nothing to
    // pop, and the empty name is not accepted by push.
    const std::uint64_t before = params.stamp();
    params.top("a");
    params.get("b");
    params.pop("unknown");
    params.push("", "ignored");
    EXPECT_EQ(params.stamp(), before) << "reads and ignored changes keep the stamp";

    const ContextParams copy(params);
    EXPECT_TRUE(seen.insert(copy.stamp()).second) << "a copy";
    ContextParams moved(std::move(params));
    EXPECT_TRUE(seen.insert(moved.stamp()).second) << "a move";
    // Moving out changes the source as well, so its stamp may not stay what it was before the
    // move.
    EXPECT_TRUE(seen.insert(params.stamp()).second) << "the object moved from";

    // All four vectors exist before the first thread starts and the outer vector is not resized
    // afterwards, so each thread can write through its own reference without a lock.
    std::vector<std::vector<std::uint64_t>> byThread(4);
    std::vector<std::thread> threads;
    for (std::vector<std::uint64_t>& stamps : byThread) {
        threads.emplace_back([&stamps] {
            ContextParams own;
            for (int i = 0; i < 1000; ++i) {
                own.push("n", std::to_string(i));
                stamps.push_back(own.stamp());
            }
        });
    }
    // Joining comes before the stamps are read: it makes the writes of the threads visible here,
    // and destroying a thread that is still joinable would end the process.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::vector<std::uint64_t>& stamps : byThread) {
        for (const std::uint64_t stamp : stamps) {
            EXPECT_TRUE(seen.insert(stamp).second) << "stamps of other threads";
        }
    }
}

}  // namespace
