// The video ROM's character tables, converted at build time from the distribution's
// free console fonts: 256 glyphs in the PC's code page order, one byte per scan line,
// bit 7 the leftmost dot.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

extern const std::array<uint8_t, 256 * 16> kRomFont8x16;
extern const std::array<uint8_t, 256 * 8> kRomFont8x8;

}  // namespace pc
