// Types one line of the exit screen, swept left to right by a six-character colour band
// that leaves the typed text light grey.
#pragma once

#include <cstdint>

#include "intro/pstring.h"

// Types `text` on screen row `row` (from 1), starting in column 1, with one 40 ms pause
// per character; ends with a line end and the text colour at black.
void TypeOnLine(const PString& text, uint8_t row);
