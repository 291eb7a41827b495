// The checks a song must pass before a run plays it: an HSC image the music kit plays as
// its author meant, and its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct SongFacts {
  size_t patterns = 0;
  double pass_seconds = 0;  // from the start to where the song begins again
};

// Empty when the kit can play `song`: whole patterns only, 1 to 50 of them, and every
// order-list position that play reaches from position 0 naming a pattern the image holds
// (a jump's target included). Otherwise the reason, in words.
std::string CheckSong(const uint8_t* song, size_t size);

// Its patterns and the length of one pass as the kit plays it (speed changes and breaks
// included). For a song CheckSong accepts.
SongFacts MeasureSong(const uint8_t* song, size_t size);

}  // namespace host
