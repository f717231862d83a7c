/*
 * Runs needRefresh over hand-made states and the reading of the interval over a table of
 * environment texts. The first gets the time and the interval as arguments, so no case has to
 * sleep. The second keeps its result in a static interval that outlives the test, so the standard
 * value is put back before each case and once more at the end.
 */
#include "server/model/manifest_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace {

using server::model::ManifestStatus;
using server::model::ManifestStatusData;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The picture is recomputed once more than the interval has passed since the last refresh, and at any
// time before the first one or when something marked it.
TEST(ManifestStatusInterval, RecomputedOnlyPastTheIntervalUnlessMarkedOrNew) {
    const Clock::time_point last = Clock::now();
    const Clock::duration interval = milliseconds(2000);
    struct Case {
        const char* name;
        bool initialized;
        bool marked;
        Clock::time_point now;
        bool expected;
    };
    // In the first two rows no time has passed, so the missing first refresh or the mark alone
    // must give true. The rows at and past the interval differ by one clock tick: exactly 2000 ms
    // is not yet due.
    const std::vector<Case> cases = {
        {"never refreshed", false, false, last, true},
        {"marked", true, true, last, true},
        {"just refreshed", true, false, last, false},
        {"at the interval", true, false, last + interval, false},
        {"past the interval", true, false, last + interval + Clock::duration(1), true},
        {"long past", true, false, last + std::chrono::hours(1), true},
    };
    for (const Case& c : cases) {
        ManifestStatusData d;
        d.initialized = c.initialized;
        d.needRefreshFlag = c.marked;
        d.lastUpdateTime = last;
        EXPECT_EQ(d.needRefresh(c.now, interval), c.expected) << c.name;
    }
    // An interval of 0 recomputes at every later poll.
    ManifestStatusData d;
    d.initialized = true;
    d.lastUpdateTime = last;
    EXPECT_TRUE(d.needRefresh(last + Clock::duration(1), Clock::duration(0)));
}

TEST(ManifestStatusInterval, TheEnvironmentSetsItWhenItHoldsMilliseconds) {
    // Holds as long as nothing earlier in the process has changed the interval, which is why the
    // test restores it when it ends.
    EXPECT_EQ(ManifestStatus::updateInterval(), server::model::MANIFEST_STATUS_UPDATE_INTERVAL);
    struct Case {
        const char* value;  // nullptr: unset
        Clock::duration expected;
    };
    const Clock::duration standard = server::model::MANIFEST_STATUS_UPDATE_INTERVAL;
    // The text must consist of digits alone: a sign, a space, a hex prefix or an exponent gives
    // the standard interval. Leading zeros are fine, so 007 is 7. The largest value shown to pass
    // is 999999999999; one more is refused and not cut down to the limit.
    const std::vector<Case> cases = {
        {nullptr, standard},
        {"", standard},
        {"x", standard},
        {"-5", standard},
        {"1e3", standard},
        {" 50", standard},
        {"99999999999999", standard},
        {"1000000000000", standard},
        {"0x10", standard},
        {"+5", standard},
        {"12 ", standard},
        {"0", milliseconds(0)},
        {"250", milliseconds(250)},
        {"3600000", std::chrono::hours(1)},
        {"007", milliseconds(7)},
        {"999999999999", milliseconds(999999999999)},
    };
    for (const Case& c : cases) {
        // Without this reset, a refused text could show the interval left by the case before it.
        ManifestStatus::setUpdateInterval(standard);
        // The variable has to stay set until the read on the next line is done, so this is a named
        // object and not a temporary.
        const test::ScopedEnv env(server::model::MANIFEST_STATUS_INTERVAL_ENV, c.value);
        ManifestStatus::readUpdateIntervalFromEnvironment();
        EXPECT_EQ(ManifestStatus::updateInterval(), c.expected) << (c.value == nullptr ? "unset" : c.value);
    }
    ManifestStatus::setUpdateInterval(standard);
}

}  // namespace
