// Puts a board in the compiled-in one's place for a run: the intro's texts made from it,
// kept alive here, and the compiled-in board back when it ends.
#pragma once

#include <array>

#include "host/board/board.h"
#include "intro/assets/advertised_board.h"

namespace host {

class BoardInUse {
 public:
  explicit BoardInUse(const Board& board);
  ~BoardInUse();
  BoardInUse(const BoardInUse&) = delete;
  BoardInUse& operator=(const BoardInUse&) = delete;

 private:
  PString scroll_;
  std::array<ExitLine, kMaxBoardLines> lines_{};
  std::vector<uint8_t> song_;
  AdvertisedBoard previous_;
};

}  // namespace host
