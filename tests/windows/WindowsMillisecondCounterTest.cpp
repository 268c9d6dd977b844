// The millisecond counter on Windows is the system's timeGetTime: it follows the wall clock.
#include "MillisecondCounter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <mmsystem.h>

namespace platform {
namespace {

TEST(WindowsMillisecondCounterTest, FollowsTheSystemCounter) {
    const uint32_t before = timeGetTime();
    const uint32_t counted = MillisecondCounter();
    Sleep(50);
    const uint32_t elapsed = MillisecondCounter() - counted;
    EXPECT_LE(counted - before, 1000u); // the same counter, read moments apart
    // 50 ms asleep, less the counter's tick of up to ~16 ms; the upper bound only rules out
    // a counter in other units, however loaded the machine.
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 10000u);
}

} // namespace
} // namespace platform
