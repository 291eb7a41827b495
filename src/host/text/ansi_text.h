// The text screen left behind, for a terminal: when the window closes at the end of the
// program, the rows it showed are printed with their colours as ANSI escape sequences,
// so what the last screen said stays readable, as it stayed on the DOS screen.
#pragma once

#include <cstdint>
#include <string>

#include "pc/vga/frame.h"

namespace host {

// The rows from the first to the last one that is not blank (a row is blank when every
// cell is a space on black), each without its blank tail, characters in UTF-8, colours
// as the 16 ANSI colours, grey on black as the terminal's own colours. Every line ends
// with the colours reset. Empty when the whole screen is blank.
std::string AnsiText(const pc::Frame& text_frame);

// The columns of `row` up to its last cell that is not blank (a space, NUL or FFh on a
// black background); 0 for a blank row.
int UsedColumns(const pc::Frame& text_frame, int row);

}  // namespace host
