// A board put in for a run: the intro sees its texts, rows and song, and the compiled-in
// board is back when the run is over.
#include "host/board/board_in_use.h"

#include <gtest/gtest.h>

#include "intro/assets/song_image.h"

namespace host {
namespace {

TEST(BoardInUseTest, TheIntroSeesTheBoardForTheRunOnly) {
  Board board;
  board.scroll = {'h', 'i', 0xDB};
  board.lines = {{5, {0xC9, 0xCD}}, {2, {}}};
  {
    const BoardInUse in_use(board);
    ASSERT_EQ(::Board.scroll_text->length, 3);
    EXPECT_EQ(::Board.scroll_text->At(3), 0xDB);
    ASSERT_EQ(::Board.exit_line_count, 2);
    EXPECT_EQ(::Board.exit_lines[0].row, 5);
    EXPECT_EQ(::Board.exit_lines[0].text.length, 2);
    EXPECT_EQ(::Board.exit_lines[0].text.At(1), 0xC9);
    EXPECT_EQ(::Board.exit_lines[1].text.length, 0);
    EXPECT_EQ(::Board.song, SongImage.data()) << "no song of its own: the compiled-in one";
  }
  EXPECT_EQ(::Board.scroll_text, kBuiltInBoard.scroll_text);
  EXPECT_EQ(::Board.exit_lines, kBuiltInBoard.exit_lines);
  EXPECT_EQ(::Board.exit_line_count, 8);
  board.song = {1, 2, 3};
  {
    const BoardInUse in_use(board);
    EXPECT_EQ(::Board.song_size, 3);
    EXPECT_EQ(::Board.song[2], 3);
  }
  EXPECT_EQ(::Board.song, kBuiltInBoard.song);
  EXPECT_EQ(::Board.song_size, kBuiltInBoard.song_size);
}

}  // namespace
}  // namespace host
