// The window's picture work per frame, without a display: bringing the packed picture up
// to the frame and scaling what changed into a 1280 x 960 frame buffer, as the window
// does on the CPU. Frames of the starfield scene and of the typed text screen, taken
// from a run first; also the source pixels changed and target pixels drawn per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/picture/packed_picture.h"
#include "host/picture/scaling.h"
#include "pc/machine.h"
#include "intro/program/sequence.h"

namespace {

constexpr pc::Nanoseconds kSecond = pc::kNanosecondsPerSecond;
constexpr pc::Nanoseconds kKeyAt = 8 * kSecond;

// Every frame of a run (key at 8 s) from `from` for `count` frames.
std::vector<std::unique_ptr<pc::Frame>> FramesOfRun(pc::Nanoseconds from, size_t count) {
  std::vector<std::unique_ptr<pc::Frame>> frames;
  pc::MachineConfig config;
  config.fixed_seed = 7;
  pc::Machine machine(config);
  machine.ScheduleKey(kKeyAt, 0x39, 0x20);
  machine.AddFrameObserver([&](const pc::Frame& frame) {
    if (frame.time_ns < from || frames.size() >= count) return;
    frames.push_back(std::make_unique<pc::Frame>(frame));
  });
  machine.Run(ProgramMain);
  return frames;
}

void ShowFrames(benchmark::State& state, const std::vector<std::unique_ptr<pc::Frame>>& frames) {
  const host::Rect area{0, 0, 1280, 960};
  std::vector<uint32_t> window(static_cast<size_t>(area.width * area.height));
  host::PackedPicture picture;
  host::DirtySharpScaler scaler;
  std::vector<host::Rect> drawn;
  size_t next = 0;
  int64_t drawn_pixels = 0;
  // The machine has just written the frame when the window gets it.
  auto frame_ptr = std::make_unique<pc::Frame>();
  pc::Frame& frame = *frame_ptr;
  for (auto _ : state) {
    state.PauseTiming();
    frame = *frames[next];
    next = (next + 1) % frames.size();
    state.ResumeTiming();
    drawn.clear();
    if (picture.Update(frame)) scaler.Draw(picture, area, window.data(), area.width, false, drawn);
    for (const host::Rect& r : drawn) drawn_pixels += static_cast<int64_t>(r.width) * r.height;
    benchmark::DoNotOptimize(window.data());
  }
  state.counters["target_pixels_per_frame"] =
      static_cast<double>(drawn_pixels) / static_cast<double>(state.iterations());
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_StarfieldFrames(benchmark::State& state) {
  static const auto frames = FramesOfRun(2 * kSecond, 420);
  ShowFrames(state, frames);
}
BENCHMARK(BM_StarfieldFrames);

void BM_TextFrames(benchmark::State& state) {
  static const auto frames = FramesOfRun(kKeyAt + 2 * kSecond, 420);
  ShowFrames(state, frames);
}
BENCHMARK(BM_TextFrames);

}  // namespace

BENCHMARK_MAIN();
