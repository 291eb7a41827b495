// The screen palette against the rules it is built by (the star ramp, the 216 colours of
// six levels grouped by their highest and lowest level and walked round the colour
// circle, the eight single colours), and the port sequence that loads it.
#include "intro/program/screen_palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace {

using Rgb = std::array<int, 3>;

Rgb Entry(int i) { return {ScreenPalette[3 * i], ScreenPalette[3 * i + 1], ScreenPalette[3 * i + 2]}; }

// The colours of one (highest, lowest) group: from pure red (hi, lo, lo), green rises to
// hi, red falls to lo, blue rises, green falls, red rises and blue falls, in steps of 12,
// ending one step before pure red.
std::vector<Rgb> ColourCircle(int hi, int lo) {
  const int steps = (hi - lo) / 12;
  // Component and direction of each leg.
  const std::array<std::pair<int, int>, 6> legs = {{{1, +12}, {0, -12}, {2, +12}, {1, -12}, {0, +12}, {2, -12}}};
  std::vector<Rgb> colours;
  Rgb c{hi, lo, lo};
  for (const auto& [component, delta] : legs) {
    for (int s = 0; s < steps; ++s) {
      colours.push_back(c);
      c[component] += delta;
    }
  }
  return colours;
}

TEST(ScreenPaletteTest, EntryZeroIsBlackAndOneTo31AreTheStarRamp) {
  EXPECT_EQ(Entry(0), (Rgb{0, 0, 0}));
  for (int i = 1; i <= 31; ++i) {
    const int grey = i <= 15 ? 2 * i : 2 * i + 1;
    EXPECT_EQ(Entry(i), (Rgb{grey, grey, grey})) << i;
  }
  EXPECT_EQ(Entry(15), (Rgb{30, 30, 30}));
  EXPECT_EQ(Entry(16), (Rgb{33, 33, 33}));
  EXPECT_EQ(Entry(30), (Rgb{61, 61, 61}));
  EXPECT_EQ(Entry(31), (Rgb{63, 63, 63}));
}

TEST(ScreenPaletteTest, EntriesFrom32HoldEachSixLevelColourOnceInTheirGroups) {
  struct Group {
    int hi, lo, first;
    bool last_first;  // the group's last colour stands before pure red
  };
  const Group groups[] = {
      {63, 51, 32, false},  {63, 39, 38, false},  {63, 27, 50, false},  {63, 15, 68, false},  {63, 3, 92, true},
      {51, 3, 122, true},   {39, 3, 146, true},   {27, 3, 164, true},   {15, 3, 176, false},  {27, 15, 182, false},
      {39, 15, 188, false}, {51, 15, 200, false}, {51, 27, 218, false}, {51, 39, 230, false}, {39, 27, 236, false},
  };
  int next = 32;
  for (const Group& g : groups) {
    SCOPED_TRACE(testing::Message() << "group (" << g.hi << ", " << g.lo << ")");
    ASSERT_EQ(g.first, next);
    std::vector<Rgb> colours = ColourCircle(g.hi, g.lo);
    if (g.last_first) {
      colours.insert(colours.begin(), colours.back());
      colours.pop_back();
      ASSERT_EQ(colours.front(), (Rgb{g.hi, g.lo, 15}));
    }
    for (const Rgb& c : colours) {
      EXPECT_EQ(Entry(next), c) << next;
      ++next;
    }
  }
  ASSERT_EQ(next, 242);
  for (int level = 3; level <= 63; level += 12, ++next) EXPECT_EQ(Entry(next), (Rgb{level, level, level})) << next;

  // Counted without the grouping: all 216 combinations, none twice.
  std::set<Rgb> seen;
  for (int i = 32; i <= 247; ++i) {
    const Rgb c = Entry(i);
    for (int v : c) EXPECT_EQ(v % 12, 3) << i;
    EXPECT_TRUE(seen.insert(c).second) << i << " repeats a colour";
  }
  EXPECT_EQ(seen.size(), 216u);
}

TEST(ScreenPaletteTest, TheLastEightAreSingleColoursAndNothingExceeds63) {
  const Rgb last[] = {{63, 22, 3}, {39, 7, 5}, {36, 36, 63}, {0, 0, 0}, {22, 22, 22}, {38, 38, 38}, {52, 52, 52}, {63, 0, 0}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Entry(248 + i), last[i]) << 248 + i;
  for (uint8_t v : ScreenPalette) ASSERT_LE(v, 63);
}

TEST(ScreenPaletteTest, LoadWritesTheIndexBeforeEveryEntry) {
  auto m = std::make_unique<pc::Machine>();
  pc::MachineScope scope(*m);
  pc::MemoryTrace trace;
  m->SetTrace(&trace);
  LoadScreenPalette();
  trace.Flush();

  std::vector<std::string> expected;
  char line[16];
  for (int i = 0; i < 256; ++i) {
    std::snprintf(line, sizeof line, "OUT 3c8 %02x", i);
    expected.emplace_back(line);
    for (int c = 0; c < 3; ++c) {
      std::snprintf(line, sizeof line, "OUT 3c9 %02x", ScreenPalette[3 * i + c]);
      expected.emplace_back(line);
    }
  }
  std::vector<std::string> actual;
  for (const std::string& l : trace.lines) actual.push_back(l.substr(l.find(' ') + 1));
  EXPECT_EQ(actual, expected);
  for (int i = 0; i < 256; ++i) {
    const auto dac = m->Vga().DacEntry(static_cast<uint8_t>(i));
    ASSERT_EQ((Rgb{dac[0], dac[1], dac[2]}), Entry(i)) << i;
  }
}

}  // namespace
