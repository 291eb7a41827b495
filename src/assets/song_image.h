// The intro's song: an HSC-Tracker module of 3,891 bytes (128 instrument records, the order
// list, patterns 0 and 1), built at compile time from the note rows in song_image.cpp.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<uint8_t, 3891> SongImage;
