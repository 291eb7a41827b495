// A board written as a board file (the editor page's download): TOML that the board file
// reader reads back as the same board.
#pragma once

#include <string>

#include "host/board/board.h"

namespace host {

// The board file of `board`; its song named as board.song_file, to lie beside it. A NUL,
// which no board file can hold, is written as the space the screen shows for it.
std::string BoardFileText(const Board& board);

}  // namespace host
