/*
 * Each star is a direction and a growing scale Z, and its pixel is their product around the
 * centre. MoveStars works out from that state where a star was last drawn, erases it, draws it
 * further out and then stores the new Z and speed, so no pixel positions are kept. RunFrameLoop
 * repeats this with the effects until a key is waiting.
 */
#include "intro/program/starfield.h"

#include <algorithm>
#include <cstdlib>

#include "intro/effects/level_bars.h"
#include "intro/effects/sine_scroller.h"
#include "pc/dos.h"
#include "intro/program/random.h"
#include "intro/program/screen_palette.h"
#include "intro/vga/vga_services.h"

std::array<Star, StarCount> Stars{};
std::array<uint16_t, StarCount> StarSpeed{};

namespace {
constexpr int16_t kCentreX = 160;
constexpr int16_t kCentreY = 100;
// A star with X and Y both 0 stays at the centre and never leaves the frame, so only this limit
// makes it respawn.
constexpr int16_t kMaxZ = 20000;


StarPixel Project(int32_t px, int32_t py) {
  return {static_cast<int16_t>(RoundDiv200(px) + kCentreX), static_cast<int16_t>(RoundDiv200(py) + kCentreY)};
}
}  // namespace

int32_t RoundDiv200(int32_t p) {
  const int32_t magnitude = (std::abs(p) + 100) / 200;
  return p < 0 ? -magnitude : magnitude;
}

// A pixel inside the frame is at most 159 from the centre, so its product stays below 31,900 and
// survives the cut to 16 bits. For a star drawn last frame this gives the pixel LongProjection
// gave then.
StarPixel ShortProjection(const Star& star) {
  // The products are reduced to 16 bits and read back as signed values.
  const int16_t px = static_cast<int16_t>(static_cast<uint16_t>(star.X * star.Z));
  const int16_t py = static_cast<int16_t>(static_cast<uint16_t>(star.Y * star.Z));
  return Project(px, py);
}

StarPixel LongProjection(const Star& star, uint16_t speed) {
  const int32_t s = static_cast<int32_t>(star.Z) + speed;
  return Project(star.X * s, star.Y * s);
}

bool InsideFrame(StarPixel p) { return p.x >= 1 && p.x <= 319 && p.y >= 1 && p.y <= 199; }

uint16_t ScreenOffset(StarPixel p) { return static_cast<uint16_t>(320 * p.y + p.x); }

// Z of 200 gives colour 7; from Z 3,750 on the result stays at 31, the last grey.
uint8_t StarColour(const Star& star) { return static_cast<uint8_t>(std::min(star.Z / 150 + 6, 31)); }

uint16_t StarSpeedFor(const Star& star) {
  // X 30, Y -40 and Z 600 give (5 - 2) * 4 = 12. X and Y both -50 give 0, so such a star stands
  // still.
  const int32_t diagonal = std::abs(static_cast<int32_t>(star.X) * star.Y) / 500;
  return static_cast<uint16_t>((5 - diagonal) * (star.Z / 150));
}

void InitStarfield() {
  SeedRandom(pc::TimeOfDaySeed());
  for (uint8_t i = 0; i < StarCount; ++i) {
    Stars[i].X = static_cast<int16_t>(R(100) - 50);
    Stars[i].Y = static_cast<int16_t>(R(100) - 50);
    Stars[i].Z = static_cast<int16_t>(R(900) + 200);
    StarSpeed[i] = 0;
  }
  // Mode 13h must already be set, since a mode set can load the default palette over this one.
  LoadScreenPalette();
}

void RespawnStar(uint8_t i) {
  const StarPixel p = ShortProjection(Stars[i]);
  if (InsideFrame(p)) pc::MemWrite(kScreenSegment, ScreenOffset(p), 0);
  Stars[i].X = static_cast<int16_t>(R(100) - 50);
  Stars[i].Y = static_cast<int16_t>(R(100) - 50);
  Stars[i].Z = static_cast<int16_t>(R(100) + 200);
}

void MoveStars() {
  for (uint8_t i = 0; i < StarCount; ++i) {
    Star& star = Stars[i];
    // Erase only star colours, wherever the old pixel is.
    const uint16_t old_offset = ScreenOffset(ShortProjection(star));
    if (pc::MemRead(kScreenSegment, old_offset) <= 31) pc::MemWrite(kScreenSegment, old_offset, 0);
    const StarPixel p = LongProjection(star, StarSpeed[i]);
    if (InsideFrame(p)) {
      const uint16_t offset = ScreenOffset(p);
      // Drawing only on black keeps a star from overwriting pixels of the effects.
      if (pc::MemRead(kScreenSegment, offset) == 0) pc::MemWrite(kScreenSegment, offset, StarColour(star));
    } else {
      RespawnStar(i);
    }
    star.Z = static_cast<int16_t>(star.Z + StarSpeed[i]);
    // Z now matches the pixel just drawn, so RespawnStar erases that one.
    if (star.Z > kMaxZ) RespawnStar(i);
    StarSpeed[i] = StarSpeedFor(star);
  }
}

void RunFrameLoop() {
  for (;;) {
    WaitRetrace();
    MoveStars();
    DrawLevelBars();
    ScrollerStep();
    if (pc::KeyPressed()) return;
  }
}
