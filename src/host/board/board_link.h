// A board carried in the page's address: "#board=" and the compact form in base64url, in
// the fragment, which the browser never sends to a server (and no server limits).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/board/board.h"

namespace host {

// The longest board a link carries, in characters after "board=": the largest board there is.
size_t MaxBoardLinkLength();

// "#board=..." for `board`.
std::string BoardLinkFragment(const Board& board);

// The board of the page's fragment (`fragment` with or without its '#'); an empty fragment
// is no board. False with `error`, one line, when the fragment is not "board=" and a
// board packed and checked as the DOS program's data block holds it.
bool BoardFromFragment(std::string_view fragment, bool& has_board, Board& board, std::string& error);

}  // namespace host
