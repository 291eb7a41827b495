// What a VGA monitor shows for a frame, as 8-bit RGB: mode 13h as 320 x 200 pixels,
// text as 720 x 400 dots (9 x 16 cells; 9 x 8 with the 8 x 8 font). One function, used
// by the window, screenshots and video alike.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/frame.h"

namespace pc {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3, rows from the top
};

// A 6-bit DAC value on an 8-bit display: round(v x 255 / 63).
constexpr uint8_t DacTo8Bit(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

void RenderFrame(const Frame& frame, RgbImage& image);

// What a 4-bit text colour (an attribute's foreground or background) shows as, through
// the attribute controller and the DAC: 0xRRGGBB.
uint32_t TextColourRgb(const Frame& frame, int colour);

}  // namespace pc
