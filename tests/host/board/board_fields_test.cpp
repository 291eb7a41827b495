// The editor page's fields: each fault at the field it concerns, in the board file's own
// words, all of them at once; good fields give the board a board file would; and the
// board file written for a board reads back as that board.
#include "host/board/board_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/board/board.h"
#include "host/board/board_file.h"
#include "host/board/board_file_text.h"
#include "intro/assets/song_image.h"

namespace host {
namespace {

// The compiled-in song's bytes, for tests that need a song CheckBoardFields accepts.
std::vector<uint8_t> TheSong() { return {SongImage.begin(), SongImage.end()}; }

// Fields without a fault, which the tests then spoil one way or another. There are two lines so
// that a case can aim at either, and the second stands on row 24 because an empty line appended
// after that one is a fault of its own.
BoardFields GoodFields() {
  BoardFields fields;
  fields.scroll = "Caf\u00e9 \u2591\u2592\u2593\u2588 \u266a";
  fields.lines = {{"3", "\u2554\u2550\u2557 hi"}, {"24", "last"}};
  return fields;
}

// The board a board file's text gives, its song read as `song`.
bool ReadBack(const std::string& text, const std::vector<uint8_t>& song, Board& board, std::string& error) {
  // Whatever name the board text gives, this reader answers with `song` and succeeds, so reading
  // back touches no files. It holds `song` by reference, which is enough because it is used only
  // inside this call.
  const SongReader reader = [&](const std::string&, std::vector<uint8_t>& bytes, std::string&) {
    bytes = song;
    return true;
  };
  return ParseBoard(text, "b.toml", reader, board, error);
}

TEST(BoardFieldsTest, GoodFieldsGiveTheBoardTheirBoardFileGives) {
  BoardFields fields = GoodFields();
  fields.song_name = "tune.hsc";
  fields.song = TheSong();
  Board board;
  ASSERT_TRUE(CheckBoardFields(fields, board).empty());
  // Eleven characters give eleven codes, though the UTF-8 text takes 22 bytes. The note becomes
  // 0Dh, which the scroll text may hold but a line may not.
  EXPECT_EQ(board.scroll, (std::vector<uint8_t>{'C', 'a', 'f', 0x82, ' ', 0xB0, 0xB1, 0xB2, 0xDB, ' ', 0x0D}));
  ASSERT_EQ(board.lines.size(), 2u);
  EXPECT_EQ(board.lines[0].row, 3);
  EXPECT_EQ(board.lines[1].row, 24);
  EXPECT_EQ(board.song_file, "tune.hsc");
  Board read;
  std::string error;
  ASSERT_TRUE(ReadBack(BoardFileText(board), fields.song, read, error)) << error;
  EXPECT_EQ(PackBoard(read), PackBoard(board));
  // The packed form holds the song's bytes but not its name, so the name needs a comparison of its
  // own.
  EXPECT_EQ(read.song_file, "tune.hsc");
}

// Each case: what the fields hold wrong, and the faults expected, key and part of the
// message, in order.
TEST(BoardFieldsTest, EachFaultShowsAtItsFieldInTheBoardFilesWords) {
  // `spoil` is a plain function pointer, so the lambdas below cannot capture anything; each
  // changes only the fields it is handed.
  struct Case {
    const char* what;
    void (*spoil)(BoardFields&);
    std::vector<std::pair<std::string, std::string>> faults;
  };
  // Limits are tried one step past the end: 256 characters for 255, 81 for 80, rows 0 and 25
  // around 1 to 24, nine lines for eight. Keys count lines from 1, so a fault in lines[1] is
  // expected at line[2]. The huge row has more digits than a 64-bit integer can hold and must
  // still come out as a range fault.
  const Case cases[] = {
      {"scroll empty", [](BoardFields& f) { f.scroll.clear(); }, {{"scroll", "1 to 255 characters, not 0"}}},
      {"scroll too long", [](BoardFields& f) { f.scroll.assign(256, 's'); }, {{"scroll", "not 256"}}},
      {"outside code page 437", [](BoardFields& f) { f.scroll = "5 \u20ac"; },
       {{"scroll", "character 3, '\u20ac' (U+20AC), is not in code page 437"}}},
      {"row empty", [](BoardFields& f) { f.lines[1].row.clear(); }, {{"line[2].row", "no row"}}},
      {"row not a number", [](BoardFields& f) { f.lines[0].row = "2.5"; }, {{"line[1].row", "not '2.5'"}}},
      {"row 0", [](BoardFields& f) { f.lines[0].row = "0"; }, {{"line[1].row", "1 to 24"}}},
      {"row 25", [](BoardFields& f) { f.lines[0].row = "25"; }, {{"line[1].row", "not 25"}}},
      {"row negative", [](BoardFields& f) { f.lines[0].row = "-1"; }, {{"line[1].row", "not -1"}}},
      {"row huge", [](BoardFields& f) { f.lines[0].row = "99999999999999999999999"; }, {{"line[1].row", "1 to 24"}}},
      {"line too long", [](BoardFields& f) { f.lines[1].text.assign(81, 'x'); }, {{"line[2].text", "at most 80"}}},
      {"the console's return in a line", [](BoardFields& f) { f.lines[0].text = "do \u266a"; },
       {{"line[1].text", "character 4, '\u266a' (U+266A), is code 0Dh"}}},
      {"nine lines", [](BoardFields& f) { f.lines.resize(9, {"1", "x"}); }, {{"line", "at most 8"}}},
      {"an empty line after row 24", [](BoardFields& f) { f.lines.push_back({"5", ""}); },
       {{"line[3].text", "scrolls the screen"}}},
      {"no HSC song", [](BoardFields& f) { f.song_name = "notes.txt"; f.song = {'l', 'a'}; },
       {{"song", "notes.txt is no song the music kit can play"}}},
      {"a song too large", [](BoardFields& f) { f.song_name = "big.hsc"; f.song.assign(kMaxSongBytes + 1, 0); },
       {{"song", "larger than"}}},
      {"every field at once",
       [](BoardFields& f) {
         // Five faults are expected in the order of the page: the scroll text, each line's row
         // before its text, then the song. The bullet is code 07h, the bell. The song has a name
         // but no bytes, and the name alone is enough to have it checked.
         f.scroll.clear();
         f.lines[0].row = "x";
         f.lines[0].text = "\u2022";
         f.lines[1].text.assign(90, '-');
         f.song_name = "a.hsc";
       },
       {{"scroll", "not 0"}, {"line[1].row", "not 'x'"}, {"line[1].text", "bell"}, {"line[2].text", "not 90"},
        {"song", "a.hsc is no song"}}},
  };
  for (const Case& c : cases) {
    BoardFields fields = GoodFields();
    c.spoil(fields);
    // Starting from the built-in board lets the last check of the loop see whether a refused set
    // of fields wrote anything into it.
    Board board = BuiltInBoard();
    const std::vector<FieldFault> faults = CheckBoardFields(fields, board);
    // This has to stop the test when the counts differ, because the loop below indexes the
    // expected faults by the same i.
    ASSERT_EQ(faults.size(), c.faults.size()) << c.what << ": " << (faults.empty() ? "" : faults[0].message);
    for (size_t i = 0; i < faults.size(); ++i) {
      EXPECT_EQ(faults[i].key, c.faults[i].first) << c.what;
      EXPECT_NE(faults[i].message.find(c.faults[i].second), std::string::npos) << c.what << ": " << faults[i].message;
      EXPECT_EQ(faults[i].message.find('\n'), std::string::npos) << c.what;
    }
    EXPECT_EQ(PackBoard(board), PackBoard(BuiltInBoard())) << c.what << ": a refused board is not handed out";
  }
}

TEST(BoardFieldsTest, AFieldsFaultSaysWhatTheBoardFileReaderSays) {
  BoardFields fields = GoodFields();
  fields.lines[1].text = "Stra\u00dfe \u20ac";
  Board board;
  const std::vector<FieldFault> faults = CheckBoardFields(fields, board);
  ASSERT_EQ(faults.size(), 1u);
  Board read;
  std::string error;
  ASSERT_FALSE(ReadBack("scroll = \"s\"\n[[line]]\nrow = 1\ntext = \"Stra\u00dfe \u20ac\"\n", {}, read, error));
  EXPECT_EQ(error, "b.toml:4:16: key 'line[1].text': " + faults[0].message);
}

// Every code a board can hold, in the scroll text and in lines, quotes and backslashes
// among them, read back from the board file written.
TEST(BoardFileTextTest, EveryCodeOfTheCodePageReadsBack) {
  Board board;
  for (int code = 1; code < 256; ++code) {
    // Codes 1 to 255 exactly fill the longest scroll text; the guard keeps the text within the
    // limit.
    if (board.scroll.size() < kMaxScrollLength) board.scroll.push_back(static_cast<uint8_t>(code));
  }
  std::vector<uint8_t> shown;
  for (int code = 1; code < 256; ++code) {
    // Codes the console acts on instead of showing are refused in a line, so they are tested in
    // the scroll text only.
    if (ConsoleControl(static_cast<uint8_t>(code)) == nullptr) shown.push_back(static_cast<uint8_t>(code));
  }
  // At 80 codes to a line, at most 255 codes make four lines at most, on rows 1 to 4. With the two
  // added below, the board stays within its eight.
  for (size_t at = 0; at < shown.size(); at += kMaxLineLength) {
    const size_t end = std::min(shown.size(), at + kMaxLineLength);
    board.lines.push_back({static_cast<uint8_t>(1 + board.lines.size()), {shown.begin() + at, shown.begin() + end}});
  }
  // An empty line is accepted here because no line on row 24 comes before it.
  board.lines.push_back({9, {}});
  board.lines.push_back({20, {'"', '\\', '"'}});
  Board read;
  std::string error;
  ASSERT_TRUE(ReadBack(BoardFileText(board), {}, read, error)) << error;
  EXPECT_EQ(PackBoard(read), PackBoard(board));
  // The fields the editor opens for a board give that board again.
  Board again;
  ASSERT_TRUE(CheckBoardFields(FieldsOfBoard(board), again).empty());
  EXPECT_EQ(PackBoard(again), PackBoard(board));
}

TEST(BoardFileTextTest, TheExampleBoardsReadBack) {
  for (const char* name : {"board.toml", "box.toml"}) {
    Board board;
    std::string error;
    ASSERT_TRUE(LoadBoardFile(std::string(BBSINTRO_SOURCE_DIR) + "/examples/" + name, board, error)) << error;
    Board read;
    // The written text only names the song, so the bytes loaded from the examples folder are
    // handed back through the reader.
    ASSERT_TRUE(ReadBack(BoardFileText(board), board.song, read, error)) << name << ": " << error;
    EXPECT_EQ(PackBoard(read), PackBoard(board)) << name;
    EXPECT_EQ(read.song_file, board.song_file) << name;
  }
}

}  // namespace
}  // namespace host
