// The page's board file reader: a module of its own, loaded only when a board file is
// dropped on the page or chosen, so that the TOML reader weighs nothing on every other
// visit. It reads the file as the command line does and hands the page the board's
// compact form, which the player takes as it takes a link's.
#include <emscripten.h>

#include <map>
#include <string>
#include <vector>

#include "host/board/board.h"
#include "host/board/board_file.h"

namespace {

// The files given with the board file, by name: the browser gives no folders.
std::map<std::string, std::vector<uint8_t>> g_songs;
std::vector<uint8_t> g_input;  // what the page hands over, file by file
std::vector<uint8_t> g_packed;
std::string g_song_name;  // as the board file names its song; empty for the compiled-in one
std::string g_error;

std::string BaseName(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool ReadSong(const std::string& name, std::vector<uint8_t>& bytes, std::string& error) {
  if (!host::SongNameInside(name, error)) return false;
  const auto it = g_songs.find(BaseName(name));
  if (it == g_songs.end()) {
    error = "the song " + name + " was not given: drop or choose it together with the board file";
    return false;
  }
  if (it->second.size() > host::kMaxSongBytes) {
    error = "the song " + name + " is larger than " + std::to_string(host::kMaxSongBytes) + " bytes";
    return false;
  }
  bytes = it->second;
  return true;
}

}  // namespace

extern "C" {

// Room for the next file's `size` bytes, which the page writes there.
EMSCRIPTEN_KEEPALIVE uint8_t* bbs_reader_buffer(int size) {
  g_input.assign(static_cast<size_t>(size), 0);
  return g_input.data();
}

// The file in the buffer, given beside the board file, for its song.
EMSCRIPTEN_KEEPALIVE void bbs_reader_add_file(const char* name) { g_songs[name] = g_input; }

// Reads the board file `name` in the buffer; 0 when good (bbs_reader_packed() holds the
// board then), otherwise bbs_reader_error() says what is wrong, with line and key.
EMSCRIPTEN_KEEPALIVE int bbs_reader_read(const char* name) {
  host::Board board;
  g_packed.clear();
  g_song_name.clear();
  g_error.clear();
  const std::string_view text(reinterpret_cast<const char*>(g_input.data()), g_input.size());
  const bool good = host::ParseBoard(text, name, ReadSong, board, g_error);
  g_songs.clear();
  if (!good) return 1;
  g_packed = host::PackBoard(board);
  g_song_name = board.song_file;
  return 0;
}

EMSCRIPTEN_KEEPALIVE const char* bbs_reader_error() { return g_error.c_str(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* bbs_reader_packed() { return g_packed.data(); }
EMSCRIPTEN_KEEPALIVE int bbs_reader_packed_size() { return static_cast<int>(g_packed.size()); }
EMSCRIPTEN_KEEPALIVE const char* bbs_reader_song_name() { return g_song_name.c_str(); }

}  // extern "C"
