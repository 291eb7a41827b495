/*
 * Carries out the interrupt 10h video services on the emulated adapter. Int10h unpacks the
 * registers and hands over to one method per service, which programs the adapter and records the
 * result in the BIOS data area. Later services read that area back for the mode, columns,
 * character height and cursor, so adapter and data area have to change together. InstallRom has to
 * run before a font in the ROM is used.
 */
#include "pc/bios/bios.h"

#include <algorithm>

#include "pc/bios/rom_font.h"

namespace pc {

namespace {

// Text colour n shows DAC entry kTextPaletteRegisters[n]. Colour 6 uses 0x14, which
// DefaultTextPalette turns into red 42, green 21, blue 0: brown instead of dark yellow.
constexpr uint8_t kTextPaletteRegisters[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                               0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr uint8_t kMode13hGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
// One row per block of the colour circle, rising from the lowest component level to the highest.
// Rows come in threes of equal brightness, with the colours paler from row to row.
constexpr uint8_t kMode13hLevels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

}  // namespace

void Bios::InstallRom() {
  uint8_t* rom = Rom();
  // The 8 x 16 font fills 4,096 bytes, 0x0800 to 0x17FF, and so ends right where the 8 x 8 font
  // begins.
  std::copy(kRomFont8x16.begin(), kRomFont8x16.end(), rom + kFont8x16Offset);
  std::copy(kRomFont8x8.begin(), kRomFont8x8.end(), rom + kFont8x8Offset);
}

void Bios::DefaultTextPalette(uint8_t index, uint8_t rgb[3]) {
  // Text colours reach only 64 DAC entries; the others are loaded as black.
  if (index >= 64) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  // Bits r g b R G B: the low-intensity bit adds 21, the high one 42.
  rgb[0] = static_cast<uint8_t>(42 * ((index >> 2) & 1) + 21 * ((index >> 5) & 1));
  rgb[1] = static_cast<uint8_t>(42 * ((index >> 1) & 1) + 21 * ((index >> 4) & 1));
  rgb[2] = static_cast<uint8_t>(42 * (index & 1) + 21 * ((index >> 3) & 1));
}

void Bios::DefaultMode13hPalette(uint8_t index, uint8_t rgb[3]) {
  if (index < 16) {
    // The first 16 entries repeat the text colours, so they go through the same register table.
    DefaultTextPalette(kTextPaletteRegisters[index], rgb);
    return;
  }
  if (index < 32) {
    rgb[0] = rgb[1] = rgb[2] = kMode13hGreys[index - 16];
    return;
  }
  // Nine blocks of 24 after the first 32 entries end at 247; the last eight are black.
  if (index >= 248) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  // Nine blocks of 24 entries, each walking once round the colour circle.
  const int block = (index - 32) / 24;
  // In each stretch of four steps one component moves while the other two hold at L[0] or L[4]. In
  // the first block, entry 32 (k 0) is 0, 0, 63, blue; entry 40 (k 8) is 63, 0, 0, red; and entry
  // 48 (k 16) is 0, 63, 0, green.
  const int k = (index - 32) % 24;
  const uint8_t* L = kMode13hLevels[block];
  uint8_t r = 0, g = 0, b = 0;
  if (k <= 4) { r = L[k]; g = L[0]; b = L[4]; }
  else if (k <= 8) { r = L[4]; g = L[0]; b = L[8 - k]; }
  else if (k <= 12) { r = L[4]; g = L[k - 8]; b = L[0]; }
  else if (k <= 16) { r = L[16 - k]; g = L[4]; b = L[0]; }
  else if (k <= 20) { r = L[0]; g = L[4]; b = L[k - 16]; }
  else { r = L[0]; g = L[24 - k]; b = L[4]; }
  rgb[0] = r;
  rgb[1] = g;
  rgb[2] = b;
}

void Bios::LoadDefaultPalette(bool graphics) {
  // A full mask lets every pixel value reach its own DAC entry, whatever mask a program left
  // behind.
  vga_.SetPelMask(0xFF);
  for (int i = 0; i < 256; ++i) {
    uint8_t rgb[3];
    if (graphics) DefaultMode13hPalette(static_cast<uint8_t>(i), rgb);
    else DefaultTextPalette(static_cast<uint8_t>(i), rgb);
    vga_.SetDacEntry(static_cast<uint8_t>(i), rgb[0], rgb[1], rgb[2]);
  }
}

void Bios::ProgramAttributeController(bool graphics) {
  // In graphics the registers map each value to itself; in text they pick the scattered entries of
  // the table above.
  for (uint8_t i = 0; i < 16; ++i) vga_.SetAttributeRegister(i, graphics ? i : kTextPaletteRegisters[i]);
  vga_.SetAttributeRegister(0x10, graphics ? 0x41 : 0x0C);
  vga_.SetAttributeRegister(0x11, 0x00);
  vga_.SetAttributeRegister(0x12, 0x0F);
  vga_.SetAttributeRegister(0x13, graphics ? 0x00 : 0x08);
  vga_.SetAttributeRegister(0x14, 0x00);
}

void Bios::SetMode(uint8_t al) {
  // Bit 7 is a request to keep the screen memory, not part of the mode number, so it is split off
  // before the mode is tested.
  const uint8_t mode = static_cast<uint8_t>(al & 0x7F);
  const bool keep_memory = (al & 0x80) != 0;
  // Any other mode returns before the adapter or the data area has been touched.
  if (!IsTextMode(mode) && mode != 0x13) return;  // only the modes this PC's programs use
  const bool graphics = mode == 0x13;

  // With this flag set, a program's own palette survives the mode set.
  if ((memory_.Byte(0x40, bda::kVgaFlags) & bda::kVgaFlagNoDefaultPalette) == 0) LoadDefaultPalette(graphics);
  ProgramAttributeController(graphics);
  vga_.SetModeNumber(mode);
  vga_.SetGraphics(graphics);
  // This also undoes the 50-row layout of LoadRomFont8x8, so a program that wants the small font
  // must load it again after each mode set.
  vga_.SetTextLayout(80, 25, 16, Rom() + kFont8x16Offset);
  vga_.SetCrtc(0x0A, graphics ? 0x00 : 0x0D);
  vga_.SetCrtc(0x0B, graphics ? 0x00 : 0x0E);
  vga_.SetCrtc(0x0C, 0);
  vga_.SetCrtc(0x0D, 0);
  vga_.SetCrtc(0x0E, 0);
  vga_.SetCrtc(0x0F, 0);
  vga_.Timing().ChangeMode(graphics ? kRasterMode13h : kRasterText, services_.Now());

  if (!keep_memory) {
    if (graphics) {
      std::fill_n(vga_.Memory(), 0x10000, uint8_t{0});
    } else {
      uint8_t* text = vga_.TextMemory();
      // Each cell is a character byte and an attribute byte, here a blank in light grey on black.
      for (int i = 0; i < 0x8000; i += 2) {
        text[i] = 0x20;
        text[i + 1] = 0x07;
      }
    }
  }

  memory_.Byte(0x40, bda::kVideoMode) = mode;
  memory_.SetWord(0x40, bda::kColumns, graphics ? 40 : 80);
  memory_.SetWord(0x40, bda::kPageSize, graphics ? 0x0000 : 0x1000);
  memory_.SetWord(0x40, bda::kPageOffset, 0);
  // All eight pages get their cursor back at the top left, not just the active one.
  for (uint16_t page = 0; page < 8; ++page) memory_.SetWord(0x40, static_cast<uint16_t>(bda::kCursorPositions + 2 * page), 0);
  memory_.SetWord(0x40, bda::kCursorType, 0x0607);
  memory_.Byte(0x40, bda::kActivePage) = 0;
  memory_.SetWord(0x40, bda::kCrtcBase, 0x03D4);
  memory_.Byte(0x40, bda::kRowsMinusOne) = 24;
  memory_.SetWord(0x40, bda::kCharHeight, graphics ? 8 : 16);
  // Clearing bit 0 turns cursor emulation back on for SetCursorType; bit 7 records whether memory
  // was kept.
  memory_.Byte(0x40, bda::kVideoControl) =
      static_cast<uint8_t>((memory_.Byte(0x40, bda::kVideoControl) & 0x7E) | (keep_memory ? 0x80 : 0x00));
}

void Bios::WriteCursorShapeToCrtc(uint8_t start, uint8_t end) {
  vga_.SetCrtc(0x0A, start);
  vga_.SetCrtc(0x0B, end);
}

void Bios::SetCursorType(uint8_t start, uint8_t end) {
  // The shape is stored as requested, before any rescaling, so AH=03h returns the caller's own
  // values.
  memory_.SetWord(0x40, bda::kCursorType, static_cast<uint16_t>(start << 8 | end));
  const int height = memory_.Word(0x40, bda::kCharHeight);
  const bool emulation = (memory_.Byte(0x40, bda::kVideoControl) & 0x01) == 0;
  // Shapes given for 8-line cells are rescaled to the font's height; anything else,
  // including a start with the off bit set, goes to the CRTC as it is.
  if (emulation && height > 8 && end < 8 && start < 0x20) {
    // With 16-line characters, start 6 and end 7 become 14 and 15, the bottom two lines. Start 8
    // and end 8 fail the test above and are passed on unchanged.
    const int new_start = (end == start + 1) ? (end + 1) * height / 8 - 2 : (start + 1) * height / 8 - 1;
    const int new_end = (end + 1) * height / 8 - 1;
    WriteCursorShapeToCrtc(static_cast<uint8_t>(new_start), static_cast<uint8_t>(new_end));
    return;
  }
  WriteCursorShapeToCrtc(start, end);
}

void Bios::SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  page &= 7;
  memory_.SetWord(0x40, static_cast<uint16_t>(bda::kCursorPositions + 2 * page), static_cast<uint16_t>(row << 8 | column));
  // For a page that is not showing, the position is only remembered; the visible cursor stays
  // where it is.
  if (page != memory_.Byte(0x40, bda::kActivePage)) return;
  const uint16_t columns = memory_.Word(0x40, bda::kColumns);
  // The CRTC counts in cells, not bytes: row 2, column 5 on 80 columns is 165.
  const uint16_t location = static_cast<uint16_t>(row * columns + column);
  vga_.SetCrtc(0x0E, static_cast<uint8_t>(location >> 8));
  vga_.SetCrtc(0x0F, static_cast<uint8_t>(location & 0xFF));
}

void Bios::LoadRomFont8x8() {
  // In graphics modes the request is ignored, so the layout and the row count stay as they were.
  if (!IsTextMode(memory_.Byte(0x40, bda::kVideoMode))) return;
  vga_.SetTextLayout(80, 50, 8, Rom() + kFont8x8Offset);
  memory_.Byte(0x40, bda::kRowsMinusOne) = 49;
  memory_.SetWord(0x40, bda::kCharHeight, 8);
  memory_.SetWord(0x40, bda::kPageSize, 0x2000);
  SetCursorType(0x06, 0x07);
}

void Bios::FontInformation(Registers& regs) const {
  const uint8_t selector = static_cast<uint8_t>(regs.bx >> 8);
  // An unknown selector leaves this null address as the answer, while CX and DL are still filled
  // in.
  regs.es = 0;
  regs.bp = 0;
  if (selector == 0x06) {
    regs.es = kRomSegment;
    regs.bp = kFont8x16Offset;
  } else if (selector == 0x03) {
    regs.es = kRomSegment;
    regs.bp = kFont8x8Offset;
  } else if (selector == 0x04) {
    regs.es = kRomSegment;
    // Selector 4 asks for the upper 128 glyphs, which start 1,024 bytes into the 8 x 8 table.
    regs.bp = static_cast<uint16_t>(kFont8x8Offset + 128 * 8);
  }
  regs.cx = memory_.Word(0x40, bda::kCharHeight);
  // Only DL is replaced; DH keeps the caller's value.
  regs.dx = static_cast<uint16_t>((regs.dx & 0xFF00) | memory_.Byte(0x40, bda::kRowsMinusOne));
}

void Bios::Int10h(Registers& regs) {
  const uint8_t ah = static_cast<uint8_t>(regs.ax >> 8);
  const uint8_t al = static_cast<uint8_t>(regs.ax & 0xFF);
  switch (ah) {
    case 0x00: SetMode(al); break;
    case 0x01: SetCursorType(static_cast<uint8_t>(regs.cx >> 8), static_cast<uint8_t>(regs.cx & 0xFF)); break;
    case 0x02:
      SetCursorPosition(static_cast<uint8_t>(regs.bx >> 8), static_cast<uint8_t>(regs.dx >> 8),
                        static_cast<uint8_t>(regs.dx & 0xFF));
      break;
    case 0x03: {
      const uint8_t page = static_cast<uint8_t>((regs.bx >> 8) & 7);
      regs.cx = memory_.Word(0x40, bda::kCursorType);
      regs.dx = memory_.Word(0x40, static_cast<uint16_t>(bda::kCursorPositions + 2 * page));
      break;
    }
    case 0x0F: {
      regs.ax = static_cast<uint16_t>(memory_.Byte(0x40, bda::kColumns) << 8 | memory_.Byte(0x40, bda::kVideoMode));
      regs.bx = static_cast<uint16_t>((regs.bx & 0x00FF) | memory_.Byte(0x40, bda::kActivePage) << 8);
      break;
    }
    case 0x11:
      if (al == 0x12) LoadRomFont8x8();
      else if (al == 0x30) FontInformation(regs);
      break;
    // Unsupported services return with the registers unchanged.
    default: break;
  }
}

}  // namespace pc
