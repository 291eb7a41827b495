#include "host/run/song_file.h"

#include "host/capture/song_vgm.h"
#include "host/run/output_files.h"
#include "intro/assets/board.h"
#include "intro/assets/song_image.h"

namespace host {

VgmTags IntroSongTags() { return {std::string(kSongTitle), "bbsintro", std::string(kIntroYear)}; }

std::string WriteSongFile(const Options& options) {
  const std::string& path = options.vgm_song_path;
  const std::string shared =
      FindSharedFile(OutputFilesOf(options), InputFilesOf(options), {"--frames", options.frames_dir});
  if (!shared.empty()) return shared;
  std::string error;
  if (!WriteSongVgm(SongImage.data(), SongImage.size(), path, IntroSongTags(), error)) {
    return "cannot write the song " + path + ": " + error;
  }
  return {};
}

}  // namespace host
