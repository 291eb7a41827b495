// --vgm-song: the intro's song written as a looping VGM rip, with no run of the intro.
#pragma once

#include <string>

#include "host/capture/vgm_writer.h"
#include "host/run/options.h"

namespace host {

// The tag every VGM of the song carries: its title, the program it is from, the year.
VgmTags IntroSongTags();

// The same checks as every output (no other output naming the same file), then the
// file. An error message, or empty.
std::string WriteSongFile(const Options& options);

}  // namespace host
