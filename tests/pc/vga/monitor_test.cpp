// The text picture a VGA monitor shows: the ninth dot of the line-graphics characters,
// blinking, the cursor's scan lines and the attribute palette's path to the DAC.
#include "pc/vga/monitor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "pc/vga/vga_adapter.h"

namespace pc {
namespace {

constexpr int kDots = 9;
constexpr int kLines = 16;

// DAC entry i as a triplet no other entry has, so a dot's colour names its DAC index.
void FillDistinctDac(Picture& picture) {
  for (int i = 0; i < 256; ++i) {
    picture.dac[static_cast<size_t>(i * 3)] = static_cast<uint8_t>(i & 0x3F);
    picture.dac[static_cast<size_t>(i * 3 + 1)] = static_cast<uint8_t>(i >> 2);
    picture.dac[static_cast<size_t>(i * 3 + 2)] = 0;
  }
}

// A text frame of `columns` x 1 cells, 16 lines each, every glyph line `glyph_line`; the
// attribute palette maps colour c to DAC entry c; the cursor is off.
std::unique_ptr<Frame> TextFrame(int columns, uint8_t glyph_line) {
  auto frame = std::make_unique<Frame>();
  frame->graphics = false;
  frame->columns = columns;
  frame->rows = 1;
  frame->char_height = kLines;
  frame->font.fill(glyph_line);
  FillDistinctDac(*frame);
  for (int c = 0; c < 16; ++c) frame->attribute_palette[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  frame->attribute_mode = 0x0C;  // blinking on, line graphics on
  frame->cursor_start = 0x20;
  return frame;
}

void SetCell(Frame& frame, int column, uint8_t ch, uint8_t attribute) {
  frame.cells[static_cast<size_t>(column)] = static_cast<uint16_t>(attribute << 8 | ch);
}

// The DAC index whose colour the dot shows (-1 when no entry has that colour).
int DacIndexAt(const Frame& frame, const RgbImage& image, int x, int y) {
  const uint8_t* dot = image.rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                           static_cast<size_t>(x)) * 3;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* entry = frame.dac.data() + i * 3;
    if (DacTo8Bit(entry[0]) == dot[0] && DacTo8Bit(entry[1]) == dot[1] && DacTo8Bit(entry[2]) == dot[2]) return i;
  }
  return -1;
}

// Each dot of line `y` in cell `column`: 'f' for DAC index `fg`, 'b' for `bg`, '?' else.
std::string LineOfCell(const Frame& frame, const RgbImage& image, int column, int y, int fg, int bg) {
  std::string line;
  for (int dot = 0; dot < kDots; ++dot) {
    const int index = DacIndexAt(frame, image, column * kDots + dot, y);
    line += index == fg ? 'f' : index == bg ? 'b' : '?';
  }
  return line;
}

TEST(MonitorText, ACellIsNineDotsWideAndTheFontsHeightTall) {
  auto frame = TextFrame(3, 0x00);
  RgbImage image;
  RenderFrame(*frame, image);
  EXPECT_EQ(image.width, 27);
  EXPECT_EQ(image.height, 16);
  EXPECT_EQ(image.rgb.size(), 27u * 16u * 3u);
}

// The ninth column repeats the eighth dot for C0h to DFh, only while the attribute
// controller's line-graphics bit is on; every other character has a blank ninth column.
TEST(MonitorText, NinthDotRepeatsTheEighthForLineGraphicsOnly) {
  struct Case {
    uint8_t ch;
    uint8_t glyph_line;
    bool line_graphics;
    const char* dots;
  };
  const Case cases[] = {
      {0xC0, 0xFF, true, "fffffffff"}, {0xC4, 0xFF, true, "fffffffff"}, {0xDF, 0xFF, true, "fffffffff"},
      {0xBF, 0xFF, true, "ffffffffb"}, {0xE0, 0xFF, true, "ffffffffb"}, {0x41, 0xFF, true, "ffffffffb"},
      {0xC4, 0xFF, false, "ffffffffb"}, {0xDF, 0xFF, false, "ffffffffb"},
      {0xC4, 0x01, true, "bbbbbbbff"}, {0xC4, 0xFE, true, "fffffffbb"}, {0xB3, 0x01, true, "bbbbbbbfb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "character " << std::hex << int{c.ch} << " glyph " << int{c.glyph_line}
                                    << (c.line_graphics ? " line graphics on" : " line graphics off"));
    auto frame = TextFrame(1, c.glyph_line);
    frame->attribute_mode = c.line_graphics ? 0x0C : 0x08;
    SetCell(*frame, 0, c.ch, 0x1E);
    RgbImage image;
    RenderFrame(*frame, image);
    for (int y = 0; y < kLines; ++y) ASSERT_EQ(LineOfCell(*frame, image, 0, y, 14, 1), c.dots) << "line " << y;
  }
}

// The adapter's own snapshot: the blink phase is on for 16 frames, then off for 16.
TEST(MonitorText, BlinkPhaseTurnsEverySixteenFrames) {
  VgaAdapter vga;
  static const std::array<uint8_t, 256 * kLines> font{};
  vga.SetTextLayout(80, 25, kLines, font.data());
  auto frame = std::make_unique<Frame>();
  for (int64_t index : {0, 1, 15, 16, 31, 32, 47, 48, 63, 64, 1'000'000}) {
    vga.Snapshot(*frame, index, 0);
    const bool on = index % 32 < 16;
    EXPECT_EQ(frame->attribute_blink_on, on) << "frame " << index;
    EXPECT_EQ(frame->cursor_blink_on, on) << "frame " << index;
  }
}

// Bit 7 of an attribute: with blinking on it hides the character in the off phase and
// leaves the background dark; with blinking off it brightens the background instead.
TEST(MonitorText, AttributeBitSevenBlinksOrBrightens) {
  struct Case {
    const char* what;
    uint8_t attribute_mode;
    uint8_t attribute;
    bool blink_on;
    int fg, bg;
  };
  const Case cases[] = {
      {"blinking, on phase", 0x0C, 0x9E, true, 14, 1},
      {"blinking, off phase", 0x0C, 0x9E, false, 1, 1},
      {"not blinking attribute, off phase", 0x0C, 0x1E, false, 14, 1},
      {"bright background, on phase", 0x04, 0x9E, true, 14, 9},
      {"bright background, off phase", 0x04, 0x9E, false, 14, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = TextFrame(1, 0xF0);
    frame->attribute_mode = c.attribute_mode;
    frame->attribute_blink_on = c.blink_on;
    SetCell(*frame, 0, 'A', c.attribute);
    RgbImage image;
    RenderFrame(*frame, image);
    EXPECT_EQ(DacIndexAt(*frame, image, 0, 5), c.fg);
    EXPECT_EQ(DacIndexAt(*frame, image, 7, 5), c.bg);
  }
}

// The cursor fills its cell's scan lines from CRTC 0Ah to 0Bh in the foreground colour,
// in the cursor's on phase, unless 0Ah's bit 5 turns it off or the start is past the end.
TEST(MonitorText, CursorCoversItsScanLines) {
  struct Case {
    const char* what;
    int start, end;
    bool blink_on;
    int first, last;  // lines covered; first > last: none
  };
  const Case cases[] = {
      {"underline", 14, 15, true, 14, 15},
      {"block", 0, 15, true, 0, 15},
      {"one line", 6, 6, true, 6, 6},
      {"off phase", 14, 15, false, 1, 0},
      {"start past end", 15, 14, true, 1, 0},
      {"bit 5 of the start", 0x20 | 14, 15, true, 1, 0},
      {"end past the cell", 13, 0x1F, true, 13, 15},
      {"upper bits of the end ignored", 2, 0x60 | 4, true, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = TextFrame(3, 0x00);
    for (int column = 0; column < 3; ++column) SetCell(*frame, column, ' ', 0x1E);
    frame->cursor_column = 1;
    frame->cursor_row = 0;
    frame->cursor_start = c.start;
    frame->cursor_end = c.end;
    frame->cursor_blink_on = c.blink_on;
    RgbImage image;
    RenderFrame(*frame, image);
    for (int y = 0; y < kLines; ++y) {
      const bool covered = y >= c.first && y <= c.last;
      EXPECT_EQ(LineOfCell(*frame, image, 1, y, 14, 1), covered ? "fffffffff" : "bbbbbbbbb") << "line " << y;
      EXPECT_EQ(LineOfCell(*frame, image, 0, y, 14, 1), "bbbbbbbbb") << "line " << y;
      EXPECT_EQ(LineOfCell(*frame, image, 2, y, 14, 1), "bbbbbbbbb") << "line " << y;
    }
  }
}

// A text colour reaches the DAC through the colour plane enable, the attribute palette,
// the colour select register (bits 7-6, or 7-4 in the palette-bits-5-4 mode) and the
// pixel mask.
TEST(MonitorText, ColoursGoThroughTheAttributePaletteToTheDac) {
  struct Case {
    const char* what;
    uint8_t palette_entry;  // attribute palette entry of colour 1
    uint8_t attribute_mode;
    uint8_t colour_select;
    uint8_t plane_enable;
    uint8_t pel_mask;
    int dac_index;
  };
  const Case cases[] = {
      {"palette entry as it is", 0x3F, 0x0C, 0x00, 0x0F, 0xFF, 0x3F},
      {"entry bits 7-6 not used", 0xE5, 0x0C, 0x00, 0x0F, 0xFF, 0x25},
      {"colour select bits 3-2 as bits 7-6", 0x3F, 0x0C, 0x04, 0x0F, 0xFF, 0x7F},
      {"colour select bits 3-2 both", 0x15, 0x0C, 0x0F, 0x0F, 0xFF, 0xD5},
      {"palette bits 5-4 from colour select", 0x35, 0x8C, 0x0A, 0x0F, 0xFF, 0xA5},
      {"plane enable masks the colour", 0x3F, 0x0C, 0x00, 0x0E, 0xFF, 0x00},
      {"pixel mask", 0x3F, 0x0C, 0x00, 0x0F, 0x0F, 0x0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = TextFrame(1, 0xFF);
    frame->attribute_palette[0] = 0x00;
    frame->attribute_palette[1] = c.palette_entry;
    frame->attribute_mode = c.attribute_mode;
    frame->colour_select = c.colour_select;
    frame->colour_plane_enable = c.plane_enable;
    frame->pel_mask = c.pel_mask;
    SetCell(*frame, 0, 'A', 0x01);
    RgbImage image;
    RenderFrame(*frame, image);
    EXPECT_EQ(DacIndexAt(*frame, image, 3, 3), c.dac_index);
  }
}

}  // namespace
}  // namespace pc
