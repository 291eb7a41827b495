// The intro's own work in one frame of the loop (stars, level bars, scroller), without
// the retrace wait: what a frame costs besides the machine.
#include <benchmark/benchmark.h>

#include <memory>

#include "intro/assets/song_image.h"
#include "intro/effects/level_bars.h"
#include "intro/effects/sine_scroller.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "intro/program/starfield.h"
#include "intro/vga/vga_services.h"

namespace {

void BM_FrameWork(benchmark::State& state) {
  pc::MachineConfig config;
  config.fixed_seed = 7;
  auto machine = std::make_unique<pc::Machine>(config);
  pc::MachineScope scope(*machine);
  machine->StartRunTime();
  InitVgaServices();
  pc::MusicPlay(SongImage.data(), SongImage.size(), 0);
  SetMode13h();
  InitStarfield();
  GetRomFont();
  InitScroller();
  for (auto _ : state) {
    MoveStars();
    DrawLevelBars();
    ScrollerStep();
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameWork);

}  // namespace

BENCHMARK_MAIN();
