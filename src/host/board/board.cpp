/*
 * Turns a board into the byte string the DOS program reads, starting from the compiled-in board if
 * wanted, and identifies a board by the CRC of those same bytes.
 */
#include "host/board/board.h"

#include <cstdio>

#include "host/capture/crc32.h"
#include "intro/assets/advertised_board.h"

namespace host {

namespace {

std::vector<uint8_t> Chars(const PString& s) { return {s.chars.begin(), s.chars.begin() + s.length}; }

}  // namespace

// The song stays empty, so it packs as size 0, which selects the compiled-in song.
Board BuiltInBoard() {
  Board board;
  board.scroll = Chars(*kBuiltInBoard.scroll_text);
  for (uint8_t i = 0; i < kBuiltInBoard.exit_line_count; ++i) {
    board.lines.push_back({kBuiltInBoard.exit_lines[i].row, Chars(kBuiltInBoard.exit_lines[i].text)});
  }
  return board;
}

// The caller keeps sizes within their fields: 255 for the scroll and each line's text, 65535 for
// the song.
std::vector<uint8_t> PackBoard(const Board& board) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(board.scroll.size()));
  out.insert(out.end(), board.scroll.begin(), board.scroll.end());
  out.push_back(static_cast<uint8_t>(board.lines.size()));
  for (const BoardLine& line : board.lines) {
    out.push_back(line.row);
    out.push_back(static_cast<uint8_t>(line.text.size()));
    out.insert(out.end(), line.text.begin(), line.text.end());
  }
  // Low byte first: a song of 0x0123 bytes is stored as 23 01.
  const auto song_size = static_cast<uint16_t>(board.song.size());
  out.push_back(static_cast<uint8_t>(song_size & 0xFF));
  out.push_back(static_cast<uint8_t>(song_size >> 8));
  out.insert(out.end(), board.song.begin(), board.song.end());
  return out;
}

uint32_t BoardChecksum(const Board& board) {
  const std::vector<uint8_t> packed = PackBoard(board);
  Crc32 crc;
  crc.Add(packed.data(), packed.size());
  return crc.Value();
}

std::string ChecksumText(uint32_t checksum) {
  char text[16];
  // Zero-padded to eight digits: 0x1a2b gives "00001a2b".
  std::snprintf(text, sizeof text, "%08x", checksum);
  return text;
}

}  // namespace host
