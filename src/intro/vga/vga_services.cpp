/*
 * Programs the VGA through its ports and the video BIOS. The fade reads each DAC entry back,
 * lowers it and writes it again, one pass per retrace, so it works on whatever palette is loaded
 * and needs no copy of it.
 */
#include "intro/vga/vga_services.h"

#include "pc/dos.h"

std::array<uint16_t, 200> RowOffsets{};

namespace {
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr int kFadeSteps = 64;
}  // namespace

// Must run before the first PutPixel, which would otherwise find every row at offset 0.
void InitVgaServices() {
  for (uint16_t y = 0; y < 200; ++y) RowOffsets[y] = static_cast<uint16_t>(y * 320);
}

void SetMode13h() {
  pc::Registers regs;
  regs.ax = 0x0013;
  pc::Int10h(regs);
}

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc::PortOut(kDacWriteIndex, index);
  pc::PortOut(kDacData, red);
  pc::PortOut(kDacData, green);
  pc::PortOut(kDacData, blue);
}

void GetDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  pc::PortOut(kDacReadIndex, index);
  const uint8_t r = pc::PortIn(kDacData);
  const uint8_t g = pc::PortIn(kDacData);
  const uint8_t b = pc::PortIn(kDacData);
  red = r;
  green = g;
  blue = b;
}

void WaitRetrace() {
  // Waits out a retrace already in progress; otherwise two quick calls could both return within
  // the same one.
  while ((pc::PortIn(kInputStatus) & kVerticalRetrace) != 0) {
  }
  while ((pc::PortIn(kInputStatus) & kVerticalRetrace) == 0) {
  }
}

// DAC components are six bits wide, so 64 passes bring even 63 down to 0. Darker components reach
// 0 earlier and stay there.
void FadeToBlack(int16_t first, int16_t last) {
  for (int pass = 0; pass < kFadeSteps; ++pass) {
    WaitRetrace();
    for (int16_t j = first; j <= last; ++j) {
      uint8_t r, g, b;
      const uint8_t index = static_cast<uint8_t>(j & 0xFF);
      GetDacEntry(index, r, g, b);
      if (r > 0) --r;
      if (g > 0) --g;
      if (b > 0) --b;
      SetDacEntry(index, r, g, b);
      if (j == INT16_MAX) break;  // the counter would wrap
    }
  }
}

// Neither coordinate is checked: y must be below 200, and an x of 320 or more lands on a later
// row.
void PutPixel(uint16_t x, uint16_t y, uint8_t colour, uint16_t segment) {
  const uint16_t offset = static_cast<uint16_t>(RowOffsets[y] + x);
  pc::MemWrite(segment, offset, colour);
}
