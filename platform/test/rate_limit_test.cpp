#include "platform/rate_limit.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A burst of 3, then one a second: (time, allowed, held back before it).
TEST(RateLimit, BurstThenOnePerIntervalCountingWhatWasHeld)
{
    platform::RateLimit limit(3, 1000);
    const struct {
        long t;
        bool allowed;
        unsigned held;
    } steps[] = {
        {100, true, 0},  {100, true, 0},   {150, true, 0},   {200, false, 0},  {1099, false, 0},
        {1100, true, 2}, {1100, false, 0}, {2100, true, 1},  {2200, false, 0}, {7000, true, 1},
        {7000, true, 0}, {7000, true, 0},  {7000, false, 0}, {6000, false, 0},  // the clock going back earns nothing
        {8000, true, 2},
    };
    for (const auto &s : steps) {
        unsigned held = 99;
        EXPECT_EQ(limit.allow(s.t, &held), s.allowed) << s.t;
        if (s.allowed) {
            EXPECT_EQ(held, s.held) << s.t;
        }
    }
}

}  // namespace
