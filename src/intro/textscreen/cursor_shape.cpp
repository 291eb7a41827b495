#include "intro/textscreen/cursor_shape.h"

#include "pc/dos.h"

namespace {
constexpr uint16_t kSetCursorType = 0x0100;  // AH = 01h
constexpr uint16_t kHidden = 0x2808;         // start 08h with bit 5 (cursor off), end 08h
constexpr uint16_t kShown = 0x0808;          // scan line 8 to scan line 8
}  // namespace

void SetCursorShape(uint8_t show) {
  if (show > 1) return;
  pc::Registers regs;
  regs.ax = kSetCursorType;
  regs.cx = show == 0 ? kHidden : kShown;
  pc::Int10h(regs);
}
