/*
 * Unpacks SDL's modifier mask into separate flags and looks the key up by scancode, so by position
 * and not by the host's layout.
 */
#include "host/window/sdl_keys.h"

namespace host {

std::optional<PcKey> PcKeyFor(const SDL_Keysym& key) {
  KeyModifiers modifiers;
  modifiers.shift = (key.mod & KMOD_SHIFT) != 0;
  modifiers.ctrl = (key.mod & KMOD_CTRL) != 0;
  modifiers.alt = (key.mod & KMOD_ALT) != 0;
  modifiers.caps_lock = (key.mod & KMOD_CAPS) != 0;
  modifiers.num_lock = (key.mod & KMOD_NUM) != 0;
  return PcKeyForUsage(static_cast<int>(key.scancode), modifiers);
}

}  // namespace host
