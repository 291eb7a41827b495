/*
 * Writes the intro's song to a VGM file straight from its bytes, taking the song and its tags from
 * the board when that has a song of its own, and from the compiled-in assets otherwise. One test
 * makes the choice for both, so tags and song stay together.
 */
#include "host/run/song_file.h"

#include <filesystem>

#include "host/board/board.h"
#include "host/capture/song_vgm.h"
#include "host/run/output_files.h"
#include "intro/assets/board.h"
#include "intro/assets/song_image.h"

namespace host {

namespace {
bool OwnSong(const Options& options) { return options.board && !options.board->song.empty(); }
}  // namespace

// A song_file of "tunes/rain.hsc" gives the title "rain".
VgmTags SongTags(const Options& options) {
  // A board's own song is named by its file, the year left open.
  if (OwnSong(options)) return {std::filesystem::path(options.board->song_file).stem().string(), "bbsintro", {}};
  return {std::string(kSongTitle), "bbsintro", std::string(kIntroYear)};
}

std::string WriteSongFile(const Options& options) {
  const std::string& path = options.vgm_song_path;
  // Comes before the writer, so that a path clash returns its message with nothing written yet.
  const std::string shared =
      FindSharedFile(OutputFilesOf(options), InputFilesOf(options), {"--frames", options.frames_dir});
  if (!shared.empty()) return shared;
  std::string error;
  const uint8_t* song = OwnSong(options) ? options.board->song.data() : SongImage.data();
  const size_t size = OwnSong(options) ? options.board->song.size() : SongImage.size();
  if (!WriteSongVgm(song, size, path, SongTags(options), error)) {
    return "cannot write the song " + path + ": " + error;
  }
  return {};
}

}  // namespace host
