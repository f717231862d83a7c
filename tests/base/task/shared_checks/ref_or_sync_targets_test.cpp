#include "base/task/shared_checks/ref_or_sync_targets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using base::task::shared_checks::CsrRefTarget;
using base::task::shared_checks::RefOrSyncTargets;
using Names = std::optional<std::vector<std::string>>;
using Targets = std::optional<std::vector<CsrRefTarget>>;

TEST(RefOrSyncTargets, CountsOneListOnlyBySyncThenRefThenStatic) {
    const Targets one = std::vector<CsrRefTarget>{{false, "A", "x"}};
    const Targets two = std::vector<CsrRefTarget>{{false, "A", "x"}, {true, "B", ""}};
    const Names three = std::vector<std::string>{"a", "b", "c"};

    struct Case {
        Names statics;
        Targets refs;
        Targets syncs;
        std::int64_t count;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 0},
        {three, std::nullopt, std::nullopt, 3},
        {three, one, std::nullopt, 1},
        {three, two, one, 1},  // never the sum
        {std::nullopt, one, two, 2},
        {three, std::nullopt, two, 2},
    };
    for (const auto& c : cases) {
        const RefOrSyncTargets targets(c.statics, c.refs, c.syncs);
        EXPECT_EQ(targets.count, c.count);
        EXPECT_EQ(targets.staticRefTarget, c.statics);
        EXPECT_EQ(targets.refTarget, c.refs);
        EXPECT_EQ(targets.syncTarget, c.syncs);
    }
}

}  // namespace
