// What the monitor shows from one retrace start on: the picture source (mode 13h pixels
// or text cells), the colour path (attribute palette, DAC, pixel mask) and the blink
// phases. Hosts turn it into RGB with RenderFrame (monitor.h). A frame is a plain value:
// it holds its own copy of the font, so two frames compare equal exactly when they
// agree in every field.
#pragma once

#include <array>
#include <cstdint>

#include "pc/clock.h"

namespace pc {

// The picture alone, without the time it was taken: equal pictures look the same. The
// parts the current mode does not use keep what they last held.
struct Picture {
  static constexpr int kGraphicsWidth = 320;
  static constexpr int kGraphicsHeight = 200;
  static constexpr int kMaxTextCells = 80 * 50;
  static constexpr int kMaxCharHeight = 16;
  static constexpr int kFontBytes = 256 * kMaxCharHeight;

  uint8_t mode = 3;           // BIOS video mode
  bool graphics = false;      // mode 13h

  std::array<uint8_t, 256 * 3> dac{};  // 6-bit red, green, blue per entry
  uint8_t pel_mask = 0xFF;

  // Mode 13h: one palette index per pixel, rows from the top.
  // Aligned: the copy of each frame's pixels is many times slower from an odd offset.
  alignas(64) std::array<uint8_t, kGraphicsWidth * kGraphicsHeight> pixels{};

  // Text mode: character in the low byte, attribute in the high byte.
  int columns = 80;
  int rows = 25;
  int char_height = 16;
  std::array<uint16_t, kMaxTextCells> cells{};
  std::array<uint8_t, kFontBytes> font{};  // char_height bytes per glyph, bit 7 leftmost
  int cursor_column = 0;          // 0-based
  int cursor_row = 0;
  int cursor_start = 0;           // CRTC 0Ah (with bit 5: off)
  int cursor_end = 0;             // CRTC 0Bh
  bool cursor_blink_on = true;
  bool attribute_blink_on = true;
  std::array<uint8_t, 16> attribute_palette{};
  uint8_t attribute_mode = 0x0C;  // attribute controller 10h
  uint8_t colour_plane_enable = 0x0F;
  uint8_t colour_select = 0;
  uint8_t overscan = 0;

  friend bool operator==(const Picture&, const Picture&) = default;
};

struct Frame : Picture {
  int64_t index = 0;          // retrace starts since power-on
  Nanoseconds time_ns = 0;

  const Picture& Shown() const { return *this; }
  friend bool operator==(const Frame&, const Frame&) = default;
};

}  // namespace pc
