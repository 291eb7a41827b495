// The DOS side's sin and lround (the x87's fsin, truncation and the exact fraction) against
// the C library the native program uses: every entry of the two sine tables, and rounding
// at and beside the halves.
#include "dos/x87.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// The scroller's tables: periods 250 and 180, amplitudes 20 and 8, one entry past the period.
int Entry(uint16_t i, uint16_t period, int amplitude, bool x87) {
  const double angle = 2.0 * i * std::numbers::pi / period;
  if (x87) return static_cast<int>(dos::x87::Lround(dos::x87::Sin(angle) * amplitude)) + amplitude;
  return static_cast<int>(std::lround(std::sin(angle) * amplitude)) + amplitude;
}

TEST(X87, SineTablesEqualTheLibrarysEntryForEntry) {
  struct Table {
    uint16_t period;
    int amplitude;
  };
  for (const Table t : {Table{250, 20}, Table{180, 8}}) {
    for (uint16_t i = 0; i <= t.period; ++i) {
      EXPECT_EQ(Entry(i, t.period, t.amplitude, true), Entry(i, t.period, t.amplitude, false))
          << "period " << t.period << " entry " << i;
    }
  }
}

TEST(X87, SineIsTheLibrarysWithinAnUlpOrTwo) {
  for (int i = -700; i <= 700; ++i) {
    const double x = i / 100.0;
    EXPECT_NEAR(dos::x87::Sin(x), std::sin(x), 4e-16) << x;
  }
}

TEST(X87, LroundRoundsHalvesAwayFromZeroLikeTheLibrary) {
  const double cases[] = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                          0.5000000000000001, 19.999999999999996, 20.5, -20.5, 39.5, 1e9 + 0.5, -1e9 - 0.5,
                          2147483646.5, -2147483647.5, 7.3, -7.3, 7.7, -7.7};
  for (const double x : cases) EXPECT_EQ(dos::x87::Lround(x), std::lround(x)) << x;
}

}  // namespace
