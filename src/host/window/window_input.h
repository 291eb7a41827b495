// The window's input: its events read once a frame, sorted into what they ask for. Host
// hotkeys (fullscreen, screenshot) never reach the PC; every other key goes to it as the
// PC keyboard would have put it in the BIOS buffer.
#pragma once

#include <SDL.h>

#include <vector>

#include "host/window/sdl_keys.h"

namespace host {

struct WindowInput {
  bool close = false;           // the window closed, or the session ending
  bool redraw = false;          // exposed, resized or restored: the picture again
  bool display_changed = false;  // moved, perhaps to a display of another refresh rate
  int fullscreen_toggles = 0;   // Alt+Enter or F11
  int screenshots = 0;          // Ctrl+F5
  std::vector<PcKey> keys;      // for the PC, in order
};

// Reads every event waiting. Keys after a close are dropped: the run is ending.
WindowInput PollWindowInput();

}  // namespace host
