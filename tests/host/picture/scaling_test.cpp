// The window's geometry (default sizes, the 4:3 letterbox, the integer factors, the
// screenshot sizes) and sharp scaling: pixels kept crisp where the factor is whole, a
// blend only on the boundary between two source pixels, and the window's incremental
// scaler drawing exactly what a full scale would, only where the picture changed.
#include "host/picture/scaling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace host {
namespace {

TEST(ScalingTest, DefaultWindowSize) {
  struct Case {
    Size desktop;
    int scale;
    Size expected;
  };
  const Case cases[] = {
      {{1920, 1080}, 0, {1280, 960}},  // the larger default fits
      {{1280, 1024}, 0, {1280, 960}},
      {{1280, 960}, 0, {1280, 960}},   // exactly
      {{1279, 1024}, 0, {960, 720}},   // one pixel short in width
      {{1920, 959}, 0, {960, 720}},    // one pixel short in height
      {{1024, 768}, 0, {960, 720}},
      {{800, 600}, 0, {640, 480}},     // neither fits: the largest multiple of 320 x 240
      {{300, 200}, 0, {320, 240}},     // tiny desktop: never below 1 x
      {{1920, 1080}, 1, {320, 240}},   // --scale wins over the desktop
      {{1920, 1080}, 3, {960, 720}},
      {{800, 600}, 5, {1600, 1200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultWindowSize(c.desktop, c.scale), c.expected)
        << c.desktop.width << "x" << c.desktop.height << " scale " << c.scale;
  }
}

TEST(ScalingTest, FittingScaleKeepsTheWindowOnTheDesktop) {
  struct Case {
    Size desktop;
    int scale;
    int expected;
  };
  const Case cases[] = {
      {{1920, 1080}, 16, 4},  // 1280 x 960 is the largest that fits
      {{1920, 1080}, 4, 4},   // fits: as asked
      {{1920, 1080}, 0, 0},   // the default size fits by itself
      {{1280, 960}, 4, 4},    // exactly
      {{1279, 960}, 4, 3},    // one pixel short in width
      {{1280, 959}, 4, 3},    // one pixel short in height
      {{300, 200}, 3, 1},     // never below 1 x
      {{3840, 2160}, 16, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FittingScale(c.desktop, c.scale), c.expected)
        << c.desktop.width << "x" << c.desktop.height << " scale " << c.scale;
  }
}

TEST(ScalingTest, LetterboxIsTheLargestCentred4By3Area) {
  struct Case {
    Size output;
    Rect expected;
  };
  const Case cases[] = {
      {{1280, 960}, {0, 0, 1280, 960}},
      {{1920, 1080}, {240, 0, 1440, 1080}},  // pillars left and right
      {{1280, 1024}, {0, 32, 1280, 960}},    // bars above and below
      {{1000, 1000}, {0, 125, 1000, 750}},
      {{1366, 768}, {171, 0, 1024, 768}},
      {{1001, 750}, {0, 0, 1000, 750}},      // one spare column: rounding keeps it in the window
      {{1, 1}, {0, 0, 1, 1}},
      {{0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Rect r = Letterbox(c.output);
    EXPECT_EQ(r, c.expected) << c.output.width << "x" << c.output.height << " gave " << r.x << "," << r.y << " "
                             << r.width << "x" << r.height;
  }
}

TEST(ScalingTest, IntegerFactorsFitTheTargetOrDoubleBelowTwice) {
  struct Case {
    Size source, target, expected;
  };
  const Case cases[] = {
      {{320, 200}, {1280, 960}, {4, 4}},
      {{320, 200}, {1440, 1080}, {4, 5}},
      {{720, 400}, {1280, 960}, {2, 2}},  // 1.78 across: doubled, then down to fit
      {{320, 200}, {500, 375}, {2, 2}},   // a small window: the same on both axes
      {{320, 200}, {640, 200}, {2, 1}},   // exactly twice across; the same height: no step
      {{720, 400}, {1440, 1080}, {2, 2}},
      {{320, 200}, {1600, 1200}, {5, 6}},
      {{320, 200}, {100, 100}, {1, 1}},  // smaller than the source: no nearest step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntegerFactors(c.source, c.target), c.expected) << c.target.width << "x" << c.target.height;
  }
}

TEST(ScalingTest, ScreenshotSizes) {
  EXPECT_EQ(ScreenshotSize({320, 200}), (Size{1600, 1200}));  // 5 x 6: whole factors
  EXPECT_EQ(ScreenshotSize({720, 400}), (Size{1440, 1080}));
  EXPECT_EQ(ScreenshotSize({640, 480}), (Size{1920, 1440}));
}

TEST(ScalingTest, AxisTapsBlendOnlyAtSourceBoundaries) {
  struct Case {
    int source, target;
  };
  for (const Case c : {Case{320, 1600}, Case{200, 1080}, Case{200, 960}, Case{400, 1080}, Case{720, 1280},
                       Case{320, 500}, Case{200, 375}, Case{320, 100}}) {
    const auto taps = SharpScaler::AxisTaps(c.source, c.target);
    ASSERT_EQ(static_cast<int>(taps.size()), c.target);
    // Below twice the source the nearest step doubles and the linear step shrinks.
    const int k = c.target >= 2 * c.source ? c.target / c.source : (c.target > c.source ? 2 : 1);
    // Blends per boundary between two source pixels: one where the final step enlarges by
    // less than 2, never more than that step's factor rounded up.
    const int prescaled = k * c.source;
    const int most_per_boundary = (c.target + prescaled - 1) / prescaled;
    std::vector<int> blends(static_cast<size_t>(c.source), 0);
    int blended = 0;
    for (int i = 0; i < c.target; ++i) {
      const auto& t = taps[static_cast<size_t>(i)];
      ASSERT_GE(t.weight, 0);
      ASSERT_LE(t.weight, 256);
      ASSERT_GE(t.first, 0);
      ASSERT_LT(t.second, c.source);
      if (i > 0) {
        ASSERT_GE(t.first, taps[static_cast<size_t>(i) - 1].first) << "taps go backwards at " << i;
      }
      if (t.weight != 0) {
        ASSERT_EQ(t.second, t.first + 1) << "a blend of non-neighbours at " << i;
        ++blends[static_cast<size_t>(t.first)];
        ++blended;
      }
    }
    if (c.target % c.source == 0) {
      EXPECT_EQ(blended, 0) << c.source << " -> " << c.target << " is a whole factor: nearest only";
    }
    if (k > 1) {
      EXPECT_EQ(taps.front().first, 0);
      EXPECT_EQ(taps.back().first, c.source - 1);
      for (int b = 0; b < c.source; ++b) {
        ASSERT_LE(blends[static_cast<size_t>(b)], most_per_boundary) << c.source << " -> " << c.target << " at " << b;
      }
    }
  }
}

pc::RgbImage Pattern(int width, int height, uint32_t seed) {
  pc::RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width * height * 3));
  uint32_t x = seed;
  for (uint8_t& v : image.rgb) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return image;
}

uint32_t PixelAt(const pc::RgbImage& image, int x, int y) {
  const uint8_t* p = image.rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * 3;
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

TEST(ScalingTest, WholeFactorsAreExactBlocks) {
  const pc::RgbImage source = Pattern(320, 200, 7);
  pc::RgbImage out;
  SharpScaler scaler;
  scaler.Scale(source, {1600, 1200}, out);
  ASSERT_EQ(out.width, 1600);
  ASSERT_EQ(out.height, 1200);
  for (int y = 0; y < 1200; y += 7) {
    for (int x = 0; x < 1600; x += 3) ASSERT_EQ(PixelAt(out, x, y), PixelAt(source, x / 5, y / 6)) << x << "," << y;
  }
}

TEST(ScalingTest, ABoundaryPixelLiesBetweenItsNeighbours) {
  // Two columns, black and white, 2 -> 9 wide (k = 4, a 1-pixel seam): every pixel is
  // black, white or one grey between them, in that order.
  pc::RgbImage source;
  source.width = 2;
  source.height = 1;
  source.rgb = {0, 0, 0, 255, 255, 255};
  pc::RgbImage out;
  SharpScaler scaler;
  scaler.Scale(source, {9, 1}, out);
  int greys = 0;
  uint8_t previous = 0;
  for (int x = 0; x < 9; ++x) {
    const uint8_t v = out.rgb[static_cast<size_t>(x) * 3];
    ASSERT_GE(v, previous) << x;
    if (v != 0 && v != 255) ++greys;
    previous = v;
  }
  EXPECT_EQ(greys, 1);
  EXPECT_EQ(out.rgb.front(), 0);
  EXPECT_EQ(out.rgb.back(), 255);
}

// The window's scaler into a 32-bit frame buffer with a margin around the area.
struct Canvas {
  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h), 0xDEADBEEFu) {}
  int width, height;
  std::vector<uint32_t> pixels;
};

void ExpectSameAsFullScale(const Canvas& canvas, Rect area, const pc::RgbImage& source) {
  pc::RgbImage full;
  SharpScaler reference;
  reference.Scale(source, {area.width, area.height}, full);
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const uint32_t got = canvas.pixels[static_cast<size_t>((area.y + y) * canvas.width + area.x + x)];
      ASSERT_EQ(got, PixelAt(full, x, y)) << "at " << x << "," << y;
    }
  }
}

TEST(ScalingTest, DirtyScalerDrawsWhatAFullScaleWould) {
  struct Case {
    Size source;
    Rect area;
  };
  const Case cases[] = {
      {{320, 200}, {0, 32, 1280, 960}},
      {{320, 200}, {240, 0, 1440, 1080}},
      {{720, 400}, {0, 0, 1280, 960}},
      {{720, 400}, {3, 5, 640, 480}},  // smaller than the source
      // Whole-number factors across, each source pixel repeated: 1, 2, 3 and 7 times.
      {{320, 200}, {1, 0, 320, 240}},
      {{320, 200}, {0, 0, 640, 480}},
      {{320, 200}, {5, 7, 960, 720}},
      {{40, 25}, {2, 1, 280, 210}},
  };
  for (const Case& c : cases) {
    Canvas canvas(c.area.x * 2 + c.area.width, c.area.y * 2 + c.area.height);
    DirtySharpScaler scaler;
    std::vector<Rect> drawn;
    const pc::RgbImage source = Pattern(c.source.width, c.source.height, 11);
    PackedPicture picture;
    picture.Update(source);
    scaler.Draw(picture, c.area, canvas.pixels.data(), canvas.width, false, drawn);
    ExpectSameAsFullScale(canvas, c.area, source);
    // Nothing outside the area is touched.
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        const bool inside = x >= c.area.x && x < c.area.x + c.area.width && y >= c.area.y &&
                            y < c.area.y + c.area.height;
        if (!inside) {
          ASSERT_EQ(canvas.pixels[static_cast<size_t>(y * canvas.width + x)], 0xDEADBEEFu) << x << "," << y;
        }
      }
    }
  }
}

TEST(ScalingTest, DirtyScalerRedrawsOnlyAroundChanges) {
  const Rect area{0, 32, 1280, 960};
  Canvas canvas(1280, 1024);
  DirtySharpScaler scaler;
  std::vector<Rect> drawn;
  pc::RgbImage source = Pattern(320, 200, 3);
  PackedPicture picture;
  EXPECT_TRUE(picture.Update(source));
  scaler.Draw(picture, area, canvas.pixels.data(), canvas.width, false, drawn);

  // The same picture again: nothing to draw.
  drawn.clear();
  EXPECT_FALSE(picture.Update(source));
  scaler.Draw(picture, area, canvas.pixels.data(), canvas.width, false, drawn);
  EXPECT_TRUE(drawn.empty());

  // A star moves: two pixels change; only their surroundings are drawn, and the result
  // is what a full scale of the new picture gives.
  for (const int at : {57 * 320 + 100, 150 * 320 + 319}) {
    for (int c = 0; c < 3; ++c) source.rgb[static_cast<size_t>(at) * 3 + c] ^= 0xFF;
  }
  drawn.clear();
  EXPECT_TRUE(picture.Update(source));
  scaler.Draw(picture, area, canvas.pixels.data(), canvas.width, false, drawn);
  ASSERT_FALSE(drawn.empty());
  int64_t pixels_drawn = 0;
  for (const Rect& r : drawn) {
    pixels_drawn += static_cast<int64_t>(r.width) * r.height;
    EXPECT_GE(r.x, area.x);
    EXPECT_GE(r.y, area.y);
    EXPECT_LE(r.x + r.width, area.x + area.width);
    EXPECT_LE(r.y + r.height, area.y + area.height);
  }
  EXPECT_LE(pixels_drawn, 2 * 6 * 7) << "each changed pixel covers about 4 x 4.8 target pixels";
  ExpectSameAsFullScale(canvas, area, source);

  // After a resize the whole picture is drawn again at the new size.
  Canvas bigger(1920, 1080);
  const Rect wide{240, 0, 1440, 1080};
  drawn.clear();
  scaler.Draw(picture, wide, bigger.pixels.data(), bigger.width, false, drawn);
  ExpectSameAsFullScale(bigger, wide, source);
}

}  // namespace
}  // namespace host
