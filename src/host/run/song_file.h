// --vgm-song: the intro's song (or a board's own) written as a looping VGM rip, with no
// run of the intro.
#pragma once

#include <string>

#include "host/capture/vgm_writer.h"
#include "host/run/options.h"

namespace host {

// The tag every VGM of the song carries: its title, the program it is from, the year (a
// board's own song: the name of its file, no year).
VgmTags SongTags(const Options& options);

// The same checks as every output (no other output naming the same file), then the
// file. An error message, or empty.
std::string WriteSongFile(const Options& options);

}  // namespace host
