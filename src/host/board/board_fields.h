// A board as the editor page's fields hold it: the texts as typed (UTF-8), the rows as
// typed, the song loaded. Checked field by field with the board file's own checks, so
// that each fault shows at the field it concerns before anything runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/board/board.h"

namespace host {

struct BoardFields {
  struct Line {
    std::string row;   // as typed: a whole number is expected
    std::string text;  // UTF-8
  };
  std::string scroll;  // UTF-8
  std::vector<Line> lines;
  std::string song_name;  // empty: the compiled-in song
  std::vector<uint8_t> song;
};

struct FieldFault {
  std::string key;  // the field, as a board file names it: "scroll", "line[2].row", "song"
  std::string message;
};

// Every field's first fault, in the fields' order; none when the board is good, and
// `board` then holds it (its song named by the song's name).
std::vector<FieldFault> CheckBoardFields(const BoardFields& fields, Board& board);

// The fields that hold `board`: its texts in UTF-8, its rows in digits.
BoardFields FieldsOfBoard(const Board& board);

}  // namespace host
