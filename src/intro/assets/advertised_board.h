// The board a run advertises, as one whole: the scroller's message, the exit screen's lines
// and the song. It names the compiled-in board's parts until the host, or the DOS program
// from its data block, names those of another board before the program starts.
#pragma once

#include <cstdint>

#include "intro/pstring.h"
#include "intro/textscreen/exit_lines.h"

struct AdvertisedBoard {
  const PString* scroll_text;  // at least one character
  const ExitLine* exit_lines;  // typed in this order
  uint8_t exit_line_count;     // 0 to 8
  const uint8_t* song;         // an HSC image the kit can play
  uint16_t song_size;
};

extern const AdvertisedBoard kBuiltInBoard;
extern AdvertisedBoard Board;
