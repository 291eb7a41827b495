// Runs the intro with no window and no sound device, as fast as the CPU allows, and
// writes what was asked for: trace, frames, screen dump, sound.
#pragma once

#include "host/options.h"

namespace host {

int RunHeadless(const Options& options);
// Hundredths of a second since local midnight, the PC's time of day at power-on.
uint32_t LocalTimeOfDayCentis();

}  // namespace host
