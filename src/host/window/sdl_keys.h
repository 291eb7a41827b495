// Keys of the host keyboard as the PC's BIOS would have put them in its buffer: the scan
// code of the PC keyboard (set 1, US layout, by the key's position) and the character
// the BIOS gives for it with the current Shift, Ctrl, Alt, Caps Lock and Num Lock state.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace host {

struct PcKey {
  uint8_t scan;
  uint8_t ascii;
};

// Nothing for keys that put nothing in the buffer: lone modifiers and lock keys, and keys
// the PC keyboard does not have.
std::optional<PcKey> PcKeyFor(const SDL_Keysym& key);

}  // namespace host
