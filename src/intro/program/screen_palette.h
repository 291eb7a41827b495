// The 256 colours of the graphics intro: black, a grey ramp for the stars (1-31), the
// 216 colours of six levels for the effects (32-247), and eight single colours.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<uint8_t, 768> ScreenPalette;

void LoadScreenPalette();
