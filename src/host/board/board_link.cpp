/*
 * Carries a board through an address fragment: packed and base64url-encoded one way, checked,
 * decoded and unpacked the other. Each stage that fails ends the read with one line of error.
 */
#include "host/board/board_link.h"

#include <vector>

#include "host/text/base64url.h"

namespace host {

namespace {

constexpr std::string_view kKey = "board=";

}  // namespace

// Four characters for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
size_t MaxBoardLinkLength() { return (MaxPackedBoardSize() + 2) / 3 * 4; }

std::string BoardLinkFragment(const Board& board) {
  const std::vector<uint8_t> packed = PackBoard(board);
  return "#" + std::string(kKey) + EncodeBase64Url(packed.data(), packed.size());
}

bool BoardFromFragment(std::string_view fragment, bool& has_board, Board& board, std::string& error) {
  // An empty fragment returns true with this still false, so callers must test both results.
  has_board = false;
  if (!fragment.empty() && fragment.front() == '#') fragment.remove_prefix(1);
  if (fragment.empty()) return true;
  if (!fragment.starts_with(kKey)) {
    error = "the address's part after '#' holds a board as #board=..., nothing else";
    return false;
  }
  const std::string_view text = fragment.substr(kKey.size());
  // Measured before decoding, so overlong text is refused without being decoded.
  if (text.size() > MaxBoardLinkLength()) {
    error = "the board in the address is " + std::to_string(text.size()) + " characters long; a link carries at most " +
            std::to_string(MaxBoardLinkLength());
    return false;
  }
  std::vector<uint8_t> packed;
  std::string why;
  if (!DecodeBase64Url(text, packed, why)) {
    error = "the board in the address " + why;
    return false;
  }
  if (!UnpackBoard(packed.data(), packed.size(), board, why)) {
    error = "the board in the address: " + why;
    return false;
  }
  board.file = "the link";
  // The compact form carries no song name, so messages get this one.
  if (!board.song.empty()) board.song_file = "the link's song";
  has_board = true;
  return true;
}

}  // namespace host
