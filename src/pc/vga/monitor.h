// What a VGA monitor shows for a frame, as 8-bit RGB: mode 13h as 320 x 200 pixels,
// text as 720 x 400 dots (9 x 16 cells; 9 x 8 with the 8 x 8 font). One definition of
// the colours and the text dots, used by the window, screenshots and video alike.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/vga/frame.h"

namespace pc {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3, rows from the top
};

// A 6-bit DAC value on an 8-bit display: round(v x 255 / 63).
constexpr uint8_t DacTo8Bit(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

// The colour of a palette index through the pixel mask and the DAC, as 0x00RRGGBB.
uint32_t PackedColour(const Frame& frame, uint8_t index);

// Text cells as the monitor draws them: two DAC indices per cell, and per dot line the
// dots that take the foreground.
class TextLook {
 public:
  static constexpr int kDotsPerCell = 9;

  struct Cell {
    uint8_t character = 0;
    uint8_t foreground = 0;  // DAC index
    uint8_t background = 0;
    bool ninth = false;   // a box-drawing character repeats its eighth dot
    bool cursor = false;  // the cursor is drawn in this cell
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  explicit TextLook(const Frame& frame);
  Cell At(int row, int column) const;
  // Bit 8 is the leftmost dot, bit 0 the ninth.
  uint16_t Dots(const Cell& cell, int line) const;

 private:
  const Frame& frame_;
  bool blink_enabled_;
  bool line_graphics_;
  bool cursor_shown_;
  int cursor_start_;
  int cursor_end_;
};

void RenderFrame(const Frame& frame, RgbImage& image);

// What a 4-bit text colour (an attribute's foreground or background) shows as, through
// the attribute controller and the DAC: 0xRRGGBB.
uint32_t TextColourRgb(const Frame& frame, int colour);

}  // namespace pc
