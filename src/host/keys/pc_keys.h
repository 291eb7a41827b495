// Keys of a modern keyboard as the PC's BIOS would have put them in its buffer: the scan
// code of the PC keyboard (set 1, US layout, by the key's position) and the character
// the BIOS gives for it with the current Shift, Ctrl, Alt, Caps Lock and Num Lock state.
// Keys are named by position as a USB keyboard reports them (HID usage page 07h), which
// is also how SDL's scancodes and the browser's KeyboardEvent.code name them.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

struct PcKey {
  uint8_t scan;
  uint8_t ascii;
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// Nothing for keys that put nothing in the buffer: lone modifiers and lock keys, and keys
// the PC keyboard does not have.
std::optional<PcKey> PcKeyForUsage(int usage, KeyModifiers modifiers);

}  // namespace host
