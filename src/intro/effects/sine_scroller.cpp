#include "intro/effects/sine_scroller.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "intro/assets/advertised_board.h"
#include "intro/assets/board.h"
#include "pc/dos.h"
#include "intro/vga/vga_services.h"

namespace {

constexpr PString kAdvertisement =
    JoinText({"Thanks for calling! Dial ", kBoardName, " BBS at ", kBoardPhone,
              " for demos, chip tunes, ANSI art and code - your sysop is ", kSysopHandle,
              "...              "});
static_assert(kAdvertisement.length == 147, "the message is 147 characters long");
static_assert(kAdvertisement.chars[0] != ' ', "the message starts with its first word");

constexpr uint16_t kWaveALength = 250;
constexpr uint16_t kWaveBLength = 180;
constexpr uint16_t kShiftStart = kFirstGlyphRow * kScrollWidth + 1;  // byte 1,281
constexpr uint16_t kShiftWords = 2560;                                 // 5,120 bytes
constexpr uint8_t kInkBase = 32;
constexpr uint8_t kCharTermPeriod = 60;

// round(sin(2 i pi / period) * amplitude) + amplitude; lround rounds halves away from zero.
int16_t SineEntry(uint16_t i, uint16_t period, int16_t amplitude) {
  const double angle = 2.0 * i * std::numbers::pi / period;
  return static_cast<int16_t>(std::lround(std::sin(angle) * amplitude) + amplitude);
}

}  // namespace

PString ScrollText = kAdvertisement;
pc::FarAddress RomFont{};
std::array<uint8_t, kScrollRows * kScrollWidth> ScrollBuffer{};
std::array<uint16_t, kScrollWidth> ColumnOffsets{};
std::array<int16_t, 251> WaveA{};
std::array<int16_t, 181> WaveB{};
uint8_t PhaseA = 0;
uint8_t PhaseB = 0;
uint8_t CharIndex = 0;
uint8_t CurrentChar = 0;
uint8_t BitCounter = 0;
uint16_t ScrollColumn = 0;
uint8_t GlyphRow = 0;

void GetRomFont() {
  pc::Registers regs;
  regs.ax = 0x1130;  // font information
  regs.bx = 0x0600;  // selector 6: the ROM's 8 x 16 table
  pc::Int10h(regs);
  RomFont = {regs.es, regs.bp};
}

void InitScroller() {
  for (uint16_t i = 0; i < WaveA.size(); ++i) WaveA[i] = SineEntry(i, kWaveALength, 20);
  for (uint16_t i = 0; i < WaveB.size(); ++i) WaveB[i] = SineEntry(i, kWaveBLength, 8);
  ScrollBuffer.fill(0);
  // The state's start values, so that a second run in one process starts the same way.
  PhaseA = 0;
  PhaseB = 0;
  CharIndex = 0;
  CurrentChar = 0;
  BitCounter = 0;
}

void ShiftScrollBuffer(uint8_t* buffer) {
  // Word by word from the lowest address up, each word read before the one below it is
  // written: the overlapping move acts as a forward byte copy, one byte down, which is
  // what memmove does with the span.
  std::memmove(buffer + kShiftStart - 1, buffer + kShiftStart, 2 * kShiftWords);
}

void BlitScroller() {
  // Column by column, top to bottom; the offset is formed in 16 bits, so a column whose
  // top lies near the window's end wraps round to its start, as the program's own
  // segment arithmetic does.
  for (uint16_t x = 0; x < kBlitColumns; ++x) {
    for (uint16_t r = 0; r < kScrollRows; ++r) {
      const uint16_t offset = static_cast<uint16_t>(ColumnOffsets[x] + r * kScrollWidth);
      pc::MemWrite(kScreenSegment, offset, ScrollBuffer[r * kScrollWidth + x]);
    }
  }
}

void ScrollerStep() {
  // 1. Column positions at the two waves' heights.
  for (ScrollColumn = 0; ScrollColumn < kScrollWidth; ++ScrollColumn) {
    const uint16_t a = static_cast<uint16_t>(PhaseA + ScrollColumn) % kWaveALength;
    const uint16_t b = static_cast<uint16_t>(PhaseB + ScrollColumn) % kWaveBLength;
    ColumnOffsets[ScrollColumn] = static_cast<uint16_t>((WaveA[a] + WaveB[b]) * kScrollWidth + ScrollColumn);
  }

  // 2. Everything one pixel left.
  ShiftScrollBuffer(ScrollBuffer.data());

  // 3. The new column at the right edge: one bit of each glyph row.
  for (GlyphRow = 0; GlyphRow < 16; ++GlyphRow) {
    const uint16_t at = static_cast<uint16_t>(RomFont.offset + 16 * CurrentChar + GlyphRow);
    const uint8_t bit = static_cast<uint8_t>((pc::MemRead(RomFont.segment, at) >> BitCounter) & 1);
    const uint8_t colour = static_cast<uint8_t>(kInkBase + GlyphRow + BitCounter + CharIndex % kCharTermPeriod);
    ScrollBuffer[(GlyphRow + kFirstGlyphRow) * kScrollWidth + (kScrollWidth - 1)] = bit != 0 ? colour : 0;
  }

  // 4. Counters: bits 0, 7, 6, ..., 1 of each character, then the next character.
  BitCounter = static_cast<uint8_t>((BitCounter - 1) & 7);
  if (BitCounter == 0) {
    const PString& text = *Board.scroll_text;
    CharIndex = static_cast<uint8_t>(CharIndex % text.length + 1);
    CurrentChar = text.At(CharIndex);
  }

  // 5. The bitmap to the screen.
  BlitScroller();

  // 6. Both waves move on.
  PhaseA = static_cast<uint8_t>(PhaseA % kWaveALength + 2);
  PhaseB = static_cast<uint8_t>(PhaseB % kWaveBLength + 4);
}
