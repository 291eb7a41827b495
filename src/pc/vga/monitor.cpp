/*
 * Turns a frame into 8-bit RGB along one of two paths, chosen by its graphics flag. Pixels go
 * straight through the pixel mask and the DAC. Text cells first go through TextLook, where At
 * resolves a cell's colours and flags and Dots gives one line of its glyph, and their colours pass
 * the attribute palette before the DAC. Both paths and the single-colour lookups end in DacColour,
 * so they agree on every colour.
 */
#include "pc/vga/monitor.h"

#include <cstddef>

namespace pc {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

Rgb DacColour(const Frame& frame, uint8_t index) {
  // Masking before scaling keeps the entry within 0 to 255, so the last byte read is at most
  // dac[767].
  const int i = (index & frame.pel_mask) * 3;
  return {DacTo8Bit(frame.dac[i]), DacTo8Bit(frame.dac[i + 1]), DacTo8Bit(frame.dac[i + 2])};
}

// A 4-bit text colour through the attribute controller to a DAC index.
uint8_t TextColourIndex(const Frame& frame, int colour) {
  const uint8_t c = static_cast<uint8_t>(colour & frame.colour_plane_enable & 0x0F);
  const uint8_t p = frame.attribute_palette[c];
  // With bit 7 set, colour select replaces palette bits 4 and 5 as well as giving bits 6 and 7.
  // For p = 0x14 and colour select 0x06 the index is 0x64 with the bit set, 0x54 with it clear.
  if ((frame.attribute_mode & 0x80) != 0) {
    return static_cast<uint8_t>((p & 0x0F) | (frame.colour_select & 0x0F) << 4);
  }
  return static_cast<uint8_t>((p & 0x3F) | ((frame.colour_select >> 2) & 0x03) << 6);
}

void RenderGraphics(const Frame& frame, RgbImage& image) {
  image.width = Frame::kGraphicsWidth;
  image.height = Frame::kGraphicsHeight;
  image.rgb.resize(static_cast<std::size_t>(image.width * image.height * 3));
  Rgb palette[256];
  // Resolving the 256 colours once leaves a single table lookup for each of the 64,000 pixels.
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
  image.width = frame.columns * TextLook::kDotsPerCell;
  image.height = frame.rows * height;
  image.rgb.resize(static_cast<std::size_t>(image.width * image.height * 3));
  // The look refers to the frame instead of copying it, so the frame must outlive it.
  const TextLook look(frame);
  for (int row = 0; row < frame.rows; ++row) {
    for (int column = 0; column < frame.columns; ++column) {
      const TextLook::Cell cell = look.At(row, column);
      const Rgb fg = DacColour(frame, cell.foreground);
      const Rgb bg = DacColour(frame, cell.background);
      for (int line = 0; line < height; ++line) {
        const uint16_t dots = look.Dots(cell, line);
        uint8_t* out = image.rgb.data() +
                       (static_cast<std::size_t>(row * height + line) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(column * TextLook::kDotsPerCell)) * 3;
        for (int dot = TextLook::kDotsPerCell - 1; dot >= 0; --dot) {
          const Rgb& c = (dots >> dot & 1) != 0 ? fg : bg;
          *out++ = c.r;
          *out++ = c.g;
          *out++ = c.b;
        }
      }
    }
  }
}

}  // namespace

uint32_t PackedColour(const Frame& frame, uint8_t index) {
  const Rgb c = DacColour(frame, index);
  return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

uint32_t TextColourRgb(const Frame& frame, int colour) { return PackedColour(frame, TextColourIndex(frame, colour)); }

TextLook::TextLook(const Frame& frame)
    : frame_(frame),
      blink_enabled_((frame.attribute_mode & 0x08) != 0),
      line_graphics_((frame.attribute_mode & 0x04) != 0),
      cursor_start_(frame.cursor_start & 0x1F),
      cursor_end_(frame.cursor_end & 0x1F) {
  // A start line below the end line on screen hides the cursor; it does not wrap round the cell.
  cursor_shown_ = (frame.cursor_start & 0x20) == 0 && frame.cursor_blink_on && cursor_start_ <= cursor_end_;
}

TextLook::Cell TextLook::At(int row, int column) const {
  const uint16_t value = frame_.cells[static_cast<std::size_t>(row * frame_.columns + column)];
  const uint8_t attr = static_cast<uint8_t>(value >> 8);
  // While blinking is enabled, attribute bit 7 no longer brightens the background: 0x9E has
  // background 1 with blinking, 9 without.
  const int background = blink_enabled_ ? (attr >> 4) & 0x07 : attr >> 4;
  int foreground = attr & 0x0F;
  // In the off phase the glyph vanishes by taking the background's colour; its dots stay the same.
  if (blink_enabled_ && (attr & 0x80) != 0 && !frame_.attribute_blink_on) foreground = background;
  Cell cell;
  cell.character = static_cast<uint8_t>(value & 0xFF);
  cell.foreground = TextColourIndex(frame_, foreground);
  cell.background = TextColourIndex(frame_, background);
  cell.ninth = line_graphics_ && cell.character >= 0xC0 && cell.character <= 0xDF;
  cell.cursor = cursor_shown_ && row == frame_.cursor_row && column == frame_.cursor_column;
  return cell;
}

uint16_t TextLook::Dots(const Cell& cell, int line) const {
  if (cell.cursor && line >= cursor_start_ && line <= cursor_end_) return 0x1FF;
  // Glyphs are packed at char_height bytes each, so at height 8 character 0x41 starts at byte 520.
  const uint8_t bits = frame_.font[static_cast<std::size_t>(cell.character * frame_.char_height + line)];
  const uint16_t ninth = cell.ninth ? bits & 0x01 : 0;
  // Bits 0x81 become 0x103 with the ninth dot repeated, 0x102 without.
  return static_cast<uint16_t>(bits << 1 | ninth);
}

void RenderFrame(const Frame& frame, RgbImage& image) {
  if (frame.graphics) RenderGraphics(frame, image);
  else RenderText(frame, image);
}

}  // namespace pc
