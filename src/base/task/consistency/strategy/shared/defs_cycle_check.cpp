/*
 * Searches the references between definitions depth first, once per start name, and turns each
 * reference back into the chain being followed into a reported cycle. getChildDef supplies the
 * outgoing references of a definition, splitRef reduces each to a target name, and formatDefsCycle
 * writes the chain out from the recorded edges. The search state is created afresh for each start
 * name, so a loop reachable from two of them is reported for both.
 */
#include "base/task/consistency/strategy/shared/defs_cycle_check.h"

#include <string>
#include <unordered_set>

#include "base/util/domain/ordered_name_set.h"
#include "base/util/json/json_value.h"

namespace base::task::consistency::strategy::shared {

using base::util::json::FastJsonObject;
using base::util::json::JsonValue;

DefsCycleCheck::DefsCycleCheck(base::common::users::User& user) : DefsCheck(user) {}

std::vector<DefsCycle> DefsCycleCheck::checkIntfDefs(const DefsMap& definitions,
                                                     const OrderedNameSet& startNames) const {
    // One definition on the chain being followed, with the next of its references to follow.
    struct Frame {
        std::string name;
        std::string kind;
        RefMap references;
        std::size_t next = 0;
    };

    std::vector<DefsCycle> cycles;
    for (const std::string& start : startNames) {
        std::vector<std::string> path;
        std::unordered_set<std::string> onPath;
        std::unordered_set<std::string> walked;  // definitions whose every chain was followed to its end
        EdgeMap edges;
        std::vector<Frame> stack;

        auto enter = [&](const std::string& name) {
            // With A -> B, B -> C and C -> B, starting at A, the second arrival at B finds the
            // path A, B, C. The cycle then holds three edges, the one from A to B included, though
            // A only leads into the loop.
            if (onPath.count(name) != 0) {
                DefsCycle cycle = formatDefsCycle(path, edges);
                if (!cycle.empty()) {
                    cycles.push_back(std::move(cycle));
                }
                return;
            }
            if (walked.count(name) != 0) {
                return;
            }
            RefMap references;
            auto [found, kind] = getChildDef(definitions, name, references);
            if (!found) {
                return;
            }
            path.push_back(name);
            onPath.insert(name);
            stack.push_back(Frame{name, std::move(kind), std::move(references)});
        };

        enter(start);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.references.size()) {
                const auto& [member, reference] = *(top.references.begin() + static_cast<std::ptrdiff_t>(top.next));
                ++top.next;
                // The target is a string of its own, so it outlives a move of the frames when
                // enter grows the stack.
                const std::string target = splitRef(reference);
                edges[top.name] = FastJsonObject{{"type", JsonValue(top.kind)},
                                                 {"name", JsonValue(top.name)},
                                                 {"number", JsonValue(member)},
                                                 {"ref", JsonValue(target)}};
                enter(target);  // may grow the stack: top is not used after this
                continue;
            }
            // Copied because pop_back destroys the frame that owns the name, and the steps after
            // it still need the text.
            const std::string name = top.name;
            stack.pop_back();
            path.pop_back();
            onPath.erase(name);
            edges.erase(name);
            walked.insert(name);
        }
    }
    return cycles;
}

}  // namespace base::task::consistency::strategy::shared
