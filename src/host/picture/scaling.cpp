#include "host/picture/scaling.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace host {

namespace {

constexpr Size kBase{320, 240};  // one "x1" of the window: 4:3, as wide as mode 13h
constexpr int kScreenshotMinWidth = 1440;

bool Fits(Size size, Size area) { return size.width <= area.width && size.height <= area.height; }

// The whole factor of the nearest step on one axis: the largest that fits the target,
// but 2 where the target is larger than the source and less than twice it, so that the
// linear step after it blends a source pixel's edge into one target pixel at most
// instead of smoothing every pixel.
int64_t WholeFactor(int64_t source, int64_t target) {
  if (source <= 0 || target <= source) return 1;
  return target < 2 * source ? 2 : target / source;
}

}  // namespace

Size DefaultWindowSize(Size usable_desktop, int scale) {
  if (scale > 0) return {kBase.width * scale, kBase.height * scale};
  for (const Size candidate : {Size{1280, 960}, Size{960, 720}}) {
    if (Fits(candidate, usable_desktop)) return candidate;
  }
  int n = std::min(usable_desktop.width / kBase.width, usable_desktop.height / kBase.height);
  n = std::max(n, 1);
  return {kBase.width * n, kBase.height * n};
}

int FittingScale(Size usable_desktop, int scale) {
  while (scale > 1 && !Fits({kBase.width * scale, kBase.height * scale}, usable_desktop)) --scale;
  return scale;
}

Rect Letterbox(Size output) {
  if (output.width <= 0 || output.height <= 0) return {};
  Rect r;
  // Compare width:height with 4:3 exactly, in integers.
  if (static_cast<int64_t>(output.width) * 3 <= static_cast<int64_t>(output.height) * 4) {
    r.width = output.width;
    r.height = std::max(1, (output.width * 3 + 2) / 4);
  } else {
    r.height = output.height;
    r.width = std::max(1, (output.height * 4 + 1) / 3);
  }
  r.width = std::min(r.width, output.width);
  r.height = std::min(r.height, output.height);
  r.x = (output.width - r.width) / 2;
  r.y = (output.height - r.height) / 2;
  return r;
}

Size IntegerFactors(Size source, Size target) {
  if (source.width <= 0 || source.height <= 0) return {1, 1};
  return {static_cast<int>(WholeFactor(source.width, target.width)),
          static_cast<int>(WholeFactor(source.height, target.height))};
}

Size ScreenshotSize(Size source) {
  if (source.width <= 0) return {};
  const int factor = std::max(1, (kScreenshotMinWidth + source.width - 1) / source.width);
  const int width = source.width * factor;
  return {width, width * 3 / 4};
}

std::vector<SharpScaler::Tap> SharpScaler::AxisTaps(int source, int target) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(target, 0)));
  if (source <= 0 || target <= 0) return taps;
  const int64_t k = WholeFactor(source, target);
  const int64_t prescaled = k * source;
  const int64_t den = 2 * static_cast<int64_t>(target);
  for (int i = 0; i < target; ++i) {
    // The centre of output pixel i in prescaled texels, minus half a texel: where a
    // bilinear sampler of the prescaled picture would read.
    const int64_t num = (2 * static_cast<int64_t>(i) + 1) * prescaled - target;
    int64_t texel = 0;
    int64_t fraction = 0;
    if (num > 0) {
      texel = num / den;
      fraction = num % den;
    }
    const int64_t next = std::min(texel + 1, prescaled - 1);
    Tap& tap = taps[static_cast<size_t>(i)];
    tap.first = static_cast<int>(std::min(texel, prescaled - 1) / k);
    tap.second = static_cast<int>(next / k);
    tap.weight = static_cast<int>((fraction * 256 + den / 2) / den);
    if (tap.second == tap.first) tap.weight = 0;
  }
  return taps;
}

void SharpScaler::Scale(const pc::RgbImage& source, Size target, pc::RgbImage& out) {
  const Size source_size{source.width, source.height};
  if (!(source_size == source_) || !(target == target_)) {
    source_ = source_size;
    target_ = target;
    columns_ = AxisTaps(source.width, target.width);
    rows_ = AxisTaps(source.height, target.height);
    blended_row_.assign(static_cast<size_t>(source.width) * 3, 0);
  }
  out.width = target.width;
  out.height = target.height;
  out.rgb.resize(static_cast<size_t>(target.width) * static_cast<size_t>(target.height) * 3);
  if (source.width <= 0 || source.height <= 0) return;

  const size_t stride = static_cast<size_t>(source.width) * 3;
  const size_t out_stride = static_cast<size_t>(target.width) * 3;
  const Tap* previous = nullptr;
  uint8_t* dst = out.rgb.data();
  for (const Tap& row : rows_) {
    if (previous != nullptr && previous->first == row.first && previous->second == row.second &&
        previous->weight == row.weight) {
      // The same source rows as the row above: the nearest-neighbour part of the upscale.
      std::memcpy(dst, dst - out_stride, out_stride);
      dst += out_stride;
      continue;
    }
    previous = &row;
    const uint8_t* upper = source.rgb.data() + static_cast<size_t>(row.first) * stride;
    const uint8_t* lower = source.rgb.data() + static_cast<size_t>(row.second) * stride;
    const int w_lower = row.weight;
    const int w_upper = 256 - w_lower;
    for (size_t i = 0; i < stride; ++i) {
      blended_row_[i] = static_cast<uint8_t>((w_upper * upper[i] + w_lower * lower[i] + 128) >> 8);
    }
    for (const Tap& column : columns_) {
      const uint8_t* a = blended_row_.data() + static_cast<size_t>(column.first) * 3;
      const uint8_t* b = blended_row_.data() + static_cast<size_t>(column.second) * 3;
      const int wb = column.weight;
      const int wa = 256 - wb;
      for (int c = 0; c < 3; ++c) *dst++ = static_cast<uint8_t>((wa * a[c] + wb * b[c] + 128) >> 8);
    }
  }
}

}  // namespace host

namespace host {

namespace {

// (256 - w) parts of a and w parts of b, per 8-bit channel, rounded as SharpScaler does.
uint32_t Lerp(uint32_t a, uint32_t b, int w) {
  const uint32_t wb = static_cast<uint32_t>(w);
  const uint32_t wa = 256 - wb;
  const uint32_t rb = (((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb + 0x800080u) >> 8) & 0xFF00FFu;
  const uint32_t g = (((a & 0xFF00u) * wa + (b & 0xFF00u) * wb + 0x8000u) >> 8) & 0xFF00u;
  return rb | g;
}


// A source pixel repeated n times, four at a time where it can.
void Fill(uint32_t* out, int n, uint32_t v) {
  const uint32_t four[4] = {v, v, v, v};
  int i = 0;
  for (; i + 4 <= n; i += 4) std::memcpy(out + i, four, sizeof four);
  for (; i < n; ++i) out[i] = v;
}

// Each of `count` source pixels K times, with K known to the compiler: a few vector stores
// a pixel.
template <int K>
void RepeatEach(const uint32_t* source, uint32_t* out, int count) {
  for (int c = 0; c < count; ++c, out += K) {
    uint32_t same[K];
    for (uint32_t& v : same) v = source[c];
    std::memcpy(out, same, sizeof same);
  }
}

void Repeat(const uint32_t* source, uint32_t* out, int count, int k) {
  switch (k) {
    case 1: std::memcpy(out, source, static_cast<size_t>(count) * sizeof(uint32_t)); return;
    case 2: RepeatEach<2>(source, out, count); return;
    case 3: RepeatEach<3>(source, out, count); return;
    case 4: RepeatEach<4>(source, out, count); return;
    case 5: RepeatEach<5>(source, out, count); return;
    case 6: RepeatEach<6>(source, out, count); return;
    default:
      for (int c = 0; c < count; ++c, out += k) Fill(out, k, source[c]);
      return;
  }
}

// Lerp over `count` pixels of two rows. Every byte of a 0x00RRGGBB pixel is blended on
// its own (the zero byte stays zero), in 16 bits: the products and their sum stay below
// 65536, since the weights add up to 256. Byte by byte the loop vectorises.
void BlendRows(const uint32_t* upper, const uint32_t* lower, int weight, uint32_t* out, int count) {
  const auto* a = reinterpret_cast<const uint8_t*>(upper);
  const auto* b = reinterpret_cast<const uint8_t*>(lower);
  auto* o = reinterpret_cast<uint8_t*>(out);
  const auto wb = static_cast<uint16_t>(weight);
  const auto wa = static_cast<uint16_t>(256 - weight);
  const size_t bytes = static_cast<size_t>(count) * sizeof(uint32_t);
  for (size_t i = 0; i < bytes; ++i) {
    o[i] = static_cast<uint8_t>(static_cast<uint16_t>(wa * a[i] + wb * b[i] + 128) >> 8);
  }
}

}  // namespace

void DirtySharpScaler::Prepare(Size source, Size target) {
  source_ = source;
  target_ = target;
  columns_ = SharpScaler::AxisTaps(source.width, target.width);
  rows_ = SharpScaler::AxisTaps(source.height, target.height);
  auto spans = [](const std::vector<SharpScaler::Tap>& taps, int count) {
    std::vector<Span> result(static_cast<size_t>(count), Span{std::numeric_limits<int>::max(), -1});
    for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
      // A tap of weight 0 reads only its first pixel.
      const SharpScaler::Tap& tap = taps[static_cast<size_t>(i)];
      for (const int s : {tap.first, tap.weight != 0 ? tap.second : tap.first}) {
        Span& span = result[static_cast<size_t>(s)];
        span.first = std::min(span.first, i);
        span.last = std::max(span.last, i);
      }
    }
    return result;
  };
  column_runs_.clear();
  run_of_column_.assign(columns_.size(), 0);
  for (int x = 0; x < static_cast<int>(columns_.size()); ++x) {
    const SharpScaler::Tap& tap = columns_[static_cast<size_t>(x)];
    const bool extends = !column_runs_.empty() && tap.weight == 0 && column_runs_.back().weight == 0 &&
                         column_runs_.back().first == tap.first;
    if (extends) {
      column_runs_.back().x1 = x + 1;
    } else {
      column_runs_.push_back({x, x + 1, tap.first, tap.second, tap.weight});
    }
    run_of_column_[static_cast<size_t>(x)] = static_cast<int>(column_runs_.size()) - 1;
  }
  // A whole-number factor across: the axis is that many copies of each source pixel.
  repeat_ = 0;
  if (source.width > 0 && target.width % source.width == 0) {
    const int k = target.width / source.width;
    const bool plain = std::all_of(column_runs_.begin(), column_runs_.end(),
                                   [k](const ColumnRun& run) { return run.weight == 0 && run.x1 - run.x0 == k; });
    if (plain && static_cast<int>(column_runs_.size()) == source.width) repeat_ = k;
  }
  column_spans_ = spans(columns_, source.width);
  row_spans_ = spans(rows_, source.height);
  blended_.assign(static_cast<size_t>(source.width), 0);
}

DirtySharpScaler::Span DirtySharpScaler::Union(const std::vector<Span>& spans, int first, int last) {
  Span result{std::numeric_limits<int>::max(), -1};
  for (int i = first; i <= last; ++i) {
    result.first = std::min(result.first, spans[static_cast<size_t>(i)].first);
    result.last = std::max(result.last, spans[static_cast<size_t>(i)].last);
  }
  return result;
}

void DirtySharpScaler::ScaleAcross(const uint32_t* source, uint32_t* out, int x0, int x1) const {
  if (repeat_ > 0 && x0 % repeat_ == 0 && x1 % repeat_ == 0) {
    Repeat(source + x0 / repeat_, out + x0, (x1 - x0) / repeat_, repeat_);
    return;
  }
  for (size_t r = static_cast<size_t>(run_of_column_[static_cast<size_t>(x0)]); x0 < x1; ++r) {
    const ColumnRun& run = column_runs_[r];
    const int end = std::min(run.x1, x1);
    if (run.weight == 0) {
      Fill(out + x0, end - x0, source[run.first]);
    } else {
      out[x0] = Lerp(source[run.first], source[run.second], run.weight);
    }
    x0 = end;
  }
}

void DirtySharpScaler::DrawRect(const PackedPicture& picture, Rect rect, uint32_t* pixels, int pitch, Rect area) {
  const size_t width = static_cast<size_t>(source_.width);
  const SharpScaler::Tap* above = nullptr;
  uint32_t* out_above = nullptr;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const SharpScaler::Tap& row = rows_[static_cast<size_t>(y)];
    uint32_t* out = pixels + static_cast<ptrdiff_t>(area.y + y) * pitch + area.x;
    if (above != nullptr && above->first == row.first && above->second == row.second &&
        above->weight == row.weight) {
      // Most target rows repeat the one above: the nearest-neighbour part of the upscale.
      std::memcpy(out + rect.x, out_above + rect.x, static_cast<size_t>(rect.width) * sizeof(uint32_t));
      out_above = out;
      continue;
    }
    above = &row;
    out_above = out;
    const uint32_t* source = picture.Pixels() + static_cast<size_t>(row.first) * width;
    if (row.weight != 0) {
      // A row on a boundary: blend the two source rows once, then scale across as usual.
      const uint32_t* below = picture.Pixels() + static_cast<size_t>(row.second) * width;
      const int first = columns_[static_cast<size_t>(rect.x)].first;
      const int last = columns_[static_cast<size_t>(rect.x + rect.width - 1)].second;
      BlendRows(source + first, below + first, row.weight, blended_.data() + first, last - first + 1);
      source = blended_.data();
    }
    ScaleAcross(source, out, rect.x, rect.x + rect.width);
  }
}

void DirtySharpScaler::Draw(const PackedPicture& picture, Rect area, uint32_t* pixels, int pitch, bool full,
                            std::vector<Rect>& drawn) {
  if (picture.Width() <= 0 || picture.Height() <= 0 || area.width <= 0 || area.height <= 0) return;
  const Size source{picture.Width(), picture.Height()};
  const Size target{area.width, area.height};
  if (!(source == source_) || !(target == target_)) {
    Prepare(source, target);
    full = true;
  }
  if (full || picture.AllChanged()) {
    DrawRect(picture, {0, 0, area.width, area.height}, pixels, pitch, area);
    drawn.push_back(area);
    return;
  }
  for (int ty = 0; ty < picture.TileRows(); ++ty) {
    if (!picture.RowChanged(ty)) continue;
    // Runs of changed tiles: redraw every target pixel that reads their changed pixels.
    PackedPicture::Change run;
    for (int tx = 0; tx <= picture.TilesAcross(); ++tx) {
      if (tx < picture.TilesAcross() && picture.TileChange(tx, ty).Any()) {
        run.Add(picture.TileChange(tx, ty));
        continue;
      }
      if (!run.Any()) continue;
      const Span columns = Union(column_spans_, run.x0, run.x1);
      const Span rows = Union(row_spans_, run.y0, run.y1);
      const Rect rect{columns.first, rows.first, columns.last - columns.first + 1, rows.last - rows.first + 1};
      if (rect.width > 0 && rect.height > 0) {
        DrawRect(picture, rect, pixels, pitch, area);
        drawn.push_back({area.x + rect.x, area.y + rect.y, rect.width, rect.height});
      }
      run = PackedPicture::Change{};
    }
  }
}

}  // namespace host
