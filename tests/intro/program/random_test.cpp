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

// Draws of the generator as it is meant to run, for seeds at and around its fixed point and
// ranges from the smallest to the largest, the powers of two among them.
TEST(RandomTest, KnownSeedsGiveKnownDraws) {
  struct Case {
    uint32_t seed;
    uint16_t n;
    std::vector<uint16_t> draws;
  };
  const Case cases[] = {
      {0, 1, {0, 0, 0, 0, 0, 0}},
      {0, 3, {2, 0, 2, 1, 1, 0}},
      {0, 900, {173, 462, 194, 421, 451, 231}},
      {0, 32'768, {17'945, 21'822, 3'898, 10'421, 27'935, 21'047}},
      {0x9E3779B9u, 65'535, {38'693, 13'677, 2'804, 43'576, 21'331, 52'161}},
      {7, 100, {22, 37, 5, 40, 88, 35}},
      {7, 40'000, {5'822, 25'337, 3'705, 17'840, 13'088, 14'435}},
      {0xFFFFFFFFu, 3, {1, 1, 2, 0, 0, 1}},
      {0xFFFFFFFFu, 32'768, {9'734, 10'433, 6'009, 8'303, 910, 731}},
      {0xFFFFFFFFu, 65'535, {63'253, 50'410, 9'851, 4'287, 8'106, 58'375}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Draws(c.seed, c.n, static_cast<int>(c.draws.size())), c.draws) << "seed " << c.seed << ", n " << c.n;
  }
}

// The generator's step, and its inverse, to find the seed whose first draw is a chosen value.
uint32_t Step(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}
uint32_t UndoShiftLeft(uint32_t y, int k) {
  uint32_t x = y;
  for (int i = 0; i < 32 / k; ++i) x = y ^ (x << k);
  return x;
}
uint32_t UndoShiftRight(uint32_t y, int k) {
  uint32_t x = y;
  for (int i = 0; i < 32 / k; ++i) x = y ^ (x >> k);
  return x;
}
uint32_t SeedWithFirstDraw(uint32_t draw) {
  const uint32_t state = UndoShiftLeft(UndoShiftRight(UndoShiftLeft(draw, 5), 17), 13);
  EXPECT_EQ(Step(state), draw);
  return state ^ 0x9E3779B9u;  // what SeedRandom turns into this state
}

// A draw at the largest multiple of n below 2^32 or above is drawn again; the one just below
// it is kept. Where n divides 2^32 nothing is thrown away, not even the largest draw.
TEST(RandomTest, OnlyDrawsFromTheTopRemainderAreDrawnAgain) {
  for (uint16_t n : {uint16_t{1}, uint16_t{2}, uint16_t{3}, uint16_t{7}, uint16_t{100}, uint16_t{12'345},
                     uint16_t{32'768}, uint16_t{40'000}, uint16_t{65'534}, uint16_t{65'535}}) {
    SCOPED_TRACE(n);
    const uint64_t limit = (uint64_t{1} << 32) - (uint64_t{1} << 32) % n;
    if (limit == uint64_t{1} << 32) {
      SeedRandom(SeedWithFirstDraw(0xFFFFFFFFu));
      EXPECT_EQ(R(n), 0xFFFFFFFFu % n);
      continue;
    }
    const uint32_t last_kept = static_cast<uint32_t>(limit - 1);
    SeedRandom(SeedWithFirstDraw(last_kept));
    EXPECT_EQ(R(n), n - 1);
    const uint32_t first_refused = static_cast<uint32_t>(limit);
    ASSERT_LT(Step(first_refused), limit) << "the draw after it is kept";
    SeedRandom(SeedWithFirstDraw(first_refused));
    EXPECT_EQ(R(n), Step(first_refused) % n);
  }
}

}  // namespace
