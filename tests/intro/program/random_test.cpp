// The program's random numbers: R(n) within 0..n-1, the same sequence for the same seed,
// and spread evenly enough that the stars fill their whole range.
#include "intro/program/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint16_t> Draws(uint32_t seed, uint16_t n, int count) {
  SeedRandom(seed);
  std::vector<uint16_t> out;
  for (int i = 0; i < count; ++i) out.push_back(R(n));
  return out;
}

TEST(RandomTest, ResultsStayBelowN) {
  for (uint16_t n : {uint16_t{1}, uint16_t{2}, uint16_t{3}, uint16_t{7}, uint16_t{100}, uint16_t{900},
                     uint16_t{32'768}, uint16_t{65'535}}) {
    for (uint32_t seed : {0u, 1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
      for (uint16_t v : Draws(seed, n, 2'000)) ASSERT_LT(v, n) << "n " << n << ", seed " << seed;
    }
  }
}

TEST(RandomTest, ASeedGivesItsOwnSequenceEveryTime) {
  EXPECT_EQ(Draws(7, 100, 500), Draws(7, 100, 500));
  EXPECT_NE(Draws(7, 100, 500), Draws(8, 100, 500));
  // Every seed works, those that touch the generator's fixed point too.
  for (uint32_t seed : {0u, 0x9E3779B9u}) {
    const std::vector<uint16_t> v = Draws(seed, 65'535, 100);
    EXPECT_NE(std::count(v.begin(), v.end(), v.front()), 100) << seed;
  }
}

TEST(RandomTest, ResultsAreSpreadEvenly) {
  // Chi-square over the ranges the starfield draws from. With k - 1 degrees of freedom
  // the statistic averages k - 1 with a spread of sqrt(2 (k - 1)); the bound is more
  // than seven spreads above the mean.
  struct Case {
    uint16_t n;
    int draws;
    double bound;
  };
  for (const Case& c : {Case{100, 200'000, 99 + 7.5 * 14.1}, Case{900, 900'000, 899 + 7.5 * 42.4},
                        Case{3, 30'000, 2 + 7.5 * 2.0}}) {
    std::vector<int> counts(c.n, 0);
    for (uint16_t v : Draws(12'345, c.n, c.draws)) {
      ASSERT_LT(v, c.n);
      ++counts[v];
    }
    const double expected = static_cast<double>(c.draws) / c.n;
    double chi2 = 0;
    for (int k : counts) chi2 += (k - expected) * (k - expected) / expected;
    EXPECT_LT(chi2, c.bound) << "n " << c.n;
  }
}

}  // namespace
