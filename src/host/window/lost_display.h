// A display that goes away mid-run (the X server ends, or drops the connection): the X
// library's default is to end the program there and then, its files half written. Here
// the loss is only noted; the run core asks for it as for a break signal and ends the
// run the same way, music stopped and every file complete, with its own status.
#pragma once

#include <SDL.h>

namespace host {

// Takes over the X library's fatal-error handling for the display `window` is on, when
// it is on X (other video drivers report a lost display by other means, or not at all).
void WatchForLostDisplay(SDL_Window* window);

// True once the connection to the display is gone.
bool DisplayLost();

}  // namespace host
