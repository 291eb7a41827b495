#include "host/web/run_report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/capture/little_endian.h"

namespace host::web {

namespace {

// Eight tables, so that eight bytes are folded in per step (a text frame is 864 KB).
// Table 0 is the classic byte-at-a-time one; table k advances a byte's effect by k more.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (size_t k = 1; k < 8; ++k) {
    for (size_t n = 0; n < 256; ++n) t[k][n] = t[0][t[k - 1][n] & 0xFFu] ^ (t[k - 1][n] >> 8);
  }
  return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

}  // namespace

void Crc32::Add(const uint8_t* bytes, size_t count) {
  uint32_t c = state_;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const uint32_t low = c ^ (static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                              static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24);
    c = kCrc[7][low & 0xFFu] ^ kCrc[6][(low >> 8) & 0xFFu] ^ kCrc[5][(low >> 16) & 0xFFu] ^ kCrc[4][low >> 24] ^
        kCrc[3][bytes[i + 4]] ^ kCrc[2][bytes[i + 5]] ^ kCrc[1][bytes[i + 6]] ^ kCrc[0][bytes[i + 7]];
  }
  for (; i < count; ++i) c = kCrc[0][(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
  state_ = c;
}

uint32_t FrameChecksum(const pc::Frame& frame, pc::RgbImage& scratch) {
  Crc32 crc;
  if (frame.graphics) {
    crc.Add(frame.pixels.data(), frame.pixels.size());
    std::array<uint8_t, 256 * 3> palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = pc::DacTo8Bit(frame.dac[i]);
    crc.Add(palette.data(), palette.size());
  } else {
    pc::RenderFrame(frame, scratch);
    crc.Add(scratch.rgb.data(), scratch.rgb.size());
  }
  return crc.Value();
}

void RunReport::AddFrame(const pc::Frame& frame) {
  if (!have_last_ || !(*last_ == frame.Shown())) {
    last_checksum_ = FrameChecksum(frame, scratch_);
    *last_ = frame.Shown();
    have_last_ = true;
  }
  char line[48];
  std::snprintf(line, sizeof line, "frame %lld %08x\n", static_cast<long long>(frame.index), last_checksum_);
  lines_ += line;
}

void RunReport::AddSound(const int16_t* samples, size_t count) {
  tail_.Add(samples, count, [this](const int16_t* s, size_t n) { FoldSound(s, n); });
}

void RunReport::FoldSound(const int16_t* samples, size_t count) {
  std::array<uint8_t, 1024> bytes{};
  size_t done = 0;
  while (done < count) {
    const size_t n = std::min(count - done, bytes.size() / 2);
    for (size_t i = 0; i < n; ++i) PutLe16(bytes.data() + 2 * i, static_cast<uint16_t>(samples[done + i]));
    sound_.Add(bytes.data(), 2 * n);
    done += n;
  }
  samples_ += static_cast<int64_t>(count);
}

std::string RunReport::Finish(int exit_code, bool music_stopped_by_the_end) {
  tail_.Finish(music_stopped_by_the_end, [this](const int16_t* s, size_t n) { FoldSound(s, n); });
  char tail[64];
  std::snprintf(tail, sizeof tail, "audio %lld %08x\nexit %d\n", static_cast<long long>(samples_), sound_.Value(),
                exit_code);
  return lines_ + tail;
}

}  // namespace host::web
