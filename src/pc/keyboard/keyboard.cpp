#include "pc/keyboard/keyboard.h"

namespace pc {

bool Keyboard::IsModifierOnly(uint8_t scan) {
  switch (scan & 0x7F) {
    case 0x1D:  // Ctrl
    case 0x2A:  // left Shift
    case 0x36:  // right Shift
    case 0x38:  // Alt
    case 0x3A:  // Caps Lock
    case 0x45:  // Num Lock
    case 0x46:  // Scroll Lock
      return true;
    default:
      return false;
  }
}

bool Keyboard::Press(uint8_t scan, uint8_t ascii) {
  if (IsModifierOnly(scan)) return false;
  const int next = (tail_ + 1) % kSlots;
  if (next == head_) return false;
  slots_[tail_] = static_cast<uint16_t>(scan << 8 | ascii);
  tail_ = next;
  return true;
}

void Keyboard::CtrlBreak() {
  head_ = 0;
  slots_[0] = 0x0000;
  tail_ = 1;
}

}  // namespace pc
