/*
 * Turns the packed bytes of a board into a Board: the scroll text, then the placed lines, then the
 * song's size and bytes. One position, at_, moves forward through the data, and the first step
 * that fails leaves its reason in error_ and returns false up to Read, which hands the reason to
 * the caller. Checks on the board as a whole, leftover bytes and line endings, run once both parts
 * are in.
 */
#include <string>

#include "host/board/board.h"
#include "host/board/song_check.h"

namespace host {

namespace {

// Reads the compact form front to back; every step says what it expected when the bytes end.
class Unpacker {
 public:
  Unpacker(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Read(Board& board, std::string& error) {
    // Texts appends to the lines, so the board must start empty. After a failure it keeps what was
    // unpacked before the fault.
    board = Board{};
    if (!Texts(board) || !Song(board)) {
      error = error_;
      return false;
    }
    if (at_ != size_) return Fail(error, std::to_string(size_ - at_) + " bytes follow the board's song");
    if (const int off = LineEndingOffScreen(board); off >= 0) {
      return Fail(error, "line " + std::to_string(off + 1) + ": an empty line after a line on row " +
                             std::to_string(kLastBoardRow) + " ends a line on row 25, which scrolls the screen");
    }
    return true;
  }

 private:
  bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
  }
  // Returns false so that a step can record its reason and give up in one statement.
  bool Stop(std::string message) { return Fail(error_, std::move(message)); }

  bool Byte(const char* what, uint8_t& out) {
    if (at_ >= size_) return Stop(std::string("it ends before ") + what);
    out = data_[at_++];
    return true;
  }

  bool Bytes(const char* what, size_t count, std::vector<uint8_t>& out) {
    // Subtracting keeps the test from wrapping on a large count, and at_ does not pass size_. A
    // count of 0 succeeds and leaves `out` empty.
    if (size_ - at_ < count) return Stop(std::string("it ends inside ") + what);
    out.assign(data_ + at_, data_ + at_ + count);
    at_ += count;
    return true;
  }

  bool Texts(Board& board) {
    uint8_t length = 0;
    if (!Byte("the scroll text's length", length)) return false;
    if (length == 0) return Stop("its scroll text is empty; it has 1 to " + std::to_string(kMaxScrollLength));
    if (!Bytes("the scroll text", length, board.scroll)) return false;
    uint8_t count = 0;
    if (!Byte("its line count", count)) return false;
    if (count > kMaxBoardLines) {
      return Stop("it has " + std::to_string(count) + " lines; a board has at most " + std::to_string(kMaxBoardLines));
    }
    for (uint8_t i = 0; i < count; ++i) {
      const std::string name = "line " + std::to_string(i + 1);
      BoardLine line;
      if (!Byte("a line's row", line.row) || !Byte("a line's length", length)) return false;
      if (line.row < 1 || line.row > kLastBoardRow) {
        return Stop(name + ": the row must be 1 to " + std::to_string(kLastBoardRow) + ", not " +
                    std::to_string(line.row));
      }
      if (length > kMaxLineLength) {
        return Stop(name + ": a line has at most " + std::to_string(kMaxLineLength) + " characters, not " +
                    std::to_string(length));
      }
      if (!Bytes("a line's text", length, line.text)) return false;
      for (size_t k = 0; k < line.text.size(); ++k) {
        if (const char* acts = ConsoleControl(line.text[k]); acts != nullptr) {
          return Stop(name + ": character " + std::to_string(k + 1) + " is a code the console takes as " + acts +
                      "; exit lines cannot show it");
        }
      }
      board.lines.push_back(std::move(line));
    }
    return true;
  }

  bool Song(Board& board) {
    uint8_t low = 0;
    uint8_t high = 0;
    if (!Byte("its song's size", low) || !Byte("its song's size", high)) return false;
    // Low byte first: the bytes 34h 12h give 1234h, 4660 bytes.
    const size_t song_size = static_cast<size_t>(low | high << 8);
    if (song_size > kMaxSongBytes) {
      return Stop("its song has " + std::to_string(song_size) + " bytes; the kit plays songs of at most " +
                  std::to_string(kMaxSongBytes));
    }
    if (!Bytes("its song", song_size, board.song)) return false;
    // A size of 0 means a board without a song. It must return here, since CheckSong refuses an
    // empty image as too short.
    if (board.song.empty()) return true;
    if (const std::string reason = CheckSong(board.song.data(), board.song.size()); !reason.empty()) {
      return Stop("its song is none the music kit can play: " + reason);
    }
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  std::string error_;
};

}  // namespace

bool UnpackBoard(const uint8_t* data, size_t size, Board& board, std::string& error) {
  return Unpacker(data, size).Read(board, error);
}

size_t MaxPackedBoardSize() {
  // In packed order: the scroll length and text, the line count, a row and a length byte before
  // each line's text, then the two-byte song size and the song.
  return 1 + kMaxScrollLength + 1 + kMaxBoardLines * (2 + kMaxLineLength) + 2 + kMaxSongBytes;
}

// The phrase completes the "takes as" message in Texts; null means the code is none of these four.
const char* ConsoleControl(uint8_t code) {
  switch (code) {
    case 0x07: return "the bell";
    case 0x08: return "a backspace";
    case 0x0A: return "a line feed";
    case 0x0D: return "a carriage return";
    default: return nullptr;
  }
}

// A line types nothing when empty and only ends a line where the cursor is: after a line
// on row 24 that is row 25, and the screen would scroll.
int LineEndingOffScreen(const Board& board) {
  uint8_t cursor_row = 1;
  for (size_t i = 0; i < board.lines.size(); ++i) {
    const BoardLine& line = board.lines[i];
    if (line.text.empty() && cursor_row > kLastBoardRow) return static_cast<int>(i);
    cursor_row = static_cast<uint8_t>((line.text.empty() ? cursor_row : line.row) + 1);
  }
  return -1;
}

}  // namespace host
