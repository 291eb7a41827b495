// A board in a link: the compact form in base64url, read back exactly, and every way a
// link can be wrong refused with one line saying how, as a board file would be.
#include "host/board/board_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/board/board.h"
#include "host/board/board_file.h"
#include "host/text/base64url.h"
#include "intro/assets/song_image.h"

namespace host {
namespace {

std::string Fragment(const std::vector<uint8_t>& packed) {
  return "#board=" + EncodeBase64Url(packed.data(), packed.size());
}

// A board of every kind of part: a song of its own, an empty line, the top code of CP437.
Board FullBoard() {
  Board board;
  board.scroll.assign(kMaxScrollLength, 0xDB);
  board.lines.push_back({1, {0x00, 0x01, 0x1B, 0xFF}});
  board.lines.push_back({3, {}});
  board.lines.push_back({24, std::vector<uint8_t>(kMaxLineLength, 0xC4)});
  board.song.assign(SongImage.begin(), SongImage.end());
  return board;
}

TEST(Base64Url, EncodesAndDecodesTheStandardsVectors) {
  // The standard's test vectors, with the URL alphabet and without padding.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"}};
  for (const auto& [plain, encoded] : cases) {
    const std::vector<uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(EncodeBase64Url(bytes.data(), bytes.size()), encoded);
    std::vector<uint8_t> back;
    std::string error;
    EXPECT_TRUE(DecodeBase64Url(encoded, back, error)) << encoded << ": " << error;
    EXPECT_EQ(back, bytes) << encoded;
  }
  std::vector<uint8_t> back;
  std::string error;
  EXPECT_TRUE(DecodeBase64Url("Zm8=", back, error)) << "padding is taken too";
  EXPECT_EQ(back, (std::vector<uint8_t>{'f', 'o'}));
}

TEST(Base64Url, RefusesWhatNoEncodingGives) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Zm9v+", "'+'"},          // the other alphabet
      {"Zm 9", "code 32"},       // a space
      {"Zm9vY", "cut short"},    // a length no encoding has
      {"Zh", "bits past"},       // stray bits: "Zg" is the only spelling of "f"
      {"Zg=", "'='"},            // padding where the length is not whole groups
  };
  for (const auto& [text, said] : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(DecodeBase64Url(text, out, error)) << text;
    EXPECT_NE(error.find(said), std::string::npos) << text << ": " << error;
  }
}

TEST(BoardLink, CarriesTheExampleBoardExactly) {
  Board board;
  std::string error;
  ASSERT_TRUE(LoadBoardFile(BBSINTRO_SOURCE_DIR "/examples/box.toml", board, error)) << error;
  const std::string fragment = BoardLinkFragment(board);
  ASSERT_EQ(fragment.rfind("#board=", 0), 0u);
  Board back;
  bool has_board = false;
  ASSERT_TRUE(BoardFromFragment(fragment, has_board, back, error)) << error;
  EXPECT_TRUE(has_board);
  EXPECT_EQ(PackBoard(back), PackBoard(board));
  EXPECT_EQ(BoardChecksum(back), BoardChecksum(board));
}

TEST(BoardLink, CarriesTheLargestPartsAndTheCompiledInSong) {
  for (Board board : {FullBoard(), BuiltInBoard()}) {
    Board back;
    bool has_board = false;
    std::string error;
    ASSERT_TRUE(BoardFromFragment(BoardLinkFragment(board), has_board, back, error)) << error;
    EXPECT_EQ(back.scroll, board.scroll);
    ASSERT_EQ(back.lines.size(), board.lines.size());
    for (size_t i = 0; i < board.lines.size(); ++i) {
      EXPECT_EQ(back.lines[i].row, board.lines[i].row);
      EXPECT_EQ(back.lines[i].text, board.lines[i].text);
    }
    EXPECT_EQ(back.song, board.song);
  }
}

TEST(BoardLink, NoFragmentIsNoBoard) {
  for (const char* fragment : {"", "#"}) {
    Board board;
    bool has_board = true;
    std::string error;
    EXPECT_TRUE(BoardFromFragment(fragment, has_board, board, error)) << fragment;
    EXPECT_FALSE(has_board) << fragment;
  }
}

// The compact form with one part changed, and what the message must say.
struct BadPack {
  const char* name;
  std::vector<uint8_t> packed;
  const char* said;
};

std::vector<BadPack> BadPacks() {
  const std::vector<uint8_t> good = PackBoard(FullBoard());
  std::vector<BadPack> cases;
  auto changed = [&](const char* name, size_t at, uint8_t value, const char* said) {
    std::vector<uint8_t> p = good;
    p[at] = value;
    cases.push_back({name, p, said});
  };
  const size_t lines_at = 1 + kMaxScrollLength;       // the line count
  const size_t first_line = lines_at + 1;             // row, length, four characters
  const size_t third_line = first_line + 2 + 4 + 2;   // after the empty line
  const size_t song_at = third_line + 2 + kMaxLineLength;  // its size, low byte first
  cases.push_back({"empty scroll", {0, 0, 0, 0}, "scroll text is empty"});
  changed("nine lines", lines_at, 9, "9 lines; a board has at most 8");
  changed("row 0", first_line, 0, "line 1: the row must be 1 to 24, not 0");
  changed("row 25", first_line, 25, "line 1: the row must be 1 to 24, not 25");
  {
    // A longer line than a row holds, its bytes there in full.
    std::vector<uint8_t> p = good;
    p[third_line + 1] = kMaxLineLength + 1;
    p.insert(p.begin() + static_cast<ptrdiff_t>(third_line + 2), 0xC4);
    cases.push_back({"81 characters", p, "line 3: a line has at most 80 characters, not 81"});
  }
  for (const auto& [code, acts] : std::vector<std::pair<uint8_t, const char*>>{
           {0x07, "the bell"}, {0x08, "a backspace"}, {0x0A, "a line feed"}, {0x0D, "a carriage return"}}) {
    changed("a console control", first_line + 3, code, acts);
  }
  changed("song too large", song_at + 1, 0xFF, "at most");
  {
    Board b = FullBoard();
    b.song.assign(SongImage.begin(), SongImage.end() - 1);  // no longer whole patterns
    cases.push_back({"no song the kit plays", PackBoard(b), "none the music kit can play"});
  }
  {
    std::vector<uint8_t> p = good;
    p.push_back(0);
    cases.push_back({"a byte after the song", p, "1 bytes follow the board's song"});
  }
  {
    // An empty line after the line on row 24: the cursor is on row 25 then.
    Board b = FullBoard();
    std::swap(b.lines[0], b.lines[2]);  // row 24, empty, row 1
    cases.push_back({"empty line on row 25", PackBoard(b), "line 2: an empty line after a line on row 24"});
  }
  for (size_t cut : {size_t{0}, size_t{1}, lines_at, first_line + 1, song_at + 1, good.size() - 1}) {
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)),
                     "ends "});
  }
  return cases;
}

TEST(BoardLink, RefusesEveryBadBoardWithItsReason) {
  for (const BadPack& bad : BadPacks()) {
    Board board;
    bool has_board = false;
    std::string error;
    EXPECT_FALSE(BoardFromFragment(Fragment(bad.packed), has_board, board, error)) << bad.name;
    EXPECT_FALSE(has_board) << bad.name;
    EXPECT_NE(error.find(bad.said), std::string::npos) << bad.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << bad.name;
  }
}

TEST(BoardLink, RefusesAFragmentThatIsNoBoardLink) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#song=abc", "holds a board as #board="},
      {"#board=Zm9v+", "which base64url has not"},
      {"#board=" + std::string(MaxBoardLinkLength() + 1, 'A'),
       "is " + std::to_string(MaxBoardLinkLength() + 1) + " characters long; a link carries at most"},
  };
  for (const auto& [fragment, said] : cases) {
    Board board;
    bool has_board = false;
    std::string error;
    EXPECT_FALSE(BoardFromFragment(fragment, has_board, board, error)) << fragment.substr(0, 20);
    EXPECT_NE(error.find(said), std::string::npos) << error;
  }
}

TEST(BoardLink, TheLimitHoldsTheLargestBoard) {
  Board board = FullBoard();
  board.lines.assign(kMaxBoardLines, {5, std::vector<uint8_t>(kMaxLineLength, 'x')});
  board.song.resize(kMaxSongBytes, 0);  // sized as the largest song; its contents play no part here
  EXPECT_EQ(PackBoard(board).size(), MaxPackedBoardSize());
  EXPECT_EQ(BoardLinkFragment(board).size() - 7, MaxBoardLinkLength());
}

}  // namespace
}  // namespace host
