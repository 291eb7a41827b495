#include "intro/effects/level_bars.h"

#include "pc/dos.h"
#include "intro/vga/vga_services.h"

namespace {

constexpr uint8_t kNoLevel = 255;
constexpr uint8_t kStatusLevelBase = 17;  // byte 17 + ch holds channel ch's level
constexpr uint8_t kCellValueBias = 40;
constexpr uint16_t kBottomRow = 160;      // cell k lies on row 160 - 2k
constexpr uint16_t kOverallLeft = 180;
constexpr uint16_t kOverallWidth = 7;
constexpr uint16_t kChannelWidth = 3;

// A lit cell's value is its distance from the top plus its band's offset, which walks the
// band's run of palette entries: 47 down to 41, 219 down to 216, 104 down to 101.
constexpr uint8_t kLowBandLastCell = 7;      // cells 1..7
constexpr uint8_t kMiddleBandLastCell = 11;  // cells 8..11; 12..15 are the high band
constexpr int16_t kLowBandOffset = -8;
constexpr int16_t kMiddleBandOffset = 171;
constexpr int16_t kHighBandOffset = 60;

uint16_t ChannelLeft(uint8_t ch) { return static_cast<uint16_t>(6 * ch + 120); }
uint16_t CellRow(uint8_t k) { return static_cast<uint16_t>(kBottomRow - 2 * k); }

void DrawColumn(const std::array<int16_t, kBarCellCount>& cells, uint16_t left, uint16_t width) {
  for (uint8_t k = 1; k <= kBarCellCount; ++k) {
    const uint8_t colour = static_cast<uint8_t>((cells[k - 1] + kCellValueBias) & 0xFF);
    for (uint16_t x = left; x < left + width; ++x) PutPixel(x, CellRow(k), colour, kScreenSegment);
  }
}

}  // namespace

pc::MusicStatusBytes MusicStatusBlock{};
std::array<std::array<int16_t, kBarCellCount>, kLevelChannels> BarCells{};
std::array<int16_t, kBarCellCount> OverallCells{};

uint8_t ChannelLevel(uint8_t ch) {
  pc::MusicStatus(MusicStatusBlock);
  return MusicStatusBlock[kStatusLevelBase + ch];
}

int16_t LitCellValue(uint8_t k) {
  const int16_t d = static_cast<int16_t>(kBarCellCount + 1 - k);  // distance from the top
  if (k <= kLowBandLastCell) return static_cast<int16_t>(d + kLowBandOffset);
  if (k <= kMiddleBandLastCell) return static_cast<int16_t>(d + kMiddleBandOffset);
  return static_cast<int16_t>(d + kHighBandOffset);
}

void BuildLevelCells(const std::array<uint8_t, kLevelChannels>& levels) {
  uint8_t sum = 0;
  for (uint8_t ch = 1; ch <= kLevelChannels; ++ch) {
    uint16_t level = levels[ch - 1];
    if (level == kNoLevel) level = 0;
    // A column has 15 cells; a source reporting more must not light cells beyond them.
    if (level > kBarCellCount) level = kBarCellCount;
    sum = static_cast<uint8_t>(sum + level);  // at most 9 x 15 = 135
    BarCells[ch - 1].fill(kUnlitCell);
    for (uint8_t k = 1; k <= level; ++k) BarCells[ch - 1][k - 1] = LitCellValue(k);
  }
  const uint8_t overall = static_cast<uint8_t>(sum / 15);
  OverallCells.fill(kUnlitCell);
  for (uint8_t k = 1; k <= overall; ++k) OverallCells[k - 1] = LitCellValue(k);
}

void DrawLevelBars() {
  std::array<uint8_t, kLevelChannels> levels{};
  for (uint8_t ch = 1; ch <= kLevelChannels; ++ch) levels[ch - 1] = ChannelLevel(ch);
  BuildLevelCells(levels);
  DrawLevelCells();
}

void DrawLevelCells() {
  for (uint8_t ch = 1; ch <= kLevelChannels; ++ch) DrawColumn(BarCells[ch - 1], ChannelLeft(ch), kChannelWidth);
  DrawColumn(OverallCells, kOverallLeft, kOverallWidth);
}
