// --write-com: the DOS program built beside this one, its data block patched for a fixed
// seed and for a board when they are given (com_image.h), written to a file.
#pragma once

#include <string>

#include "host/board/board.h"
#include "host/run/com_image.h"
#include "host/run/options.h"

namespace host {

// For --check-board: whether the board fits the DOS program, one line.
std::string ComFitSummary(const Board& board);

// Writes the file --write-com names: the same checks as every output (no other output
// naming the same file), then the image. An error message, or empty.
std::string WriteComFile(const Options& options);

}  // namespace host
