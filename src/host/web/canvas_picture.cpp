#include "host/web/canvas_picture.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace host::web {

void CanvasPicture::SetSize(Size device) {
  if (device.width < 0 || device.height < 0) device = {};
  if (device == size_) return;
  size_ = device;
  const size_t pixels = static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height);
  scaled_.assign(pixels, 0);
  rgba_.assign(pixels * 4, 0);
  full_ = true;
}

const std::vector<Rect>& CanvasPicture::Draw(const pc::Frame& frame) {
  drawn_.clear();
  const bool changed = packed_.Update(frame);
  if (size_.width == 0 || size_.height == 0 || (!changed && !full_)) return drawn_;
  const Rect area{0, 0, size_.width, size_.height};
  scaler_.Draw(packed_, area, scaled_.data(), size_.width, full_, drawn_);
  full_ = false;
  for (const Rect& rect : drawn_) ToRgba(rect);
  MergeNeighbours(drawn_);
  return drawn_;
}

void CanvasPicture::MergeNeighbours(std::vector<Rect>& rects) {
  // The scaler gives its rectangles tile row by tile row, left to right: neighbours come
  // one after the other. Taking a few unchanged pixels with them costs the canvas less
  // than a call of its own; the pixels between are as the canvas already has them.
  size_t kept = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    const Rect& next = rects[i];
    if (kept > 0) {
      Rect& last = rects[kept - 1];
      const int x0 = std::min(last.x, next.x);
      const int y0 = std::min(last.y, next.y);
      const int x1 = std::max(last.x + last.width, next.x + next.width);
      const int y1 = std::max(last.y + last.height, next.y + next.height);
      const int64_t both = static_cast<int64_t>(x1 - x0) * (y1 - y0);
      const int64_t apart = static_cast<int64_t>(last.width) * last.height + static_cast<int64_t>(next.width) * next.height;
      if (both <= apart + kPixelsWorthACall) {
        last = {x0, y0, x1 - x0, y1 - y0};
        continue;
      }
    }
    rects[kept++] = next;
  }
  rects.resize(kept);
}

void CanvasPicture::ToRgba(const Rect& rect) {
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const size_t first = static_cast<size_t>(y) * static_cast<size_t>(size_.width) + static_cast<size_t>(rect.x);
    const uint32_t* from = scaled_.data() + first;
    uint8_t* to = rgba_.data() + first * 4;
    if constexpr (std::endian::native == std::endian::little) {
      // R, G, B, A in memory is 0xAABBGGRR: a word a pixel.
      for (int x = 0; x < rect.width; ++x, to += 4) {
        const uint32_t p = from[x];
        const uint32_t v = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
        std::memcpy(to, &v, sizeof v);
      }
    } else {
      for (int x = 0; x < rect.width; ++x, to += 4) {
        const uint32_t p = from[x];
        to[0] = static_cast<uint8_t>(p >> 16);
        to[1] = static_cast<uint8_t>(p >> 8);
        to[2] = static_cast<uint8_t>(p);
        to[3] = 0xFF;
      }
    }
  }
}

}  // namespace host::web
