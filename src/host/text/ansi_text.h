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
// with the colours reset. Empty when the whole screen is blank. Without `colours`, the
// same text with no escape sequence at all.
std::string AnsiText(const pc::Frame& text_frame, bool colours = true);

// Whether the terminal is to be given colours, from the environment's NO_COLOR and TERM
// (nullptr: not set): not when NO_COLOR is set to anything but the empty string, nor
// for a dumb terminal.
bool TerminalTakesColours(const char* no_color, const char* term);

// The columns of `row` up to its last cell that is not blank (a space, NUL or FFh on a
// black background); 0 for a blank row.
int UsedColumns(const pc::Frame& text_frame, int row);

}  // namespace host
