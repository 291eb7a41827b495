// The music kit's status block as a program copies it: 40 bytes, the nine channel
// levels among them (the player's table in hsc_player.h says what each byte holds).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

constexpr size_t kMusicStatusSize = 40;
using MusicStatusBytes = std::array<uint8_t, kMusicStatusSize>;

}  // namespace pc
