// The editor page's module (edit.js): the board as its fields hold it, checked field by
// field with the board file's own checks, and what the page makes of a good one: the
// board file, the link and the DOS program, each by the code the command line uses. It
// holds the board file reader too (board_reader.cpp), to open a board file.
#include <emscripten.h>

#include <string>
#include <vector>

#include "host/board/board.h"
#include "host/board/board_fields.h"
#include "host/board/board_file.h"
#include "host/board/board_file_text.h"
#include "host/board/board_link.h"
#include "host/run/com_image.h"
#include "host/text/cp437.h"

namespace {

host::BoardFields g_fields;
std::vector<uint8_t> g_input;  // what the page hands over
std::vector<host::FieldFault> g_faults;
host::Board g_board;  // the fields' board, once checked good
bool g_good = false;
std::string g_text;  // the last text asked for, kept for the page to read
std::vector<uint8_t> g_com;

const char* Keep(std::string text) {
  g_text = std::move(text);
  return g_text.c_str();
}

// The board as a board file, read back by the reader: what the page offers is what the
// command line takes. An error when the two differ, which would be this program's fault.
bool CheckRoundTrip(std::string& error) {
  const std::string text = host::BoardFileText(g_board);
  const host::SongReader song = [](const std::string&, std::vector<uint8_t>& bytes, std::string&) {
    bytes = g_board.song;
    return true;
  };
  host::Board read;
  if (!host::ParseBoard(text, "the board file", song, read, error)) return false;
  if (host::PackBoard(read) != host::PackBoard(g_board)) {
    error = "the board file written does not read back as this board";
    return false;
  }
  return true;
}

void TakeFields() {
  g_good = false;
  g_faults = host::CheckBoardFields(g_fields, g_board);
  if (!g_faults.empty()) return;
  g_board.file = "the editor";
  std::string error;
  if (!CheckRoundTrip(error)) {
    g_faults.push_back({"board", error});
    return;
  }
  g_good = true;
}

}  // namespace

extern "C" {

// The board's limits, for the page's counts: 0 the scroll text's characters, 1 a line's,
// 2 the lines, 3 the last row.
EMSCRIPTEN_KEEPALIVE int bbs_edit_limit(int which) {
  switch (which) {
    case 0: return static_cast<int>(host::kMaxScrollLength);
    case 1: return static_cast<int>(host::kMaxLineLength);
    case 2: return static_cast<int>(host::kMaxBoardLines);
    default: return host::kLastBoardRow;
  }
}

// The fields, handed over one by one: the scroll text, then each line in use in order.
EMSCRIPTEN_KEEPALIVE void bbs_edit_begin(const char* scroll) {
  g_fields.scroll = scroll;
  g_fields.lines.clear();
}
EMSCRIPTEN_KEEPALIVE void bbs_edit_line(const char* row, const char* text) { g_fields.lines.push_back({row, text}); }

// Room for a file's `size` bytes, which the page writes there.
EMSCRIPTEN_KEEPALIVE uint8_t* bbs_edit_buffer(int size) {
  g_input.assign(static_cast<size_t>(size), 0);
  return g_input.data();
}
// The song in the buffer, loaded from the file `name`; an empty name: the compiled-in song.
EMSCRIPTEN_KEEPALIVE void bbs_edit_song(const char* name) {
  g_fields.song_name = name;
  g_fields.song = g_fields.song_name.empty() ? std::vector<uint8_t>() : g_input;
}
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_song_name() { return g_fields.song_name.c_str(); }
// The song's bytes (bbs_edit_song_size() of them), to download with the board file.
EMSCRIPTEN_KEEPALIVE const uint8_t* bbs_edit_song_bytes() { return g_fields.song.data(); }
EMSCRIPTEN_KEEPALIVE int bbs_edit_song_size() { return static_cast<int>(g_fields.song.size()); }

// The character of code page 437 `code` as UTF-8, from the table every host shows it by.
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_cp437(int code) { return Keep(host::Cp437ToUtf8(static_cast<uint8_t>(code))); }

// Checks the fields as handed over; the number of faults, each at its field (0: good).
EMSCRIPTEN_KEEPALIVE int bbs_edit_check() {
  TakeFields();
  return static_cast<int>(g_faults.size());
}
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_fault_key(int i) { return g_faults.at(static_cast<size_t>(i)).key.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_fault_message(int i) {
  return g_faults.at(static_cast<size_t>(i)).message.c_str();
}

// What a good board makes (empty before one is): its board file, the page's fragment
// that carries it, and the DOS program with it (bbs_edit_com_size() bytes at the pointer;
// 0 with bbs_edit_com_error() saying why).
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_board_file() { return Keep(g_good ? host::BoardFileText(g_board) : ""); }
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_fragment() { return Keep(g_good ? host::BoardLinkFragment(g_board) : ""); }
EMSCRIPTEN_KEEPALIVE const uint8_t* bbs_edit_com() {
  g_com.clear();
  g_text.clear();
  if (!g_good) return nullptr;
  std::vector<uint8_t> image = host::BuiltComImage();
  if (image.empty()) {
    g_text = "this build of the page carries no DOS program";
    return nullptr;
  }
  if (!host::PatchComImage(image, std::nullopt, g_text) || !host::PatchComBoard(image, g_board, g_text)) return nullptr;
  g_com = std::move(image);
  return g_com.data();
}
EMSCRIPTEN_KEEPALIVE int bbs_edit_com_size() { return static_cast<int>(g_com.size()); }
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_com_error() { return g_text.c_str(); }

// Opens a board into the fields: its compact form in the buffer (from the board file
// reader, or a link's), its song named `song_name`. 0 when good; otherwise the fields
// stay and bbs_edit_open_error() says why.
std::string g_open_error;
EMSCRIPTEN_KEEPALIVE int bbs_edit_open_packed(const char* song_name) {
  host::Board board;
  if (!host::UnpackBoard(g_input.data(), g_input.size(), board, g_open_error)) return 1;
  board.song_file = board.song.empty() ? "" : song_name;
  g_fields = host::FieldsOfBoard(board);
  return 0;
}
// The same for the page's own fragment ("#board=..."); an empty one opens the compiled-in board.
EMSCRIPTEN_KEEPALIVE int bbs_edit_open_fragment(const char* fragment) {
  bool has_board = false;
  host::Board board;
  if (!host::BoardFromFragment(fragment, has_board, board, g_open_error)) return 1;
  if (!has_board) board = host::BuiltInBoard();
  // A link carries the song but not its file's name: the board file names it so.
  if (!board.song.empty()) board.song_file = "song.hsc";
  g_fields = host::FieldsOfBoard(board);
  return 0;
}
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_open_error() { return g_open_error.c_str(); }
// The fields opened: the scroll text, the number of lines, each line's row and text.
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_scroll() { return g_fields.scroll.c_str(); }
EMSCRIPTEN_KEEPALIVE int bbs_edit_line_count() { return static_cast<int>(g_fields.lines.size()); }
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_row(int i) { return g_fields.lines.at(static_cast<size_t>(i)).row.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* bbs_edit_text(int i) { return g_fields.lines.at(static_cast<size_t>(i)).text.c_str(); }

}  // extern "C"
