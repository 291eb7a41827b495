// The ROM fonts draw code page 437: the box-drawing pieces join their neighbours on the
// sides the code page says, the blocks fill their parts of the cell, and the 8 x 8 font's
// three mended glyphs are the cent sign, the yen sign and the right guillemet.
#include "pc/bios/rom_font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace pc {
namespace {

// The ink runs a glyph's edge crosses: 0 none, 1 a single line, 2 a double one.
struct Joins {
  uint8_t code;
  const char* sides;  // "U1D1L2": up, down, left, right and the line's kind
};

constexpr std::array<Joins, 40> kBoxDrawing = {{
    {0xB3, "U1D1"},     {0xB4, "U1D1L1"},   {0xB5, "U1D1L2"},   {0xB6, "U2D2L1"},   {0xB7, "D2L1"},
    {0xB8, "D1L2"},     {0xB9, "U2D2L2"},   {0xBA, "U2D2"},     {0xBB, "D2L2"},     {0xBC, "U2L2"},
    {0xBD, "U2L1"},     {0xBE, "U1L2"},     {0xBF, "D1L1"},     {0xC0, "U1R1"},     {0xC1, "U1L1R1"},
    {0xC2, "D1L1R1"},   {0xC3, "U1D1R1"},   {0xC4, "L1R1"},     {0xC5, "U1D1L1R1"}, {0xC6, "U1D1R2"},
    {0xC7, "U2D2R1"},   {0xC8, "U2R2"},     {0xC9, "D2R2"},     {0xCA, "U2L2R2"},   {0xCB, "D2L2R2"},
    {0xCC, "U2D2R2"},   {0xCD, "L2R2"},     {0xCE, "U2D2L2R2"}, {0xCF, "U1L2R2"},   {0xD0, "U2L1R1"},
    {0xD1, "D1L2R2"},   {0xD2, "D2L1R1"},   {0xD3, "U2R1"},     {0xD4, "U1R2"},     {0xD5, "D1R2"},
    {0xD6, "D2R1"},     {0xD7, "U2D2L1R1"}, {0xD8, "U1D1L2R2"}, {0xD9, "U1L1"},     {0xDA, "D1R1"},
}};

int Runs(const std::array<bool, 16>& dots, size_t n) {
  int runs = 0;
  for (size_t i = 0; i < n; ++i) runs += dots[i] && (i == 0 || !dots[i - 1]) ? 1 : 0;
  return runs;
}

std::string SidesOf(std::span<const uint8_t> glyph) {
  const size_t h = glyph.size();
  std::array<bool, 16> up{}, down{}, left{}, right{};
  for (size_t x = 0; x < 8; ++x) {
    up[x] = (glyph[0] >> (7 - x) & 1) != 0;
    down[x] = (glyph[h - 1] >> (7 - x) & 1) != 0;
  }
  for (size_t y = 0; y < h; ++y) {
    left[y] = (glyph[y] & 0x80) != 0;
    right[y] = (glyph[y] & 0x01) != 0;
  }
  std::string sides;
  const std::pair<char, int> found[] = {{'U', Runs(up, 8)}, {'D', Runs(down, 8)}, {'L', Runs(left, h)}, {'R', Runs(right, h)}};
  for (const auto& [side, runs] : found) {
    if (runs > 0) sides += side + std::to_string(runs);
  }
  return sides;
}

template <size_t N>
std::span<const uint8_t> Glyph(const std::array<uint8_t, N>& font, size_t height, uint8_t code) {
  return std::span<const uint8_t>(font).subspan(code * height, height);
}

TEST(RomFontTest, BoxDrawingPiecesJoinOnTheirSidesInBothFonts) {
  for (const Joins& piece : kBoxDrawing) {
    EXPECT_EQ(SidesOf(Glyph(kRomFont8x16, 16, piece.code)), piece.sides) << "8 x 16, " << std::hex << int{piece.code};
    EXPECT_EQ(SidesOf(Glyph(kRomFont8x8, 8, piece.code)), piece.sides) << "8 x 8, " << std::hex << int{piece.code};
  }
}

TEST(RomFontTest, BlocksFillTheirPartOfTheCellInBothFonts) {
  for (size_t height : {size_t{16}, size_t{8}}) {
    const auto glyph = [&](uint8_t code) {
      return height == 16 ? Glyph(kRomFont8x16, 16, code) : Glyph(kRomFont8x8, 8, code);
    };
    // The halves split the cell where the font's designer put the middle (the 8 x 16 one a
    // line above it): together they fill it, and neither overlaps the other.
    bool upper = true;
    for (size_t y = 0; y < height; ++y) {
      if (glyph(0xDF)[y] != 0xFF) upper = false;
      EXPECT_EQ(glyph(0xDB)[y], 0xFF) << height << " full block, line " << y;
      EXPECT_EQ(glyph(0xDF)[y], upper ? 0xFF : 0x00) << height << " upper half, line " << y;
      EXPECT_EQ(glyph(0xDC)[y], upper ? 0x00 : 0xFF) << height << " lower half, line " << y;
      EXPECT_EQ(glyph(0xDD)[y], 0xF0) << height << " left half, line " << y;
      EXPECT_EQ(glyph(0xDE)[y], 0x0F) << height << " right half, line " << y;
    }
    EXPECT_EQ(glyph(0xDF)[height / 2 - 2], 0xFF) << height;
    EXPECT_EQ(glyph(0xDC)[height / 2], 0xFF) << height;
  }
}

TEST(RomFontTest, TheMendedGlyphsOfThe8x8Font) {
  struct Mended {
    uint8_t code;
    std::array<uint8_t, 8> rows;
  };
  const Mended mended[] = {
      {0x9B, {0x18, 0x18, 0x7E, 0xC0, 0xC0, 0x7E, 0x18, 0x18}},  // cent sign
      {0x9D, {0x66, 0x66, 0x3C, 0x7E, 0x18, 0x7E, 0x18, 0x18}},  // yen sign
      {0xAF, {0x00, 0xCC, 0x66, 0x33, 0x66, 0xCC, 0x00, 0x00}},  // right guillemet
  };
  for (const Mended& m : mended) {
    const auto glyph = Glyph(kRomFont8x8, 8, m.code);
    EXPECT_TRUE(std::equal(glyph.begin(), glyph.end(), m.rows.begin())) << std::hex << int{m.code};
  }
}

}  // namespace
}  // namespace pc
