// The board file: TOML in UTF-8, read and checked whole before anything runs.
//
//   scroll = "Thanks for calling ..."   # the scroller's message, 1 to 255 characters
//   song = "tune.hsc"                   # optional: an HSC song beside this file or below it
//   [[line]]                            # up to eight, typed in the order given
//   row = 1                             # 1 to 24
//   text = "   The Iron Lantern"        # up to 80 characters; may be empty
//
// Texts are stored in code page 437; a character the code page lacks is refused, and so
// are, in lines, the codes the console acts on (bell, backspace, line feed, return).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/board/board.h"

namespace host {

// Reads the song a board file names (as written there) into `bytes`; false with `error`.
using SongReader = std::function<bool(const std::string& name, std::vector<uint8_t>& bytes, std::string& error)>;

// The board in `text`, read from a file called `file_name` (for messages). Every error
// is one line: "FILE:LINE:COLUMN: key 'K': what is wrong" (no key when the TOML itself
// is bad). False with `error` set.
bool ParseBoard(std::string_view text, const std::string& file_name, const SongReader& read_song, Board& board,
                std::string& error);

// Whether a board file's song name stays in its folder: relative, without '..'. False
// with `error` saying so.
bool SongNameInside(const std::string& name, std::string& error);

// The board file at `path`, its song read from beside it (never from outside its folder).
bool LoadBoardFile(const std::string& path, Board& board, std::string& error);

// What --check-board prints: the file, its checksum, the texts' lengths, the song.
std::string BoardSummary(const Board& board);

}  // namespace host
