// A board the intro can advertise in place of its compiled-in one: the scroller's message,
// the exit screen's lines with their rows, and the song, every text in code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/music/hsc_format.h"

namespace host {

constexpr size_t kMaxScrollLength = 255;  // the run-time's strings hold 255
constexpr size_t kMaxBoardLines = 8;
constexpr size_t kMaxLineLength = 80;     // one whole row; the cursor wraps below it
constexpr uint8_t kLastBoardRow = 24;     // a line end on row 25 scrolls the screen
// The largest song the kit plays: 50 patterns.
constexpr size_t kMaxSongBytes = pc::hsc::kPatternOffset + 50 * pc::hsc::kPatternSize;

struct BoardLine {
  uint8_t row = 1;            // from 1
  std::vector<uint8_t> text;  // may be empty: the line then only ends a line
};

struct Board {
  std::vector<uint8_t> scroll;   // 1 to 255 characters
  std::vector<BoardLine> lines;  // typed in this order
  std::vector<uint8_t> song;     // an HSC image; empty: the compiled-in song
  std::string file;              // where it was read, for messages and the summary
  std::string song_file;         // as the board file names it; empty with the compiled-in song
  std::string song_path;         // where it was read (the board file's folder taken in)
};

// The compiled-in board, as a board value (its song left empty: the compiled-in one).
Board BuiltInBoard();

// The compact form: what the DOS program's data block and a link carry. Bytes:
//   scroll length (1..255), the scroll text;
//   line count (0..8), then each line's row, length and text;
//   song size (16 bits, low byte first; 0 = the compiled-in song), the song.
std::vector<uint8_t> PackBoard(const Board& board);

// The board a compact form holds, checked as a board file is (every limit, the console's
// controls kept out of the lines, the song by the song check), with nothing after it.
// False with `error`, one line saying what is wrong and where ("line 2: ...").
bool UnpackBoard(const uint8_t* data, size_t size, Board& board, std::string& error);

// The largest compact form a board can have: the longest texts and a song of 50 patterns.
size_t MaxPackedBoardSize();

// What the console does with a code in an exit line ("the bell", ...), or null when it
// shows it: such codes are kept out of the lines.
const char* ConsoleControl(uint8_t code);

// The index of the first line that, empty, would end a line on row 25 (the cursor left
// there by a line on the last row) and scroll the screen; -1 when there is none.
int LineEndingOffScreen(const Board& board);

// CRC-32 (the zip one) of the compact form: names a board's content in a run's summary.
uint32_t BoardChecksum(const Board& board);
std::string ChecksumText(uint32_t checksum);  // eight hex digits

}  // namespace host
