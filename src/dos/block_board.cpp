// The board a patched image carries, taken in the compiled-in one's place before the
// program starts. The start-up has moved it past the zeroed data; its texts go into the
// run-time's own string forms here, its song is played where it lies.
#include "dos/dos_side.h"
#include "intro/assets/advertised_board.h"

extern "C" {
extern uint8_t __board_start[];
}

namespace {

constexpr uint8_t kMostLines = 8;

PString BoardScroll;
ExitLine BoardLines[kMostLines];

const uint8_t* TakeText(const uint8_t* p, PString& text) {
  text.length = *p++;
  for (uint16_t i = 0; i < text.length; ++i) text.chars[i] = *p++;
  return p;
}

}  // namespace

namespace dos {

void TakeBlockBoard() {
  if (BlockBoardSize() == 0) return;
  const uint8_t* p = TakeText(__board_start, BoardScroll);
  uint8_t count = *p++;
  if (count > kMostLines) count = kMostLines;
  for (uint8_t i = 0; i < count; ++i) {
    BoardLines[i].row = *p++;
    p = TakeText(p, BoardLines[i].text);
  }
  const auto song_size = static_cast<uint16_t>(p[0] | p[1] << 8);
  Board.scroll_text = &BoardScroll;
  Board.exit_lines = BoardLines;
  Board.exit_line_count = count;
  if (song_size != 0) {
    Board.song = p + 2;
    Board.song_size = song_size;
  }
}

}  // namespace dos
