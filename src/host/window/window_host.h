// The window host: the intro in real time in a window that plays the PC's monitor, its
// sound on the host's audio device, the host's keyboard as the PC's.
#pragma once

#include "host/run/options.h"

namespace host {

// Returns the exit status: the program's exit code, 0 for a closed window, 129, 130 or
// 143 for SIGHUP, SIGINT or SIGTERM, 1 without a display, 2 when recording cannot start
// or fails.
int RunWindow(const Options& options);

}  // namespace host
