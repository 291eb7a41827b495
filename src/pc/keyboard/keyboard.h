// The BIOS keyboard buffer: a ring of 16 words (scan code high, character low) that
// holds at most 15 keys, and the Ctrl-Break request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

class Keyboard {
 public:
  static constexpr int kCapacity = 15;

  // A key press as the BIOS keyboard handler stores it. Shift, Ctrl, Alt and the lock
  // keys alone put nothing in the buffer; a key arriving at a full buffer is lost.
  // Returns whether the key entered the buffer.
  bool Press(uint8_t scan, uint8_t ascii);
  static bool IsModifierOnly(uint8_t scan);

  bool Pending() const { return head_ != tail_; }
  int Count() const { return (tail_ - head_ + kSlots) % kSlots; }
  // The i-th key waiting, oldest first (i < Count()), as the buffer in the BIOS data
  // area holds it. Nothing in this PC takes keys out: the program only tests for one.
  uint16_t Waiting(int i) const { return slots_[static_cast<size_t>((head_ + i) % kSlots)]; }
  // Ctrl-Break: the buffer is emptied and holds the single word 0000h.
  void CtrlBreak();

 private:
  static constexpr int kSlots = kCapacity + 1;
  std::array<uint16_t, kSlots> slots_{};
  int head_ = 0;
  int tail_ = 0;
};

}  // namespace pc
