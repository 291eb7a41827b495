// The sine scroller: a one-line message in 8 x 16 ROM glyphs running right to left across
// the upper screen, one pixel per frame, each column raised or lowered by two travelling
// sine waves. It keeps its own bitmap of the band and blits it straight to the screen.
#pragma once

#include <array>
#include <cstdint>

#include "pc/far_address.h"
#include "intro/pstring.h"

constexpr uint16_t kScrollWidth = 320;
constexpr uint16_t kScrollRows = 23;        // 4 blank, 16 glyph rows, 3 blank
constexpr uint16_t kFirstGlyphRow = 4;
constexpr uint16_t kBlitColumns = 319;      // screen column 319 is left alone

// The compiled-in board's message; the scroller shows the one Board names (this, as built).
extern PString ScrollText;
// The 8 x 16 font as the video BIOS hands it out: 256 glyphs of 16 bytes, bit 7 leftmost.
extern pc::FarAddress RomFont;
// The band's bitmap, row-major, row r column x at r * 320 + x.
extern std::array<uint8_t, kScrollRows * kScrollWidth> ScrollBuffer;
// Screen offset of each band column's top pixel, rebuilt every step.
extern std::array<uint16_t, kScrollWidth> ColumnOffsets;
extern std::array<int16_t, 251> WaveA;  // round(sin(2 i pi / 250) * 20) + 20
extern std::array<int16_t, 181> WaveB;  // round(sin(2 i pi / 180) * 8) + 8

extern uint8_t PhaseA;        // WaveA entry of band column 0
extern uint8_t PhaseB;        // WaveB entry of band column 0
extern uint8_t CharIndex;     // position of CurrentChar in the message, from 1 (0 at start)
extern uint8_t CurrentChar;   // glyph whose columns are being inserted
extern uint8_t BitCounter;    // glyph bit the next step inserts
extern uint16_t ScrollColumn; // working counter of the position pass
extern uint8_t GlyphRow;      // working counter of the new-column pass

// Asks the video BIOS for the ROM's 8 x 16 character table and keeps its address.
void GetRomFont();
// Builds the two sine tables, clears the bitmap and puts the scroller at its start.
void InitScroller();
// One frame: column positions, shift, new column, counters, blit, phases.
void ScrollerStep();
// Moves rows 4..19 of `buffer` one pixel left as a single span of 5,120 bytes.
void ShiftScrollBuffer(uint8_t* buffer);
// Copies columns 0..318 of the bitmap to the screen at their wave heights.
void BlitScroller();
