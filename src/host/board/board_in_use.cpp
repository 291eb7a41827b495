/*
 * Points the global ::Board at texts and a song owned by a BoardInUse, and restores its former
 * value on destruction. The object must therefore outlive every use of that board, and nested ones
 * must end in reverse order.
 */
#include "host/board/board_in_use.h"

#include <algorithm>

namespace host {

namespace {

PString Text(const std::vector<uint8_t>& chars) {
  PString s;
  // Anything beyond the string's capacity is cut off.
  s.length = static_cast<uint8_t>(std::min(chars.size(), s.chars.size()));
  std::copy_n(chars.begin(), s.length, s.chars.begin());
  return s;
}

}  // namespace

BoardInUse::BoardInUse(const Board& board) : scroll_(Text(board.scroll)), song_(board.song), previous_(::Board) {
  const size_t count = std::min(board.lines.size(), lines_.size());
  for (size_t i = 0; i < count; ++i) lines_[i] = {Text(board.lines[i].text), board.lines[i].row};
  ::Board = {&scroll_, lines_.data(), static_cast<uint8_t>(count), kBuiltInBoard.song, kBuiltInBoard.song_size};
  if (!song_.empty()) {
    ::Board.song = song_.data();
    ::Board.song_size = static_cast<uint16_t>(song_.size());
  }
}

BoardInUse::~BoardInUse() { ::Board = previous_; }

}  // namespace host
