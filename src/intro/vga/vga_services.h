// The few VGA operations the intro needs: mode 13h, DAC entries, the 64-step fade, the
// retrace wait that paces everything, and pixels through a table of row offsets.
#pragma once

#include <array>
#include <cstdint>

constexpr uint16_t kScreenSegment = 0xA000;

extern std::array<uint16_t, 200> RowOffsets;

void InitVgaServices();
void SetMode13h();
void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void GetDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void WaitRetrace();
void FadeToBlack(int16_t first, int16_t last);
void PutPixel(uint16_t x, uint16_t y, uint8_t colour, uint16_t segment);
