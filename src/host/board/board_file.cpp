/*
 * Reads a TOML board file into a Board, stopping at the first fault, and sums up a board as text.
 * LoadBoardFile reads the bytes within a size limit and hands ParseBoard a callback that fetches
 * the song from the file's folder. ParseBoard runs a Reader, which walks the parsed tables, checks
 * each value as it meets it, and checks the line ends last, when every row is known. Faults travel
 * as a false return with a message that Where prefixes with file, line, column and key.
 */
#include "host/board/board_file.h"

// Both macros must stand before the include to take effect. Without exceptions, toml::parse
// returns a result that has to be tested for failure before its table is used.
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "host/board/board_text.h"
#include "host/board/song_check.h"
#include "pc/music/hsc_format.h"

namespace host {

namespace {

// Larger than any board; a bigger file is not one.
constexpr size_t kMaxFileBytes = 64 * 1024;

struct Place {
  toml::source_position at{};
  std::string key;  // as the file would name it: "line[3].text"
};

// Gives, for example, "my.toml:4:1: key 'line[1].row': "; an empty key leaves the key part out.
std::string Where(const std::string& file, const Place& place) {
  std::string text = file + ":" + std::to_string(place.at.line) + ":" + std::to_string(place.at.column) + ": ";
  if (!place.key.empty()) text += "key '" + place.key + "': ";
  return text;
}

// The column of the string's character `index` in the file: right after the opening
// quote when the file spells the string out as it reads; the string's own column when
// escapes or a multi-line string make the two differ.
uint32_t CharacterColumn(std::string_view file_text, const toml::source_position& at, const std::vector<char32_t>& chars,
                         size_t index) {
  size_t line_start = 0;
  for (uint32_t line = 1; line < at.line && line_start != std::string_view::npos; ++line) {
    line_start = file_text.find('\n', line_start);
    if (line_start != std::string_view::npos) ++line_start;
  }
  if (line_start == std::string_view::npos) return at.column;
  const size_t line_end = file_text.find('\n', line_start);
  // On a last line without a line feed, line_end is npos and the count is larger than what
  // remains, which substr cuts to the end of the text.
  const std::vector<char32_t> raw = DecodeUtf8(file_text.substr(line_start, line_end - line_start));
  // The quote's column counts from 1, so the same number is the 0-based index of the character
  // after it. In text = "abé" the quote is at column 8; index 2 is raw[10], and the result is
  // column 11.
  const size_t first = at.column;  // 0-based index of the character after the quote
  if (first + index >= raw.size()) return at.column;
  // Every character up to the fault must match the file. One escape before it shifts the rest, and
  // then only the string's own column is certain.
  for (size_t k = 0; k <= index; ++k) {
    if (raw[first + k] != chars[k]) return at.column;
  }
  return static_cast<uint32_t>(first + index + 1);
}

const char* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a number with a fraction";
    case toml::node_type::boolean: return "true or false";
    default: return "a date or time";
  }
}

// Serves one read: error_ and line_places_ gather state as the tables are walked. Each step
// returns false once Fail has set error_, and Read copies that message out at the end.
class Reader {
 public:
  Reader(std::string_view text, const std::string& file, const SongReader& read_song)
      : text_(text), file_(file), read_song_(read_song) {}

  bool Read(Board& board, std::string& error) {
    toml::parse_result parsed = toml::parse(text_, file_);
    if (!parsed) {
      const toml::parse_error& e = parsed.error();
      // A syntax fault belongs to no key, so the place carries an empty one and the parser's own
      // description follows it.
      error = Where(file_, {e.source().begin, ""}) + std::string(e.description());
      return false;
    }
    // The caller's board is filled in place, so after a later fault it holds a partly read board;
    // use it only when Read returns true.
    board = Board{};
    board.file = file_;
    // CheckLineEnds has to come second: it needs all the lines and the places ReadTop recorded for
    // them.
    if (!ReadTop(parsed.table(), board) || !CheckLineEnds(board)) {
      error = error_;
      return false;
    }
    return true;
  }

 private:
  // Returns false so that a caller can report and leave in one statement.
  bool Fail(const Place& place, const std::string& message) {
    error_ = Where(file_, place) + message;
    return false;
  }

  bool ReadTop(const toml::table& top, Board& board) {
    bool have_scroll = false;
    // toml++ walks a table in key order, not file order, so with several faults a bad line is
    // reported before a bad scroll, even if the scroll stands first in the file.
    for (const auto& [key, node] : top) {
      const Place place{key.source().begin, std::string(key.str())};
      if (key.str() == "scroll") {
        if (!Text(node, place, false, board.scroll)) return false;
        if (const std::string fault = ScrollLengthFault(board.scroll.size()); !fault.empty()) return Fail(place, fault);
        have_scroll = true;
      } else if (key.str() == "song") {
        if (!Song(node, place, board)) return false;
      } else if (key.str() == "line") {
        if (!Lines(node, place, board)) return false;
      } else {
        return Fail(place, "not a key of a board file (scroll, song, and [[line]] tables of row and text)");
      }
    }
    // A missing key has no position of its own, so the fault points at the start of the file.
    if (!have_scroll) return Fail({{1, 1}, ""}, "the board file has no 'scroll', the scroller's message");
    return true;
  }

  bool Lines(const toml::node& node, const Place& place, Board& board) {
    // This check also makes the unchecked as_array and as_table dereferences below valid. A single
    // [line] table, or an array of numbers, stops here.
    if (!node.is_array_of_tables()) return Fail(place, "lines are [[line]] tables, not " + std::string(TypeName(node)));
    const toml::array& lines = *node.as_array();
    for (size_t i = 0; i < lines.size(); ++i) {
      const toml::table& table = *lines[i].as_table();
      const std::string name = "line[" + std::to_string(i + 1) + "]";
      // Tested before the table is read, so a ninth line is reported as one too many whatever it
      // holds.
      if (i >= kMaxBoardLines) {
        return Fail({table.source().begin, name}, "a board has at most " + std::to_string(kMaxBoardLines) + " lines");
      }
      BoardLine line;
      bool have_row = false;
      bool have_text = false;
      for (const auto& [key, value] : table) {
        const Place at{key.source().begin, name + "." + std::string(key.str())};
        if (key.str() == "row") {
          // value_exact does not convert, so 1.0 is refused as a number with a fraction instead of
          // passing as row 1.
          const std::optional<int64_t> row = value.value_exact<int64_t>();
          if (!row) return Fail(at, "the row is a whole number, not " + std::string(TypeName(value)));
          if (const std::string fault = RowFault(*row); !fault.empty()) return Fail(at, fault);
          // RowFault has held the value to 1 to 24, so the narrowing loses nothing; unchecked, 257
          // would turn into row 1.
          line.row = static_cast<uint8_t>(*row);
          have_row = true;
        } else if (key.str() == "text") {
          // Text has already set the error, with the column of the character at fault, so only
          // false is passed on here.
          if (!Text(value, at, true, line.text)) return false;
          if (const std::string fault = LineLengthFault(line.text.size()); !fault.empty()) return Fail(at, fault);
          have_text = true;
        } else {
          return Fail(at, "not a key of a line (row and text)");
        }
      }
      // The flags are needed because BoardLine starts with row 1 and an empty text, which are also
      // valid values: a missing key could not be told from them afterwards.
      if (!have_row) return Fail({table.source().begin, name}, "the line has no 'row'");
      if (!have_text) return Fail({table.source().begin, name}, "the line has no 'text'");
      // Pushed together with the line, so both vectors share their indexes; CheckLineEnds relies
      // on that.
      line_places_.push_back({table.source().begin, name});
      board.lines.push_back(std::move(line));
    }
    return true;
  }

  // This fault arises from lines taken together, so no single line's check can find it; it is
  // reported at the empty line that would scroll.
  bool CheckLineEnds(const Board& board) {
    const int off = LineEndingOffScreen(board);
    if (off < 0) return true;
    return Fail(line_places_[static_cast<size_t>(off)], LineEndingOffScreenFault());
  }

  // The string as code page 437. `line`: the console's own controls are refused too.
  bool Text(const toml::node& node, const Place& place, bool line, std::vector<uint8_t>& out) {
    const toml::value<std::string>* value = node.as_string();
    if (value == nullptr) return Fail(place, "the text is a string in quotes, not " + std::string(TypeName(node)));
    const std::vector<char32_t> chars = DecodeUtf8(value->get());
    const std::optional<TextFault> fault = ToCp437(chars, line, out);
    if (!fault) return true;
    const toml::source_position at = node.source().begin;
    // The key stays, but the position moves from the key to the character itself, as far as
    // CharacterColumn can find it.
    return Fail({{at.line, CharacterColumn(text_, at, chars, fault->index)}, place.key}, fault->message);
  }

  bool Song(const toml::node& node, const Place& place, Board& board) {
    const toml::value<std::string>* name = node.as_string();
    if (name == nullptr) return Fail(place, "the song is a file name in quotes, not " + std::string(TypeName(node)));
    // An empty song_file stands for the compiled-in song, so an empty name cannot be let through
    // as a song.
    if (name->get().empty()) return Fail(place, "the song's file name is empty");
    std::string error;
    if (!read_song_(name->get(), board.song, error)) return Fail(place, error);
    if (const std::string fault = SongFault(name->get(), board.song); !fault.empty()) return Fail(place, fault);
    board.song_file = name->get();
    return true;
  }

  // The view and the two references below own nothing: what they refer to must outlive the Reader,
  // as ParseBoard's arguments do during its single call.
  std::string_view text_;
  const std::string& file_;
  const SongReader& read_song_;
  std::vector<Place> line_places_;
  std::string error_;
};

// At most `limit` bytes; a file that holds more is refused rather than read whole.
bool ReadFile(const std::string& what, const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
              std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot read " + what + " " + path + ": " + std::strerror(errno);
    return false;
  }
  // One byte beyond the limit tells a file that just fits from a larger one: with a limit of
  // 65536, reading 65537 bytes means there is too much.
  bytes.assign(limit + 1, 0);
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int read_errno = errno;
  std::fclose(f);
  if (failed) {
    error = "cannot read " + what + " " + path + ": " + std::strerror(read_errno);
    return false;
  }
  if (n > limit) {
    error = what + " " + path + " is larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  // Drops the zero padding, leaving just the bytes read.
  bytes.resize(n);
  return true;
}

}  // namespace

bool ParseBoard(std::string_view text, const std::string& file_name, const SongReader& read_song, Board& board,
                std::string& error) {
  return Reader(text, file_name, read_song).Read(board, error);
}

bool SongNameInside(const std::string& name, std::string& error) {
  // A board file may come from anyone: it names a song beside it, never a file elsewhere.
  const std::filesystem::path relative(name);
  // On Windows "C:tune.hsc" counts as relative yet names a drive, hence the test for a root name
  // as well.
  bool inside = relative.is_relative() && !relative.has_root_name();
  // Any ".." part refuses the name, even in "songs/../tune.hsc", which would end up in the folder
  // again.
  for (const std::filesystem::path& part : relative) inside = inside && part != "..";
  if (!inside) {
    error = "the song is a file in the board file's folder or below it, named relative to it without '..', not " +
            name;
  }
  return inside;
}

bool LoadBoardFile(const std::string& path, Board& board, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadFile("the board file", path, kMaxFileBytes, bytes, error)) return false;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::string song_path;
  const SongReader read_song = [&](const std::string& name, std::vector<uint8_t>& song, std::string& why) {
    // The name must be checked before the join below, since joining an absolute path to a folder
    // discards the folder.
    if (!SongNameInside(name, why)) return false;
    const std::filesystem::path file = folder / std::filesystem::path(name);
    song_path = file.string();
    return ReadFile("the song", song_path, kMaxSongBytes, song, why);
  };
  // A view into bytes, not a copy, so bytes must stay alive and unchanged until ParseBoard
  // returns.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!ParseBoard(text, path, read_song, board, error)) return false;
  // Set only now because the parse starts by resetting the board, which would wipe it. It stays
  // empty when the file names no song.
  board.song_path = song_path;
  return true;
}

namespace {

std::string Count(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

std::string BoardSummary(const Board& board) {
  std::string text = "board " + board.file + " (checksum " + ChecksumText(BoardChecksum(board)) + "): can be played\n";
  text += "  scroll text: " + Count(board.scroll.size(), "character", "characters") + "\n";
  text += "  lines: " + std::to_string(board.lines.size()) + "\n";
  for (size_t i = 0; i < board.lines.size(); ++i) {
    text += "    line " + std::to_string(i + 1) + ": row " + std::to_string(board.lines[i].row) + ", " +
            Count(board.lines[i].text.size(), "character", "characters") + "\n";
  }
  if (board.song.empty()) {
    text += "  song: the compiled-in one\n";
  } else {
    // The board keeps only the song's bytes, so the pattern count and playing time are measured
    // from them here.
    const SongFacts facts = MeasureSong(board.song.data(), board.song.size());
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", facts.pass_seconds);
    text += "  song: " + board.song_file + ", " + std::to_string(board.song.size()) + " bytes, " +
            Count(facts.patterns, "pattern", "patterns") + ", " + seconds + " s a pass\n";
  }
  return text;
}

}  // namespace host
