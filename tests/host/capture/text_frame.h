// A text frame with something different in every cell: glyphs, attributes and colours
// from fixed number patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pc/vga/frame.h"

namespace host {

inline std::unique_ptr<pc::Frame> PatternedTextFrame() {
  auto frame = std::make_unique<pc::Frame>();
  frame->graphics = false;
  for (size_t i = 0; i < frame->font.size(); ++i) frame->font[i] = static_cast<uint8_t>(i * 37);
  for (int c = 0; c < 16; ++c) frame->attribute_palette[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  for (size_t i = 0; i < frame->dac.size(); ++i) frame->dac[i] = static_cast<uint8_t>((i * 5) & 0x3F);
  for (int i = 0; i < 80 * 25; ++i) frame->cells[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 2654435761u);
  return frame;
}

}  // namespace host
