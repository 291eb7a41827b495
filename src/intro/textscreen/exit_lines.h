// The eight advertisement lines of the exit screen and the rows they are typed on.
#pragma once

#include <array>
#include <cstdint>

#include "intro/pstring.h"

struct ExitLine {
  PString text;  // leading blanks included, no trailing blanks
  uint8_t row;   // screen row, from 1
};

// In typing order: rows 1 to 7, then 9; row 8 stays blank.
extern const std::array<ExitLine, 8> ExitLines;
