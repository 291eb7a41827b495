// The page's picture in device pixels: what the window's sharp scaling of the monitor's
// picture gives, as RGBA bytes, whatever the size; after a change only around it drawn
// again, and nothing at all for a frame that looks the same.
#include "host/web/canvas_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "pc/vga/monitor.h"

namespace host::web {
namespace {

std::unique_ptr<pc::Frame> GraphicsFrame() {
  auto frame = std::make_unique<pc::Frame>();
  frame->mode = 0x13;
  frame->graphics = true;
  for (size_t i = 0; i < frame->dac.size(); ++i) frame->dac[i] = static_cast<uint8_t>((i * 7) % 64);
  for (size_t i = 0; i < frame->pixels.size(); ++i) frame->pixels[i] = static_cast<uint8_t>((i / 3 + i % 320) % 256);
  return frame;
}

// The canvas's bytes against a full sharp scale of the frame's RGB picture.
void ExpectFullScale(const CanvasPicture& canvas, const pc::Frame& frame) {
  pc::RgbImage rgb;
  pc::RenderFrame(frame, rgb);
  pc::RgbImage scaled;
  SharpScaler scaler;
  const Size size = canvas.GetSize();
  scaler.Scale(rgb, size, scaled);
  const uint8_t* got = canvas.Rgba();
  for (size_t i = 0; i < static_cast<size_t>(size.width) * static_cast<size_t>(size.height); ++i) {
    const uint8_t want[4] = {scaled.rgb[3 * i], scaled.rgb[3 * i + 1], scaled.rgb[3 * i + 2], 0xFF};
    for (int c = 0; c < 4; ++c) {
      ASSERT_EQ(got[4 * i + static_cast<size_t>(c)], want[c])
          << "pixel " << i % static_cast<size_t>(size.width) << "," << i / static_cast<size_t>(size.width)
          << " byte " << c << " at " << size.width << "x" << size.height;
    }
  }
}

TEST(CanvasPictureTest, SharpScaleAtEverySize) {
  // Whole factors, a phone's box at pixel ratio 3, a fraction across and down.
  const Size sizes[] = {{1280, 960}, {1170, 877}, {500, 375}, {320, 240}, {1000, 750}};
  auto frame = GraphicsFrame();
  for (const Size size : sizes) {
    CanvasPicture canvas;
    canvas.SetSize(size);
    const auto& drawn = canvas.Draw(*frame);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (Rect{0, 0, size.width, size.height}));
    ExpectFullScale(canvas, *frame);
  }
}

TEST(CanvasPictureTest, OnlyChangesAreDrawnAgain) {
  auto frame = GraphicsFrame();
  CanvasPicture canvas;
  EXPECT_TRUE(canvas.Draw(*frame).empty()) << "no size yet: nothing to draw into";
  canvas.SetSize({1280, 960});
  ASSERT_FALSE(canvas.Draw(*frame).empty());
  EXPECT_TRUE(canvas.Draw(*frame).empty()) << "the same picture again";

  frame->pixels[100 * 320 + 50] ^= 0xFF;  // a star moves
  const auto& drawn = canvas.Draw(*frame);
  ASSERT_FALSE(drawn.empty());
  int64_t pixels = 0;
  for (const Rect& r : drawn) pixels += static_cast<int64_t>(r.width) * r.height;
  EXPECT_LE(pixels, 6 * 7);
  ExpectFullScale(canvas, *frame);

  frame->dac[3 * frame->pixels[0]] ^= 0x3F;  // a palette entry changes the colours
  ASSERT_FALSE(canvas.Draw(*frame).empty());
  ExpectFullScale(canvas, *frame);

  canvas.SetSize({390, 292});  // the canvas resized: all of it again
  const auto& all = canvas.Draw(*frame);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], (Rect{0, 0, 390, 292}));
  ExpectFullScale(canvas, *frame);
}

}  // namespace
}  // namespace host::web
