// Runs the intro with no window and no sound device, as fast as the CPU allows, and
// writes what was asked for: trace, frames, screen dump, sound, recording.
#pragma once

#include "host/run/options.h"

namespace host {

int RunHeadless(const Options& options);

}  // namespace host
