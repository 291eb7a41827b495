// What the parts of the DOS side of the program's face need of each other.
#pragma once

#include <cstdint>

namespace dos {

// The data block's fixed seed, if its flag asks for one.
bool BlockFixedSeed(uint32_t& seed);
// The size of the board appended to the image (0: none), and that board, if any, in the
// compiled-in one's place.
uint16_t BlockBoardSize();
void TakeBlockBoard();

// Interrupt vectors, through DOS (INT 21h AH=35h / 25h). A handler is one of our own
// stubs, at an offset in our segment.
struct Vector {
  uint16_t offset = 0, segment = 0;
};
Vector GetVector(uint8_t number);
void SetVector(uint8_t number, Vector vector);
void SetVectorHere(uint8_t number, void (*stub)());

// A break request (Ctrl+Break, or DOS's Ctrl+C check) since the hooks went in.
void InstallBreakHooks();
void RemoveBreakHooks();
bool BreakRequested();
void NoteBreak();

// The console's start-up: the start-up text mode recorded, the kit's credit line.
void ConsoleStartup();
void MusicKitStartup();
// The music kit's exit procedure: the tick handler out, the chip silent.
void MusicExit();

// The x87 at hand can compute the sine tables (fsin: a 387, or a 486DX and later).
bool HaveFpu387();

// Writes a DOS string ending in '$' (INT 21h AH=09h).
void DosPrint(const char* text);

}  // namespace dos
