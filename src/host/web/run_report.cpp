/*
 * Builds a run's text report as the run goes. Frame lines gather in lines_, while sound passes
 * through tail_ into one running CRC and sample count. Finish closes both, so it comes after the
 * last frame and sound.
 */
#include "host/web/run_report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/capture/little_endian.h"

namespace host::web {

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
  // An unchanged picture reuses the last checksum but still gets its line; have_last_ keeps the
  // first frame from matching the blank initial picture.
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
    // At most 512 samples a round: 1200 go as 512, 512 and 176.
    const size_t n = std::min(count - done, bytes.size() / 2);
    for (size_t i = 0; i < n; ++i) PutLe16(bytes.data() + 2 * i, static_cast<uint16_t>(samples[done + i]));
    sound_.Add(bytes.data(), 2 * n);
    done += n;
  }
  samples_ += static_cast<int64_t>(count);
}

std::string RunReport::Finish(int exit_code, bool music_stopped_by_the_end) {
  // Must precede the formatting below: samples folded here still change samples_ and sound_.
  tail_.Finish(music_stopped_by_the_end, [this](const int16_t* s, size_t n) { FoldSound(s, n); });
  // The longest text takes 53 characters and the terminator.
  char tail[64];
  std::snprintf(tail, sizeof tail, "audio %lld %08x\nexit %d\n", static_cast<long long>(samples_), sound_.Value(),
                exit_code);
  return lines_ + tail;
}

}  // namespace host::web
