// The starfield's arithmetic (rounding, the two projections, speed and colour) and its
// drawing rules on a prepared screen: a star is plotted only on black, the erase clears
// only star colours, RespawnStar clears whatever it finds, and column 0 and row 0 are
// outside the frame.
#include "intro/program/starfield.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "intro/program/random.h"
#include "intro/program/screen_palette.h"
#include "intro/vga/vga_services.h"

// Stars compare field by field (the type belongs to the program, which never compares).
static bool operator==(const Star& a, const Star& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }
static void PrintTo(const Star& s, std::ostream* os) { *os << "{" << s.X << ", " << s.Y << ", " << s.Z << "}"; }

namespace {

TEST(StarfieldMathTest, RoundingIsHalfAwayFromZero) {
  struct Case {
    int32_t p;
    int32_t rounded;
  };
  const Case cases[] = {
      {0, 0},          {99, 0},           {100, 1},           {101, 1},           {199, 1},
      {200, 1},        {299, 1},          {300, 2},           {301, 2},           {-99, 0},
      {-100, -1},      {-101, -1},        {-299, -1},         {-300, -2},         {32'767, 164},
      {-32'768, -164}, {1'039'699, 5198}, {1'039'700, 5199}, {-1'039'700, -5199},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundDiv200(c.p), c.rounded) << c.p;
}

TEST(StarfieldMathTest, LongProjectionUsesTheExactProductsOfZPlusSpeed) {
  struct Case {
    Star star;
    uint16_t speed;
    int16_t x, y;
  };
  const Case cases[] = {
      {{1, 0, 100}, 0, 161, 100},      {{-1, 0, 100}, 0, 159, 100},  {{1, 0, 99}, 0, 160, 100},
      {{-1, 0, 99}, 0, 160, 100},      {{3, 0, 100}, 0, 162, 100},   {{-3, 0, 100}, 0, 158, 100},
      {{0, 1, 100}, 0, 160, 101},      {{0, -1, 100}, 0, 160, 99},   {{1, -1, 60}, 40, 161, 99},
      {{49, 0, 20'000}, 0, 5060, 100},  // 980,000: no 16-bit reduction here
      {{-50, 49, 20'000}, 665, -5006, 5163},
  };
  for (const Case& c : cases) {
    const StarPixel p = LongProjection(c.star, c.speed);
    EXPECT_EQ(p.x, c.x) << c.star.X << " " << c.star.Y << " " << c.star.Z << " + " << c.speed;
    EXPECT_EQ(p.y, c.y) << c.star.X << " " << c.star.Y << " " << c.star.Z << " + " << c.speed;
  }
}

TEST(StarfieldMathTest, ShortProjectionReducesTheProductsTo16Bits) {
  struct Case {
    Star star;
    int16_t x, y;
  };
  const Case cases[] = {
      {{1, 1, 100}, 161, 101},
      {{10, 0, 3276}, 324, 100},     // 32,760 still fits
      {{0, 10, 3277}, 160, -64},     // 32,770 reads as -32,766
      {{-10, 0, 3277}, 324, 100},    // -32,770 reads as 32,766
      {{49, 0, 20'000}, 145, 100},   // 980,000 reads as -3,040
      {{-50, 0, 20'000}, 75, 100},   // -1,000,000 reads as -16,960
      {{49, 49, 1099}, 102, 42},     // 53,851 reads as -11,685
  };
  for (const Case& c : cases) {
    const StarPixel p = ShortProjection(c.star);
    EXPECT_EQ(p.x, c.x) << c.star.X << " " << c.star.Y << " " << c.star.Z;
    EXPECT_EQ(p.y, c.y) << c.star.X << " " << c.star.Y << " " << c.star.Z;
  }
}

TEST(StarfieldMathTest, SpeedFallsInBandsOfTheProductXY) {
  struct Case {
    Star star;
    uint16_t speed;
  };
  const Case cases[] = {
      {{0, 0, 200}, 5},         {{0, 0, 299}, 5},         {{0, 0, 300}, 10},        {{0, 0, 20'000}, 665},
      {{16, 31, 1500}, 50},     // |XY| 496
      {{20, 25, 1500}, 40},     // 500
      {{-27, 37, 1500}, 40},    // 999
      {{20, -50, 1500}, 30},    // 1,000
      {{34, 44, 1500}, 30},     // 1,496
      {{-30, -50, 1500}, 20},   // 1,500
      {{44, 45, 1500}, 20},     // 1,980
      {{40, -50, 1500}, 10},    // 2,000
      {{49, -50, 1500}, 10},    // 2,450
      {{49, 49, 1500}, 10},     // 2,401
      {{-50, -50, 1500}, 0},    // 2,500: X = Y = -50 only
      {{-50, -50, 20'000}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StarSpeedFor(c.star), c.speed) << c.star.X << " " << c.star.Y << " " << c.star.Z;
  }
}

TEST(StarfieldMathTest, ColourRunsFrom7To31WithZ) {
  const std::pair<int16_t, uint8_t> cases[] = {{200, 7},   {299, 7},   {300, 8},    {449, 8},   {450, 9},
                                               {3599, 29}, {3600, 30}, {3749, 30},  {3750, 31}, {20'000, 31}};
  for (const auto& [z, colour] : cases) EXPECT_EQ(StarColour(Star{5, 5, z}), colour) << z;
}

TEST(StarfieldMathTest, InsideMeansColumns1To319AndRows1To199) {
  const std::pair<StarPixel, bool> cases[] = {
      {{1, 1}, true},    {{319, 199}, true}, {{0, 100}, false}, {{160, 0}, false},
      {{320, 100}, false}, {{160, 200}, false}, {{-1, 50}, false}, {{50, -1}, false},
  };
  for (const auto& [p, inside] : cases) EXPECT_EQ(InsideFrame(p), inside) << p.x << ", " << p.y;
  EXPECT_EQ(ScreenOffset({319, 199}), 63'999);
  EXPECT_EQ(ScreenOffset({160, 200}), 64'160);
  EXPECT_EQ(ScreenOffset({160, -64}), 45'216);  // 320 * -64 + 160, modulo 65,536
}

// ---- drawing rules on a prepared screen ----

// Every star but the one under test is parked at X = Y = -50, Z = 200: speed 0, so it is
// erased and plotted again on pixel (110, 50) in every frame and never calls for a random
// number.
constexpr Star kParked{-50, -50, 200};
constexpr uint16_t kParkedOffset = 50 * 320 + 110;

class StarfieldDrawTest : public ::testing::Test {
 protected:
  StarfieldDrawTest() : m(MakeMachine()), scope(*m), screen(pc::CurrentMachine().Window(kScreenSegment)) {
    SeedRandom(1);
    Stars.fill(kParked);
    StarSpeed.fill(0);
  }
  static std::unique_ptr<pc::Machine> MakeMachine() {
    pc::MachineConfig config;
    config.start_mode = pc::StartMode::kMode13h;
    return std::make_unique<pc::Machine>(config);
  }
  static uint16_t Offset(int x, int y) { return static_cast<uint16_t>(320 * y + x); }
  // A star that RespawnStar has just placed.
  static void ExpectFresh(const Star& s, int max_z) {
    EXPECT_GE(s.X, -50);
    EXPECT_LE(s.X, 49);
    EXPECT_GE(s.Y, -50);
    EXPECT_LE(s.Y, 49);
    EXPECT_GE(s.Z, 200);
    EXPECT_LE(s.Z, max_z);
  }

  std::unique_ptr<pc::Machine> m;
  pc::MachineScope scope;
  uint8_t* screen;
};

TEST_F(StarfieldDrawTest, ParkedStarsStayOnTheirPixel) {
  for (int frame = 0; frame < 5; ++frame) {
    MoveStars();
    EXPECT_EQ(screen[kParkedOffset], 7);
  }
  for (uint8_t i = 0; i < StarCount; ++i) {
    EXPECT_EQ(Stars[i].Z, 200);
    EXPECT_EQ(StarSpeed[i], 0);
  }
  EXPECT_EQ(std::count_if(screen, screen + 64'000, [](uint8_t b) { return b != 0; }), 1);
}

TEST_F(StarfieldDrawTest, EraseClearsOnlyStarColoursAndPlotNeedsBlack) {
  // Star 0 was last plotted at (210, 150) and moves to (220, 160) in this frame.
  struct Case {
    uint8_t old_pixel, new_pixel;
    uint8_t old_after, new_after;
  };
  const Case cases[] = {
      {0, 0, 0, 12},       {20, 0, 0, 12},   {31, 0, 0, 12},   {32, 0, 32, 12}, {255, 0, 255, 12},
      {0, 40, 0, 40},      {0, 20, 0, 20},   {0, 31, 0, 31},   {40, 32, 40, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.old_pixel) << " " << static_cast<int>(c.new_pixel));
    Stars[0] = Star{10, 10, 1000};
    StarSpeed[0] = 200;
    screen[Offset(210, 150)] = c.old_pixel;
    screen[Offset(220, 160)] = c.new_pixel;
    MoveStars();
    EXPECT_EQ(screen[Offset(210, 150)], c.old_after);
    EXPECT_EQ(screen[Offset(220, 160)], c.new_after);
    EXPECT_EQ(Stars[0].Z, 1200);
    EXPECT_EQ(StarSpeed[0], 40);  // 5 * (1200 div 150)
  }
}

TEST_F(StarfieldDrawTest, TheEraseHasNoInsideTest) {
  // Stars not plotted in the previous frame: their short projection can name any byte
  // of the window, beyond the frame's 64,000 too.
  struct Case {
    Star star;
    uint16_t offset;
  };
  const Case cases[] = {
      {{0, 40, 500}, 64'160},   // (160, 200)
      {{0, 10, 3277}, 45'216},  // (160, -64)
  };
  for (const Case& c : cases) {
    for (const auto& [before, after] : {std::pair<uint8_t, uint8_t>{20, 0}, std::pair<uint8_t, uint8_t>{40, 40}}) {
      SCOPED_TRACE(testing::Message() << c.offset << " holding " << static_cast<int>(before));
      Stars[0] = c.star;
      StarSpeed[0] = 0;
      screen[c.offset] = before;
      MoveStars();
      EXPECT_EQ(screen[c.offset], after);
      ExpectFresh(Stars[0], 299);  // its long projection is outside too
    }
  }
}

TEST_F(StarfieldDrawTest, RespawnStarClearsItsPixelWhateverItHoldsButOnlyInside) {
  struct Case {
    Star star;
    uint16_t offset;  // of the short projection, or of the pixel it would name
    bool cleared;
  };
  const Case cases[] = {
      {{10, 10, 1000}, Offset(210, 150), true},
      {{49, 49, 1099}, Offset(102, 42), true},  // the 16-bit products decide the pixel
      {{40, 0, 800}, Offset(320, 100), false},  // x = 320
      {{-50, 0, 640}, Offset(0, 100), false},   // column 0
      {{0, -50, 400}, Offset(160, 0), false},   // row 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Stars[7] = c.star;
    StarSpeed[7] = 123;
    screen[c.offset] = 200;
    RespawnStar(7);
    EXPECT_EQ(screen[c.offset], c.cleared ? 0 : 200);
    ExpectFresh(Stars[7], 299);
    EXPECT_EQ(StarSpeed[7], 123) << "the speed is kept";
    screen[c.offset] = 0;
  }
}

TEST_F(StarfieldDrawTest, APixelOnTheFrameEdgeIsPlottedAndOneBeyondRespawns) {
  struct Case {
    Star star;
    uint16_t speed;
    std::optional<std::pair<int, int>> plotted_at;  // none: respawned
  };
  const Case cases[] = {
      {{-50, 0, 636}, 0, std::pair{1, 100}},    {{-50, 0, 640}, 0, std::nullopt},  // column 0
      {{0, -50, 396}, 0, std::pair{160, 1}},    {{0, -50, 400}, 0, std::nullopt},  // row 0
      {{49, 0, 650}, 0, std::pair{319, 100}},   {{49, 0, 652}, 0, std::nullopt},   // x = 320
      {{0, 49, 404}, 0, std::pair{160, 199}},   {{0, 49, 409}, 0, std::nullopt},   // y = 200
      {{10, 0, 3000}, 200, std::nullopt},                                         // s = 3,200: x = 320
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.star.X << " " << c.star.Y << " " << c.star.Z << " + " << c.speed);
    std::fill_n(screen, 0x10000, uint8_t{0});
    Stars[0] = c.star;
    StarSpeed[0] = c.speed;
    MoveStars();
    const auto lit = std::count_if(screen, screen + 0x10000, [](uint8_t b) { return b != 0; });
    if (c.plotted_at) {
      EXPECT_EQ(screen[Offset(c.plotted_at->first, c.plotted_at->second)],
                std::min(c.star.Z / 150 + 6, 31));
      EXPECT_EQ(lit, 2);  // it and the parked stars' pixel
      EXPECT_EQ(Stars[0].Z, c.star.Z + c.speed);
    } else {
      EXPECT_EQ(lit, 1) << "not plotted";
      // Respawned in step 3: the old speed is still added to the new Z.
      ExpectFresh(Stars[0], 299 + c.speed);
    }
  }
}

TEST_F(StarfieldDrawTest, AStarPassingTheZLimitIsPlottedAndClearedAtOnce) {
  // X = Y = 0 stays on the centre pixel; the limit is passed when Z + speed > 20,000.
  struct Case {
    int16_t z;
    uint16_t speed;
    bool respawned;
  };
  for (const Case& c : {Case{19'500, 500, false}, Case{19'501, 500, true}, Case{19'900, 660, true}}) {
    SCOPED_TRACE(testing::Message() << c.z << " + " << c.speed);
    std::fill_n(screen, 0x10000, uint8_t{0});
    Stars[0] = Star{0, 0, c.z};
    StarSpeed[0] = c.speed;
    MoveStars();
    const Star& s = Stars[0];
    if (c.respawned) {
      EXPECT_EQ(screen[Offset(160, 100)], 0) << "plotted, then cleared by the respawn";
      ExpectFresh(s, 299);  // a step 5 respawn gets no speed added
    } else {
      EXPECT_EQ(screen[Offset(160, 100)], 31);
      EXPECT_EQ(s.Z, 20'000);
    }
    EXPECT_EQ(StarSpeed[0], (5 - std::abs(s.X * s.Y) / 500) * (s.Z / 150)) << "the speed of the star as it is now";
  }
}

// ---- the first frame ----

// The pixel of a star with speed 0 in the first frame, worked out with the rounding rule,
// or nothing when it lies outside the frame.
std::optional<uint16_t> FirstFramePixel(const Star& s) {
  const long x = std::lround(s.X * s.Z / 200.0) + 160;
  const long y = std::lround(s.Y * s.Z / 200.0) + 100;
  if (x < 1 || x > 319 || y < 1 || y > 199) return std::nullopt;
  return static_cast<uint16_t>(320 * y + x);
}

// The byte a star's short projection names: its erase and its respawn work there.
uint16_t ShortOffset(const Star& s) {
  const auto px = static_cast<int16_t>(static_cast<uint16_t>(s.X * s.Z));
  const auto py = static_cast<int16_t>(static_cast<uint16_t>(s.Y * s.Z));
  const long x = std::lround(px / 200.0) + 160;
  const long y = std::lround(py / 200.0) + 100;
  return static_cast<uint16_t>(320 * y + x);
}

// A seed whose first field has stars outside the frame and no two stars on one byte, so
// that every inside star's pixel shows its own colour after the frame.
struct FirstField {
  uint32_t seed;
  std::array<Star, StarCount> stars;
};

std::optional<FirstField> FindFirstField() {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    pc::MachineConfig config;
    config.start_mode = pc::StartMode::kMode13h;
    config.fixed_seed = seed;
    pc::Machine machine(config);
    pc::MachineScope scope(machine);
    InitStarfield();
    std::vector<uint16_t> bytes;
    int outside = 0;
    for (const Star& s : Stars) {
      bytes.push_back(ShortOffset(s));
      if (!FirstFramePixel(s)) ++outside;
    }
    std::sort(bytes.begin(), bytes.end());
    if (outside > 0 && std::adjacent_find(bytes.begin(), bytes.end()) == bytes.end()) return FirstField{seed, Stars};
  }
  return std::nullopt;
}

TEST(StarfieldFirstFrameTest, InitStarfieldDrawsThreeNumbersPerStarInOrder) {
  pc::MachineConfig config;
  config.start_mode = pc::StartMode::kMode13h;
  config.fixed_seed = 7;
  pc::Machine machine(config);
  pc::MachineScope scope(machine);
  StarSpeed.fill(99);
  InitStarfield();
  SeedRandom(7);
  for (uint8_t i = 0; i < StarCount; ++i) {
    const int x = R(100) - 50;
    const int y = R(100) - 50;
    const int z = R(900) + 200;
    ASSERT_EQ(Stars[i].X, x) << static_cast<int>(i);
    ASSERT_EQ(Stars[i].Y, y) << static_cast<int>(i);
    ASSERT_EQ(Stars[i].Z, z) << static_cast<int>(i);
    ASSERT_EQ(StarSpeed[i], 0);
  }
  // The palette is loaded last.
  for (int i = 0; i < 256; ++i) {
    const auto entry = machine.Vga().DacEntry(static_cast<uint8_t>(i));
    ASSERT_EQ(entry[0], ScreenPalette[3 * i]) << i;
    ASSERT_EQ(entry[1], ScreenPalette[3 * i + 1]) << i;
    ASSERT_EQ(entry[2], ScreenPalette[3 * i + 2]) << i;
  }
}

TEST(StarfieldFirstFrameTest, EveryStarInsideIsPlottedAtItsInitialZ) {
  const std::optional<FirstField> field = FindFirstField();
  ASSERT_TRUE(field.has_value()) << "no seed gives a field without shared pixels";
  SCOPED_TRACE(testing::Message() << "seed " << field->seed);

  pc::MachineConfig config;
  config.start_mode = pc::StartMode::kMode13h;
  config.fixed_seed = field->seed;
  pc::Machine machine(config);
  pc::MachineScope scope(machine);
  InitStarfield();
  ASSERT_EQ(Stars, field->stars) << "the same seed gives the same field";
  MoveStars();

  const uint8_t* screen = pc::CurrentMachine().Window(kScreenSegment);
  int inside = 0;
  for (uint8_t i = 0; i < StarCount; ++i) {
    SCOPED_TRACE(static_cast<int>(i));
    const Star& before = field->stars[i];
    const Star& now = Stars[i];
    if (const std::optional<uint16_t> pixel = FirstFramePixel(before)) {
      ++inside;
      EXPECT_EQ(screen[*pixel], std::min(before.Z / 150 + 6, 31));
      EXPECT_EQ(now, before) << "speed 0: it has not moved";
    } else {
      EXPECT_GE(now.Z, 200) << "respawned";
      EXPECT_LE(now.Z, 299) << "respawned";
    }
    EXPECT_EQ(StarSpeed[i], (5 - std::abs(now.X * now.Y) / 500) * (now.Z / 150));
  }
  EXPECT_EQ(std::count_if(screen, screen + 64'000, [](uint8_t b) { return b != 0; }), inside)
      << "nothing but the inside stars is lit";
}

}  // namespace
