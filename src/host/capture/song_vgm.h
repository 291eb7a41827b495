// --vgm-song: the song alone as a VGM rip, the way chip-music players and collections
// expect it. The kit's player plays it by itself on the timer's ticks, from Play, for two
// passes, a pass ending where the order list comes back to position 0; the second pass
// is the loop and the file ends where it ends: no fade, no stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/capture/vgm_writer.h"

namespace host {

// The longest pass looked for: a song that never comes back to its start is not looped.
constexpr int64_t kMostSongTicks = 2 * 3600 * 18;  // about two hours

// False, with `error` set, if the file cannot be written or the song does not come back
// to its start.
bool WriteSongVgm(const uint8_t* song, size_t size, const std::string& path, const VgmTags& tags,
                  std::string& error);

}  // namespace host
