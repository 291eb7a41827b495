/*
 * Turns a captured VGA frame into an RGB image. RenderFrame picks the graphics or the text path
 * from the frame, and both end in DacColour, which masks the index and widens the 6-bit DAC
 * values. Text colours first pass through TextColourIndex, as the attribute controller would map
 * them. Nothing is kept between calls: the frame is only read, and the image is resized to fit.
 */
#include "pc/monitor.h"

#include <cstddef>

namespace pc {

namespace {

constexpr int kTextDotsPerCell = 9;

struct Rgb {
  uint8_t r, g, b;
};

Rgb DacColour(const Frame& frame, uint8_t index) {
  // The mask applies before the table lookup: index 1Fh under mask 0Fh reads entry 15, bytes 45 to
  // 47.
  const int i = (index & frame.pel_mask) * 3;
  return {DacTo8Bit(frame.dac[i]), DacTo8Bit(frame.dac[i + 1]), DacTo8Bit(frame.dac[i + 2])};
}

// A 4-bit text colour through the attribute controller to a DAC index.
uint8_t TextColourIndex(const Frame& frame, int colour) {
  const uint8_t c = static_cast<uint8_t>(colour & frame.colour_plane_enable & 0x0F);
  const uint8_t p = frame.attribute_palette[c];
  // Bit 7 chooses how many index bits colour_select supplies. When set, it gives the upper four: p
  // = 14h with select 03h yields 34h. When clear, its bits 2 and 3 become bits 6 and 7: p = 14h
  // with select 0Ch yields D4h.
  if ((frame.attribute_mode & 0x80) != 0) {
    return static_cast<uint8_t>((p & 0x0F) | (frame.colour_select & 0x0F) << 4);
  }
  return static_cast<uint8_t>((p & 0x3F) | ((frame.colour_select >> 2) & 0x03) << 6);
}

void RenderGraphics(const Frame& frame, RgbImage& image) {
  image.width = Frame::kGraphicsWidth;
  image.height = Frame::kGraphicsHeight;
  image.rgb.resize(static_cast<std::size_t>(image.width * image.height * 3));
  // The mask and scaling are worked out once per index here, not once per pixel. The loop below
  // writes three bytes for each element of frame.pixels, so that must hold no more than width x
  // height of them.
  Rgb palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = DacColour(frame, static_cast<uint8_t>(i));
  uint8_t* out = image.rgb.data();
  for (uint8_t index : frame.pixels) {
    const Rgb& c = palette[index];
    *out++ = c.r;
    *out++ = c.g;
    *out++ = c.b;
  }
}

void RenderText(const Frame& frame, RgbImage& image) {
  const int height = frame.char_height;
  image.width = frame.columns * kTextDotsPerCell;
  image.height = frame.rows * height;
  image.rgb.assign(static_cast<std::size_t>(image.width * image.height * 3), 0);
  const bool blink_enabled = (frame.attribute_mode & 0x08) != 0;
  const bool line_graphics = (frame.attribute_mode & 0x04) != 0;
  const int cursor_start = frame.cursor_start & 0x1F;
  const int cursor_end = frame.cursor_end & 0x1F;
  const bool cursor_shown = (frame.cursor_start & 0x20) == 0 && frame.cursor_blink_on && cursor_start <= cursor_end;

  for (int row = 0; row < frame.rows; ++row) {
    for (int column = 0; column < frame.columns; ++column) {
      const uint16_t cell = frame.cells[static_cast<std::size_t>(row * frame.columns + column)];
      const uint8_t ch = static_cast<uint8_t>(cell & 0xFF);
      const uint8_t attr = static_cast<uint8_t>(cell >> 8);
      // With blinking on, attribute bit 7 is the blink flag and leaves three bits of background:
      // 9Eh is colour 14 blinking on 1. With it off, the same byte is a steady 14 on 9.
      const int background_colour = blink_enabled ? (attr >> 4) & 0x07 : attr >> 4;
      int foreground_colour = attr & 0x0F;
      if (blink_enabled && (attr & 0x80) != 0 && !frame.attribute_blink_on) foreground_colour = background_colour;
      const Rgb fg = DacColour(frame, TextColourIndex(frame, foreground_colour));
      const Rgb bg = DacColour(frame, TextColourIndex(frame, background_colour));
      const bool is_cursor_cell = cursor_shown && row == frame.cursor_row && column == frame.cursor_column;
      for (int line = 0; line < height; ++line) {
        const uint8_t bits = frame.font[static_cast<std::size_t>(ch * height + line)];
        // Box-drawing characters repeat their eighth dot in the ninth column.
        const bool ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF && (bits & 0x01) != 0;
        const bool cursor_line = is_cursor_cell && line >= cursor_start && line <= cursor_end;
        uint8_t* out = image.rgb.data() +
                       (static_cast<std::size_t>(row * height + line) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(column * kTextDotsPerCell)) * 3;
        for (int dot = 0; dot < kTextDotsPerCell; ++dot) {
          // Bit 7 is the leftmost dot. A cursor line fills all nine dots with the foreground.
          const bool ink = cursor_line || (dot < 8 ? (bits >> (7 - dot)) & 1 : ninth);
          const Rgb& c = ink ? fg : bg;
          *out++ = c.r;
          *out++ = c.g;
          *out++ = c.b;
        }
      }
    }
  }
}

}  // namespace

uint32_t TextColourRgb(const Frame& frame, int colour) {
  // Same lookups as RenderText, so the value matches the dots drawn from this frame.
  const Rgb c = DacColour(frame, TextColourIndex(frame, colour));
  return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

void RenderFrame(const Frame& frame, RgbImage& image) {
  if (frame.graphics) RenderGraphics(frame, image);
  else RenderText(frame, image);
}

}  // namespace pc
