/*
 * Turns typed fields into a Board and a Board back into fields. CheckBoardFields fills a scratch
 * board and, unlike the board file's reader, goes on after a fault, so one pass gathers the faults
 * of separate fields. ReadRow and ReadText return an empty string for a good value, and the limits
 * and wording behind them come from board_text. The caller's board is replaced only when the list
 * of faults stays empty.
 */
#include "host/board/board_fields.h"

#include <cstddef>

#include "host/board/board_text.h"
#include "host/text/cp437.h"

namespace host {

namespace {

// A row as typed: digits, maybe after a minus; anything else is no whole number.
std::string ReadRow(const std::string& typed, uint8_t& row) {
  if (typed.empty()) return "the line has no row: a whole number from 1 to " + std::to_string(kLastBoardRow);
  const size_t digits_at = typed[0] == '-' ? 1 : 0;
  // A lone "-" has no digits after it, so it is refused here and never reaches std::stoll.
  bool digits = typed.size() > digits_at;
  for (size_t i = digits_at; i < typed.size(); ++i) digits = digits && typed[i] >= '0' && typed[i] <= '9';
  if (!digits) return "the row is a whole number, not '" + typed + "'";
  // Past ten digits the number is out of range whatever it is: keep it within int64_t.
  const std::string kept = typed.size() - digits_at > 10 ? typed.substr(0, digits_at + 10) : typed;
  // Only digits after an optional minus get here, at most ten of them, so std::stoll neither
  // throws nor overflows.
  const int64_t value = std::stoll(kept);
  if (std::string fault = RowFault(value); !fault.empty()) return fault;
  row = static_cast<uint8_t>(value);
  return {};
}

// The text in code page 437, within its length's limit: its fault, or empty.
std::string ReadText(const std::string& typed, bool line, std::vector<uint8_t>& out) {
  if (const std::optional<TextFault> fault = ToCp437(DecodeUtf8(typed), line, out)) return fault->message;
  return line ? LineLengthFault(out.size()) : ScrollLengthFault(out.size());
}

}  // namespace

std::vector<FieldFault> CheckBoardFields(const BoardFields& fields, Board& board) {
  std::vector<FieldFault> faults;
  Board read;
  if (std::string fault = ReadText(fields.scroll, false, read.scroll); !fault.empty()) {
    faults.push_back({"scroll", fault});
  }
  if (fields.lines.size() > kMaxBoardLines) {
    faults.push_back({"line", "a board has at most " + std::to_string(kMaxBoardLines) + " lines"});
  }
  bool lines_good = true;
  // Lines past the eighth are not read; the single "line" fault above stands for them.
  for (size_t i = 0; i < fields.lines.size() && i < kMaxBoardLines; ++i) {
    const std::string key = "line[" + std::to_string(i + 1) + "]";
    BoardLine line;
    if (std::string fault = ReadRow(fields.lines[i].row, line.row); !fault.empty()) {
      faults.push_back({key + ".row", fault});
      lines_good = false;
    }
    if (std::string fault = ReadText(fields.lines[i].text, true, line.text); !fault.empty()) {
      faults.push_back({key + ".text", fault});
      lines_good = false;
    }
    // Added even when at fault, so a line's index here stays its index in the fields.
    read.lines.push_back(std::move(line));
  }
  // Where the lines end up is known only when every row is.
  if (const int off = lines_good ? LineEndingOffScreen(read) : -1; off >= 0) {
    // Indexes count from 0 and keys from 1: index 2 gives "line[3].text".
    faults.push_back({"line[" + std::to_string(off + 1) + "].text", LineEndingOffScreenFault()});
  }
  // The name decides: with an empty one, song bytes in the fields are ignored.
  if (!fields.song_name.empty()) {
    // Size comes first, so an oversized song is never handed to SongFault.
    if (fields.song.size() > kMaxSongBytes) {
      faults.push_back({"song", "the song " + fields.song_name + " is larger than " + std::to_string(kMaxSongBytes) +
                                    " bytes"});
    } else if (std::string fault = SongFault(fields.song_name, fields.song); !fault.empty()) {
      faults.push_back({"song", fault});
    }
    read.song = fields.song;
    read.song_file = fields.song_name;
  }
  if (faults.empty()) board = std::move(read);
  return faults;
}

BoardFields FieldsOfBoard(const Board& board) {
  BoardFields fields;
  fields.scroll = Cp437TextToUtf8(board.scroll);
  for (const BoardLine& line : board.lines) fields.lines.push_back({std::to_string(line.row), Cp437TextToUtf8(line.text)});
  // With no song the name stays empty, which CheckBoardFields reads as the compiled-in song.
  if (!board.song.empty()) {
    fields.song_name = board.song_file;
    fields.song = board.song;
  }
  return fields;
}

}  // namespace host
