// The intro's song: an HSC-Tracker module of 3,891 bytes (128 instrument records, the order
// list, patterns 0 and 1), built at compile time from the note rows in song_image.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

extern const std::array<uint8_t, 3891> SongImage;
// Its title, as a register log of the music names it.
constexpr std::string_view kSongTitle = "Carrier Wave";
