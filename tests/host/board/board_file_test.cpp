// Board files: what a good one gives, and one clear message, with its line and key, for
// each way a file can be wrong.
#include "host/board/board_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/board/board.h"
#include "intro/assets/song_image.h"

namespace host {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Songs by name, as a board file's folder would hold them.
struct Songs {
  // A name that is not in the map stands for a file that does not exist.
  std::map<std::string, std::vector<uint8_t>> files;
  SongReader Reader() const {
    // The reader keeps a pointer to this Songs, which must therefore outlive it.
    return [this](const std::string& name, std::vector<uint8_t>& bytes, std::string& error) {
      const auto it = files.find(name);
      if (it == files.end()) {
        // ParseBoard puts this text behind the place and key; the "song missing" case looks for it
        // there.
        error = "cannot read " + name + ": No such file or directory";
        return false;
      }
      bytes = it->second;
      return true;
    };
  }
};

// One song that plays, one file that is no song at all, and one that is a song but for its end.
Songs SomeSongs() {
  Songs songs;
  songs.files["tune.hsc"] = {SongImage.begin(), SongImage.end()};
  songs.files["notes.txt"] = Bytes("la la la\n");
  std::vector<uint8_t> partial(SongImage.begin(), SongImage.end());
  // One byte less, 3890 instead of 3891, leaves the last pattern incomplete, which has a message
  // different from that for a file that is no song.
  partial.pop_back();
  songs.files["partial.hsc"] = partial;
  return songs;
}

bool Parse(const std::string& text, Board& board, std::string& error) {
  // A named local, not a temporary, because the reader points into it until ParseBoard returns.
  const Songs songs = SomeSongs();
  return ParseBoard(text, "b.toml", songs.Reader(), board, error);
}

TEST(BoardFileTest, AGoodBoardInCodePage437) {
  // The empty line stands before the one on row 24. The other way round the board would be
  // refused, as the case "empty line after row 24" below shows.
  const std::string text =
      "scroll = \"Caf\u00e9 \u2591\u2592\u2593\u2588 \u263a\u266a\"  # the note is 0Dh, a glyph here\n"
      "song = \"tune.hsc\"\n"
      "[[line]]\n"
      "row = 3\n"
      "text = \"\"\n"
      "[[line]]\n"
      "row = 24\n"
      "text = \"\u2554\u2550\u2557 \u00bd\"\n";
  Board board;
  std::string error;
  ASSERT_TRUE(Parse(text, board, error)) << error;
  // The smiley gives 01h and the note 0Dh: low codes are reached through their glyphs. A control
  // character itself, such as a tab written as an escape, is refused in the table of faults below.
  EXPECT_EQ(board.scroll, (std::vector<uint8_t>{'C', 'a', 'f', 0x82, ' ', 0xB0, 0xB1, 0xB2, 0xDB, ' ', 0x01, 0x0D}));
  ASSERT_EQ(board.lines.size(), 2u);
  EXPECT_EQ(board.lines[0].row, 3);
  // A line with empty text is kept as a line with its row, not dropped.
  EXPECT_TRUE(board.lines[0].text.empty());
  EXPECT_EQ(board.lines[1].row, 24);
  EXPECT_EQ(board.lines[1].text, (std::vector<uint8_t>{0xC9, 0xCD, 0xBB, ' ', 0xAB}));
  EXPECT_EQ(board.song, std::vector<uint8_t>(SongImage.begin(), SongImage.end()));
  EXPECT_EQ(board.song_file, "tune.hsc");
}

// Each case: the file, then what the message must hold (place and key first).
TEST(BoardFileTest, EveryWayAFileIsWrongIsNamedWithItsLineAndKey) {
  const std::string ok_line = "[[line]]\nrow = 1\ntext = \"hi\"\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> says;
  };
  // Both are one character past their limits of 80 and 255.
  const std::string long_line(81, 'x');
  const std::string longest_scroll(256, 's');
  std::string nine_lines = "scroll = \"s\"\n";
  for (int i = 0; i < 9; ++i) nine_lines += ok_line;
  // Most faults are placed at the start of the key's line, and a missing row or text at its
  // [[line]]. A bad character is placed at itself: after `scroll = "` the text opens at column 11,
  // so character 10 is at column 20. The case with an escape expects column 10, the opening quote.
  // In a line's text, which opens at column 9, character 4 is at column 12.
  const Case cases[] = {
      {"no scroll", "song = \"tune.hsc\"\n", {"b.toml:1:1: ", "no 'scroll'"}},
      {"scroll not a string", "scroll = 5\n", {"b.toml:1:1: key 'scroll': ", "string", "not a whole number"}},
      {"scroll empty", "scroll = \"\"\n", {"b.toml:1:1: key 'scroll': ", "1 to 255", "not 0"}},
      {"scroll too long", "scroll = \"" + longest_scroll + "\"\n", {"key 'scroll'", "not 256"}},
      {"outside code page 437", "\n\nscroll = \"price: 5 \u20ac\"\n",
       {"b.toml:3:20: key 'scroll': ", "character 10", "\u20ac", "U+20AC", "code page 437"}},
      {"a control by escape", "scroll = \"a\\tb\"\n", {"b.toml:1:10: key 'scroll': ", "U+0009"}},
      {"unknown key", "scroll = \"s\"\nscrol = \"t\"\n", {"b.toml:2:1: key 'scrol': ", "not a key"}},
      {"song not a string", "scroll = \"s\"\nsong = true\n", {"b.toml:2:1: key 'song': ", "not true or false"}},
      {"song missing", "scroll = \"s\"\nsong = \"gone.hsc\"\n", {"b.toml:2:1: key 'song': ", "cannot read gone.hsc"}},
      {"song no HSC", "scroll = \"s\"\nsong = \"notes.txt\"\n", {"key 'song': ", "no song the music kit can play"}},
      {"song partial", "scroll = \"s\"\nsong = \"partial.hsc\"\n", {"key 'song': ", "part of a pattern"}},
      {"song empty name", "scroll = \"s\"\nsong = \"\"\n", {"key 'song': ", "empty"}},
      {"line not tables", "scroll = \"s\"\nline = \"x\"\n", {"b.toml:2:1: key 'line': ", "[[line]]"}},
      {"nine lines", nine_lines, {"b.toml:26:1: key 'line[9]': ", "at most 8"}},
      {"row missing", "scroll = \"s\"\n[[line]]\ntext = \"x\"\n", {"b.toml:2:1: key 'line[1]': ", "no 'row'"}},
      {"text missing", "scroll = \"s\"\n[[line]]\nrow = 2\n", {"b.toml:2:1: key 'line[1]': ", "no 'text'"}},
      {"row a string", "scroll = \"s\"\n[[line]]\nrow = \"2\"\ntext = \"x\"\n", {"b.toml:3:1: key 'line[1].row': ", "not a string"}},
      {"row a fraction", "scroll = \"s\"\n[[line]]\nrow = 2.5\ntext = \"x\"\n", {"key 'line[1].row': ", "fraction"}},
      {"row 0", "scroll = \"s\"\n[[line]]\nrow = 0\ntext = \"x\"\n", {"key 'line[1].row': ", "1 to 24", "not 0"}},
      {"row 25", "scroll = \"s\"\n" + ok_line + "[[line]]\nrow = 25\ntext = \"x\"\n",
       {"b.toml:6:1: key 'line[2].row': ", "row 25", "not 25"}},
      {"text not a string", "scroll = \"s\"\n[[line]]\nrow = 2\ntext = 7\n", {"b.toml:4:1: key 'line[1].text': "}},
      {"text too long", "scroll = \"s\"\n[[line]]\nrow = 2\ntext = \"" + long_line + "\"\n",
       {"key 'line[1].text': ", "at most 80", "not 81"}},
      {"unknown line key", "scroll = \"s\"\n[[line]]\nrow = 2\ncolour = 3\n", {"b.toml:4:1: key 'line[1].colour': "}},
      {"console's return in a line", "scroll = \"s\"\n[[line]]\nrow = 2\ntext = \"do \u266a re\"\n",
       {"b.toml:4:12: key 'line[1].text': ", "character 4", "0Dh", "carriage return"}},
      {"console's bell in a line", "scroll = \"s\"\n[[line]]\nrow = 2\ntext = \"\u2022\"\n", {"07h", "bell"}},
      {"backspace in a line", "scroll = \"s\"\n[[line]]\nrow = 2\ntext = \"\u25d8\"\n", {"08h", "backspace"}},
      {"line feed in a line", "scroll = \"s\"\n[[line]]\nrow = 2\ntext = \"\u25d9\"\n", {"0Ah", "line feed"}},
      {"empty line after row 24", "scroll = \"s\"\n[[line]]\nrow = 24\ntext = \"x\"\n[[line]]\nrow = 3\ntext = \"\"\n",
       {"b.toml:5:1: key 'line[2]': ", "scrolls the screen"}},
      {"bad TOML", "scroll = \"s\"\nrow = = 3\n", {"b.toml:2:"}},
      {"bad UTF-8", "scroll = \"\xC3\x28\"\n", {"b.toml:1:"}},
      {"a key twice", "scroll = \"s\"\nscroll = \"t\"\n", {"b.toml:2:"}},
  };
  for (const Case& c : cases) {
    // A new board and message for each case, so that nothing left by the case before can satisfy
    // the checks.
    Board board;
    std::string error;
    EXPECT_FALSE(Parse(c.text, board, error)) << c.what;
    // Each part may stand anywhere in the message; their order is not checked.
    for (const std::string& part : c.says) EXPECT_NE(error.find(part), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": one line, " << error;
  }
}

TEST(BoardFileTest, TheExampleBoardIsTheCompiledInOne) {
  Board board;
  std::string error;
  ASSERT_TRUE(LoadBoardFile(std::string(BBSINTRO_SOURCE_DIR) + "/examples/board.toml", board, error)) << error;
  const Board built_in = BuiltInBoard();
  // This ties examples/board.toml to the compiled-in board, song included: a change to either one
  // has to be made in the other as well.
  EXPECT_EQ(PackBoard(board), PackBoard(built_in));
  EXPECT_EQ(BoardChecksum(board), BoardChecksum(built_in));
}

TEST(BoardFileTest, ASongIsReadBesideTheBoardFileAndTheSummarySaysWhatItHolds) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "board_file_test";
  std::filesystem::create_directories(dir);
  {
    // Each stream is a temporary, closed at the end of its statement, so both files are complete
    // before LoadBoardFile opens them. Binary mode keeps the song's bytes from being translated as
    // text.
    std::ofstream(dir / "tune.hsc", std::ios::binary).write(reinterpret_cast<const char*>(SongImage.data()), SongImage.size());
    std::ofstream(dir / "b.toml") << "scroll = \"hello\"\nsong = \"tune.hsc\"\n[[line]]\nrow = 9\ntext = \"abc\"\n";
  }
  Board board;
  std::string error;
  ASSERT_TRUE(LoadBoardFile((dir / "b.toml").string(), board, error)) << error;
  // The song's name in the file is taken relative to the folder of the board file, not to the
  // current directory.
  EXPECT_EQ(board.song_path, (dir / "tune.hsc").string());
  const std::string summary = BoardSummary(board);
  // The counts follow from the file written above: "hello" is 5 characters, "abc" is 3, and the
  // song is the compiled-in one with its 3891 bytes.
  for (const std::string& part : {"b.toml (checksum " + ChecksumText(BoardChecksum(board)) + ")", std::string("5 characters"),
                                 std::string("line 1: row 9, 3 characters"), std::string("tune.hsc, 3891 bytes, 2 patterns, 14.1 s")}) {
    EXPECT_NE(summary.find(part), std::string::npos) << part << " in\n" << summary;
  }
  // Only songs beside the board file or below it.
  for (const std::string name : {"../tune.hsc", "/etc/passwd", "sub/../../tune.hsc"}) {
    // The three names leave the folder by a parent step, by an absolute path, and by going down
    // one folder and up two, which a look at the first part alone would miss. Opening the stream
    // truncates far.toml, so each pass writes it afresh.
    std::ofstream(dir / "far.toml") << "scroll = \"s\"\nsong = \"" << name << "\"\n";
    EXPECT_FALSE(LoadBoardFile((dir / "far.toml").string(), board, error)) << name;
    // The message must be the one about the folder, not that a file cannot be read: the name
    // itself is refused.
    EXPECT_NE(error.find("far.toml:2:1: key 'song': the song is a file in the board file's folder"), std::string::npos)
        << error;
  }
  // The other side of the rule: a song in a folder below the board file is accepted.
  std::filesystem::create_directories(dir / "songs");
  std::filesystem::copy_file(dir / "tune.hsc", dir / "songs" / "tune.hsc");
  std::ofstream(dir / "sub.toml") << "scroll = \"s\"\nsong = \"songs/tune.hsc\"\n";
  EXPECT_TRUE(LoadBoardFile((dir / "sub.toml").string(), board, error)) << error;
  // When the board file itself is missing, the message must name it.
  EXPECT_FALSE(LoadBoardFile((dir / "none.toml").string(), board, error));
  EXPECT_NE(error.find("none.toml"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace host
