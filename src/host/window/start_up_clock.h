// How long the program has been running, from its process's start as the kernel records
// it: the time to the first frame includes loading the program and its libraries.
#pragma once

#include "pc/clock.h"

namespace host {

// Since the process started. The kernel keeps that start in clock ticks (1/100 s), so
// this may be up to one tick more than the truth. Without /proc it counts from the
// first of this program's code that ran, loading not included.
pc::Nanoseconds SinceProcessStart();

}  // namespace host
