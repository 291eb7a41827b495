// The whole intro headless, from power-on to exit with a key at 20 s, as a multiple of
// real time; also the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "pc/machine.h"
#include "intro/program/sequence.h"

namespace {

// Every frame is observed and the sound rendered and dropped, as a host that paces by the
// frames and plays the sound would; with `pictures`, every frame's picture is taken too,
// as a host that shows or writes every frame would.
void WholeRun(benchmark::State& state, bool pictures) {
  double virtual_seconds = 0;
  for (auto _ : state) {
    pc::MachineConfig config;
    config.fixed_seed = 7;
    auto machine = std::make_unique<pc::Machine>(config);
    machine->ScheduleKey(20 * pc::kNanosecondsPerSecond, 0x39, 0x20);
    if (pictures) {
      machine->AddFrameObserver([](const pc::Frame& frame) { benchmark::DoNotOptimize(frame.index); });
    } else {
      machine->AddFrameEventObserver([](const pc::FrameEvent& frame) { benchmark::DoNotOptimize(frame.Index()); });
    }
    machine->AddSoundSink([](const int16_t* samples, size_t count) {
      if (count > 0) benchmark::DoNotOptimize(samples[count - 1]);
    });
    const int code = machine->Run(ProgramMain);
    benchmark::DoNotOptimize(code);
    virtual_seconds += static_cast<double>(machine->Now()) / pc::kNanosecondsPerSecond;
  }
  state.counters["virtual_s_per_run"] = virtual_seconds / static_cast<double>(state.iterations());
  state.counters["x_real_time"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_WholeRun(benchmark::State& state) { WholeRun(state, false); }
void BM_WholeRunTakingEveryPicture(benchmark::State& state) { WholeRun(state, true); }
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WholeRunTakingEveryPicture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
