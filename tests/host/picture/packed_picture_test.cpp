// The packed picture the window and the video scale from: after every update its pixels
// are exactly the monitor's picture, every pixel that changed lies in a change box, and
// the boxes stay near what changed (a moving star is a pixel, not the screen).
#include "host/picture/packed_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/capture/text_frame.h"
#include "host/run/options.h"
#include "host/run/run_core.h"
#include "pc/vga/monitor.h"

namespace host {
namespace {

using Tile = PackedPicture::Change;

std::vector<uint32_t> Expected(const pc::Frame& frame) {
  pc::RgbImage image;
  pc::RenderFrame(frame, image);
  std::vector<uint32_t> packed(image.rgb.size() / 3);
  for (size_t i = 0; i < packed.size(); ++i) {
    const uint8_t* p = image.rgb.data() + i * 3;
    packed[i] = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
  return packed;
}

bool Covered(const PackedPicture& picture, int x, int y) {
  const int ty = y / PackedPicture::kTileHeight;
  for (int tx = 0; tx <= x / PackedPicture::kTileWidth; ++tx) {
    const Tile& c = picture.TileChange(tx, ty);
    if (c.Any() && x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1) return true;
  }
  return false;
}

int64_t MarkedPixels(const PackedPicture& picture) {
  int64_t n = 0;
  for (int ty = 0; ty < picture.TileRows(); ++ty) {
    for (int tx = 0; tx < picture.TilesAcross(); ++tx) {
      const Tile& c = picture.TileChange(tx, ty);
      if (c.Any()) n += static_cast<int64_t>(c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1);
    }
  }
  return n;
}

// Updates `picture` to `frame` and checks it against the monitor's picture and the one
// before; returns how many pixels changed.
int64_t UpdateAndCheck(PackedPicture& picture, const pc::Frame& frame, const std::string& what) {
  const std::vector<uint32_t> before(picture.Pixels(),
                                     picture.Pixels() + static_cast<size_t>(picture.Width() * picture.Height()));
  const int old_width = picture.Width();
  const int old_height = picture.Height();
  const bool changed = picture.Update(frame);
  const std::vector<uint32_t> want = Expected(frame);
  EXPECT_EQ(static_cast<size_t>(picture.Width() * picture.Height()), want.size()) << what;
  if (static_cast<size_t>(picture.Width() * picture.Height()) != want.size()) return -1;
  int64_t differing = 0;
  const bool resized = picture.Width() != old_width || picture.Height() != old_height;
  if (resized) {
    EXPECT_TRUE(picture.AllChanged()) << what;
  }
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const size_t i = static_cast<size_t>(y * picture.Width() + x);
      if (picture.Pixels()[i] != want[i]) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << picture.Pixels()[i]
                      << ", the monitor shows " << want[i];
        return -1;
      }
      if (resized || before[i] == want[i]) continue;
      ++differing;
      if (!picture.AllChanged() && !Covered(picture, x, y)) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " changed outside every box";
        return -1;
      }
    }
  }
  if (resized || differing > 0) {
    EXPECT_TRUE(changed) << what;
  }
  return differing;
}

TEST(PackedPictureTest, FollowsAWholeRunExactly) {
  // The intro with a key at 3 s: the starfield, the fade, the text screen being typed in
  // its colour band. Every third frame, as a window on a slower display takes them.
  Options options;
  options.seed = 7;
  options.key_at = {3 * pc::kNanosecondsPerSecond};
  options.quiet = true;
  RunCore core(options, RunSettings{});
  ASSERT_EQ(core.OpenOutputs(), exit_status::kOk);
  PackedPicture picture;
  int64_t frames = 0;
  int64_t graphics_updates = 0;
  int64_t text_updates = 0;
  int64_t changed_pixels = 0;
  int64_t marked_pixels = 0;
  core.AddFrameObserver([&](const pc::Frame& frame) {
    if (frames++ % 3 != 0 || ::testing::Test::HasFailure()) return;
    const int64_t n = UpdateAndCheck(picture, frame, "frame " + std::to_string(frame.index));
    (frame.graphics ? graphics_updates : text_updates)++;
    if (n > 0 && !picture.AllChanged()) {
      changed_pixels += n;
      marked_pixels += MarkedPixels(picture);
    }
  });
  EXPECT_EQ(core.Run(), exit_status::kOk);
  EXPECT_GT(graphics_updates, 50);
  EXPECT_GT(text_updates, 50);
  ASSERT_GT(changed_pixels, 0);
  // Boxes hug the changes: a box takes in unchanged pixels only between changed ones.
  EXPECT_LT(marked_pixels, 4 * changed_pixels) << changed_pixels << " changed";
}

// Every DAC entry a colour of its own.
void FillDistinctDac(pc::Frame& frame) {
  for (int i = 0; i < 256; ++i) {
    frame.dac[static_cast<size_t>(i * 3)] = static_cast<uint8_t>(i & 0x3F);
    frame.dac[static_cast<size_t>(i * 3 + 1)] = static_cast<uint8_t>(i >> 2);
    frame.dac[static_cast<size_t>(i * 3 + 2)] = 0;
  }
}

std::unique_ptr<pc::Frame> GraphicsFrame() {
  auto frame = std::make_unique<pc::Frame>();
  frame->graphics = true;
  frame->mode = 0x13;
  FillDistinctDac(*frame);
  for (size_t i = 0; i < frame->pixels.size(); ++i) frame->pixels[i] = static_cast<uint8_t>((i / 7) % 200);
  return frame;
}

std::unique_ptr<pc::Frame> TextFrame() {
  auto frame = PatternedTextFrame();
  frame->cells[0] = 0x8FC4;  // blinking, and a box-drawing character with its ninth dot
  frame->cursor_start = 14;
  frame->cursor_end = 15;
  frame->cursor_row = 3;
  frame->cursor_column = 7;
  return frame;
}

// Blanks (grey on black, a glyph without dots) but for one letter, with the cursor in a
// blank cell: a fade of the grey changes only the letter and the cursor.
std::unique_ptr<pc::Frame> MostlyBlankTextFrame() {
  auto frame = TextFrame();
  for (int line = 0; line < 16; ++line) frame->font[static_cast<size_t>(0x20 * 16 + line)] = 0;
  frame->cells.fill(0x0720);
  frame->cells[10 * 80 + 40] = 0x0741;
  frame->cursor_row = 20;
  frame->cursor_column = 3;
  return frame;
}

TEST(PackedPictureTest, EachKindOfChangeIsFoundAndKeptSmall) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<pc::Frame>()> start;
    std::function<void(pc::Frame&)> change;
    int64_t most_marked;  // pixels in boxes at most
  };
  const Case cases[] = {
      {"nothing", GraphicsFrame, [](pc::Frame&) {}, 0},
      {"one pixel", GraphicsFrame, [](pc::Frame& f) { f.pixels[57 * 320 + 101] ^= 0x80; }, 1},
      {"two pixels of one tile", GraphicsFrame,
       [](pc::Frame& f) {
         f.pixels[9 * 320 + 17] ^= 0x80;
         f.pixels[10 * 320 + 21] ^= 0x80;
       },
       10},
      // Index 5 is in 46 runs of 7 pixels.
      {"a colour", GraphicsFrame, [](pc::Frame& f) { f.dac[3 * 5] ^= 0x20; }, 46 * 7 * 2},
      {"the pixel mask", GraphicsFrame, [](pc::Frame& f) { f.pel_mask = 0x0F; }, 320 * 200},
      {"a character", TextFrame, [](pc::Frame& f) { f.cells[2 * 80 + 5] ^= 0x0001; }, 9 * 16},
      {"the cursor's blink", TextFrame, [](pc::Frame& f) { f.cursor_blink_on = false; }, 9 * 2},
      {"the cursor's shape", TextFrame, [](pc::Frame& f) { f.cursor_start = 0; }, 9 * 16},
      {"the cursor moves", TextFrame, [](pc::Frame& f) { f.cursor_column = 8; }, 2 * 9 * 2},
      {"the attribute blink", TextFrame, [](pc::Frame& f) { f.attribute_blink_on = false; }, 720 * 400},
      {"a glyph", TextFrame, [](pc::Frame& f) { f.font[0x41 * 16 + 3] ^= 0xFF; }, 720 * 400},
      {"line graphics off", TextFrame, [](pc::Frame& f) { f.attribute_mode &= 0xFB; }, 720 * 400},
      {"a text colour", TextFrame, [](pc::Frame& f) { f.dac[3 * 4 + 1] ^= 0x10; }, 720 * 400},
      {"an attribute palette entry", TextFrame, [](pc::Frame& f) { f.attribute_palette[4] = 60; }, 720 * 400},
      {"the ink's colour among blanks", MostlyBlankTextFrame, [](pc::Frame& f) { f.dac[3 * 7] ^= 0x10; },
       9 * 16 + 9 * 2},
      {"to 50 rows", TextFrame,
       [](pc::Frame& f) {
         f.rows = 50;
         f.char_height = 8;
       },
       720 * 400},
      {"to mode 13h", TextFrame,
       [](pc::Frame& f) {
         const auto g = GraphicsFrame();
         f = *g;
       },
       0},
      {"to text", GraphicsFrame,
       [](pc::Frame& f) {
         const auto t = TextFrame();
         f = *t;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = c.start();
    PackedPicture picture;
    UpdateAndCheck(picture, *frame, "first");
    EXPECT_TRUE(picture.AllChanged());
    c.change(*frame);
    const int64_t changed = UpdateAndCheck(picture, *frame, c.what);
    if (!picture.AllChanged()) {
      EXPECT_LE(MarkedPixels(picture), c.most_marked);
      EXPECT_LE(changed, MarkedPixels(picture));
    }
    // And back: the boxes are of the latest update only.
    const auto again = c.start();
    UpdateAndCheck(picture, *again, std::string(c.what) + ", undone");
    EXPECT_FALSE(picture.Update(*again)) << "the same frame again";
  }
}

TEST(PackedPictureTest, AnRgbPictureIsComparedPixelByPixel) {
  pc::RgbImage image;
  image.width = 13;
  image.height = 7;
  image.rgb.assign(13 * 7 * 3, 40);
  PackedPicture picture;
  EXPECT_TRUE(picture.Update(image));
  EXPECT_TRUE(picture.AllChanged());
  EXPECT_EQ(picture.Pixels()[0], 0x282828u);
  EXPECT_FALSE(picture.Update(image));
  image.rgb[(5 * 13 + 12) * 3 + 2] = 41;  // the last column, in a tile cut short by the edge
  EXPECT_TRUE(picture.Update(image));
  EXPECT_FALSE(picture.AllChanged());
  const Tile& c = picture.TileChange(1, 1);
  EXPECT_EQ((std::vector<int>{c.x0, c.x1, c.y0, c.y1}), (std::vector<int>{12, 12, 5, 5}));
  EXPECT_EQ(MarkedPixels(picture), 1);
  EXPECT_EQ(picture.Pixels()[5 * 13 + 12], 0x282829u);
}

}  // namespace
}  // namespace host
