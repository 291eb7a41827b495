// The geometry of showing a VGA picture on a modern display: the 4:3 area a VGA monitor
// filled, letterboxed into any window; the integer nearest-neighbour upscale that keeps
// every source pixel the same width; and the default window, screenshot and video sizes.
// Also the CPU version of that sharp scaling, for screenshots and video.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture/packed_picture.h"
#include "pc/vga/monitor.h"

namespace host {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The window a run opens with: scale N gives N x 320 x 240; scale 0 the larger of
// 1280 x 960 and 960 x 720 that fits the usable desktop, or failing both the largest
// multiple of 320 x 240 that fits (at least 320 x 240).
Size DefaultWindowSize(Size usable_desktop, int scale);

// The largest --scale up to `scale` whose window fits the usable desktop (at least 1):
// a window larger than the screen shows only a part of the picture. 0 stays 0.
int FittingScale(Size usable_desktop, int scale);

// The largest 4:3 area centred in `output`: the monitor's picture, black around it.
Rect Letterbox(Size output);

// Whole-number factors for the nearest-neighbour step of sharp scaling: per axis the
// largest factor that does not exceed the target, at least 1; but 2 where the target is
// between once and twice the source, which keeps the linear step after it sharp.
Size IntegerFactors(Size source, Size target);

// Screenshots are 4:3 with a width that is a whole multiple of the source width, the
// smallest such at least 1440 wide: 320 x 200 gives 1600 x 1200 (5 x 6), 720 x 400 gives
// 1440 x 1080.
Size ScreenshotSize(Size source);

// Video is always this size, whatever the mode.
constexpr Size kVideoSize{1440, 1080};

// Sharp scaling on the CPU, as the window does it on the GPU: an integer nearest upscale
// followed by a bilinear step to the target (rows first, then across, each rounded to
// 8 bits). Only the pixels on a boundary between two source pixels blend. The axis
// tables are kept for as long as the sizes stay the same.
class SharpScaler {
 public:
  void Scale(const pc::RgbImage& source, Size target, pc::RgbImage& out);

  // One axis: output pixel i takes (1 - weight/256) of source pixel `first` and
  // weight/256 of `second`.
  struct Tap {
    int first;
    int second;
    int weight;  // 0..256
  };
  static std::vector<Tap> AxisTaps(int source, int target);

 private:
  Size source_{};
  Size target_{};
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  std::vector<uint8_t> blended_row_;  // source row blended with the next, as the rows between them
};

// Sharp scaling on the CPU into 32-bit pixels (0x00RRGGBB), for a window that has no
// graphics hardware to do it, and for video: the same result as SharpScaler, but only
// the target pixels that read source pixels changed at the picture's last update are
// drawn again, so a starfield costs a fraction of a full picture.
class DirtySharpScaler {
 public:
  // Draws `picture` into `area` of `pixels` (`pitch` pixels a row): what changed at its
  // last update, or with `full` all of it (a new frame buffer, a resize, an expose). The
  // rectangles drawn are appended to `drawn`.
  void Draw(const PackedPicture& picture, Rect area, uint32_t* pixels, int pitch, bool full,
            std::vector<Rect>& drawn);

 private:
  struct Span {
    int first = 0;  // the target pixels that read a source pixel
    int last = -1;
  };
  // Target columns [x0, x1) that take the same source pixels with the same weight: runs
  // of one source pixel repeated, and single columns on a boundary that blend two.
  struct ColumnRun {
    int x0 = 0;
    int x1 = 0;
    int first = 0;
    int second = 0;
    int weight = 0;
  };
  void Prepare(Size source, Size target);
  void ScaleAcross(const uint32_t* source, uint32_t* out, int x0, int x1) const;
  static Span Union(const std::vector<Span>& spans, int first, int last);
  void DrawRect(const PackedPicture& picture, Rect rect, uint32_t* pixels, int pitch, Rect area);

  Size source_{};
  Size target_{};
  std::vector<SharpScaler::Tap> columns_;
  std::vector<SharpScaler::Tap> rows_;
  std::vector<ColumnRun> column_runs_;
  std::vector<int> run_of_column_;  // per target column, its run in column_runs_
  int repeat_ = 0;                  // each source pixel this many times across, or 0
  std::vector<Span> column_spans_;  // per source column
  std::vector<Span> row_spans_;     // per source row
  std::vector<uint32_t> blended_;   // one source row blended with the next
};

}  // namespace host
