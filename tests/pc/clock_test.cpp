// Virtual time against the cycles of a clock: exact on either side of the widths where
// the conversions leave 64-bit products for 128-bit ones, and at the times of long runs.
#include "pc/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pc {
namespace {

// floor(t * hz / 1e9) and ceil(c * 1e9 / hz), split into whole seconds and the rest so
// that no product leaves 64 bits for the clocks of this PC.
int64_t ReferenceCycles(Nanoseconds t, int64_t hz) {
  return t / kNanosecondsPerSecond * hz + t % kNanosecondsPerSecond * hz / kNanosecondsPerSecond;
}
Nanoseconds ReferenceTime(int64_t cycles, int64_t hz) {
  return cycles / hz * kNanosecondsPerSecond + (cycles % hz * kNanosecondsPerSecond + hz - 1) / hz;
}

TEST(ClockTest, CyclesAndTimesAreExactAcrossTheWidthSwitch) {
  // The FM chip's samples, the timer's input clock, the two dot clocks.
  for (const int64_t hz : {int64_t{49'716}, int64_t{1'193'182}, int64_t{25'175'000}, int64_t{28'322'000}}) {
    // Both switches, values past them where a 64-bit product would overflow, and 43,300 s
    // (a 12-hour run) in nanoseconds and in samples.
    for (const int64_t around : {int64_t{1} << 32, int64_t{1} << 33, int64_t{1} << 34, int64_t{1} << 40,
                                 int64_t{43'300} * kNanosecondsPerSecond, int64_t{43'300} * 49'716}) {
      for (int64_t delta = -2; delta <= 2; ++delta) {
        const int64_t x = around + delta;
        SCOPED_TRACE(testing::Message() << "hz " << hz << ", value " << x);
        EXPECT_EQ(CyclesAt(x, hz), ReferenceCycles(x, hz));
        const Nanoseconds t = TimeOfCycle(x, hz);
        EXPECT_EQ(t, ReferenceTime(x, hz));
        // TimeOfCycle is the first time at which that many cycles have run.
        EXPECT_EQ(CyclesAt(t, hz), x);
        EXPECT_EQ(CyclesAt(t - 1, hz), x - 1);
      }
    }
  }
}

}  // namespace
}  // namespace pc
