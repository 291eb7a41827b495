// The starfield and the frame loop: 51 stars flying out of the centre, drawn straight
// into the visible screen, then the effects' frame parts, once per display refresh.
#pragma once

#include <array>
#include <cstdint>

constexpr uint8_t StarCount = 51;

struct Star {
  int16_t X;  // direction from the centre, -50..49
  int16_t Y;
  int16_t Z;  // projection scale, 200..20,000 between frames
};

extern std::array<Star, StarCount> Stars;
extern std::array<uint16_t, StarCount> StarSpeed;

struct StarPixel {
  int16_t x;
  int16_t y;
};

// Round(p / 200), halves away from zero, in integers.
int32_t RoundDiv200(int32_t p);
// Projection with the 16-bit products of X and Y by Z.
StarPixel ShortProjection(const Star& star);
// Projection with the exact products by Z + speed.
StarPixel LongProjection(const Star& star, uint16_t speed);
bool InsideFrame(StarPixel p);
uint16_t ScreenOffset(StarPixel p);
uint8_t StarColour(const Star& star);
uint16_t StarSpeedFor(const Star& star);

void InitStarfield();
void RespawnStar(uint8_t i);
void MoveStars();
void RunFrameLoop();
