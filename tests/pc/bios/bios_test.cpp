// The video BIOS's cursor type service: the value a program passes is kept as it is, and
// the CRTC gets it rescaled from 8-line cells to the font's height while cursor emulation
// is on (the rule of the open BIOSes: only ends below 8 and starts below 20h).
#include "pc/bios/bios.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "pc/machine.h"

namespace pc {
namespace {

uint16_t SetCursorType(Machine& m, uint16_t cx) {
  Registers regs;
  regs.ax = 0x0100;
  regs.cx = cx;
  m.Int10h(regs);
  Registers read;
  read.ax = 0x0300;
  m.Int10h(read);
  return read.cx;
}

uint16_t CrtcCursor(const Machine& m) {
  return static_cast<uint16_t>(m.Vga().Crtc(0x0A) << 8 | m.Vga().Crtc(0x0B));
}

TEST(BiosCursorTest, ShapesFor8LineCellsAreRescaledToTheFontsHeight) {
  struct Case {
    uint16_t cx;
    uint16_t crtc_16;  // with the 8 x 16 font of mode 03h
    uint16_t crtc_8;   // after the 8 x 8 font is loaded: nothing to rescale
  };
  const Case cases[] = {
      {0x0607, 0x0E0F, 0x0607},  // the default underline: a two-line cursor at the bottom
      {0x0007, 0x010F, 0x0007},  // a full block
      {0x0205, 0x050B, 0x0205},
      {0x0303, 0x0707, 0x0303},  // one line, the fourth of eight: the eighth of sixteen
      {0x0808, 0x0808, 0x0808},  // an end of 8 is no 8-line shape: as it is
      {0x0D0E, 0x0D0E, 0x0D0E},  // the mode's own shape, given in 16-line terms
      {0x2007, 0x2007, 0x2007},  // hidden (start bit 5): as it is, the CRTC switches it off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.cx);
    for (bool font_8x8 : {false, true}) {
      auto m = std::make_unique<Machine>(MachineConfig{});
      if (font_8x8) {
        Registers font;
        font.ax = 0x1112;
        m->Int10h(font);
        ASSERT_EQ(m->Mem().Word(0x40, bda::kCharHeight), 8);
      }
      EXPECT_EQ(SetCursorType(*m, c.cx), c.cx) << "the BIOS keeps what was passed";
      EXPECT_EQ(CrtcCursor(*m), font_8x8 ? c.crtc_8 : c.crtc_16) << (font_8x8 ? "8 x 8" : "8 x 16");
    }
  }
}

TEST(BiosCursorTest, TheFontsHeightChangingRescalesTheCursorAndEmulationOffLeavesIt) {
  auto m = std::make_unique<Machine>(MachineConfig{});
  EXPECT_EQ(CrtcCursor(*m), 0x0D0E) << "mode 03h's own shape";
  // Loading the 8 x 8 font sets the default cursor again, now for 8-line cells.
  Registers font;
  font.ax = 0x1112;
  m->Int10h(font);
  EXPECT_EQ(CrtcCursor(*m), 0x0607);
  EXPECT_EQ(m->Mem().Word(0x40, bda::kCursorType), 0x0607);
  // Back to 16-line cells the same request covers the same part of the cell.
  Registers mode;
  mode.ax = 0x0003;
  m->Int10h(mode);
  SetCursorType(*m, 0x0607);
  EXPECT_EQ(CrtcCursor(*m), 0x0E0F);
  // With emulation off (0040:0087 bit 0) the CRTC gets the value as it is.
  m->Window(0x0040)[bda::kVideoControl] |= 0x01;
  SetCursorType(*m, 0x0607);
  EXPECT_EQ(CrtcCursor(*m), 0x0607);
  // A mode set switches emulation on again.
  m->Int10h(mode);
  SetCursorType(*m, 0x0607);
  EXPECT_EQ(CrtcCursor(*m), 0x0E0F);
}

}  // namespace
}  // namespace pc
