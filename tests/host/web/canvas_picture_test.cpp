// The page's picture in device pixels: what the window's sharp scaling of the monitor's
// picture gives, as RGBA bytes, whatever the size; after a change only around it drawn
// again, and nothing at all for a frame that looks the same.
#include "host/web/canvas_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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

// A canvas that takes only the rectangles it is handed, as the page's does.
class ShownCanvas {
 public:
  void Take(const CanvasPicture& picture, const std::vector<Rect>& rects) {
    const Size size = picture.GetSize();
    bytes_.resize(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4);
    for (const Rect& r : rects) {
      for (int y = r.y; y < r.y + r.height; ++y) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(size.width) + static_cast<size_t>(r.x)) * 4;
        std::memcpy(bytes_.data() + at, picture.Rgba() + at, static_cast<size_t>(r.width) * 4);
      }
    }
  }
  bool Matches(const CanvasPicture& picture) const {
    return std::memcmp(bytes_.data(), picture.Rgba(), bytes_.size()) == 0;
  }

 private:
  std::vector<uint8_t> bytes_;
};

int64_t PixelsOf(const std::vector<Rect>& rects) {
  int64_t pixels = 0;
  for (const Rect& r : rects) pixels += static_cast<int64_t>(r.width) * r.height;
  return pixels;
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
  EXPECT_LE(PixelsOf(drawn), 6 * 7);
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

TEST(CanvasPictureTest, NeighbouringChangesShareARectangleFarOnesDoNot) {
  auto frame = GraphicsFrame();
  CanvasPicture canvas;
  canvas.SetSize({1164, 873});  // not a whole factor: rectangles with blended edges
  ShownCanvas shown;
  shown.Take(canvas, canvas.Draw(*frame));
  ASSERT_TRUE(shown.Matches(canvas));

  struct Case {
    const char* what;
    std::vector<int> changed;  // source pixel indices
    size_t rectangles;
  };
  const Case cases[] = {
      {"two stars a few pixels apart on a row", {100 * 320 + 50, 100 * 320 + 58}, 1},
      {"two stars in neighbouring tile rows", {100 * 320 + 50, 104 * 320 + 52}, 1},
      {"two stars across the picture", {100 * 320 + 10, 100 * 320 + 300}, 2},
      {"two stars in opposite corners", {10 * 320 + 10, 190 * 320 + 300}, 2},
  };
  for (const Case& c : cases) {
    for (const int i : c.changed) frame->pixels[static_cast<size_t>(i)] ^= 0xFF;
    const auto& rects = canvas.Draw(*frame);
    EXPECT_EQ(rects.size(), c.rectangles) << c.what;
    EXPECT_LE(PixelsOf(rects), 2 * 7 * 8 + CanvasPicture::kPixelsWorthACall) << c.what;
    shown.Take(canvas, rects);
    EXPECT_TRUE(shown.Matches(canvas)) << c.what << ": the canvas misses a change";
    ExpectFullScale(canvas, *frame);
  }

  // A starfield's worth of changes at once: what the canvas took is the picture.
  for (int i = 0; i < 200; ++i) frame->pixels[static_cast<size_t>((i * 7919) % (320 * 200))] ^= 0x55;
  shown.Take(canvas, canvas.Draw(*frame));
  EXPECT_TRUE(shown.Matches(canvas));
  ExpectFullScale(canvas, *frame);
}

}  // namespace
}  // namespace host::web
