#include "host/web/canvas_picture.h"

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
  return drawn_;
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
