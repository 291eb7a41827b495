#include "intro/effects/level_bars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "intro/assets/song_image.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "intro/vga/vga_services.h"

namespace {

using Levels = std::array<uint8_t, 9>;

constexpr uint8_t kSentinel = 0x09;  // a star grey: what the starfield left behind
// Palette index of lit cell k (1..15), bottom first, and the row it lies on.
constexpr std::array<uint8_t, 15> kLitIndex = {47, 46, 45, 44, 43, 42, 41, 219, 218, 217, 216, 104, 103, 102, 101};
constexpr std::array<int, 15> kCellRow = {158, 156, 154, 152, 150, 148, 146, 144, 142, 140, 138, 136, 134, 132, 130};
constexpr std::array<int, 10> kColumnLeft = {126, 132, 138, 144, 150, 156, 162, 168, 174, 180};

int ColumnWidth(int column) { return column == 9 ? 7 : 3; }

// The screen the bars should leave on a screen filled with the sentinel: column c
// (0..8 channels, 9 overall) with lit[c] cells lit from the bottom.
std::vector<uint8_t> ExpectedScreen(const std::array<int, 10>& lit) {
  std::vector<uint8_t> screen(64000, kSentinel);
  for (int c = 0; c < 10; ++c) {
    for (int k = 0; k < 15; ++k) {
      const uint8_t colour = k < lit[c] ? kLitIndex[k] : 0;
      for (int x = kColumnLeft[c]; x < kColumnLeft[c] + ColumnWidth(c); ++x) {
        screen[static_cast<size_t>(kCellRow[k] * 320 + x)] = colour;
      }
    }
  }
  return screen;
}

class LevelBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitVgaServices();
    SetMode13h();
    std::fill_n(machine_->Window(0xA000), 64000, kSentinel);
  }

  void ExpectScreen(const std::array<int, 10>& lit, const std::string& what) {
    const std::vector<uint8_t> want = ExpectedScreen(lit);
    const uint8_t* screen = machine_->Vga().Memory();
    for (int i = 0; i < 64000; ++i) {
      ASSERT_EQ(screen[i], want[static_cast<size_t>(i)]) << what << ": x " << i % 320 << " y " << i / 320;
    }
  }

  std::unique_ptr<pc::Machine> machine_ = std::make_unique<pc::Machine>();
  pc::MachineScope scope_{*machine_};
};

TEST_F(LevelBarsTest, LitValuesFollowTheCellTable) {
  for (uint8_t k = 1; k <= 15; ++k) EXPECT_EQ(LitCellValue(k) + 40, kLitIndex[k - 1]) << int{k};
}

// Each set of levels against the cells drawn; everything outside the cells (odd rows,
// the gaps between columns, the rest of the screen) keeps what was there.
TEST_F(LevelBarsTest, LevelSetsLightCellsFromTheBottom) {
  struct Case {
    std::string name;
    Levels levels;
    std::array<int, 10> lit;  // nine channels, then overall
  };
  const std::vector<Case> cases = {
      {"no level yet", {255, 255, 255, 255, 255, 255, 255, 255, 255}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"all 0", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"all 15", {15, 15, 15, 15, 15, 15, 15, 15, 15}, {15, 15, 15, 15, 15, 15, 15, 15, 15, 9}},
      {"sum 14", {14, 255, 0, 255, 255, 255, 255, 255, 255}, {14, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"sum 15", {1, 2, 3, 4, 5, 0, 255, 0, 0}, {1, 2, 3, 4, 5, 0, 0, 0, 0, 1}},
      {"sum 30", {255, 15, 255, 255, 255, 255, 255, 255, 15}, {0, 15, 0, 0, 0, 0, 0, 0, 15, 2}},
      {"mixed", {7, 8, 11, 12, 255, 3, 0, 9, 10}, {7, 8, 11, 12, 0, 3, 0, 9, 10, 4}},
      // Levels past 15 never come from the player; a column still has only 15 cells.
      {"beyond 15", {200, 16, 254, 255, 255, 255, 255, 255, 255}, {15, 15, 15, 0, 0, 0, 0, 0, 0, 3}},
  };
  for (const Case& c : cases) {
    std::fill_n(machine_->Window(0xA000), 64000, kSentinel);
    BuildLevelCells(c.levels);
    DrawLevelCells();
    ExpectScreen(c.lit, c.name);
  }
}

TEST_F(LevelBarsTest, FallingChannelLeavesNoTrace) {
  BuildLevelCells({15, 255, 255, 255, 255, 255, 255, 255, 255});
  DrawLevelCells();
  ExpectScreen({15, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "15");
  BuildLevelCells({3, 255, 255, 255, 255, 255, 255, 255, 255});
  DrawLevelCells();
  ExpectScreen({3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "then 3");
  for (int k = 4; k <= 15; ++k) EXPECT_EQ(BarCells[0][k - 1], -40);
}

// Against the machine: dark before the song, then exactly the kit's levels, with a fresh
// status copy for each of the nine channels.
TEST_F(LevelBarsTest, DrawLevelBarsShowsTheMusicKitsLevels) {
  pc::MemoryTrace trace;
  machine_->SetTrace(&trace);
  DrawLevelBars();
  ExpectScreen({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "before the song");
  int status_copies = 0;
  for (const std::string& line : trace.lines) status_copies += line.ends_with("KIT status") ? 1 : 0;
  EXPECT_EQ(status_copies, 9);

  pc::MusicPlay(SongImage.data(), SongImage.size(), 0);
  int frames_with_notes = 0;
  for (int frame = 0; frame < 300; ++frame) {
    machine_->Advance(14'000'000);  // about one display refresh
    const auto& status = machine_->Kit().Player().Status();
    std::array<int, 10> lit{};
    int sum = 0;
    for (int ch = 0; ch < 9; ++ch) {
      const int level = status[18 + static_cast<size_t>(ch)] == 255 ? 0 : status[18 + static_cast<size_t>(ch)];
      lit[ch] = level;
      sum += level;
    }
    lit[9] = sum / 15;
    if (sum > 0) ++frames_with_notes;
    DrawLevelBars();
    ExpectScreen(lit, "frame " + std::to_string(frame));
  }
  EXPECT_GT(frames_with_notes, 0) << "the song never lit a bar";
  pc::MusicStop();
}

}  // namespace
