// The DOS program's start-up and exit, shared by BBSINTRO.COM and the small DOS tools
// built the same way (cmake/Dos.cmake, add_dos_com).
#pragma once

#include <cstdint>

namespace dos {

// The program's own entry, called once the segments, the stack and the zeroed data are
// set up; its return value is the exit code.
int Main();

// The program segment prefix's command tail (PSP 80h): its length and its text.
uint8_t CommandTailLength();
const char* CommandTail();

// Ends the program with INT 21h AH=4Ch; nothing else runs.
[[noreturn]] void Exit(uint8_t code);

}  // namespace dos
