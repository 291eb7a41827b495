// SINETAB FILE: the scroller's two sine tables as the program builds them at start, from
// the same source (InitScroller), on this PC's FPU: WaveA's 251 entries, then WaveB's 181,
// each a little-endian 16-bit word. The check compares them with the native build's.
#include "intro/effects/sine_scroller.h"
#include "tool.h"

namespace {
uint8_t image[2 * (251 + 181)];
}  // namespace

int dos::Main() {
  char name[64];
  tool::FileNameArgument(name, sizeof name, "SINETAB.BIN");
  InitScroller();
  size_t at = 0;
  for (int16_t v : WaveA) {
    image[at++] = static_cast<uint8_t>(v);
    image[at++] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  }
  for (int16_t v : WaveB) {
    image[at++] = static_cast<uint8_t>(v);
    image[at++] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  }
  return tool::WriteFile(name, image, sizeof image) ? 0 : 2;
}
