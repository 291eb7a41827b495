// The intro's picture in a canvas's own device pixels: letterboxed into the canvas's box
// and scaled sharply as the window scales it (whole device pixels where they fit, a
// one-pixel blend at the boundaries where they do not), kept as the RGBA bytes a canvas
// takes as they are. Only what changed since the picture last drawn is drawn again, and
// the rectangles drawn say what the canvas must take.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture/packed_picture.h"
#include "host/picture/scaling.h"
#include "pc/vga/frame.h"

namespace host::web {

class CanvasPicture {
 public:
  // The canvas's size in device pixels; a new size draws everything at the next Draw.
  void SetSize(Size device);
  Size GetSize() const { return size_; }

  // Brings the pixels up to `frame`. Returns the rectangles for the canvas to take: every
  // pixel that changed, neighbouring changes in one rectangle where that is cheaper; none
  // when the frame looks as the last one drawn (or the canvas has no size yet).
  const std::vector<Rect>& Draw(const pc::Frame& frame);

  // A canvas takes this many more pixels in one rectangle in about the time a second
  // rectangle costs it (measured in headless chromium with a starfield's rectangles).
  static constexpr int64_t kPixelsWorthACall = 4096;

  // size.width x size.height pixels, R, G, B, A bytes, rows from the top.
  const uint8_t* Rgba() const { return rgba_.data(); }

 private:
  void ToRgba(const Rect& rect);
  static void MergeNeighbours(std::vector<Rect>& rects);

  Size size_{};
  bool full_ = true;
  PackedPicture packed_;
  DirtySharpScaler scaler_;
  std::vector<uint32_t> scaled_;  // 0x00RRGGBB, as the scaler draws
  std::vector<uint8_t> rgba_;
  std::vector<Rect> drawn_;
};

}  // namespace host::web
