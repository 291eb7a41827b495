// The DOS program (BBSINTRO.COM) embedded at build time, and its data block patched for a
// fixed seed and for a board: what --write-com writes and the editor page downloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/board/board.h"

namespace host {

// The embedded image as built; empty when this build could not make it.
std::vector<uint8_t> BuiltComImage();

// The image with its data block set to take `seed` instead of the time of day (the image
// as built without one). False, with `error` saying why, when the image holds no block
// of the layout this program knows.
bool PatchComImage(std::vector<uint8_t>& image, std::optional<uint32_t> seed, std::string& error);

// The image with `board` in its data block, appended to it, in the compiled-in board's
// place; the image as it is when `board` is the compiled-in board. False, with `error`
// saying why, when the image's block cannot carry one or the board does not fit the
// program's one segment (the message then gives the largest song that fits).
bool PatchComBoard(std::vector<uint8_t>& image, const Board& board, std::string& error);

}  // namespace host
